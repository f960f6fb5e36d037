//! Compile-fail cases, each file holding many: the compiler's output must
//! match the committed `.stderr` file next to it. `TRYBUILD=overwrite`
//! records new output.

#[test]
fn compile_fail() {
    // trybuild's scratch package does not carry this package's lint table:
    // declare the local flavor's cfg for check-cfg there as well.
    let flags = std::env::var("RUSTFLAGS").unwrap_or_default();
    std::env::set_var(
        "RUSTFLAGS",
        format!("{flags} --check-cfg=cfg(kalmo_unstable)"),
    );
    trybuild::TestCases::new().compile_fail("tests/ui/*.rs");
}
