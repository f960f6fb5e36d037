use std::time::Duration;

#[kalmo::main(flavor = "current_thread", start_paused = true)]
async fn main() {
    run().await
}

async fn run() {
    kalmo::time::sleep(Duration::from_millis(10)).await;
    println!("ten milliseconds later");
}

#[cfg(test)]
mod tests {
    async fn add(a: u32, b: u32) -> Result<u32, String> {
        a.checked_add(b).ok_or_else(|| "overflow".to_string())
    }

    #[kalmo::test(flavor = "multi_thread", worker_threads = 2)]
    async fn adds() -> Result<(), String> {
        assert_eq!(add(1, 1).await?, 2);
        Ok(())
    }
}
