//! Compiles the C++ core with the system C++ compiler into a static library.
//!
//! `CXX` names the compiler (default `c++`), `CXXFLAGS` adds flags, `AR` the
//! archiver (default `ar`), `KALMO_CXXSTDLIB` the C++ standard library to
//! link (default `c++` on Apple and BSD targets, `stdc++` elsewhere).
//! Sources are compiled in parallel, up to cargo's job count.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex};
use std::thread;

fn cpp_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|entry| entry.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            println!("cargo:rerun-if-changed={}", path.display());
            cpp_sources(&path, out);
        } else {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => {
                    println!("cargo:rerun-if-changed={}", path.display());
                    out.push(path);
                }
                Some("h") => println!("cargo:rerun-if-changed={}", path.display()),
                _ => {}
            }
        }
    }
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap());
    let src = manifest.join("src");
    let target = env::var("TARGET").unwrap_or_default();

    println!("cargo:rerun-if-changed=build.rs");
    for var in ["CXX", "CXXFLAGS", "AR", "KALMO_CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let mut sources = Vec::new();
    cpp_sources(&src, &mut sources);

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    let mut flags: Vec<String> = vec![
        "-std=c++20".into(),
        "-fPIC".into(),
        "-O1".into(),
        "-fvisibility=hidden".into(),
        "-w".into(),
        format!("-I{}", src.display()),
    ];
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(String::from));
    }

    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    let objects: Vec<PathBuf> = sources
        .iter()
        .enumerate()
        .map(|(i, s)| {
            let stem = s.file_stem().unwrap().to_string_lossy();
            out_dir.join(format!("{:03}_{}.o", i, stem))
        })
        .collect();

    let next = Arc::new(AtomicUsize::new(0));
    let failures = Arc::new(Mutex::new(Vec::new()));
    let work = Arc::new((sources.clone(), objects.clone()));
    let workers: Vec<_> = (0..jobs.min(sources.len()).max(1))
        .map(|_| {
            let (next, failures, work) = (next.clone(), failures.clone(), work.clone());
            let (cxx, flags) = (cxx.clone(), flags.clone());
            thread::spawn(move || loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= work.0.len() {
                    break;
                }
                let result = Command::new(&cxx)
                    .args(&flags)
                    .arg("-c")
                    .arg(&work.0[i])
                    .arg("-o")
                    .arg(&work.1[i])
                    .output();
                match result {
                    Ok(o) if o.status.success() => {}
                    Ok(o) => failures.lock().unwrap().push(format!(
                        "{}:\n{}",
                        work.0[i].display(),
                        String::from_utf8_lossy(&o.stderr)
                    )),
                    Err(e) => failures
                        .lock()
                        .unwrap()
                        .push(format!("cannot run the C++ compiler `{}`: {}", cxx, e)),
                }
            })
        })
        .collect();
    for w in workers {
        w.join().expect("compiler thread");
    }
    let failures = failures.lock().unwrap();
    if !failures.is_empty() {
        panic!("compiling the C++ core failed:\n{}", failures.join("\n"));
    }

    let lib = out_dir.join("libkalmo_macros_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run the archiver `{}`: {}", ar, e));
    assert!(status.success(), "archiving the C++ core failed");

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=kalmo_macros_core");
    let stdlib = env::var("KALMO_CXXSTDLIB").unwrap_or_else(|_| {
        if target.contains("apple") || target.contains("freebsd") || target.contains("openbsd") {
            "c++".to_string()
        } else {
            "stdc++".to_string()
        }
    });
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib={}", stdlib);
    }
}
