// The examples of the generated code that the README and the documentation
// show, one attribute each.

#[kalmo::main]
async fn main() {}

#[kalmo::test]
async fn adds() { assert_eq!(1 + 1, 2); }

#[kalmo::main(flavor = "current_thread", start_paused = true)]
async fn main() { run().await }

#[kalmo::main(flavor = "local")]
async fn main() { work().await; }

#[kalmo::main(flavor = "multi_thread", worker_threads = 2)]
pub async fn serve() -> u32 { 7 }

#[kalmo::test(flavor = "current_thread", start_paused = true, unhandled_panic = "shutdown_runtime", crate = "my_rt")]
async fn runs() -> Result<(), String> { Ok(()) }
