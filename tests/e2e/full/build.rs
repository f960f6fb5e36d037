//! Writes `$OUT_DIR/deep_nesting.rs`: items whose macro input holds a group
//! nested `DEPTH` levels deep, and signatures and patterns nested
//! `SIGNATURE_DEPTH` levels deep, too deep to write by hand.

use std::env;
use std::fs;
use std::path::PathBuf;

/// Close to what rustc itself copes with on its default 8 MiB stack: rustc
/// 1.95 lexes groups up to about 11,500 levels and prints them for
/// `stringify!` up to about 10,400; beyond that rustc overflows its stack.
/// Parsing nested expressions gives out much earlier (below 1,500 levels),
/// hence `stringify!`.
const DEPTH: usize = 10_000;

/// Signature types and patterns: rustc 1.95 accepts 1,000 levels of both
/// with `#![recursion_limit]` raised (at the default limit the trait checks
/// of a deep type and the drop check of a deep pattern give up) and
/// overflows its stack at 2,000 levels of a tuple pattern.
const SIGNATURE_DEPTH: usize = 1_000;

/// `open` and `close` repeated `depth` times around `innermost`; `{i}` in
/// `open` is replaced by the level's number.
fn levels(depth: usize, open: &str, innermost: &str, close: &str) -> String {
    let mut text = String::new();
    for i in 0..depth {
        text.push_str(&open.replace("{i}", &i.to_string()));
    }
    text.push_str(innermost);
    text.push_str(&close.repeat(depth));
    text
}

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
    let d = SIGNATURE_DEPTH;
    let deep_type = levels(d, "Option<", "u8", ">");
    let tuple_type = levels(d, "(", "u8", ",)");
    let tuple_pattern = levels(d, "(", "x", ",)");
    let tuple_value = levels(d, "(", "7", ",)");
    let ref_pattern = levels(d, "Some((ref _a{i}, ", "ref mut x", "))");
    let pattern_type = levels(d, "Option<(u8, ", "u8", ")>");
    let pattern_value = levels(d, "Some((1, ", "7", "))");
    let signatures = format!(
        "\n/// How deep the signatures and patterns below are nested.\n\
         pub const SIGNATURE_DEPTH: usize = {d};\n\
         \n\
         /// A parameter type nested `SIGNATURE_DEPTH` levels deep.\n\
         #[kalmo::main(flavor = \"current_thread\")]\n\
         async fn deep_parameter_type(x: {deep_type}) -> bool {{\n\
         \x20   x.is_none()\n\
         }}\n\
         \n\
         /// A parameter pattern and its type, both that deep.\n\
         #[kalmo::main(flavor = \"current_thread\")]\n\
         async fn deep_parameter_pattern({tuple_pattern}: {tuple_type}) -> u8 {{\n\
         \x20   x\n\
         }}\n\
         \n\
         fn deep_tuple() -> {tuple_type} {{\n\
         \x20   {tuple_value}\n\
         }}\n\
         \n\
         /// A pattern with a `ref` at every level, cleaned: `x` binds the\n\
         /// value, so `let x: u8 = x` only compiles if the innermost `ref`\n\
         /// went, and `mut` would be an unused `mut`.\n\
         fn deep_cleaned_pattern() -> u8 {{\n\
         \x20   let value: {pattern_type} = {pattern_value};\n\
         \x20   let kalmo::select_priv_clean_pattern!({ref_pattern}) = value else {{\n\
         \x20       unreachable!()\n\
         \x20   }};\n\
         \x20   let x: u8 = x;\n\
         \x20   x\n\
         }}\n"
    );
    let out = PathBuf::from(env::var("OUT_DIR").unwrap()).join("deep_nesting.rs");
    fs::write(out, source + &signatures).unwrap();
}
