//! The local flavor as a program's entry point, with `--cfg kalmo_unstable`
//! set by the build script (this test has no harness).

use kalmo::runtime::{current_config, Flavor};

#[kalmo::main(flavor = "local")]
async fn main() {
    kalmo::task::yield_now().await;
    let config = current_config().expect("the body runs on a kalmo runtime");
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert!(config.local);
    assert_eq!(
        config.calls,
        ["new_current_thread", "enable_all", "build_local"]
    );
    println!("main_local: ran on a local runtime");
}
