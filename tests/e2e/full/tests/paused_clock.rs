//! `start_paused` reaches the runtime's clock: a test started paused sleeps
//! an hour in no time, and one started unpaused really waits.

use kalmo::time::{paused_elapsed, sleep};
use std::time::{Duration, Instant};

const HOUR: Duration = Duration::from_secs(3600);
const SHORT: Duration = Duration::from_millis(50);

#[kalmo::main(flavor = "current_thread", start_paused = true)]
async fn main_sleeping_an_hour() -> Option<Duration> {
    sleep(HOUR).await;
    paused_elapsed()
}

#[kalmo::main(flavor = "current_thread", start_paused = false)]
async fn main_sleeping_briefly() -> Option<Duration> {
    sleep(SHORT).await;
    paused_elapsed()
}

#[test]
fn a_paused_main_sleeps_an_hour_at_once() {
    let started = Instant::now();
    assert_eq!(main_sleeping_an_hour(), Some(HOUR));
    assert!(started.elapsed() < Duration::from_secs(5));
}

#[test]
fn an_unpaused_main_really_waits() {
    let started = Instant::now();
    assert_eq!(main_sleeping_briefly(), None);
    assert!(started.elapsed() >= SHORT);
}

#[kalmo::test(start_paused = true)]
async fn a_paused_test_sleeps_an_hour_at_once() {
    let started = Instant::now();
    sleep(HOUR).await;
    sleep(HOUR).await;
    assert_eq!(paused_elapsed(), Some(2 * HOUR));
    assert!(started.elapsed() < Duration::from_secs(5));
}

#[kalmo::test]
async fn an_unpaused_test_really_waits() {
    let started = Instant::now();
    sleep(SHORT).await;
    assert_eq!(paused_elapsed(), None);
    assert!(started.elapsed() >= SHORT);
}
