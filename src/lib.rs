//! The attribute macros of the kalmo async runtime: `#[kalmo::main]` and
//! `#[kalmo::test]` turn an `async fn` into an ordinary function that
//! builds a kalmo runtime and blocks on the function's body.
//!
//! # Using the macros
//!
//! Depend on the runtime library `kalmo`, not on this crate. `kalmo`
//! re-exports these macros under its own paths, and which of them stands
//! behind `#[kalmo::main]` and `#[kalmo::test]` depends on its features:
//!
//! | `kalmo` built with | `#[kalmo::main]` and `#[kalmo::test]` are |
//! |---|---|
//! | `rt-multi-thread` | [`main`](macro@main) and [`test`](macro@test) |
//! | `rt` only | [`main_rt`](macro@main_rt) and [`test_rt`](macro@test_rt): the multi-thread flavor is refused |
//! | neither | [`main_fail`](macro@main_fail) and [`test_fail`](macro@test_fail): a compile error at every use, and the function is removed |
//!
//! ```
//! use std::time::Duration;
//!
//! // The clock starts paused: when the runtime has nothing else to do, it
//! // moves on to the next sleep's deadline, so the hour passes at once.
//! #[kalmo::main(flavor = "current_thread", start_paused = true)]
//! async fn main() {
//!     kalmo::time::sleep(Duration::from_secs(3600)).await;
//!     println!("an hour later");
//! }
//!
//! #[kalmo::test]
//! async fn sleeps() {
//!     kalmo::time::sleep(Duration::from_millis(10)).await;
//! }
//! ```
//!
//! The options (`flavor`, `worker_threads`, `start_paused`,
//! `unhandled_panic` and `crate`) are described with [`main`](macro@main).
//!
//! # Errors
//!
//! Every mistake in an attribute is a compile error at the offending
//! token (of several wrong options, the first), and the function is still
//! emitted, built for a current-thread runtime, so that the rest of the
//! crate compiles against it: a wrong option, a missing `async` or a second
//! test attribute is that one error and nothing more. Where the function as
//! written cannot be what it is used as, rustc says so as well:
//!
//! - a `main` with parameters keeps them, so after the macro's error
//!   rustc reports E0580, "`main` function has wrong type", and for each
//!   named parameter that the body does not use, an unused-variable
//!   warning;
//! - a test with parameters is refused by rustc's test harness ("functions
//!   used as tests can not have any arguments"), with the same warning;
//! - [`main_fail`](macro@main_fail) removes the function, so on a binary's
//!   `main` rustc adds E0601, "`main` function not found in crate".
//!
//! # The `local` flavor
//!
//! `flavor = "local"` is unstable: the code it generates compiles only when
//! the crate is built with `--cfg kalmo_unstable`, for example with
//! `RUSTFLAGS="--cfg kalmo_unstable" cargo build`, or in
//! `.cargo/config.toml`:
//!
//! ```toml
//! [build]
//! rustflags = ["--cfg", "kalmo_unstable"]
//! ```
//!
//! Declare the cfg in the crate's `Cargo.toml`, or rustc warns about an
//! unexpected cfg at every function that uses the flavor:
//!
//! ```toml
//! [lints.rust]
//! unexpected_cfgs = { level = "warn", check-cfg = ['cfg(kalmo_unstable)'] }
//! ```
//!
//! # Building
//!
//! The macros are written in C++, and the build script compiles them with
//! the system's C++ compiler: a C++20 compiler is needed (GCC 10 or later,
//! Clang 13 or later, or MSVC 2019 16.10 or later). The usual variables
//! choose it: `CXX` (also a command with a wrapper, `CXX="ccache g++"`),
//! `CXX_<target>` and `HOST_CXX` before it, `CXXFLAGS` and its per-target
//! forms, `AR`, and `CXXSTDLIB` or `KALMO_CXXSTDLIB` for the C++ standard
//! library. Nothing else is needed beyond the Rust toolchain.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};

/// Runs an `async fn` as the program's entry point on a kalmo runtime.
///
/// Written `#[kalmo::main]`. The function loses its `async` keyword; its
/// body becomes an `async` block, and the function builds a runtime and
/// blocks on that block until it completes. Whatever the body returns, the
/// function returns, so `main` may return a `Result` and use `?`.
///
/// ```
/// #[kalmo::main]
/// async fn main() {
///     kalmo::task::yield_now().await;
///     println!("running on a multi-thread runtime");
/// }
/// ```
///
/// # Options
///
/// Options are written `name = literal` and separated by commas, in any
/// order; each may be given once.
///
/// | Option | Value | Default | Flavors |
/// |---|---|---|---|
/// | `flavor` | `"multi_thread"`, `"current_thread"` or `"local"` | `"multi_thread"` (for [`test`](macro@test): `"current_thread"`) | |
/// | `worker_threads` | a positive integer | the runtime's default | `multi_thread` |
/// | `start_paused` | `true` or `false`: start with the clock paused | the runtime's default | `current_thread`, `local` |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"`: what a panic in a spawned task does | the runtime's default | `current_thread`, `local` |
/// | `crate` | a string holding the path under which the runtime library is found | `"kalmo"` | all |
///
/// ```
/// #[kalmo::main(flavor = "multi_thread", worker_threads = 4)]
/// async fn main() -> std::io::Result<()> {
///     let config = load_config().await?;
///     println!("serving {config}");
///     Ok(())
/// }
///
/// async fn load_config() -> std::io::Result<String> {
///     Ok(String::from("example.toml"))
/// }
/// ```
///
/// `crate` reaches the runtime under another path, when it is renamed or
/// re-exported by another crate:
///
/// ```
/// mod support {
///     pub use kalmo as rt;
/// }
///
/// #[kalmo::main(flavor = "current_thread", crate = "support::rt")]
/// async fn main() {}
/// ```
///
/// Written by a `macro_rules!` macro, a value may be a `$v:literal`
/// fragment, or an `$v:expr` fragment that is a literal (the two arrive
/// alike); any other expression is refused with "Must be a literal" where
/// it was written. A whole option may be a `$m:meta` fragment:
/// `#[kalmo::main($($m),*)]`.
///
/// ```
/// macro_rules! app {
///     ($flavor:literal) => {
///         #[kalmo::main(flavor = $flavor)]
///         async fn main() {}
///     };
/// }
///
/// app!("current_thread");
/// ```
///
/// The `local` flavor runs the body on a local runtime and is available
/// only when the crate is built with `--cfg kalmo_unstable` (see the crate
/// documentation for how to set it and declare it to rustc). Without it the
/// expansion reports "The local runtime flavor is only available when
/// `kalmo_unstable` is set.":
///
/// ```compile_fail
/// #[kalmo::main(flavor = "local")]
/// async fn main() {}
/// ```
///
/// # Expansion
///
/// `#[kalmo::main(flavor = "current_thread", start_paused = true)]` on
/// `async fn main() { run().await }` expands to:
///
/// ```
/// fn main() {
///     let body = async { run().await };
///     #[cfg(all())]
///     #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
///     {
///         return kalmo::runtime::Builder::new_current_thread()
///             .start_paused(true)
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
///     #[cfg(not(all()))]
///     {
///         panic!("fell through checks")
///     }
/// }
/// # async fn run() {}
/// ```
///
/// The options are written in the order `worker_threads`, `start_paused`,
/// `unhandled_panic`, whatever their order in the attribute. The
/// `cfg(all())` guard and the unreachable fall-through block matter only
/// for the `local` flavor, whose guard is `cfg(all(kalmo_unstable))`.
///
/// # Errors
///
/// A wrong option, a function that is not `async`, and a function named
/// `main` that takes parameters are reported as compile errors at the
/// offending tokens. The function is still emitted, built for a
/// current-thread runtime, so that the rest of the crate type-checks
/// against it: a wrong option or a missing `async` is that one error. A
/// `main` with parameters keeps them as written, so rustc adds E0580
/// ("`main` function has wrong type") and, for a named parameter the body
/// does not use, an unused-variable warning. An item that is not a
/// function is returned unchanged with an error.
///
/// ```compile_fail
/// // error: The `start_paused` option requires the `current_thread` runtime
/// // flavor. Use `#[kalmo::main(flavor = "current_thread")]`
/// #[kalmo::main(flavor = "multi_thread", start_paused = true)]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(0, args, item)
}

/// `#[kalmo::main]` of a runtime library built with its `rt` feature but
/// without `rt-multi-thread`.
///
/// The same options as [`macro@main`], except that the multi-thread flavor
/// is not available: since it is the default of `main`, a flavor must be
/// chosen.
///
/// ```
/// # mod kalmo {
/// #     // kalmo built with `rt` only.
/// #     pub use ::kalmo::*;
/// #     pub use kalmo_macros::main_rt as main;
/// # }
/// #[kalmo::main(flavor = "current_thread")]
/// async fn main() {}
/// ```
///
/// Without a `flavor`, the expansion reports "The default runtime flavor
/// is `multi_thread`, but the `rt-multi-thread` feature is disabled.";
/// with `flavor = "multi_thread"`, "The runtime flavor `multi_thread`
/// requires the `rt-multi-thread` feature.".
///
/// ```compile_fail
/// # mod kalmo {
/// #     pub use ::kalmo::*;
/// #     pub use kalmo_macros::main_rt as main;
/// # }
/// #[kalmo::main]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(1, args, item)
}

/// Runs an `async fn` as a test on a kalmo runtime.
///
/// Written `#[kalmo::test]`. The function becomes an ordinary `#[test]`
/// function that builds a runtime and blocks on the test's body. A test
/// may return anything that a `#[test]` function may return, such as
/// `Result<(), E>`.
///
/// ```
/// #[kalmo::test]
/// async fn adds() {
///     assert_eq!(add(1, 1).await, 2);
/// }
///
/// #[kalmo::test]
/// async fn parses() -> Result<(), std::num::ParseIntError> {
///     assert_eq!("42".parse::<u32>()?, 42);
///     Ok(())
/// }
///
/// async fn add(a: u32, b: u32) -> u32 {
///     kalmo::task::yield_now().await;
///     a + b
/// }
/// # fn main() {}
/// ```
///
/// # Options
///
/// The options of [`macro@main`], with one difference: the default flavor of
/// a test is `"current_thread"`, so `worker_threads` needs
/// `flavor = "multi_thread"` as well.
///
/// ```
/// #[kalmo::test(flavor = "multi_thread", worker_threads = 2)]
/// async fn runs_in_parallel() {}
///
/// #[kalmo::test(start_paused = true)]
/// async fn waits_without_waiting() {
///     kalmo::time::sleep(std::time::Duration::from_secs(3600)).await;
/// }
/// # fn main() {}
/// ```
///
/// # Expansion
///
/// `#[kalmo::test]` on `async fn adds() { assert_eq!(1 + 1, 2); }` expands
/// to a test whose future is pinned and typed with the test's return type:
///
/// ```
/// #[::core::prelude::v1::test]
/// fn adds() {
///     let body = async { assert_eq!(1 + 1, 2); };
///     kalmo::pin!(body);
///     let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = ()>> = body;
///     #[cfg(all())]
///     #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
///     {
///         return kalmo::runtime::Builder::new_current_thread()
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
///     #[cfg(not(all()))]
///     {
///         panic!("fell through checks")
///     }
/// }
/// # fn main() {}
/// ```
///
/// # Errors
///
/// As for [`macro@main`]: problems are compile errors at the offending
/// tokens, and the test is still emitted. Parameters are left to rustc's
/// test harness, which refuses them ("functions used as tests can not
/// have any arguments") and warns about each unused one. A function that
/// already carries a test attribute (`#[test]`, or
/// `#[core::prelude::v1::test]` and the like) is reported, since the test
/// would otherwise be declared twice; put `#[kalmo::test]` in its place.
///
/// ```compile_fail
/// // error: The `worker_threads` option requires the `multi_thread` runtime
/// // flavor. Use `#[kalmo::test(flavor = "multi_thread")]`
/// #[kalmo::test(worker_threads = 2)]
/// async fn runs_in_parallel() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(2, args, item)
}

/// `#[kalmo::test]` of a runtime library built with its `rt` feature but
/// without `rt-multi-thread`.
///
/// The same options as [`macro@test`], whose default current-thread flavor
/// needs no multi-thread scheduler; `flavor = "multi_thread"` is reported
/// as needing the `rt-multi-thread` feature of the runtime library.
///
/// ```
/// # mod kalmo {
/// #     // kalmo built with `rt` only.
/// #     pub use ::kalmo::*;
/// #     pub use kalmo_macros::test_rt as test;
/// # }
/// #[kalmo::test]
/// async fn runs_on_the_current_thread() {}
/// # fn main() {}
/// ```
///
/// ```compile_fail
/// # mod kalmo {
/// #     pub use ::kalmo::*;
/// #     pub use kalmo_macros::test_rt as test;
/// # }
/// #[kalmo::test(flavor = "multi_thread")]
/// async fn needs_more_threads() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(3, args, item)
}

/// `#[kalmo::main]` of a runtime library built without its `rt` and
/// `rt-multi-thread` features.
///
/// Every use is one compile error, `The #[kalmo::main] macro requires rt
/// or rt-multi-thread.`, and the function is not emitted: on a binary's
/// `main`, rustc then adds E0601, "`main` function not found in crate".
///
/// ```compile_fail
/// # mod kalmo {
/// #     pub use kalmo_macros::main_fail as main;
/// # }
/// #[kalmo::main]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(4, args, item)
}

/// `#[kalmo::test]` of a runtime library built without its `rt` and
/// `rt-multi-thread` features.
///
/// Every use is one compile error, `The #[kalmo::test] macro requires rt
/// or rt-multi-thread.`, and the test is not emitted.
///
/// ```compile_fail
/// # mod kalmo {
/// #     pub use kalmo_macros::test_fail as test;
/// # }
/// #[kalmo::test]
/// async fn never_runs() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(5, args, item)
}

/// Private to `kalmo::select!`: declares its output enumeration and mask.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    expand(6, TokenStream::new(), input)
}

/// Private to `kalmo::select!`: strips binding modes from a branch pattern.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    expand(7, TokenStream::new(), input)
}

#[repr(C)]
struct KalmoBuffer {
    data: *mut u8,
    size: usize,
}

type LoadGroup = extern "C" fn(*mut c_void, u32, u32, u32, *mut *const u8, *mut usize) -> i32;

/// `head` of a request for a group's whole level.
const WHOLE_LEVEL: u32 = u32::MAX;

/// Set in the macro number to ask again for the annotated function alone,
/// when the first answer could not be built.
const FALLBACK: u32 = 1 << 31;

/// The macros that are handed a function: `main`, `main_rt`, `test` and
/// `test_rt`, numbered from 0.
const FUNCTION_MACROS: u32 = 4;

/// The characters `Punct::new` takes.
const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

extern "C" {
    fn kalmo_macros_expand(
        macro_index: u32,
        args: *const u8,
        args_size: usize,
        input: *const u8,
        input_size: usize,
        context: *mut c_void,
        load_group: LoadGroup,
        out: *mut KalmoBuffer,
    ) -> i32;
    fn kalmo_macros_free(buffer: KalmoBuffer);
}

const STATUS_TOKENS: i32 = 0;
const STATUS_ABORT: i32 = 1;
const STATUS_OUT_OF_MEMORY: i32 = 3;

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_GROUP_CLOSE: u8 = 4;
const TAG_REFERENCE: u8 = 5;

/// The input trees of one call, numbered from 1 in the order they were sent.
/// A tree's number is its span and its handle: the core names it to borrow
/// its span or to hand it back unchanged.
struct Session {
    trees: Vec<TokenTree>,
    scratch: Vec<u8>,
    /// Each tree's span, fetched from the compiler on first use: asking
    /// for a span is a call into the compiler, and the output borrows the
    /// same few spans for many tokens. Index 0 holds `call_site`.
    spans: Vec<Option<Span>>,
}

impl Session {
    /// Encodes the top level of `stream`; groups are sent empty, and their
    /// contents only when the core asks for them.
    fn encode_level(&mut self, stream: TokenStream, out: &mut Vec<u8>) {
        out.clear();
        self.encode_trees(stream, out);
    }

    /// Encodes only the first `head` and the last `tail` trees of the top
    /// level of `stream`, after the number of trees in the whole level.
    fn encode_ends(&mut self, stream: TokenStream, head: u32, tail: u32, out: &mut Vec<u8>) {
        let mut trees: Vec<TokenTree> = stream.into_iter().collect();
        let total = trees.len();
        let first = total.min(head as usize);
        let last = (total - first).min(tail as usize);
        let tail_trees = trees.split_off(total - last);
        trees.truncate(first);
        out.clear();
        out.extend_from_slice(&(total as u32).to_le_bytes());
        self.encode_trees(trees.into_iter().chain(tail_trees), out);
    }

    /// Appends a level holding `trees`.
    fn encode_trees<I: IntoIterator<Item = TokenTree>>(&mut self, trees: I, out: &mut Vec<u8>) {
        let count_at = out.len();
        out.extend_from_slice(&[0; 4]);
        let mut count: u32 = 0;
        for tree in trees {
            count += 1;
            self.trees.push(tree);
            let id = self.trees.len() as u32;
            // One `extend_from_slice` per fixed header: in an unoptimised
            // build each call costs far more than the bytes it copies.
            let i = id.to_le_bytes();
            match self.trees.last().unwrap() {
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    let (raw, name) = match text.strip_prefix("r#") {
                        Some(name) => (1, name),
                        None => (0, text.as_str()),
                    };
                    let n = (name.len() as u32).to_le_bytes();
                    out.extend_from_slice(&[
                        TAG_IDENT, i[0], i[1], i[2], i[3], raw, n[0], n[1], n[2], n[3],
                    ]);
                    out.extend_from_slice(name.as_bytes());
                }
                TokenTree::Punct(punct) => {
                    let joint = (punct.spacing() == Spacing::Joint) as u8;
                    out.extend_from_slice(&[
                        TAG_PUNCT,
                        i[0],
                        i[1],
                        i[2],
                        i[3],
                        punct.as_char() as u8,
                        joint,
                    ]);
                }
                TokenTree::Literal(literal) => {
                    let text = literal.to_string();
                    let n = (text.len() as u32).to_le_bytes();
                    out.extend_from_slice(&[
                        TAG_LITERAL,
                        i[0],
                        i[1],
                        i[2],
                        i[3],
                        n[0],
                        n[1],
                        n[2],
                        n[3],
                    ]);
                    out.extend_from_slice(text.as_bytes());
                }
                TokenTree::Group(group) => {
                    let delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    out.extend_from_slice(&[TAG_GROUP, i[0], i[1], i[2], i[3], delimiter]);
                }
            }
        }
        out[count_at..count_at + 4].copy_from_slice(&count.to_le_bytes());
    }

    fn span(&mut self, id: u32) -> Result<Span, &'static str> {
        let index = id as usize;
        if let Some(Some(span)) = self.spans.get(index) {
            return Ok(*span);
        }
        let span = if index == 0 {
            Span::call_site()
        } else {
            match self.trees.get(index - 1) {
                Some(tree) => tree.span(),
                None => return Err("span out of range"),
            }
        };
        if self.spans.len() <= index {
            self.spans.resize(index + 1, None);
        }
        self.spans[index] = Some(span);
        Ok(span)
    }

    /// Rebuilds the core's output without recursion. Each token's fixed
    /// fields are bounds-checked once and read in place: this loop runs for
    /// every output token in an unoptimised build of this crate.
    fn decode_output(&mut self, bytes: &[u8]) -> Result<TokenStream, &'static str> {
        let mut reader = Reader { bytes, pos: 0 };
        let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = Vec::new();
        let mut current: Vec<TokenTree> = Vec::new();
        while reader.pos < bytes.len() {
            let tag = bytes[reader.pos];
            reader.pos += 1;
            let tree: TokenTree = match tag {
                TAG_IDENT => {
                    let at = reader.fixed(9)?;
                    let span = self.span(le32(bytes, at))?;
                    let raw = bytes[at + 4] != 0;
                    let text = reader.text(le32(bytes, at + 5) as usize)?;
                    if !ident_allowed(text, raw) {
                        return Err("invalid identifier");
                    }
                    if raw {
                        Ident::new_raw(text, span).into()
                    } else {
                        Ident::new(text, span).into()
                    }
                }
                TAG_PUNCT => {
                    let at = reader.fixed(6)?;
                    let span = self.span(le32(bytes, at))?;
                    if !PUNCT_CHARS.contains(&bytes[at + 4]) {
                        return Err("invalid punctuation");
                    }
                    let spacing = if bytes[at + 5] != 0 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut punct = Punct::new(bytes[at + 4] as char, spacing);
                    punct.set_span(span);
                    punct.into()
                }
                TAG_LITERAL => {
                    let at = reader.fixed(8)?;
                    let span = self.span(le32(bytes, at))?;
                    let text = reader.text(le32(bytes, at + 4) as usize)?;
                    let mut literal: Literal = match plain_string_value(text) {
                        Some(value) => Literal::string(value),
                        None => text.parse().map_err(|_| "invalid literal")?,
                    };
                    literal.set_span(span);
                    literal.into()
                }
                TAG_GROUP => {
                    let at = reader.fixed(5)?;
                    let span = self.span(le32(bytes, at))?;
                    let delimiter = match bytes[at + 4] {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => return Err("invalid delimiter"),
                    };
                    stack.push((delimiter, span, std::mem::take(&mut current)));
                    continue;
                }
                TAG_GROUP_CLOSE => {
                    let (delimiter, span, parent) = stack.pop().ok_or("unbalanced group")?;
                    let inner: TokenStream = std::mem::replace(&mut current, parent)
                        .into_iter()
                        .collect();
                    let mut group = Group::new(delimiter, inner);
                    group.set_span(span);
                    group.into()
                }
                TAG_REFERENCE => {
                    let at = reader.fixed(4)?;
                    let id = le32(bytes, at) as usize;
                    match id.checked_sub(1).and_then(|i| self.trees.get(i)) {
                        Some(tree) => tree.clone(),
                        None => return Err("reference out of range"),
                    }
                }
                _ => return Err("unknown tag"),
            };
            current.push(tree);
        }
        if !stack.is_empty() {
            return Err("unclosed group");
        }
        Ok(current.into_iter().collect())
    }
}

/// Whether `Ident::new` (or `Ident::new_raw`) takes `text`, as far as this
/// can be told without Unicode tables: an ASCII identifier that is no path
/// root or `_` when raw, `$crate` when not raw, or any other text beyond
/// ASCII, which the core checked against the identifier classes when it
/// made it from text (a panic there is caught all the same).
fn ident_allowed(text: &str, raw: bool) -> bool {
    if !text.is_ascii() {
        return true;
    }
    if text == "$crate" {
        return !raw;
    }
    let bytes = text.as_bytes();
    let starts_well = match bytes.first() {
        Some(&b) => b == b'_' || b.is_ascii_alphabetic(),
        None => false,
    };
    starts_well
        && bytes
            .iter()
            .all(|&b| b == b'_' || b.is_ascii_alphanumeric())
        && !(raw && matches!(text, "_" | "self" | "Self" | "super" | "crate"))
}

/// `::core::compile_error! { "message" }` at the call site, built only of
/// tokens that cannot be refused.
fn compile_error(message: &str) -> TokenStream {
    let span = Span::call_site();
    let punct = |c, spacing| TokenTree::from(Punct::new(c, spacing));
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut braces = Group::new(Delimiter::Brace, TokenTree::from(literal).into());
    braces.set_span(span);
    let mut trees = vec![
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        Ident::new("core", span).into(),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        Ident::new("compile_error", span).into(),
        punct('!', Spacing::Alone),
    ];
    for tree in &mut trees {
        tree.set_span(span);
    }
    trees.push(braces.into());
    trees.into_iter().collect()
}

/// The value of a string literal whose characters all stand for themselves
/// (printable ASCII other than `\\`, `"` and `'`): `Literal::string` makes
/// the same token from it without having the compiler lex the text, which
/// `parse` does for every literal.
fn plain_string_value(text: &str) -> Option<&str> {
    let value = text.strip_prefix('"')?.strip_suffix('"')?;
    if value
        .bytes()
        .all(|b| (b' '..=b'~').contains(&b) && b != b'\\' && b != b'"' && b != b'\'')
    {
        Some(value)
    } else {
        None
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    /// Claims the next `n` bytes and returns where they start.
    fn fixed(&mut self, n: usize) -> Result<usize, &'static str> {
        if self.bytes.len() - self.pos < n {
            return Err("truncated output");
        }
        let at = self.pos;
        self.pos += n;
        Ok(at)
    }
    fn text(&mut self, len: usize) -> Result<&'a str, &'static str> {
        let at = self.fixed(len)?;
        std::str::from_utf8(&self.bytes[at..at + len]).map_err(|_| "invalid UTF-8")
    }
}

/// The little-endian `u32` at `at`, which the caller has bounds-checked.
fn le32(bytes: &[u8], at: usize) -> u32 {
    bytes[at] as u32
        | (bytes[at + 1] as u32) << 8
        | (bytes[at + 2] as u32) << 16
        | (bytes[at + 3] as u32) << 24
}

/// Called by the core for the contents of an input group: its whole level,
/// or only its first and last trees.
extern "C" fn load_group(
    context: *mut c_void,
    origin: u32,
    head: u32,
    tail: u32,
    data: *mut *const u8,
    size: *mut usize,
) -> i32 {
    let result = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `context` is the `Session` that `expand` lends for the call.
        let session = unsafe { &mut *(context as *mut Session) };
        let stream = match origin
            .checked_sub(1)
            .and_then(|i| session.trees.get(i as usize))
        {
            Some(TokenTree::Group(group)) => group.stream(),
            _ => return -1,
        };
        let mut scratch = std::mem::take(&mut session.scratch);
        if head == WHOLE_LEVEL {
            session.encode_level(stream, &mut scratch);
        } else {
            session.encode_ends(stream, head, tail, &mut scratch);
        }
        session.scratch = scratch;
        // SAFETY: the core passes valid out-pointers.
        unsafe {
            *data = session.scratch.as_ptr();
            *size = session.scratch.len();
        }
        0
    }));
    result.unwrap_or(-1)
}

/// Runs macro `index` of the core's table and converts its answer back.
///
/// An output that cannot be built (a token the compiler refuses, or a
/// panic while building it) becomes one compile error at the call site,
/// after the annotated function as the core expands it for rejected
/// arguments, so that no follow-up errors appear. A panic of `proc_macro`
/// while a macro runs is reported only through its unwinding: the compiler
/// does not print it, so catching it leaves no trace.
fn expand(index: u32, args: TokenStream, input: TokenStream) -> TokenStream {
    let mut session = Session {
        trees: Vec::new(),
        scratch: Vec::new(),
        spans: Vec::new(),
    };
    let mut args_bytes = Vec::new();
    let mut input_bytes = Vec::new();
    session.encode_level(args, &mut args_bytes);
    session.encode_level(input, &mut input_bytes);
    let (status, bytes) = call_core(index, &args_bytes, &input_bytes, &mut session);
    let message = match status {
        STATUS_TOKENS => match build(&mut session, &bytes) {
            Ok(stream) => return stream,
            Err(fault) => format!("kalmo_macros: internal error: malformed output ({})", fault),
        },
        STATUS_ABORT => panic!("{}", String::from_utf8_lossy(&bytes)),
        STATUS_OUT_OF_MEMORY => "kalmo_macros: out of memory".to_string(),
        _ => String::from_utf8_lossy(&bytes).into_owned(),
    };
    let mut output = TokenStream::new();
    if index < FUNCTION_MACROS && status != STATUS_OUT_OF_MEMORY {
        let (status, bytes) = call_core(index | FALLBACK, &args_bytes, &input_bytes, &mut session);
        if status == STATUS_TOKENS {
            output = build(&mut session, &bytes).unwrap_or_default();
        }
    }
    output.extend(compile_error(&message));
    output
}

/// Rebuilds the core's output, catching a panic of the compiler's
/// constructors.
fn build(session: &mut Session, bytes: &[u8]) -> Result<TokenStream, &'static str> {
    catch_unwind(AssertUnwindSafe(|| session.decode_output(bytes)))
        .unwrap_or(Err("a token the compiler refused"))
}

/// One call of the core: its status and its answer.
fn call_core(index: u32, args: &[u8], input: &[u8], session: &mut Session) -> (i32, Vec<u8>) {
    let mut out = KalmoBuffer {
        data: std::ptr::null_mut(),
        size: 0,
    };
    // SAFETY: the buffers and the session outlive the call, and the core
    // never throws across it.
    let status = unsafe {
        kalmo_macros_expand(
            index,
            args.as_ptr(),
            args.len(),
            input.as_ptr(),
            input.len(),
            session as *mut Session as *mut c_void,
            load_group,
            &mut out,
        )
    };
    let bytes: Vec<u8> = if out.data.is_null() {
        Vec::new()
    } else {
        // SAFETY: the core hands over `size` initialised bytes at `data`.
        unsafe { std::slice::from_raw_parts(out.data, out.size) }.to_vec()
    };
    // SAFETY: `out` came from `kalmo_macros_expand` and is released once.
    unsafe { kalmo_macros_free(out) };
    (status, bytes)
}
