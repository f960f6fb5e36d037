//! `#[kalmo::main]` on a function whose parameter type is nested 1,000
//! levels deep: tests/e2e/address_limit.sh compiles this under an
//! address-space limit that rustc alone copes with, and runs it.

// rustc's own checks of a type 1,000 levels deep need more than the
// default limit of 128.
#![recursion_limit = "4096"]

include!(concat!(env!("OUT_DIR"), "/deep_type.rs"));

fn main() {
    assert!(deep_parameter_type(None));
    assert!(!deep_parameter_type(Some(None)));
}
