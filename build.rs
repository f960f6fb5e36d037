//! Compiles the C++ core with the system C++ compiler into a static library.
//!
//! `CXX` names the compiler (default `c++`), `CXXFLAGS` adds flags, `AR` the
//! archiver (default `ar`), `KALMO_CXXSTDLIB` the C++ standard library to
//! link (default `c++` on Apple and BSD targets, `stdc++` elsewhere).
//! `KALMO_UNITY=0` compiles every source on its own instead of in unity files.
//! Sources are compiled in parallel, up to cargo's job count.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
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

/// Splits the sources into at most `jobs` unity files of similar size
/// (largest first into the lightest file, each file's sources kept in path
/// order) and writes them to `out_dir`. Returns the sources of each unit.
fn unity_units(sources: &[PathBuf], jobs: usize, out_dir: &Path) -> Vec<Vec<PathBuf>> {
    let count = jobs.min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(b.1)));
    let mut units: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in by_size {
        let lightest = units.iter_mut().min_by_key(|u| u.0).unwrap();
        lightest.0 += size;
        lightest.1.push(source.clone());
    }
    let mut units: Vec<Vec<PathBuf>> = units
        .into_iter()
        .map(|u| u.1)
        .filter(|u| !u.is_empty())
        .collect();
    for (i, unit) in units.iter_mut().enumerate() {
        unit.sort();
        if unit.len() > 1 {
            let text: String = unit
                .iter()
                .map(|s| format!("#include \"{}\"\n", s.display()))
                .collect();
            fs::write(out_dir.join(format!("unity_{:03}.cpp", i)), text)
                .expect("write a unity file");
        }
    }
    units
}

/// Runs `task(0..count)` on up to `jobs` threads; returns the failures.
fn run_parallel<F>(jobs: usize, count: usize, task: F) -> Vec<(usize, String)>
where
    F: Fn(usize) -> Result<(), String> + Sync,
{
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs.min(count).max(1) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                if i >= count {
                    break;
                }
                if let Err(message) = task(i) {
                    failures.lock().unwrap().push((i, message));
                }
            });
        }
    });
    let mut failures = failures.into_inner().unwrap();
    failures.sort();
    failures
}

fn compile_one(cxx: &str, flags: &[String], source: &Path, object: &Path) -> Result<(), String> {
    match Command::new(cxx)
        .args(flags)
        .arg("-c")
        .arg(source)
        .arg("-o")
        .arg(object)
        .output()
    {
        Ok(o) if o.status.success() => Ok(()),
        Ok(o) => Err(format!(
            "{}:\n{}",
            source.display(),
            String::from_utf8_lossy(&o.stderr)
        )),
        Err(e) => Err(format!("cannot run the C++ compiler `{}`: {}", cxx, e)),
    }
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap());
    let src = manifest.join("src");
    let target = env::var("TARGET").unwrap_or_default();

    println!("cargo:rerun-if-changed=build.rs");
    for var in ["CXX", "CXXFLAGS", "AR", "KALMO_CXXSTDLIB", "KALMO_UNITY"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let mut sources = Vec::new();
    cpp_sources(&src, &mut sources);

    let cxx = env::var("CXX").unwrap_or_else(|_| "c++".to_string());
    // -O1 whatever cargo's profile: it compiles no slower than -O0 (which
    // emits every template instance) and expands 10 to 15 times faster;
    // -O2 compiles about twice as slowly for 10 to 20 % faster expansion.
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
    let unity = env::var("KALMO_UNITY").map(|v| v != "0").unwrap_or(true);

    // Parsing the standard headers costs more than compiling any one of our
    // files, so the sources are compiled in as many unity files as there are
    // jobs: each job parses the headers once. A unity file that does not
    // compile (two files' private helpers colliding) falls back to its
    // files one by one, which is slower but the same library.
    let units = if unity {
        unity_units(&sources, jobs, &out_dir)
    } else {
        sources.iter().map(|s| vec![s.clone()]).collect()
    };
    let compile = |units: &[Vec<PathBuf>], tag: &str| -> (Vec<PathBuf>, Vec<(usize, String)>) {
        let objects: Vec<PathBuf> = (0..units.len())
            .map(|i| {
                let stem = units[i][0].file_stem().unwrap().to_string_lossy();
                out_dir.join(format!("{}{:03}_{}.o", tag, i, stem))
            })
            .collect();
        let failures = run_parallel(jobs, units.len(), |i| {
            let source = if units[i].len() == 1 {
                units[i][0].clone()
            } else {
                out_dir.join(format!("unity_{:03}.cpp", i))
            };
            compile_one(&cxx, &flags, &source, &objects[i])
        });
        (objects, failures)
    };
    let (mut objects, failures) = compile(&units, "");
    let mut errors = Vec::new();
    for (i, message) in failures {
        if units[i].len() == 1 {
            errors.push(message);
            continue;
        }
        println!(
            "cargo:warning=kalmo_macros: unity file {} did not compile; compiling its files separately",
            i
        );
        let singles: Vec<Vec<PathBuf>> = units[i].iter().map(|s| vec![s.clone()]).collect();
        let (single_objects, single_failures) = compile(&singles, &format!("u{:03}_", i));
        errors.extend(single_failures.into_iter().map(|(_, m)| m));
        objects[i] = PathBuf::new();
        objects.extend(single_objects);
    }
    objects.retain(|o| !o.as_os_str().is_empty());
    if !errors.is_empty() {
        panic!("compiling the C++ core failed:\n{}", errors.join("\n"));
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
