//! Compiles the C++ core into a static library with the `cc` crate.
//!
//! The compiler, the archiver and their flags are found as every `cc` build
//! script finds them: `CXX` (also `CXX_<target>`, `HOST_CXX`, and wrappers
//! such as `CXX="ccache g++"`), `CXXFLAGS` (likewise per target), `AR`, and
//! `CXXSTDLIB` for the C++ standard library to link. `KALMO_CXXSTDLIB`
//! overrides that library (empty: link none). `KALMO_UNITY=0` compiles every
//! source on its own instead of in unity files. Sources are compiled in
//! parallel, up to cargo's job count.
//!
//! Before anything else the compiler compiles a small C++20 probe; when it
//! cannot, the build stops with one short message saying what is needed.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

/// What the core needs: it uses concepts, requires-clauses and `<concepts>`
/// (built and tested with g++ 12, clang++ 14 and 16, and MinGW-w64 g++ 12).
const REQUIREMENT: &str =
    "a C++20 compiler: GCC 10 or later, Clang 13 or later, or MSVC 19.29 (Visual Studio 2019 16.10) or later";

/// Compiled once before the core: concepts, a requires-clause and the
/// `<concepts>` header, which a standard library without C++20 lacks. Kept
/// small, since it runs before anything else (about 0.06 s with g++).
const PROBE: &str = "\
#include <concepts>
template <class T>
concept Small = sizeof(T) <= sizeof(long long);
template <Small T>
  requires std::integral<T>
T twice(T value) { return value * 2; }
int kalmo_probe() { return twice(21); }
";

/// Sorts the few dozen items the build script orders, stably, by `less`.
/// An insertion sort: the standard library's sort is a large generic,
/// compiled again for each type sorted, and this script is compiled in
/// every cold build (its three sorts were a fifth of the functions rustc
/// generated for it).
fn sort_by<T>(items: &mut [T], less: impl Fn(&T, &T) -> bool) {
    for i in 1..items.len() {
        let mut j = i;
        while j > 0 && less(&items[j], &items[j - 1]) {
            items.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Stops the build with `message` on standard error and nothing else.
fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    process::exit(1);
}

fn cpp_sources(dir: &Path, out: &mut Vec<PathBuf>, watched: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = match fs::read_dir(dir) {
        Ok(entries) => entries.filter_map(|e| e.ok().map(|e| e.path())).collect(),
        Err(e) => fail(&format!(
            "kalmo_macros: cannot read {}: {}",
            dir.display(),
            e
        )),
    };
    sort_by(&mut entries, |a, b| a < b);
    for path in entries {
        if path.is_dir() {
            watched.push(path.clone());
            cpp_sources(&path, out, watched);
        } else {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => {
                    watched.push(path.clone());
                    out.push(path);
                }
                Some("h") => watched.push(path),
                _ => {}
            }
        }
    }
}

/// The source folders from the token model up to the syntax layer. Unity
/// files take their sources in this order, so that the files of one layer,
/// which instantiate the same templates and inline functions, share a unity
/// file, and each of those is compiled in as few unity files as can be.
const LAYERS: &[&str] = &[
    "tokens", "builder", "bridge", "lib", "entry", "select", "syntax",
];

fn layer_rank(src: &Path, source: &Path) -> usize {
    let relative = source.strip_prefix(src).unwrap_or(source);
    let folder = relative.components().next();
    LAYERS
        .iter()
        .position(|layer| folder.map_or(false, |f| f.as_os_str() == *layer))
        .unwrap_or(LAYERS.len())
}

/// Splits `sources` (in path order) into at most `count` runs of similar
/// size, in layer order and then path order.
fn split_in_layers(src: &Path, sources: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    let mut ordered: Vec<(usize, &PathBuf, u64)> = sources
        .iter()
        .map(|s| {
            let size = fs::metadata(s).map(|m| m.len()).unwrap_or(0);
            (layer_rank(src, s), s, size)
        })
        .collect();
    sort_by(&mut ordered, |a, b| a.0 < b.0);
    let count = count.min(ordered.len()).max(1) as u64;
    let total: u64 = ordered.iter().map(|o| o.2).sum::<u64>().max(1);
    let mut groups: Vec<Vec<PathBuf>> = vec![Vec::new()];
    let mut done = 0;
    for (_, source, size) in ordered {
        // A new run starts once this one holds its share of the whole.
        let share = total * groups.len() as u64 / count;
        if done >= share && (groups.len() as u64) < count {
            groups.push(Vec::new());
        }
        groups.last_mut().unwrap().push(source.clone());
        done += size;
    }
    groups
}

/// The most unity files the core is split into. Each one parses the
/// standard headers and instantiates the shared templates again, about a
/// second of compiler time: with 15 jobs, 15 unity files took 17 CPU-seconds
/// and 4 took 9, for a build script about 0.5 s longer when nothing else is
/// being built, and no measurable difference in a graph that also builds
/// syn. Fewer compilers also leave more of cargo's jobs to other crates.
const MAX_UNITS: usize = 4;

/// The optimisation level, as `cc` spells it: GCC and Clang `-Og`, MSVC
/// `/O1` (MSVC has nothing between `/Od`, which leaves the parsers several
/// times slower, and `/O1`). A macro call runs the core over a few dozen
/// tokens, where -Og costs a few microseconds more than -O1, while -O1
/// costs every user a fifth more C++ compile time; -O0 compiles no faster
/// than -Og and expands several times slower.
fn opt_level(msvc: bool) -> &'static str {
    if msvc {
        "1"
    } else {
        "g"
    }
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
    sort_by(&mut failures, |a, b| a.0 < b.0);
    failures
}

/// The compiler as `cc` configured it for one optimisation level, with the
/// flags the core needs.
struct Compiler {
    tool: cc::Tool,
    msvc: bool,
}

impl Compiler {
    fn new(base: &cc::Build, level: &str) -> Compiler {
        let mut build = base.clone();
        build.opt_level_str(level);
        // `try_get_compiler` fails only on a missing TARGET, HOST or
        // OPT_LEVEL, which cargo always sets.
        let tool = match build.try_get_compiler() {
            Ok(tool) => tool,
            Err(e) => fail(&format!("kalmo_macros: {}", e)),
        };
        let msvc = tool.is_like_msvc();
        Compiler { tool, msvc }
    }

    /// The compiler command, the way users would write it in `CXX`.
    fn describe(&self) -> String {
        let command = self.tool.to_command();
        let program = PathBuf::from(command.get_program());
        if program == self.tool.path() {
            program.display().to_string()
        } else {
            format!("{} {}", program.display(), self.tool.path().display())
        }
    }

    /// Compiles `source` to `object`; on failure returns the compiler's
    /// output, or the reason it could not run.
    fn compile(
        &self,
        flags: &[OsString],
        source: &Path,
        object: &Path,
    ) -> Result<(), CompileError> {
        let mut command = self.tool.to_command();
        command.args(flags);
        if self.msvc {
            let mut out = OsString::from("-Fo");
            out.push(object);
            command.arg(out);
        } else {
            command.arg("-o").arg(object);
        }
        command.arg("-c").arg(source);
        command.stdin(Stdio::null());
        match command.output() {
            Ok(o) if o.status.success() => Ok(()),
            Ok(o) => {
                let mut text = String::from_utf8_lossy(&o.stdout).into_owned();
                text.push_str(&String::from_utf8_lossy(&o.stderr));
                Err(CompileError::Failed(text))
            }
            Err(e) => Err(CompileError::NotRun(e)),
        }
    }
}

enum CompileError {
    NotRun(io::Error),
    Failed(String),
}

/// The flags that the core needs from each compiler family, on top of the
/// ones `cc` chooses; `standard` is the flag naming C++20.
fn core_flags(msvc: bool, standard: &str, target: &str, src: &Path) -> Vec<OsString> {
    let mut flags: Vec<OsString> = vec![standard.into()];
    if msvc {
        // cl and clang-cl: C++ exceptions, UTF-8 sources, standard
        // conformance, and `__cplusplus` telling the truth.
        for flag in ["/EHsc", "/utf-8", "/permissive-", "/Zc:__cplusplus", "/w"] {
            flags.push(flag.into());
        }
    } else {
        if !target.contains("windows") {
            flags.push("-fvisibility=hidden".into());
        }
        flags.push("-w".into());
    }
    let mut include = OsString::from(if msvc { "/I" } else { "-I" });
    include.push(src);
    flags.push(include);
    flags
}

/// Compiles the probe; returns the flag naming C++20 that works, or the
/// message that ends the build.
fn check_compiler(
    compiler: &Compiler,
    target: &str,
    src: &Path,
    out_dir: &Path,
) -> Result<&'static str, String> {
    let probe = out_dir.join("kalmo_cxx20_probe.cpp");
    let object = out_dir.join("kalmo_cxx20_probe.o");
    if let Err(e) = fs::write(&probe, PROBE) {
        return Err(format!(
            "kalmo_macros: cannot write {}: {}",
            probe.display(),
            e
        ));
    }
    // MSVC before Visual Studio 2019 16.11 knows C++20 only as c++latest.
    let standards: &[&'static str] = if compiler.msvc {
        &["/std:c++20", "/std:c++latest"]
    } else {
        &["-std=c++20"]
    };
    let mut reason = String::new();
    for standard in standards {
        let flags = core_flags(compiler.msvc, standard, target, src);
        match compiler.compile(&flags, &probe, &object) {
            Ok(()) => {
                let _ = fs::remove_file(&object);
                return Ok(standard);
            }
            Err(CompileError::NotRun(e)) => {
                reason = if e.kind() == io::ErrorKind::NotFound {
                    "not found".to_string()
                } else {
                    format!("cannot run it ({})", e)
                };
                break;
            }
            Err(CompileError::Failed(_)) => reason = "it does not compile C++20".to_string(),
        }
    }
    Err(format!(
        "kalmo_macros needs {}.\n       Tried `{}`: {}.\n       Set CXX to such a compiler.",
        REQUIREMENT,
        compiler.describe(),
        reason
    ))
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap());
    let src = manifest.join("src");
    let target = env::var("TARGET").unwrap_or_default();

    // Nothing goes to standard output before the probe has passed: cargo
    // shows a failed build script's output, and a missing compiler must
    // show only the message.
    let mut base = cc::Build::new();
    base.cpp(true)
        .cargo_metadata(false)
        .warnings(false)
        .extra_warnings(false)
        .debug(false)
        .force_frame_pointer(false);
    // The optimisation level is `opt_level`'s, whatever cargo's profile.
    // CXXFLAGS come after it and so can override it.
    let msvc = Compiler::new(&base, opt_level(false)).msvc;
    let compiler = Compiler::new(&base, opt_level(msvc));
    let standard = match check_compiler(&compiler, &target, &src, &out_dir) {
        Ok(standard) => standard,
        Err(message) => fail(&message),
    };
    let flags = core_flags(msvc, standard, &target, &src);

    let mut sources = Vec::new();
    let mut watched = vec![manifest.join("build.rs")];
    cpp_sources(&src, &mut sources, &mut watched);
    for path in &watched {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    let target_u = target.replace('-', "_");
    for var in ["CXX", "CXXFLAGS", "AR", "ARFLAGS", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
        println!("cargo:rerun-if-env-changed={}_{}", var, target);
        println!("cargo:rerun-if-env-changed={}_{}", var, target_u);
        println!("cargo:rerun-if-env-changed=HOST_{}", var);
        println!("cargo:rerun-if-env-changed=TARGET_{}", var);
    }
    for var in ["KALMO_CXXSTDLIB", "KALMO_UNITY", "CRATE_CC_NO_DEFAULTS"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1)
        .max(1);
    let unity = env::var("KALMO_UNITY").map(|v| v != "0").unwrap_or(true);

    // Parsing the standard headers costs more than compiling any one of our
    // files, so the sources are compiled in as many unity files as there are
    // jobs, up to `MAX_UNITS`: each unity file parses the headers once. A
    // unity file that does not compile (two files' private helpers
    // colliding) falls back to its files one by one, which is slower but the
    // same library.
    let units: Vec<Vec<PathBuf>> = if unity {
        split_in_layers(&src, &sources, jobs.min(MAX_UNITS))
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
            let unit = &units[i];
            let source = if unit.len() == 1 {
                unit[0].clone()
            } else {
                let file = out_dir.join(format!("{}unity_{:03}.cpp", tag, i));
                let text: String = unit
                    .iter()
                    .map(|s| format!("#include \"{}\"\n", s.display()))
                    .collect();
                fs::write(&file, text)
                    .map_err(|e| format!("cannot write {}: {}", file.display(), e))?;
                file
            };
            match compiler.compile(&flags, &source, &objects[i]) {
                Ok(()) => Ok(()),
                Err(CompileError::Failed(output)) => {
                    Err(format!("{}:\n{}", source.display(), output))
                }
                Err(CompileError::NotRun(e)) => Err(format!(
                    "cannot run the C++ compiler `{}`: {}",
                    compiler.describe(),
                    e
                )),
            }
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
        fail(&format!(
            "compiling the C++ core failed:\n{}",
            errors.join("\n")
        ));
    }

    // The archiver, the link lines and the C++ standard library come from
    // `cc` as well.
    let mut archive = base;
    archive.cargo_metadata(true);
    for object in &objects {
        archive.object(object);
    }
    if let Ok(stdlib) = env::var("KALMO_CXXSTDLIB") {
        archive.cpp_link_stdlib(if stdlib.is_empty() {
            None
        } else {
            Some(stdlib.as_str())
        });
    }
    if let Err(e) = archive.try_compile("kalmo_macros_core") {
        fail(&format!(
            "kalmo_macros: archiving the C++ core failed: {}",
            e
        ));
    }
}
