//! A negative bound `T: !Copy` (negative_bounds, a compiler-internal
//! feature; the type that meets it needs a negative impl, negative_impls).
#![feature(negative_bounds)]
#![feature(negative_impls)]
#![allow(internal_features)]

pub struct Name(&'static str);

impl !Copy for Name {}

#[kalmo::main(flavor = "current_thread")]
async fn length<T: !Copy>(t: T) -> usize
where
    T: AsRef<str>,
{
    t.as_ref().len()
}

impl AsRef<str> for Name {
    fn as_ref(&self) -> &str {
        self.0
    }
}

#[test]
fn negative_bound_expands() {
    assert_eq!(length(Name("four")), 4);
}
