//! Asks the compiler which code points may start and continue an
//! identifier: `Ident::new` takes a text exactly when the compiler's lexer
//! takes it as one identifier, and panics otherwise. The compiler hides the
//! panics of a macro that it is expanding, so the refusals are silent.

extern crate proc_macro;

use proc_macro::{Ident, Literal, Span, TokenStream, TokenTree};
use std::panic::catch_unwind;

fn is_ident(text: &str) -> bool {
    catch_unwind(|| Ident::new(text, Span::call_site())).is_ok()
}

/// The ranges of code points from U+0080 for which `accepts` holds, as
/// `first last` pairs in hexadecimal, one pair a line.
fn ranges(accepts: impl Fn(char) -> bool) -> String {
    let mut out = String::new();
    let mut open: Option<(u32, u32)> = None;
    for c in (0x80..=0x10FFFFu32).filter_map(char::from_u32) {
        let cp = c as u32;
        if accepts(c) {
            open = match open {
                // Surrogates are no characters: a range may run across them.
                Some((first, last)) if last + 1 == cp || (last == 0xD7FF && cp == 0xE000) => {
                    Some((first, cp))
                }
                Some((first, last)) => {
                    out.push_str(&format!("{:X} {:X}\n", first, last));
                    Some((cp, cp))
                }
                None => Some((cp, cp)),
            };
        }
    }
    if let Some((first, last)) = open {
        out.push_str(&format!("{:X} {:X}\n", first, last));
    }
    out
}

/// `("start ranges", "continue ranges")`: the code points that may start an
/// identifier (alone), and those that may follow `_` in one.
#[proc_macro]
pub fn xid_ranges(_: TokenStream) -> TokenStream {
    let start = ranges(|c| is_ident(&c.to_string()));
    let continue_ = ranges(|c| is_ident(&format!("_{}", c)));
    let mut tuple: TokenStream = TokenStream::new();
    tuple.extend([
        TokenTree::from(Literal::string(&start)),
        TokenTree::from(proc_macro::Punct::new(',', proc_macro::Spacing::Alone)),
        TokenTree::from(Literal::string(&continue_)),
    ]);
    TokenTree::from(proc_macro::Group::new(
        proc_macro::Delimiter::Parenthesis,
        tuple,
    ))
    .into()
}
