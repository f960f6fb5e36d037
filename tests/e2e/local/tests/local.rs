//! The local flavor with its options, under `main` and `test`.

use kalmo::runtime::{current_config, Config, Flavor, UnhandledPanic};
use std::time::Duration;

#[kalmo::main(
    flavor = "local",
    unhandled_panic = "shutdown_runtime",
    start_paused = false
)]
async fn local_main() -> Option<Config> {
    kalmo::time::sleep(Duration::from_millis(1)).await;
    current_config()
}

#[test]
fn local_main_with_options() {
    let config = local_main().unwrap();
    assert!(config.local);
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.start_paused, Some(false));
    assert_eq!(
        config.unhandled_panic,
        Some(UnhandledPanic::ShutdownRuntime)
    );
    assert_eq!(
        config.calls,
        [
            "new_current_thread",
            "start_paused",
            "unhandled_panic",
            "enable_all",
            "build_local"
        ]
    );
}

#[kalmo::test(flavor = "local", start_paused = true)]
async fn local_test() -> Result<(), String> {
    let config = current_config().ok_or("no runtime")?;
    assert!(config.local);
    assert_eq!(config.start_paused, Some(true));
    assert_eq!(
        config.calls,
        [
            "new_current_thread",
            "start_paused",
            "enable_all",
            "build_local"
        ]
    );
    Ok(())
}

#[kalmo::test(flavor = "local")]
#[should_panic(expected = "local panic")]
async fn local_test_that_panics() {
    panic!("local panic");
}
