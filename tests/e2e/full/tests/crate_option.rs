//! The `crate` option: the generated code reaches the runtime through the
//! given path in all three places it names the runtime (the builder, the
//! `unhandled_panic` value and, for tests, `pin!`).

use kalmo::runtime::{current_config, Flavor, UnhandledPanic};
use std::cell::Cell;

const BUILDER: u32 = 1;
const UNHANDLED_PANIC: u32 = 2;
const PIN: u32 = 4;

thread_local! {
    static USED: Cell<u32> = const { Cell::new(0) };
}

fn mark(what: u32) {
    USED.with(|used| used.set(used.get() | what));
}

/// The facade entry points used on this thread so far; resets the record.
fn take_marks() -> u32 {
    USED.with(|used| used.replace(0))
}

/// A facade over kalmo under another name. Its `UnhandledPanic` is a type of
/// its own, so code that named `kalmo::runtime::UnhandledPanic` instead
/// would not compile against its builder.
mod checked_rt {
    pub mod runtime {
        use crate::{mark, BUILDER, UNHANDLED_PANIC};

        #[derive(Clone, Copy)]
        pub enum UnhandledPanic {
            Ignore,
            ShutdownRuntime,
        }

        pub struct Builder(kalmo::runtime::Builder);

        impl Builder {
            pub fn new_current_thread() -> Builder {
                mark(BUILDER);
                Builder(kalmo::runtime::Builder::new_current_thread())
            }

            pub fn new_multi_thread() -> Builder {
                mark(BUILDER);
                Builder(kalmo::runtime::Builder::new_multi_thread())
            }

            pub fn worker_threads(&mut self, count: usize) -> &mut Builder {
                self.0.worker_threads(count);
                self
            }

            pub fn start_paused(&mut self, paused: bool) -> &mut Builder {
                self.0.start_paused(paused);
                self
            }

            pub fn unhandled_panic(&mut self, behavior: UnhandledPanic) -> &mut Builder {
                mark(UNHANDLED_PANIC);
                self.0.unhandled_panic(match behavior {
                    UnhandledPanic::Ignore => kalmo::runtime::UnhandledPanic::Ignore,
                    UnhandledPanic::ShutdownRuntime => {
                        kalmo::runtime::UnhandledPanic::ShutdownRuntime
                    }
                });
                self
            }

            pub fn enable_all(&mut self) -> &mut Builder {
                self.0.enable_all();
                self
            }

            pub fn build(&mut self) -> std::io::Result<kalmo::runtime::Runtime> {
                self.0.build()
            }
        }
    }

    macro_rules! checked_pin {
        ($($name:ident),*) => {
            $crate::mark($crate::PIN);
            ::kalmo::pin!($($name),*);
        };
    }
    pub(crate) use checked_pin as pin;
}

// kalmo itself, re-exported under another name.
use kalmo as other_name;

#[kalmo::main(
    crate = "checked_rt",
    flavor = "current_thread",
    start_paused = true,
    unhandled_panic = "shutdown_runtime"
)]
async fn main_through_facade() -> u32 {
    take_marks()
}

#[kalmo::main(crate = "checked_rt", worker_threads = 2)]
async fn main_through_facade_multi_thread() -> u32 {
    take_marks()
}

#[kalmo::main(crate = "other_name", flavor = "current_thread", start_paused = true)]
async fn main_through_renamed_kalmo() -> Option<kalmo::runtime::Config> {
    current_config()
}

#[kalmo::main(
    crate = "::kalmo",
    flavor = "current_thread",
    unhandled_panic = "ignore"
)]
async fn main_through_absolute_path() -> Option<kalmo::runtime::Config> {
    current_config()
}

#[test]
fn main_uses_the_crate_path_for_builder_and_unhandled_panic() {
    take_marks();
    assert_eq!(main_through_facade(), BUILDER | UNHANDLED_PANIC);
    let config = kalmo::runtime::last_config().unwrap();
    assert_eq!(config.start_paused, Some(true));
    assert_eq!(
        config.unhandled_panic,
        Some(UnhandledPanic::ShutdownRuntime)
    );
    assert_eq!(main_through_facade_multi_thread(), BUILDER);
    assert_eq!(
        kalmo::runtime::last_config().unwrap().worker_threads,
        Some(2)
    );
}

#[test]
fn main_through_other_paths_to_kalmo() {
    let config = main_through_renamed_kalmo().unwrap();
    assert_eq!(
        (config.flavor, config.start_paused),
        (Flavor::CurrentThread, Some(true))
    );
    let config = main_through_absolute_path().unwrap();
    assert_eq!(config.unhandled_panic, Some(UnhandledPanic::Ignore));
}

#[kalmo::test(crate = "checked_rt", unhandled_panic = "ignore")]
async fn test_uses_the_crate_path_in_all_three_places() {
    assert_eq!(take_marks(), BUILDER | UNHANDLED_PANIC | PIN);
    assert_eq!(
        current_config().unwrap().unhandled_panic,
        Some(UnhandledPanic::Ignore)
    );
}

#[kalmo::test(crate = "checked_rt")]
async fn test_pins_through_the_crate_path() -> Result<(), String> {
    assert_eq!(take_marks(), BUILDER | PIN);
    Ok(())
}

#[kalmo::test(crate = "other_name", flavor = "multi_thread", worker_threads = 4)]
async fn test_through_renamed_kalmo() {
    assert_eq!(current_config().unwrap().worker_threads, Some(4));
}

// Whitespace and comments in the string separate the path's tokens, as they
// do in source.
#[kalmo::test(crate = " self :: checked_rt /* the facade */ ")]
async fn test_reads_the_path_as_the_compiler_lexes_it() {
    assert_eq!(take_marks(), BUILDER | PIN);
}
