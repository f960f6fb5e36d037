//! A sleep that is woken from another thread.

use std::future::Future;
use std::pin::Pin;
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::Arc;
use std::task::{Context, Poll};
use std::thread;
use std::time::Duration;

/// Completes once `duration` has passed; a helper thread sleeps and then
/// wakes the task.
pub fn sleep(duration: Duration) -> Sleep {
    Sleep {
        duration,
        done: None,
    }
}

#[must_use = "futures do nothing unless awaited"]
pub struct Sleep {
    duration: Duration,
    done: Option<Arc<AtomicBool>>,
}

impl Future for Sleep {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        match &self.done {
            Some(done) if done.load(Ordering::Acquire) => Poll::Ready(()),
            Some(_) => Poll::Pending,
            None => {
                let done = Arc::new(AtomicBool::new(false));
                let (flag, waker, duration) = (done.clone(), cx.waker().clone(), self.duration);
                thread::spawn(move || {
                    thread::sleep(duration);
                    flag.store(true, Ordering::Release);
                    waker.wake();
                });
                self.done = Some(done);
                Poll::Pending
            }
        }
    }
}
