//! The same function as src/main.rs without the macro: what rustc alone
//! compiles under tests/e2e/address_limit.sh's address-space limit.

#![recursion_limit = "4096"]

include!(concat!(env!("OUT_DIR"), "/plain_deep_type.rs"));

fn main() {
    assert!(deep_parameter_type(None));
    assert!(!deep_parameter_type(Some(None)));
}
