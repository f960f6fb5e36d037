//! `#[kalmo::main]` with options on a program's entry point that returns a
//! `Result`: the body's value is `main`'s value (this test has no harness).

use kalmo::runtime::{current_config, Flavor, UnhandledPanic};

#[kalmo::main(
    flavor = "current_thread",
    start_paused = true,
    unhandled_panic = "shutdown_runtime"
)]
async fn main() -> Result<(), String> {
    kalmo::task::yield_now().await;
    let config = current_config().ok_or("no runtime")?;
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(config.start_paused, Some(true));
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
            "build"
        ]
    );
    println!("main_with_options: ran on {:?}", config.flavor);
    Ok(())
}
