//! Compiles the C++ core (`src/`), its support library (`support/`) and the
//! tool (this folder, without the CMake build's `main.cpp`) into a static
//! library, with the compiler, flags and archiver that the crate's build
//! script finds (the same `cxx_toolchain` files), up to cargo's job count.

// The tool does not tune flags per compiler family.
#[allow(dead_code)]
#[path = "../../cxx_toolchain/compiler.rs"]
mod compiler;
// Nor does it link the C++ runtime statically.
#[allow(dead_code)]
#[path = "../../cxx_toolchain/discovery.rs"]
mod discovery;

use compiler::{Compiler, Outcome};
use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process;

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

/// Appends the `.cpp` files under `dir` to `out`, in path order.
fn cpp_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let listing = match fs::read_dir(dir) {
        Ok(listing) => listing,
        Err(e) => fail(&format!("cannot read {}: {}", dir.display(), e)),
    };
    let mut entries: Vec<PathBuf> = listing.flatten().map(|entry| entry.path()).collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            cpp_sources(&path, out);
        } else if path.extension().and_then(|e| e.to_str()) == Some("cpp") {
            out.push(path);
        }
    }
}

/// The objects of `sources`, numbered in order, in `out_dir`.
fn objects_for(sources: &[PathBuf], out_dir: &Path) -> Vec<String> {
    let mut objects = Vec::new();
    for (i, source) in sources.iter().enumerate() {
        let stem = source.file_stem().unwrap().to_string_lossy();
        let object = out_dir.join(format!("{:03}_{}.o", i, stem));
        objects.push(object.display().to_string());
    }
    objects
}

fn flags(compiler: &Compiler, root: &Path) -> Vec<String> {
    let (standard, include) = if compiler.msvc {
        ("/std:c++20", "/I")
    } else {
        ("-std=c++20", "-I")
    };
    let mut flags = vec![standard.to_string()];
    if compiler.msvc {
        for flag in ["/EHsc", "/utf-8", "/permissive-", "/Zc:__cplusplus"] {
            flags.push(flag.to_string());
        }
    }
    for dir in [root.join("src"), root.to_path_buf()] {
        flags.push(format!("{}{}", include, dir.display()));
    }
    flags
}

fn archive(toolchain: &discovery::Toolchain, archiver: &str, out_dir: &Path, objects: &[String]) {
    let library = out_dir.join("libkalmo_expand_tool.a");
    let _ = fs::remove_file(&library);
    let status = process::Command::new(archiver)
        .arg("crs")
        .arg(&library)
        .args(objects)
        .status();
    if !matches!(status, Ok(status) if status.success()) {
        fail(&format!("archiving with `{}` failed", archiver));
    }
    println!("cargo:rustc-link-lib=static=kalmo_expand_tool");
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    if let Some(stdlib) = &toolchain.stdlib {
        println!("cargo:rustc-link-lib={}", stdlib);
    }
}

fn main() {
    let here = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let root = here.join("../..");
    let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap());
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_else(|_| target.clone());
    let opt_level = env::var("OPT_LEVEL").unwrap_or_else(|_| "2".to_string());
    let parallel: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1);

    let lookup = |name: &str| env::var(name).ok();
    let exists = |path: &str| Path::new(path).exists();
    let mut toolchain = discovery::discover(lookup, exists, &target, &host, &opt_level);
    let compiler = Compiler::new(&mut toolchain);
    let mut env = discovery::Env::new(lookup, &target, &host);
    let archiver = discovery::archiver(&mut env, &target);

    let mut sources = Vec::new();
    for dir in ["src", "support"] {
        cpp_sources(&root.join(dir), &mut sources);
    }
    let mut tool = Vec::new();
    cpp_sources(&here, &mut tool);
    sources.extend(tool.into_iter().filter(|s| !s.ends_with("main.cpp")));

    let objects = objects_for(&sources, &out_dir);
    let sources: Vec<String> = sources.iter().map(|s| s.display().to_string()).collect();
    let outcomes = compiler.compile(&flags(&compiler, &root), &sources, &objects, parallel);
    let mut errors = String::new();
    for (source, outcome) in sources.iter().zip(outcomes) {
        match outcome {
            Outcome::Compiled | Outcome::Running(_) => {}
            Outcome::Failed(output) => errors.push_str(&format!("{}:\n{}\n", source, output)),
            Outcome::NotRun(e) => errors.push_str(&format!(
                "cannot run the C++ compiler `{}`: {}\n",
                compiler.description, e
            )),
        }
    }
    if !errors.is_empty() {
        fail(&format!(
            "compiling kalmo-expand's C++ failed (it needs a C++20 compiler; set CXX to one):\n{}",
            errors.trim_end()
        ));
    }
    archive(&toolchain, &archiver, &out_dir, &objects);

    for dir in ["src", "support", "tools/kalmo_expand", "cxx_toolchain"] {
        println!("cargo:rerun-if-changed={}", root.join(dir).display());
    }
    for variable in toolchain.read.iter().chain(&env.read) {
        println!("cargo:rerun-if-env-changed={}", variable);
    }
}
