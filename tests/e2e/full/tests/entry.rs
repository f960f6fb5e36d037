//! `#[kalmo::main]` and `#[kalmo::test]` with the multi-thread runtime
//! available: every flavor and option reaches the runtime builder, in the
//! builder's fixed order, and the rewritten functions really run.

use kalmo::runtime::{current_config, Config, Flavor, UnhandledPanic};
use std::time::Duration;

fn config(flavor: Flavor, calls: &[&'static str]) -> Config {
    Config {
        flavor,
        worker_threads: None,
        start_paused: None,
        unhandled_panic: None,
        enable_all: true,
        local: false,
        calls: calls.to_vec(),
    }
}

// Functions under `#[kalmo::main]` with names other than `main`: each
// returns the configuration of the runtime its body ran on.

#[kalmo::main]
async fn main_defaults() -> Option<Config> {
    kalmo::time::sleep(Duration::from_millis(1)).await;
    current_config()
}

#[kalmo::main()]
async fn main_empty_parentheses() -> Option<Config> {
    current_config()
}

#[kalmo::main(flavor = "multi_thread", worker_threads = 3)]
pub async fn serve() -> Option<Config> {
    kalmo::task::yield_now().await;
    current_config()
}

#[kalmo::main(worker_threads = 1)]
pub(crate) async fn one_worker() -> Option<Config> {
    current_config()
}

#[kalmo::main(flavor = "current_thread")]
async fn current_thread_plain() -> Option<Config> {
    current_config()
}

// The attribute lists the options in the reverse of the builder's order.
#[kalmo::main(
    unhandled_panic = "shutdown_runtime",
    start_paused = true,
    flavor = "current_thread"
)]
async fn options_reordered() -> Option<Config> {
    current_config()
}

#[kalmo::main(
    start_paused = false,
    flavor = "current_thread",
    unhandled_panic = "ignore"
)]
async fn options_trailing_comma() -> Option<Config> {
    current_config()
}

// Names are matched case-insensitively; the values take any literal form
// their parser accepts.
#[kalmo::main(Flavor = r"multi_thread", WORKER_THREADS = 0x10)]
async fn spelled_differently() -> Option<Config> {
    current_config()
}

#[kalmo::main(flavor = "multi_thread", worker_threads = 2_u8)]
async fn suffixed_count() -> Option<Config> {
    current_config()
}

#[test]
fn main_defaults_to_multi_thread_without_options() {
    let expected = config(
        Flavor::MultiThread,
        &["new_multi_thread", "enable_all", "build"],
    );
    assert_eq!(main_defaults(), Some(expected.clone()));
    assert_eq!(main_empty_parentheses(), Some(expected));
}

#[test]
fn worker_threads_reach_the_multi_thread_builder() {
    let calls = ["new_multi_thread", "worker_threads", "enable_all", "build"];
    let mut expected = config(Flavor::MultiThread, &calls);
    expected.worker_threads = Some(3);
    assert_eq!(serve(), Some(expected.clone()));
    expected.worker_threads = Some(1);
    assert_eq!(one_worker(), Some(expected.clone()));
    expected.worker_threads = Some(16);
    assert_eq!(spelled_differently(), Some(expected.clone()));
    expected.worker_threads = Some(2);
    assert_eq!(suffixed_count(), Some(expected));
}

#[test]
fn current_thread_flavor_and_its_options() {
    assert_eq!(
        current_thread_plain(),
        Some(config(
            Flavor::CurrentThread,
            &["new_current_thread", "enable_all", "build"]
        ))
    );
    let calls = [
        "new_current_thread",
        "start_paused",
        "unhandled_panic",
        "enable_all",
        "build",
    ];
    let mut expected = config(Flavor::CurrentThread, &calls);
    expected.start_paused = Some(true);
    expected.unhandled_panic = Some(UnhandledPanic::ShutdownRuntime);
    assert_eq!(options_reordered(), Some(expected.clone()));
    expected.start_paused = Some(false);
    expected.unhandled_panic = Some(UnhandledPanic::Ignore);
    assert_eq!(options_trailing_comma(), Some(expected));
}

#[test]
fn the_runtime_is_gone_after_the_function_returns() {
    assert_eq!(serve().map(|c| c.flavor), Some(Flavor::MultiThread));
    assert_eq!(current_config(), None);
}

// `#[kalmo::test]`: the default flavor is current_thread.

#[kalmo::test]
async fn test_defaults_to_current_thread() {
    kalmo::time::sleep(Duration::from_millis(1)).await;
    assert_eq!(
        current_config(),
        Some(config(
            Flavor::CurrentThread,
            &["new_current_thread", "enable_all", "build"]
        ))
    );
}

#[kalmo::test(flavor = "multi_thread", worker_threads = 2)]
async fn test_on_multi_thread() {
    let mut expected = config(
        Flavor::MultiThread,
        &["new_multi_thread", "worker_threads", "enable_all", "build"],
    );
    expected.worker_threads = Some(2);
    assert_eq!(current_config(), Some(expected));
}

#[kalmo::test(flavor = "multi_thread")]
async fn test_on_multi_thread_without_count() {
    assert_eq!(
        current_config(),
        Some(config(
            Flavor::MultiThread,
            &["new_multi_thread", "enable_all", "build"]
        ))
    );
}

#[kalmo::test(unhandled_panic = "ignore", start_paused = true)]
async fn test_options_in_builder_order() {
    let calls = [
        "new_current_thread",
        "start_paused",
        "unhandled_panic",
        "enable_all",
        "build",
    ];
    let mut expected = config(Flavor::CurrentThread, &calls);
    expected.start_paused = Some(true);
    expected.unhandled_panic = Some(UnhandledPanic::Ignore);
    assert_eq!(current_config(), Some(expected));
}

#[kalmo::test]
async fn test_returning_result() -> Result<(), String> {
    kalmo::task::yield_now().await;
    let parsed: u32 = "42".parse().map_err(|e| format!("{e}"))?;
    assert_eq!(parsed, 42);
    Ok(())
}

#[kalmo::test]
#[should_panic(expected = "the body ran and panicked")]
async fn test_that_should_panic() {
    kalmo::task::yield_now().await;
    panic!("the body ran and panicked");
}

#[should_panic(expected = "attribute order does not matter")]
#[kalmo::test(flavor = "multi_thread")]
async fn should_panic_before_the_macro() {
    panic!("attribute order does not matter");
}

// A test function may be called `main` and take no part in the entry-point
// rules of `#[kalmo::main]`.
mod named_main {
    #[kalmo::test]
    async fn main() {
        assert!(kalmo::runtime::current_config().is_some());
    }
}

// The largest count the attribute accepts reaches the builder unchanged.
#[kalmo::main(worker_threads = 18446744073709551615)]
async fn largest_worker_count() -> Option<usize> {
    current_config()?.worker_threads
}

#[test]
fn largest_worker_count_is_kept() {
    assert_eq!(largest_worker_count(), Some(usize::MAX));
}
