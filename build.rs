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

/// Splits `sources` into at most `count` groups of similar size (largest
/// first into the lightest group, each group's sources kept in path order).
fn split_evenly(sources: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    let count = count.min(sources.len()).max(1);
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map(|m| m.len()).unwrap_or(0), s))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in by_size {
        let lightest = groups.iter_mut().min_by_key(|g| g.0).unwrap();
        lightest.0 += size;
        lightest.1.push(source.clone());
    }
    groups
        .into_iter()
        .map(|mut g| {
            g.1.sort();
            g.1
        })
        .filter(|g| !g.is_empty())
        .collect()
}

fn total_size(sources: &[PathBuf]) -> u64 {
    sources
        .iter()
        .map(|s| fs::metadata(s).map(|m| m.len()).unwrap_or(0))
        .sum()
}

/// The parsers of types, expressions, patterns, generics, paths and
/// signatures are compiled at -Og: a macro call runs them over a few dozen
/// tokens, where -Og costs under a microsecond, and they are half of the
/// core's compile time, which -Og cuts by a third. Everything else (tokens,
/// bridge, quoting, the cursor, the macros themselves) gets -O1.
const LIGHTLY_OPTIMISED: &[&str] = &[
    "attr.cpp",
    "expr.cpp",
    "generics.cpp",
    "lit.cpp",
    "pat.cpp",
    "path.cpp",
    "signature.cpp",
    "ty.cpp",
    "vis.cpp",
];

fn optimisation(src: &Path, source: &Path) -> &'static str {
    let in_syntax = source.parent() == Some(src.join("syntax").as_path());
    let name = source.file_name().and_then(|n| n.to_str()).unwrap_or("");
    if in_syntax && LIGHTLY_OPTIMISED.contains(&name) {
        "-Og"
    } else {
        "-O1"
    }
}

/// What one compiler run builds: one source, or a unity file of several.
struct Unit {
    optimisation: &'static str,
    sources: Vec<PathBuf>,
}

/// Groups the sources by optimisation level and splits each group into
/// unity units, as many in all as there are jobs (at least one per group),
/// shared out by the groups' sizes.
fn unity_units(src: &Path, sources: &[PathBuf], jobs: usize) -> Vec<Unit> {
    let mut groups: Vec<(&'static str, Vec<PathBuf>)> = Vec::new();
    for source in sources {
        let level = optimisation(src, source);
        match groups.iter_mut().find(|g| g.0 == level) {
            Some(group) => group.1.push(source.clone()),
            None => groups.push((level, vec![source.clone()])),
        }
    }
    let total = total_size(sources).max(1);
    let mut units = Vec::new();
    let mut jobs_left = jobs.max(groups.len());
    for (i, (level, group)) in groups.iter().enumerate() {
        let groups_after = groups.len() - i - 1;
        let share = if groups_after == 0 {
            jobs_left
        } else {
            let size = total_size(group) as usize;
            ((jobs * size + total as usize / 2) / total as usize)
                .max(1)
                .min(jobs_left - groups_after)
        };
        jobs_left -= share;
        for part in split_evenly(group, share) {
            units.push(Unit {
                optimisation: level,
                sources: part,
            });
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
    // The optimisation level is each unit's, whatever cargo's profile (see
    // `optimisation`): -O0 compiles no faster than -Og and expands several
    // times slower; -O2 compiles about twice as slowly as -O1 for 10 to 20 %
    // faster expansion. CXXFLAGS come last and so can override it.
    let common: Vec<String> = vec![
        "-std=c++20".into(),
        "-fPIC".into(),
        "-fvisibility=hidden".into(),
        "-w".into(),
        format!("-I{}", src.display()),
    ];
    let extra: Vec<String> = env::var("CXXFLAGS")
        .map(|f| f.split_whitespace().map(String::from).collect())
        .unwrap_or_default();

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
    let units: Vec<Unit> = if unity {
        unity_units(&src, &sources, jobs)
    } else {
        sources
            .iter()
            .map(|s| Unit {
                optimisation: optimisation(&src, s),
                sources: vec![s.clone()],
            })
            .collect()
    };
    let compile = |units: &[Unit], tag: &str| -> (Vec<PathBuf>, Vec<(usize, String)>) {
        let objects: Vec<PathBuf> = (0..units.len())
            .map(|i| {
                let stem = units[i].sources[0].file_stem().unwrap().to_string_lossy();
                out_dir.join(format!("{}{:03}_{}.o", tag, i, stem))
            })
            .collect();
        let failures = run_parallel(jobs, units.len(), |i| {
            let unit = &units[i];
            let source = if unit.sources.len() == 1 {
                unit.sources[0].clone()
            } else {
                let file = out_dir.join(format!("{}unity_{:03}.cpp", tag, i));
                let text: String = unit
                    .sources
                    .iter()
                    .map(|s| format!("#include \"{}\"\n", s.display()))
                    .collect();
                fs::write(&file, text)
                    .map_err(|e| format!("cannot write {}: {}", file.display(), e))?;
                file
            };
            let mut flags = common.clone();
            flags.push(unit.optimisation.to_string());
            flags.extend(extra.iter().cloned());
            compile_one(&cxx, &flags, &source, &objects[i])
        });
        (objects, failures)
    };
    let (mut objects, failures) = compile(&units, "");
    let mut errors = Vec::new();
    for (i, message) in failures {
        if units[i].sources.len() == 1 {
            errors.push(message);
            continue;
        }
        println!(
            "cargo:warning=kalmo_macros: unity file {} did not compile; compiling its files separately",
            i
        );
        let singles: Vec<Unit> = units[i]
            .sources
            .iter()
            .map(|s| Unit {
                optimisation: units[i].optimisation,
                sources: vec![s.clone()],
            })
            .collect();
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
