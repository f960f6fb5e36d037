// The output of a macro is expanded again: the invocation that
// `#[kalmo::main]` keeps in the function body is expanded afterwards, and
// its abort is reported where it was written.
#[kalmo::main(flavor = "current_thread")]
async fn main() {
    mod util {
        kalmo::select_priv_declare_output_enum!(not_a_group);
    }
}
