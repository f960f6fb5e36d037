//! `main_rt` behind `#[kalmo::main]`: the current-thread flavor works as an
//! entry point (this test has no harness).

use kalmo::runtime::{current_config, Flavor};

#[kalmo::main(flavor = "current_thread", start_paused = true)]
async fn main() {
    kalmo::task::yield_now().await;
    let config = current_config().expect("the body runs on a kalmo runtime");
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.start_paused, Some(true));
    assert_eq!(
        config.calls,
        ["new_current_thread", "start_paused", "enable_all", "build"]
    );
    println!("main_rt: ran on {:?}", config.flavor);
}
