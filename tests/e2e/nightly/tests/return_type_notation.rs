//! Return type notation, `where S::call(..): Send`, with a turbofish
//! `where S::call::(..): Send`, and `S: Service<call(..): Send>`
//! (return_type_notation).
#![feature(return_type_notation)]

pub trait Service {
    async fn call(&self) -> u8;
}

pub struct Eight;

impl Service for Eight {
    async fn call(&self) -> u8 {
        8
    }
}

#[kalmo::main(flavor = "current_thread")]
async fn call_both<S, T: Service<call(..): Send>>(s: S, t: T) -> u8
where
    S: Service,
    S::call(..): Send,
{
    s.call().await + t.call().await
}

#[test]
fn return_type_notation_expands() {
    assert_eq!(call_both(Eight, Eight), 16);
}

// rustfmt would write the turbofish away.
#[kalmo::main(flavor = "current_thread")]
#[rustfmt::skip]
async fn call_with_turbofish<S, T: Service<call::(..): Send>>(s: S, t: T) -> u8
where
    S: Service,
    S::call::(..): Send,
    <T as Service>::call::(..): Send,
{
    s.call().await * t.call().await
}

#[test]
fn return_type_notation_with_a_turbofish_expands() {
    assert_eq!(call_with_turbofish(Eight, Eight), 64);
}
