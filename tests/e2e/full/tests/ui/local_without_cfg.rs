// The local flavor needs `--cfg kalmo_unstable`, which this package does not
// set: the guarded compile error fires, and nothing else.

#[kalmo::main(flavor = "local")]
async fn main() {}

#[kalmo::main(flavor = "local", start_paused = true)]
async fn local_with_value() -> u32 {
    7
}
