//! A small program on the kalmo runtime: `#[kalmo::main]` turns the
//! `async fn main` into an ordinary `main` that builds a two-worker runtime
//! and blocks on the body. `scripts/demo.sh` runs it, then its test.

use std::time::Duration;

/// Sums `1..=n`, suspending the task once per step.
async fn countdown(n: u32) -> u32 {
    let mut total = 0;
    for step in (1..=n).rev() {
        kalmo::task::yield_now().await;
        total += step;
    }
    total
}

#[kalmo::main(flavor = "multi_thread", worker_threads = 2)]
async fn main() {
    let config = kalmo::runtime::current_config().expect("main runs on a kalmo runtime");
    println!(
        "runtime: {:?}, {} worker threads",
        config.flavor,
        config.worker_threads.unwrap_or(0)
    );
    println!("builder: {}", config.calls.join(" -> "));

    for tick in 1..=3 {
        kalmo::time::sleep(Duration::from_millis(10)).await;
        println!("tick {tick} (woken by a timer thread)");
    }
    println!("countdown(4) = {}", countdown(4).await);
}

#[cfg(test)]
mod tests {
    #[kalmo::test]
    async fn countdown_sums_the_steps() {
        assert_eq!(super::countdown(4).await, 10);
        let config = kalmo::runtime::current_config().unwrap();
        assert_eq!(config.flavor, kalmo::runtime::Flavor::CurrentThread);
    }
}
