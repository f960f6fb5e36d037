//! `main_rt` and `test_rt` behind `#[kalmo::main]` and `#[kalmo::test]`:
//! everything but the multi-thread flavor works as with the full runtime.

use kalmo::runtime::{current_config, Flavor, UnhandledPanic};
use std::time::Duration;

#[kalmo::main(flavor = "current_thread", unhandled_panic = "ignore")]
async fn helper() -> Option<kalmo::runtime::Config> {
    kalmo::time::sleep(Duration::from_millis(1)).await;
    current_config()
}

#[test]
fn main_rt_with_current_thread() {
    let config = helper().unwrap();
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.unhandled_panic, Some(UnhandledPanic::Ignore));
    assert_eq!(
        config.calls,
        [
            "new_current_thread",
            "unhandled_panic",
            "enable_all",
            "build"
        ]
    );
}

#[kalmo::test]
async fn test_rt_defaults_to_current_thread() {
    let config = current_config().unwrap();
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.calls, ["new_current_thread", "enable_all", "build"]);
}

#[kalmo::test(start_paused = true, crate = "kalmo")]
async fn test_rt_with_options() -> Result<(), std::io::Error> {
    assert_eq!(current_config().unwrap().start_paused, Some(true));
    Ok(())
}
