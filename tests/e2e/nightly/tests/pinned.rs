//! `&pin mut T` and `&pin const T` types, a `&pin mut self` receiver and a
//! `ref pin mut` binding (pin_ergonomics).
#![feature(pin_ergonomics)]
#![allow(incomplete_features)]

use std::pin::Pin;

pub struct Counter(u8);

impl Counter {
    #[kalmo::main(flavor = "current_thread")]
    async fn bump(&pin mut self) -> u8 {
        self.0 += 1;
        self.0
    }
}

#[kalmo::main(flavor = "current_thread")]
async fn sum(x: &pin mut u8, y: &pin const u8) -> u8 {
    *x + *y
}

// The body reads through the binding; moving it out instead (`let p:
// Pin<&mut u8> = x;`) makes nightly rustc of 2026-05-19 crash inside an
// async block ("could not resolve upvar"), with or without the macro.
#[kalmo::main(flavor = "current_thread")]
async fn by_pinned_binding(ref pin mut x: u8) -> u8 {
    *x
}

#[test]
fn pinned_forms_expand() {
    let mut counter = Counter(4);
    assert_eq!(Pin::new(&mut counter).bump(), 5);
    let (mut a, b) = (2u8, 3u8);
    assert_eq!(sum(Pin::new(&mut a), Pin::new(&b)), 5);
    assert_eq!(by_pinned_binding(6), 6);
}
