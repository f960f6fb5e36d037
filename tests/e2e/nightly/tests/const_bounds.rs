//! Const trait bounds: `impl const Trait`, `T: const Trait` in generics and
//! where clauses (const_trait_impl).
#![feature(const_trait_impl)]

pub const trait Double {
    fn double(&self) -> u8;
}

impl const Double for u8 {
    fn double(&self) -> u8 {
        *self * 2
    }
}

#[kalmo::main(flavor = "current_thread")]
async fn doubled<T: const Double, U>(t: T, u: U, v: impl const Double) -> u8
where
    U: const Double,
{
    kalmo::task::yield_now().await;
    t.double() + u.double() + v.double()
}

#[test]
fn const_bounds_expand() {
    assert_eq!(doubled(1u8, 2u8, 3u8), 12);
}
