//! What the rewritten function keeps: visibility, parameters, return type,
//! outer attributes, and inner attributes of the body (moved to the front,
//! since an `async` block cannot hold them).

use kalmo::runtime::current_config;

#[kalmo::main(flavor = "current_thread")]
pub async fn add(a: u32, b: &str) -> u32 {
    kalmo::task::yield_now().await;
    a + b.len() as u32
}

#[kalmo::main]
pub(crate) async fn with_inner_attributes() -> u32 {
    #![allow(unused_variables)]
    #![allow(clippy::let_and_return)]
    let unused = 1;
    let answer = 42;
    answer
}

/// Documented: outer attributes stay in place.
#[inline(never)]
#[kalmo::main(flavor = "current_thread")]
async fn with_outer_attributes() -> &'static str {
    "outer"
}

// An inner `cfg` that removes the function is honoured: the second
// definition would clash with the first if the first survived.
#[kalmo::main]
async fn chosen() -> u32 {
    #![cfg(any())]
    1
}

fn chosen() -> u32 {
    2
}

#[kalmo::main(flavor = "current_thread")]
async fn empty_body() {}

#[kalmo::main(flavor = "current_thread")]
async fn body_ending_with_semicolon() {
    kalmo::task::yield_now().await;
}

#[kalmo::main(flavor = "current_thread")]
async fn body_that_is_one_block() -> u32 {
    {
        7
    }
}

// rustfmt would drop the empty statements, which are the point here.
#[rustfmt::skip]
#[allow(redundant_semicolons)]
#[kalmo::main(flavor = "current_thread")]
async fn statements_with_nested_semicolons() -> u32 {
    let f = || {
        let x = 1;
        x + 1
    };
    if f() == 2 {
        return 10;
    };
    ;;
    0
}

mod inner {
    pub struct Counter(pub u32);

    impl Counter {
        #[kalmo::main(flavor = "current_thread")]
        pub async fn bumped(&self) -> u32 {
            self.0 + 1
        }
    }
}

#[test]
fn functions_keep_their_signature() {
    assert_eq!(add(40, "ab"), 42);
    assert_eq!(with_inner_attributes(), 42);
    assert_eq!(with_outer_attributes(), "outer");
    assert_eq!(chosen(), 2);
    empty_body();
    body_ending_with_semicolon();
    assert_eq!(body_that_is_one_block(), 7);
    assert_eq!(statements_with_nested_semicolons(), 10);
    assert_eq!(inner::Counter(1).bumped(), 2);
    assert_eq!(current_config(), None);
}

#[kalmo::test]
async fn test_with_inner_attributes() {
    #![allow(unused_variables)]
    let unused = 1;
    assert!(current_config().is_some());
}

#[kalmo::test]
async fn test_returning_unit_explicitly() -> () {
    kalmo::task::yield_now().await
}
