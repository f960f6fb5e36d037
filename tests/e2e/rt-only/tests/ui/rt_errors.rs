// Without the multi-thread runtime (`main_rt`/`test_rt` behind kalmo::main
// and kalmo::test), the multi-thread flavor is refused: one error per
// function.

fn main() {}

mod default_flavor {
    #[kalmo::main]
    async fn main() {}
}

#[kalmo::main(flavor = "multi_thread")]
async fn explicit_multi_thread() {}

#[kalmo::main(worker_threads = 2)]
async fn workers_without_flavor() {}

#[kalmo::test(flavor = "multi_thread", worker_threads = 2)]
async fn test_on_multi_thread() {}

#[kalmo::test(worker_threads = 2)]
async fn test_workers_on_current_thread() {}

#[kalmo::main(multi_thread)]
async fn flavor_hint_all_the_same() {}

#[kalmo::main(flavor = "current_thread", worker_threads = 1)]
async fn workers_on_current_thread() {}
