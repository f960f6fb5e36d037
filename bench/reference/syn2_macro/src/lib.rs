//! Reference attribute macros on syn 2: `syn` parses the whole function and
//! the arguments, `quote` writes the same output shape as `kalmo_macros`'
//! `main` and `test` with the default configuration.

use proc_macro::TokenStream;
use quote::quote;
use syn::punctuated::Punctuated;
use syn::{parse_macro_input, ItemFn, Meta, ReturnType, Token};

type Args = Punctuated<Meta, Token![,]>;

fn expand(args: Args, mut item: ItemFn, is_test: bool) -> TokenStream {
    let _ = args;
    item.sig.asyncness = None;
    let attrs = &item.attrs;
    let vis = &item.vis;
    let sig = &item.sig;
    let stmts = &item.block.stmts;
    let header = if is_test {
        quote!(#[::core::prelude::v1::test])
    } else {
        quote!()
    };
    let pinned = if is_test {
        let output = match &sig.output {
            ReturnType::Default => quote!(()),
            ReturnType::Type(_, ty) => quote!(#ty),
        };
        quote! {
            kalmo::pin!(body);
            let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = #output>> = body;
        }
    } else {
        quote!()
    };
    quote! {
        #(#attrs)*
        #header
        #vis #sig {
            let body = async { #(#stmts)* };
            #pinned
            #[cfg(all())]
            #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
            {
                return kalmo::runtime::Builder::new_multi_thread()
                    .enable_all()
                    .build()
                    .expect("Failed building the Runtime")
                    .block_on(body);
            }
            #[cfg(not(all()))]
            {
                panic!("fell through checks")
            }
        }
    }
    .into()
}

#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    let args = parse_macro_input!(args with Args::parse_terminated);
    let item = parse_macro_input!(item as ItemFn);
    expand(args, item, false)
}

#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    let args = parse_macro_input!(args with Args::parse_terminated);
    let item = parse_macro_input!(item as ItemFn);
    expand(args, item, true)
}
