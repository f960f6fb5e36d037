//! Reference attribute macros on venial: venial parses the function's head,
//! `quote` writes the same output shape as `kalmo_macros`' `main` and `test`
//! with the default configuration.

use proc_macro::TokenStream;
use proc_macro2::TokenStream as TokenStream2;
use quote::{quote, ToTokens};

fn expand(item: TokenStream, is_test: bool) -> TokenStream {
    let mut function = match venial::parse_item(item.into()) {
        Ok(venial::Item::Function(function)) => function,
        Ok(_) => return quote!(compile_error!("expected a function");).into(),
        Err(error) => return error.to_compile_error().into(),
    };
    let body = match function.body.take() {
        Some(body) => body.stream(),
        None => return quote!(compile_error!("expected a function body");).into(),
    };
    function.qualifiers.tk_async = None;
    let header = if is_test {
        quote!(#[::core::prelude::v1::test])
    } else {
        quote!()
    };
    let pinned = if is_test {
        let output = match &function.return_ty {
            None => quote!(()),
            Some(ty) => ty.to_token_stream(),
        };
        quote! {
            kalmo::pin!(body);
            let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = #output>> = body;
        }
    } else {
        quote!()
    };
    let block: TokenStream2 = quote! {
        {
            let body = async { #body };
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
    };
    let head = function.to_token_stream();
    quote!(#header #head #block).into()
}

#[proc_macro_attribute]
pub fn main(_args: TokenStream, item: TokenStream) -> TokenStream {
    expand(item, false)
}

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    expand(item, true)
}
