//! `#[kalmo::main]` and `#[kalmo::test]` with options, and one mistake
//! behind the `error-case` feature, for the oldest supported toolchain.

#[kalmo::main(flavor = "current_thread", start_paused = true)]
async fn main() {
    let config = kalmo::runtime::current_config().expect("main runs on a kalmo runtime");
    assert_eq!(config.flavor, kalmo::runtime::Flavor::CurrentThread);
    assert_eq!(config.start_paused, Some(true));
    println!("builder: {}", config.calls.join(" -> "));
}

#[cfg(feature = "error-case")]
mod error_case {
    #[kalmo::main(flavor = "current_thread", worker_threads = 2)]
    async fn run() {}
}

#[cfg(test)]
mod tests {
    async fn double(n: u32) -> Result<u32, String> {
        kalmo::task::yield_now().await;
        n.checked_mul(2).ok_or_else(|| "overflow".to_string())
    }

    #[kalmo::test(flavor = "multi_thread", worker_threads = 2)]
    async fn runs_on_two_workers() -> Result<(), String> {
        let config = kalmo::runtime::current_config().unwrap();
        assert_eq!(config.flavor, kalmo::runtime::Flavor::MultiThread);
        assert_eq!(config.worker_threads, Some(2));
        assert_eq!(double(21).await?, 42);
        Ok(())
    }
}
