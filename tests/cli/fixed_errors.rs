//! Every use of the stand-in attributes gives its one error, at the
//! attribute, and leaves nothing of the item.

/// Documentation goes with the item.
#[kalmo::main_fail(flavor = "current_thread", worker_threads = 0)]
async fn main() {
    run().await
}

mod tests {
	#[::kalmo_macros::test_fail]
    #[should_panic]
    async fn a_test() {
        assert!(false);
    }

    #[kalmo::test_fail(
        flavor = "multi_thread",
    )]
    struct NotAFunction;
}

#[kalmo::other_attribute]
#[kalmo_macros::main_fail = "not a call"]
#[main_fail]
fn untouched() {}
