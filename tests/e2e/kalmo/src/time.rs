//! Sleeps, on the real clock or on a runtime's paused clock.
//!
//! A runtime built with `start_paused(true)` runs its futures with a paused
//! clock: time stands still while anything can make progress, and when the
//! runtime has nothing left to do but wait, the clock jumps to the earliest
//! sleep's deadline and wakes it. A one-hour sleep on a paused clock
//! therefore completes at once, in the order its deadline gives it. Without
//! a paused clock a sleep really waits: a helper thread sleeps and then
//! wakes the task.

use std::cell::RefCell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll, Waker};
use std::thread;
use std::time::Duration;

/// The clock of a runtime started paused: the time elapsed since the start,
/// and the sleeps that wait on it.
#[derive(Default)]
pub(crate) struct PausedClock {
    now: Duration,
    /// The sleeps that are waiting, one entry each.
    timers: Vec<Timer>,
    next_id: u64,
}

struct Timer {
    id: u64,
    deadline: Duration,
    waker: Waker,
}

impl PausedClock {
    fn new_timer_id(&mut self) -> u64 {
        self.next_id += 1;
        self.next_id
    }

    /// Makes `waker` the one to wake at the sleep's deadline, in place of
    /// the waker of an earlier poll.
    fn wait(&mut self, id: u64, deadline: Duration, waker: &Waker) {
        match self.timers.iter_mut().find(|timer| timer.id == id) {
            Some(timer) => timer.waker.clone_from(waker),
            None => self.timers.push(Timer {
                id,
                deadline,
                waker: waker.clone(),
            }),
        }
    }

    /// Forgets a sleep that is dropped before its deadline, so that the
    /// clock does not move on for it.
    fn cancel(&mut self, id: u64) {
        self.timers.retain(|timer| timer.id != id);
    }

    /// Moves the clock to the earliest deadline and wakes every sleep that
    /// is then due. Returns false when no sleep waits, so that nothing can
    /// ever wake the runtime by the clock.
    pub(crate) fn advance_to_next_timer(&mut self) -> bool {
        let next = match self.timers.iter().map(|timer| timer.deadline).min() {
            Some(next) => next,
            None => return false,
        };
        self.now = self.now.max(next);
        let now = self.now;
        let (due, waiting): (Vec<Timer>, Vec<Timer>) = self
            .timers
            .drain(..)
            .partition(|timer| timer.deadline <= now);
        self.timers = waiting;
        for timer in due {
            timer.waker.wake();
        }
        true
    }
}

thread_local! {
    /// For each runtime whose `block_on` runs on this thread, innermost
    /// last, its paused clock, or `None` for a runtime on the real clock.
    static CLOCKS: RefCell<Vec<Option<Rc<RefCell<PausedClock>>>>> = RefCell::new(Vec::new());
}

/// Makes `clock` (`None`: the real clock) the clock of the sleeps started
/// on this thread until the guard goes.
pub(crate) fn enter_clock(clock: Option<Rc<RefCell<PausedClock>>>) -> impl Drop {
    struct Leave;
    impl Drop for Leave {
        fn drop(&mut self) {
            CLOCKS.with(|clocks| clocks.borrow_mut().pop());
        }
    }
    CLOCKS.with(|clocks| clocks.borrow_mut().push(clock));
    Leave
}

fn current_paused_clock() -> Option<Rc<RefCell<PausedClock>>> {
    CLOCKS.with(|clocks| clocks.borrow().last().cloned().flatten())
}

/// The time elapsed on the current runtime's paused clock, or `None` when
/// the caller runs on no paused clock.
pub fn paused_elapsed() -> Option<Duration> {
    current_paused_clock().map(|clock| clock.borrow().now)
}

/// Completes once `duration` has passed on the current runtime's clock.
pub fn sleep(duration: Duration) -> Sleep {
    Sleep {
        duration,
        state: State::Unstarted,
    }
}

#[must_use = "futures do nothing unless awaited"]
pub struct Sleep {
    duration: Duration,
    state: State,
}

enum State {
    Unstarted,
    /// Waiting on a paused clock for a deadline, as the timer of that id.
    Paused {
        clock: Rc<RefCell<PausedClock>>,
        id: u64,
        deadline: Duration,
    },
    /// Waiting for the helper thread to set the flag.
    Real(Arc<AtomicBool>),
}

impl Future for Sleep {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if let State::Unstarted = self.state {
            self.state = match current_paused_clock() {
                Some(clock) => {
                    let (id, deadline) = {
                        let mut paused = clock.borrow_mut();
                        (paused.new_timer_id(), paused.now + self.duration)
                    };
                    State::Paused {
                        clock,
                        id,
                        deadline,
                    }
                }
                None => State::Real(start_real_sleep(self.duration, cx.waker().clone())),
            };
        }
        match &self.state {
            State::Unstarted => unreachable!("the sleep was started above"),
            State::Real(done) if done.load(Ordering::Acquire) => Poll::Ready(()),
            State::Real(_) => Poll::Pending,
            State::Paused {
                clock,
                id,
                deadline,
            } => {
                let mut clock = clock.borrow_mut();
                if clock.now >= *deadline {
                    return Poll::Ready(());
                }
                clock.wait(*id, *deadline, cx.waker());
                Poll::Pending
            }
        }
    }
}

impl Drop for Sleep {
    fn drop(&mut self) {
        if let State::Paused { clock, id, .. } = &self.state {
            clock.borrow_mut().cancel(*id);
        }
    }
}

fn start_real_sleep(duration: Duration, waker: Waker) -> Arc<AtomicBool> {
    let done = Arc::new(AtomicBool::new(false));
    let flag = done.clone();
    thread::spawn(move || {
        thread::sleep(duration);
        flag.store(true, Ordering::Release);
        waker.wake();
    });
    done
}
