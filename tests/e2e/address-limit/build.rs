//! Writes `$OUT_DIR/deep_type.rs` and `$OUT_DIR/plain_deep_type.rs`: a
//! function whose parameter type `Option<…<u8>…>` is nested `DEPTH` levels
//! deep, through `#[kalmo::main]` and as rustc alone reads it.

use std::env;
use std::fs;
use std::path::PathBuf;

/// What rustc alone compiles in the address space that
/// tests/e2e/address_limit.sh gives it.
const DEPTH: usize = 1_000;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let deep_type = format!("{}u8{}", "Option<".repeat(DEPTH), ">".repeat(DEPTH));
    let out = PathBuf::from(env::var("OUT_DIR").unwrap());
    for (file, head) in [
        (
            "deep_type.rs",
            "#[kalmo::main(flavor = \"current_thread\")]\nasync fn",
        ),
        ("plain_deep_type.rs", "fn"),
    ] {
        let source = format!(
            "/// A parameter type {DEPTH} levels deep, written out.\n\
             {head} deep_parameter_type(x: {deep_type}) -> bool {{\n\
             \x20   x.is_none()\n\
             }}\n"
        );
        fs::write(out.join(file), source).unwrap();
    }
}
