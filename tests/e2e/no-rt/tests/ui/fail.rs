// Without any scheduler, kalmo::main and kalmo::test are main_fail and
// test_fail: each use gives exactly one fixed error and removes the item,
// whatever the item and the arguments are.

fn main() {}

#[kalmo::main]
async fn start() {}

#[kalmo::main(flavor = "bogus", worker_threads = 0)]
async fn bad_arguments_are_not_read() {}

#[kalmo::main(this is not even an argument list)]
fn not_async(_x: u8) -> u32 {
    undefined_name
}

#[kalmo::main]
struct NotAFunction;

#[kalmo::test]
async fn a_test() {}

#[kalmo::test(flavor = 1)]
#[test]
fn second_test_attribute() {}

mod named_main {
    #[kalmo::main]
    async fn main(_argument: u8) {}
}
