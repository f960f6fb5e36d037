//! The local runtime flavor is unstable: code generated for it only compiles
//! the runtime call when the crate is built with `--cfg kalmo_unstable`.
fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rustc-cfg=kalmo_unstable");
}
