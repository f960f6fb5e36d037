//! Runtime builders and the two runtimes. Every runtime remembers the
//! configuration it was built with, and the builder calls in the order they
//! were made, so tests can check what the generated code asked for.

use crate::time::{self, PausedClock};
use std::cell::RefCell;
use std::future::Future;
use std::io;
use std::rc::Rc;

/// Scheduler kind chosen by the builder's constructor.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Flavor {
    CurrentThread,
    MultiThread,
}

/// What happens when a spawned task panics and nobody handles it.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum UnhandledPanic {
    Ignore,
    ShutdownRuntime,
}

/// The options a runtime was built with.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Config {
    pub flavor: Flavor,
    pub worker_threads: Option<usize>,
    pub start_paused: Option<bool>,
    pub unhandled_panic: Option<UnhandledPanic>,
    pub enable_all: bool,
    /// Built with `build_local` rather than `build`.
    pub local: bool,
    /// The builder methods in call order, constructor and build call included.
    pub calls: Vec<&'static str>,
}

thread_local! {
    static LAST_BUILT: RefCell<Option<Config>> = const { RefCell::new(None) };
    static RUNNING: RefCell<Vec<Config>> = const { RefCell::new(Vec::new()) };
}

/// The configuration of the runtime most recently built on this thread.
pub fn last_config() -> Option<Config> {
    LAST_BUILT.with(|last| last.borrow().clone())
}

/// The configuration of the runtime whose `block_on` is running the caller,
/// or `None` outside any runtime.
pub fn current_config() -> Option<Config> {
    RUNNING.with(|running| running.borrow().last().cloned())
}

pub struct Builder {
    config: Config,
}

impl Builder {
    pub fn new_multi_thread() -> Builder {
        Builder::new(Flavor::MultiThread, "new_multi_thread")
    }

    pub fn new_current_thread() -> Builder {
        Builder::new(Flavor::CurrentThread, "new_current_thread")
    }

    fn new(flavor: Flavor, call: &'static str) -> Builder {
        Builder {
            config: Config {
                flavor,
                worker_threads: None,
                start_paused: None,
                unhandled_panic: None,
                enable_all: false,
                local: false,
                calls: vec![call],
            },
        }
    }

    /// Panics on 0, as a real scheduler could not run with no workers.
    pub fn worker_threads(&mut self, count: usize) -> &mut Builder {
        assert!(count > 0, "worker_threads must be at least 1");
        self.config.worker_threads = Some(count);
        self.config.calls.push("worker_threads");
        self
    }

    /// With `true`, the runtime's clock is paused: it advances only when
    /// the runtime has nothing else to do, straight to the next sleep's
    /// deadline (see [`crate::time`]).
    pub fn start_paused(&mut self, paused: bool) -> &mut Builder {
        self.config.start_paused = Some(paused);
        self.config.calls.push("start_paused");
        self
    }

    pub fn unhandled_panic(&mut self, behavior: UnhandledPanic) -> &mut Builder {
        self.config.unhandled_panic = Some(behavior);
        self.config.calls.push("unhandled_panic");
        self
    }

    pub fn enable_all(&mut self) -> &mut Builder {
        self.config.enable_all = true;
        self.config.calls.push("enable_all");
        self
    }

    pub fn build(&mut self) -> io::Result<Runtime> {
        Ok(Runtime {
            config: self.finish("build", false)?,
        })
    }

    pub fn build_local(&mut self, _options: LocalOptions) -> io::Result<LocalRuntime> {
        Ok(LocalRuntime {
            config: self.finish("build_local", true)?,
            _not_send: std::marker::PhantomData,
        })
    }

    fn finish(&mut self, call: &'static str, local: bool) -> io::Result<Config> {
        if local && self.config.flavor != Flavor::CurrentThread {
            return Err(io::Error::new(
                io::ErrorKind::Unsupported,
                "a local runtime needs the current-thread scheduler",
            ));
        }
        let mut config = self.config.clone();
        config.local = local;
        config.calls.push(call);
        LAST_BUILT.with(|last| *last.borrow_mut() = Some(config.clone()));
        Ok(config)
    }
}

/// Options of a local runtime; none are needed here.
#[derive(Debug, Default)]
#[non_exhaustive]
pub struct LocalOptions {}

pub struct Runtime {
    config: Config,
}

impl Runtime {
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        run(&self.config, future)
    }

    pub fn config(&self) -> &Config {
        &self.config
    }
}

/// A runtime that stays on the thread that built it.
pub struct LocalRuntime {
    config: Config,
    _not_send: std::marker::PhantomData<*const ()>,
}

impl LocalRuntime {
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        run(&self.config, future)
    }

    pub fn config(&self) -> &Config {
        &self.config
    }
}

fn run<F: Future>(config: &Config, future: F) -> F::Output {
    // Pops the configuration again even when the future panics.
    struct Running;
    impl Drop for Running {
        fn drop(&mut self) {
            RUNNING.with(|running| running.borrow_mut().pop());
        }
    }
    RUNNING.with(|running| running.borrow_mut().push(config.clone()));
    let _running = Running;
    // Each `block_on` of a runtime started paused has a clock of its own,
    // starting at zero.
    let clock = match config.start_paused {
        Some(true) => Some(Rc::new(RefCell::new(PausedClock::default()))),
        _ => None,
    };
    let _clock = time::enter_clock(clock.clone());
    crate::executor::block_on(future, clock.as_deref())
}
