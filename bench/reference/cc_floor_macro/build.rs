//! Compiles the one C++ function with `cc`.

fn main() {
    println!("cargo:rerun-if-changed=src/floor.cpp");
    cc::Build::new()
        .cpp(true)
        .file("src/floor.cpp")
        .compile("cc_floor");
}
