// `#[kalmo::main]` on the crate's `main` without any scheduler: the fixed
// error, and the function is gone, so rustc adds that the crate has no
// `main` (E0601). That second error is rustc's, about the crate.

#[kalmo::main]
async fn main() {}
