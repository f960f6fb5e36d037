//! `#[kalmo::main]` as a program's entry point, without options: a
//! multi-thread runtime runs the body (this test has no harness; the program
//! is the test).

use kalmo::runtime::{current_config, Flavor};
use std::time::Duration;

#[kalmo::main]
async fn main() {
    kalmo::time::sleep(Duration::from_millis(5)).await;
    let config = current_config().expect("the body runs on a kalmo runtime");
    assert_eq!(config.flavor, Flavor::MultiThread);
    assert_eq!(config.worker_threads, None);
    assert_eq!(config.calls, ["new_multi_thread", "enable_all", "build"]);
    println!("main_default: ran on {:?}", config.flavor);
}
