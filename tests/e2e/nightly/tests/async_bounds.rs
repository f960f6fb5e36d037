//! `impl async Fn()` and `F: async Fn()` bounds (async_trait_bounds).
#![feature(async_trait_bounds)]

#[kalmo::main(flavor = "current_thread")]
async fn call_twice<F: async Fn(u8) -> u8>(f: F, g: impl async FnOnce() -> u8) -> u8 {
    f(f(1).await).await + g().await
}

#[test]
fn async_bounds_expand() {
    assert_eq!(call_twice(async |x| x + 1, async || 10), 13);
}
