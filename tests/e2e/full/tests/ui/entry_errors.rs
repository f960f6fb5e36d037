// Errors of the attribute drivers and of the argument parser: one function
// per case, each reporting exactly one error.

fn main() {}

mod main_with_parameters {
    #[kalmo::main]
    async fn main(_count: u8) {}
}

mod main_with_parameters_ignores_the_arguments {
    #[kalmo::main(flavor = 1, bogus, worker_threads = (2))]
    async fn main(_first: u8, _second: String) {}
}

#[kalmo::test]
#[test]
async fn second_test_attribute() {}

#[kalmo::test]
#[core::prelude::v1::test]
async fn second_test_attribute_core_path() {}

#[kalmo::test]
#[::std::prelude::rust_2021::test]
async fn second_test_attribute_std_path() {}

#[kalmo::test]
async fn second_test_attribute_inside_the_body() {
    #![test]
}

#[kalmo::main(flavor = "nonsense")]
struct NotAFunction;

#[kalmo::main]
fn main_not_async() {}

#[kalmo::test(flavor = 1)]
fn test_not_async() {}

#[kalmo::main(multi_thread)]
async fn path_multi_thread() {}

#[kalmo::main(Threaded_Scheduler)]
async fn path_threaded_scheduler() {}

#[kalmo::test(basic_scheduler)]
async fn path_basic_scheduler() {}

#[kalmo::main(current_thread)]
async fn path_current_thread() {}

#[kalmo::test(single_threaded)]
async fn path_single_threaded() {}

#[kalmo::main(FLAVOR)]
async fn path_flavor() {}

#[kalmo::main(worker_threads)]
async fn path_worker_threads() {}

#[kalmo::test(start_paused)]
async fn path_start_paused() {}

#[kalmo::main(crate)]
async fn path_crate() {}

#[kalmo::main(unhandled_panic)]
async fn path_unhandled_panic() {}

#[kalmo::main(Foo)]
async fn path_unknown() {}

#[kalmo::main(core_threads)]
async fn path_core_threads() {}

#[kalmo::main(local)]
async fn path_local() {}

#[kalmo::main(foo = 1)]
async fn name_value_unknown() {}

#[kalmo::main(ÜBER = 1)]
async fn name_value_unknown_lowercased() {}

#[kalmo::main(core_threads = 4)]
async fn name_value_core_threads() {}

#[kalmo::main(worker_threads = (4))]
async fn value_in_parentheses() {}

#[kalmo::main(worker_threads = 2 + 2)]
async fn value_expression() {}

#[kalmo::main(flavor = current_thread)]
async fn value_path() {}

#[kalmo::main(flavor("multi_thread"))]
async fn list_item() {}

#[kalmo::main(a::flavor = "multi_thread")]
async fn name_value_with_path() {}

#[kalmo::main(a::flavor)]
async fn path_with_segments() {}

#[kalmo::main(worker_threads = 2, bogus = 1, flavor = 3)]
async fn only_the_first_error() {}

#[kalmo::main(flavor = "current_thread",,)]
async fn doubled_comma() {}

#[kalmo::main(flavor = "current_thread" start_paused = true)]
async fn missing_comma() {}
