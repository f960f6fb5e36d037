//! Writes `$OUT_DIR/deep_nesting.rs`: items whose macro input holds a group
//! nested `DEPTH` levels deep, too deep to write by hand.

use std::env;
use std::fs;
use std::path::PathBuf;

/// Close to what rustc itself copes with on its default 8 MiB stack: rustc
/// 1.95 lexes groups up to about 11,500 levels and prints them for
/// `stringify!` up to about 10,400; beyond that rustc overflows its stack.
/// Parsing nested expressions gives out much earlier (below 1,500 levels),
/// hence `stringify!`.
const DEPTH: usize = 10_000;

fn nested(depth: usize, innermost: &str) -> String {
    let mut text = String::with_capacity(2 * depth + innermost.len());
    text.extend(std::iter::repeat('(').take(depth));
    text.push_str(innermost);
    text.extend(std::iter::repeat(')').take(depth));
    text
}

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let deep = nested(DEPTH, "1");
    let source = format!(
        "/// How deep the groups below are nested.\n\
         pub const DEPTH: usize = {DEPTH};\n\
         \n\
         /// The body's one statement holds the deep group; it is handed back\n\
         /// to rustc, which prints it for `stringify!`.\n\
         #[kalmo::test]\n\
         async fn deep_group_in_a_test_body() {{\n\
         \x20   let text: &str = stringify!{deep};\n\
         \x20   assert_deep(text, DEPTH - 1);\n\
         }}\n\
         \n\
         #[kalmo::main(flavor = \"current_thread\")]\n\
         async fn deep_group_in_a_main_body() -> &'static str {{\n\
         \x20   kalmo::task::yield_now().await;\n\
         \x20   stringify!{deep}\n\
         }}\n\
         \n\
         /// One branch whose token tree is the deep group.\n\
         mod deep_branch {{\n\
         \x20   kalmo::select_priv_declare_output_enum!(({deep}));\n\
         }}\n"
    );
    let out = PathBuf::from(env::var("OUT_DIR").unwrap()).join("deep_nesting.rs");
    fs::write(out, source).unwrap();
}
