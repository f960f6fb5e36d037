//! The clock of a runtime started paused advances only when the runtime is
//! idle, to the next deadline; an unpaused runtime's sleeps really wait.

use kalmo::runtime::{Builder, Runtime};
use kalmo::task::yield_now;
use kalmo::time::{paused_elapsed, sleep};
use std::future::Future;
use std::task::Poll;
use std::time::{Duration, Instant};

const HOUR: Duration = Duration::from_secs(3600);

fn runtime(start_paused: Option<bool>) -> Runtime {
    let mut builder = Builder::new_current_thread();
    if let Some(paused) = start_paused {
        builder.start_paused(paused);
    }
    builder.enable_all().build().unwrap()
}

#[test]
fn an_hour_on_a_paused_clock_passes_at_once() {
    let started = Instant::now();
    let elapsed = runtime(Some(true)).block_on(async {
        sleep(HOUR).await;
        paused_elapsed()
    });
    assert_eq!(elapsed, Some(HOUR));
    assert!(
        started.elapsed() < Duration::from_secs(5),
        "took {:?}",
        started.elapsed()
    );
}

#[test]
fn a_paused_clock_moves_from_deadline_to_deadline() {
    let elapsed = runtime(Some(true)).block_on(async {
        let mut seen = vec![paused_elapsed()];
        for seconds in [5, 0, 30] {
            sleep(Duration::from_secs(seconds)).await;
            seen.push(paused_elapsed());
        }
        seen
    });
    let at = |seconds| Some(Duration::from_secs(seconds));
    assert_eq!(elapsed, [at(0), at(5), at(5), at(35)]);
}

#[test]
fn a_paused_clock_stands_still_while_the_runtime_has_work() {
    let elapsed = runtime(Some(true)).block_on(async {
        for _ in 0..100 {
            yield_now().await;
        }
        paused_elapsed()
    });
    assert_eq!(elapsed, Some(Duration::ZERO));
}

#[test]
fn an_unpaused_sleep_really_waits() {
    let short = Duration::from_millis(50);
    for start_paused in [None, Some(false)] {
        let started = Instant::now();
        let elapsed = runtime(start_paused).block_on(async {
            sleep(short).await;
            paused_elapsed()
        });
        assert_eq!(elapsed, None);
        assert!(
            started.elapsed() >= short,
            "{start_paused:?}: took {:?}",
            started.elapsed()
        );
    }
}

#[test]
fn a_real_clock_inside_a_paused_one_is_real() {
    let short = Duration::from_millis(50);
    runtime(Some(true)).block_on(async {
        let started = Instant::now();
        runtime(None).block_on(sleep(short));
        assert!(started.elapsed() >= short);
        assert_eq!(paused_elapsed(), Some(Duration::ZERO));
    });
}

/// Polls `first` and `second` in turn until one completes, as a select
/// would; the other is then dropped.
async fn first_of<A: Future<Output = ()>, B: Future<Output = ()>>(
    first: A,
    second: B,
) -> &'static str {
    let (mut first, mut second) = (Box::pin(first), Box::pin(second));
    std::future::poll_fn(move |cx| {
        if first.as_mut().poll(cx).is_ready() {
            return Poll::Ready("first");
        }
        if second.as_mut().poll(cx).is_ready() {
            return Poll::Ready("second");
        }
        Poll::Pending
    })
    .await
}

#[test]
fn a_dropped_sleep_no_longer_moves_the_clock() {
    let (winner, polled_at) = runtime(Some(true)).block_on(async {
        let winner = first_of(sleep(HOUR), sleep(Duration::from_secs(1))).await;
        // The hour's sleep is gone: the clock's next stop is this sleep's
        // deadline, and nothing wakes the task before it.
        let mut polled_at = Vec::new();
        let mut last = Box::pin(sleep(2 * HOUR));
        std::future::poll_fn(|cx| {
            polled_at.push(paused_elapsed().unwrap());
            last.as_mut().poll(cx)
        })
        .await;
        (winner, polled_at)
    });
    assert_eq!(winner, "second");
    let one_second = Duration::from_secs(1);
    assert_eq!(polled_at, [one_second, 2 * HOUR + one_second]);
}
