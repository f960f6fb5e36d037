//! `block_on`: polls one future on the calling thread, parking the thread
//! between polls until the future's waker is woken. On a paused clock, the
//! thread has nothing left to do when the future is pending and not woken:
//! then the clock advances to the next sleep's deadline instead.

use crate::time::PausedClock;
use std::cell::RefCell;
use std::future::Future;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

struct ThreadWaker {
    thread: Thread,
    woken: AtomicBool,
}

impl Wake for ThreadWaker {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        self.woken.store(true, Ordering::Release);
        self.thread.unpark();
    }
}

pub(crate) fn block_on<F: Future>(future: F, paused: Option<&RefCell<PausedClock>>) -> F::Output {
    // Boxed rather than `pin!`ned, so that the runtime builds with rustc
    // 1.63 (tests/msrv), where `pin!` is not stable yet.
    let mut future = Box::pin(future);
    let signal = Arc::new(ThreadWaker {
        thread: thread::current(),
        woken: AtomicBool::new(false),
    });
    let waker = Waker::from(signal.clone());
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
            return output;
        }
        if signal.woken.swap(false, Ordering::Acquire) {
            continue;
        }
        // Idle: a paused clock moves on and wakes the sleeps that are due
        // (which sets the flag); without a sleep nothing could wake the
        // future by the clock, and the thread parks as on the real clock.
        if let Some(clock) = paused {
            clock.borrow_mut().advance_to_next_timer();
        }
        // Spurious unparks are possible: wait for the flag itself.
        while !signal.woken.swap(false, Ordering::Acquire) {
            thread::park();
        }
    }
}
