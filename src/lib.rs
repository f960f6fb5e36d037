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
//! forms, `AR` (on Windows hosts, where it archives), and `CXXSTDLIB` or
//! `KALMO_CXXSTDLIB` for the C++ standard library. Nothing else is needed
//! beyond the Rust toolchain.

extern crate proc_macro;

use proc_macro::TokenStream;
use session::expand;

/// One macro call: the input trees numbered and sent to the core, its
/// answer built back into tokens.
#[path = "bridge/session.rs"]
mod session;
/// The compiler's side of the wire format in which streams cross to the
/// core and back.
#[path = "bridge/wire.rs"]
mod wire;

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
