//! An unsafe binder type `unsafe<'a> &'a T` as a parameter (unsafe_binders).
#![feature(unsafe_binders)]
#![allow(incomplete_features)]

use std::unsafe_binder::{unwrap_binder, wrap_binder};

#[kalmo::main(flavor = "current_thread")]
async fn read(x: unsafe<'a> &'a u8) -> u8 {
    // SAFETY: the reference was wrapped from a live `u8` just before.
    unsafe { *unwrap_binder!(x) }
}

#[test]
fn binder_type_expands() {
    let value = 7u8;
    // SAFETY: `value` outlives the call.
    let wrapped: unsafe<'a> &'a u8 = unsafe { wrap_binder!(&value) };
    assert_eq!(read(wrapped), 7);
}
