//! A minimal async runtime with exactly the surface that the code generated
//! by `kalmo_macros` calls, so that the macros can be tested through rustc.
//!
//! Futures really run: [`runtime::Runtime::block_on`] polls on the calling
//! thread and parks it until a waker fires. The runtimes do not schedule
//! anything else; they record the options they were built with
//! ([`runtime::current_config`]) so that tests can check that the attribute's
//! configuration reached the runtime. A runtime built with
//! `start_paused(true)` runs on a paused clock that jumps to the next
//! sleep's deadline whenever the runtime would otherwise wait
//! ([`time`]), so that tests sleep for hours in no time.
//!
//! The features choose which macros stand behind `kalmo::main` and
//! `kalmo::test`, as they would in a full runtime library:
//! `rt-multi-thread` gives `main`/`test`, `rt` alone gives
//! `main_rt`/`test_rt`, and neither gives `main_fail`/`test_fail`.

mod executor;
pub mod runtime;
pub mod task;
pub mod time;

#[cfg(feature = "rt-multi-thread")]
pub use kalmo_macros::{main, test};

#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
pub use kalmo_macros::{main_rt as main, test_rt as test};

#[cfg(not(feature = "rt"))]
pub use kalmo_macros::{main_fail as main, test_fail as test};

#[doc(hidden)]
pub use kalmo_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

/// Pins each named future: afterwards the name is a `Pin<&mut F>` to the
/// value it held. The value is boxed rather than pinned with
/// `core::pin::pin!`, which needs rustc 1.68, so that the oldest supported
/// toolchain runs the generated tests too (tests/msrv).
#[macro_export]
macro_rules! pin {
    ($($name:ident),* $(,)?) => {
        $(
            let mut $name = ::std::boxed::Box::pin($name);
            let $name = $name.as_mut();
        )*
    };
}
