//! A proc-macro crate with a C++ side built by `cc`: the attributes call
//! into it and return the item.

use proc_macro::TokenStream;

extern "C" {
    fn cc_floor_answer() -> i32;
}

fn checked(item: TokenStream) -> TokenStream {
    // SAFETY: a C function without arguments or state.
    assert_eq!(unsafe { cc_floor_answer() }, 42);
    item
}

#[proc_macro_attribute]
pub fn main(_args: TokenStream, item: TokenStream) -> TokenStream {
    checked(item)
}

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    checked(item)
}
