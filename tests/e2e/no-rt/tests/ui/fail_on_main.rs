// `#[kalmo::main]` on the crate's `main` without any scheduler: the fixed
// error, and the function is gone.

#[kalmo::main]
async fn main() {}
