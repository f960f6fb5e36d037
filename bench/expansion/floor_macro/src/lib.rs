//! Only the unavoidable work of an entry-point attribute: copy the item up to
//! its last brace group (dropping `async`), and write the default expansion
//! around that group, which travels back to the compiler unchanged. Tests
//! get the pinned future typed `()`: the floor reads no signature.

use proc_macro::{Delimiter, Group, Ident, Punct, Spacing, Span, TokenStream, TokenTree};
use std::iter::FromIterator;

struct Out(Vec<TokenTree>);

impl Out {
    fn ident(&mut self, s: &str) -> &mut Self {
        self.0.push(Ident::new(s, Span::call_site()).into());
        self
    }
    fn op(&mut self, s: &str) -> &mut Self {
        let n = s.len();
        for (i, c) in s.chars().enumerate() {
            let spacing = if i + 1 < n {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            self.0.push(Punct::new(c, spacing).into());
        }
        self
    }
    fn lit(&mut self, s: &str) -> &mut Self {
        self.0.push(proc_macro::Literal::string(s).into());
        self
    }
    fn group(&mut self, d: Delimiter, f: impl FnOnce(&mut Out)) -> &mut Self {
        let mut inner = Out(Vec::new());
        f(&mut inner);
        self.0
            .push(Group::new(d, TokenStream::from_iter(inner.0)).into());
        self
    }
    fn attr(&mut self, f: impl FnOnce(&mut Out)) -> &mut Self {
        self.op("#").group(Delimiter::Bracket, f)
    }
}

fn expand(item: TokenStream, is_test: bool) -> TokenStream {
    let mut trees: Vec<TokenTree> = item.into_iter().collect();
    let body = match trees.pop() {
        Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
        Some(other) => return TokenStream::from(other),
        None => return TokenStream::new(),
    };
    // With `read-body`, also read the body's top level, as any macro must
    // that gives its generated call the spans of the body's last statement:
    // the compiler hands out a stream's trees only all at once.
    #[cfg(feature = "read-body")]
    let _last_span = body.stream().into_iter().last().map(|t| t.span());
    let mut out = Out(Vec::with_capacity(trees.len() + 16));
    if is_test {
        out.attr(|o| {
            o.op("::")
                .ident("core")
                .op("::")
                .ident("prelude")
                .op("::")
                .ident("v1")
                .op("::")
                .ident("test");
        });
    }
    out.0.extend(
        trees
            .into_iter()
            .filter(|t| !matches!(t, TokenTree::Ident(i) if i.to_string() == "async")),
    );
    out.group(Delimiter::Brace, |o| {
        o.ident("let").ident("body").op("=").ident("async");
        o.0.push(body.into());
        o.op(";");
        if is_test {
            o.ident("kalmo")
                .op("::")
                .ident("pin")
                .op("!")
                .group(Delimiter::Parenthesis, |o| {
                    o.ident("body");
                });
            o.op(";");
            o.ident("let")
                .ident("body")
                .op(":")
                .op("::")
                .ident("core")
                .op("::")
                .ident("pin")
                .op("::");
            o.ident("Pin")
                .op("<")
                .op("&")
                .ident("mut")
                .ident("dyn")
                .op("::")
                .ident("core")
                .op("::");
            o.ident("future")
                .op("::")
                .ident("Future")
                .op("<")
                .ident("Output")
                .op("=");
            o.group(Delimiter::Parenthesis, |_| {})
                .op(">>")
                .op("=")
                .ident("body")
                .op(";");
        }
        o.attr(|o| {
            o.ident("cfg").group(Delimiter::Parenthesis, |o| {
                o.ident("all").group(Delimiter::Parenthesis, |_| {});
            });
        });
        o.attr(|o| {
            o.ident("allow").group(Delimiter::Parenthesis, |o| {
                o.ident("clippy").op("::").ident("expect_used").op(",");
                o.ident("clippy")
                    .op("::")
                    .ident("diverging_sub_expression")
                    .op(",");
                o.ident("clippy").op("::").ident("needless_return").op(",");
                o.ident("clippy").op("::").ident("unwrap_in_result");
            });
        });
        o.group(Delimiter::Brace, |o| {
            o.ident("return")
                .ident("kalmo")
                .op("::")
                .ident("runtime")
                .op("::")
                .ident("Builder");
            o.op("::")
                .ident("new_multi_thread")
                .group(Delimiter::Parenthesis, |_| {});
            o.op(".")
                .ident("enable_all")
                .group(Delimiter::Parenthesis, |_| {});
            o.op(".")
                .ident("build")
                .group(Delimiter::Parenthesis, |_| {});
            o.op(".")
                .ident("expect")
                .group(Delimiter::Parenthesis, |o| {
                    o.lit("Failed building the Runtime");
                });
            o.op(".")
                .ident("block_on")
                .group(Delimiter::Parenthesis, |o| {
                    o.ident("body");
                });
            o.op(";");
        });
        o.attr(|o| {
            o.ident("cfg").group(Delimiter::Parenthesis, |o| {
                o.ident("not").group(Delimiter::Parenthesis, |o| {
                    o.ident("all").group(Delimiter::Parenthesis, |_| {});
                });
            });
        });
        o.group(Delimiter::Brace, |o| {
            o.ident("panic").op("!").group(Delimiter::Parenthesis, |o| {
                o.lit("fell through checks");
            });
        });
    });
    TokenStream::from_iter(out.0)
}

#[proc_macro_attribute]
pub fn main(_args: TokenStream, item: TokenStream) -> TokenStream {
    expand(item, false)
}

#[proc_macro_attribute]
pub fn test(_args: TokenStream, item: TokenStream) -> TokenStream {
    expand(item, true)
}
