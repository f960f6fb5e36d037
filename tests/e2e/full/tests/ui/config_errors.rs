// Errors of the runtime configuration and of the option value parsers: one
// function per case, each reporting exactly one error.

fn main() {}

#[kalmo::main(flavor = "current_thread", flavor = "multi_thread")]
async fn flavor_twice() {}

#[kalmo::main(flavor = "current_thread", flavor = 5)]
async fn flavor_twice_bad_value() {}

#[kalmo::main(worker_threads = 2, worker_threads = 3)]
async fn worker_threads_twice() {}

#[kalmo::test(start_paused = true, start_paused = false)]
async fn start_paused_twice() {}

#[kalmo::main(crate = "kalmo", crate = "kalmo")]
async fn crate_twice() {}

#[kalmo::test(unhandled_panic = "ignore", unhandled_panic = "ignore")]
async fn unhandled_panic_twice() {}

#[kalmo::main(worker_threads = 0)]
async fn zero_workers() {}

#[kalmo::main(flavor = "single_thread")]
async fn flavor_single_thread() {}

#[kalmo::main(flavor = "basic_scheduler")]
async fn flavor_basic_scheduler() {}

#[kalmo::main(flavor = "threaded_scheduler")]
async fn flavor_threaded_scheduler() {}

#[kalmo::main(flavor = "Current_Thread")]
async fn flavor_wrong_case() {}

#[kalmo::test(unhandled_panic = "abort")]
async fn unhandled_panic_unknown() {}

#[kalmo::main(flavor = "current_thread", worker_threads = 2)]
async fn workers_on_current_thread() {}

#[kalmo::test(worker_threads = 2)]
async fn workers_on_test_default() {}

#[kalmo::main(flavor = "local", worker_threads = 2)]
async fn workers_on_local() {}

#[kalmo::main(start_paused = true, unhandled_panic = "ignore")]
async fn start_paused_on_main_default() {}

#[kalmo::main(flavor = "multi_thread", unhandled_panic = "ignore")]
async fn unhandled_panic_on_multi_thread() {}

#[kalmo::test(flavor = "multi_thread", start_paused = false)]
async fn start_paused_on_multi_thread_test() {}

#[kalmo::main(flavor = 1)]
async fn flavor_not_a_string() {}

#[kalmo::main(flavor = b"current_thread")]
async fn flavor_byte_string() {}

#[kalmo::main(unhandled_panic = 'i')]
async fn unhandled_panic_char() {}

#[kalmo::main(worker_threads = 4.0)]
async fn workers_float() {}

#[kalmo::main(worker_threads = "4")]
async fn workers_string() {}

#[kalmo::main(worker_threads = 18446744073709551616)]
async fn workers_too_large() {}

#[kalmo::test(start_paused = "true")]
async fn start_paused_string() {}

#[kalmo::test(start_paused = 1)]
async fn start_paused_integer() {}

#[kalmo::main(crate = 5)]
async fn crate_not_a_string() {}

#[kalmo::main(crate = "not a path")]
async fn crate_not_a_path() {}

#[kalmo::main(crate = "")]
async fn crate_empty() {}

#[kalmo::main(crate = "kalmo::")]
async fn crate_trailing_separator() {}

#[kalmo::main(crate = "kalmo::<u8>")]
async fn crate_with_generic_arguments() {}
