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
    entries.sort();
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
/// core's compile time, which -Og cuts by a third. So is the lexer of Rust
/// source, which an expansion runs only on the `crate` option's string and
/// on quote templates not written in the plain style (tests and tools lex
/// whole files with it). So are the parts of `main` and `test` that run
/// once per call over a handful of tokens or trees: the option readers
/// (configuration, literal values, flavors), the function item model, the
/// code generation, the driver and the macro table. Everything else (the
/// other token code, bridge, quoting, the cursor, identifiers, keywords,
/// token ranges, which run for every token) gets -O1. Paths are relative
/// to `src`.
const LIGHTLY_OPTIMISED: &[&str] = &[
    "syntax/attr.cpp",
    "syntax/expr.cpp",
    "syntax/generics.cpp",
    "syntax/lit.cpp",
    "syntax/pat.cpp",
    "syntax/path.cpp",
    "syntax/signature.cpp",
    "syntax/ty.cpp",
    "syntax/vis.cpp",
    "tokens/lexer.cpp",
    "tokens/raw_lexer.cpp",
    "entry/build_config.cpp",
    "entry/configuration.cpp",
    "entry/driver.cpp",
    "entry/literal_values.cpp",
    "entry/runtime_flavor.cpp",
    "entry/item_fn.cpp",
    "entry/parse_knobs.cpp",
    "lib/macro_table.cpp",
];

/// A unit's optimisation level.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
enum Level {
    /// GCC and Clang `-Og`; MSVC `/O1` (MSVC has nothing between `/Od`,
    /// which leaves the parsers several times slower, and `/O1`).
    Light,
    /// GCC and Clang `-O1`; MSVC `/O2`.
    Normal,
}

impl Level {
    /// The level as `cc` spells it for this compiler family.
    fn cc_level(self, msvc: bool) -> &'static str {
        match (self, msvc) {
            (Level::Light, false) => "g",
            (Level::Normal, false) => "1",
            (Level::Light, true) => "1",
            (Level::Normal, true) => "2",
        }
    }
}

fn optimisation(src: &Path, source: &Path) -> Level {
    let relative = source.strip_prefix(src).unwrap_or(source);
    let light = LIGHTLY_OPTIMISED
        .iter()
        .any(|name| relative == Path::new(name));
    if light {
        Level::Light
    } else {
        Level::Normal
    }
}

/// What one compiler run builds: one source, or a unity file of several.
struct Unit {
    level: Level,
    sources: Vec<PathBuf>,
}

/// Groups the sources by optimisation level and splits each group into
/// unity units, as many in all as there are jobs (at least one per group),
/// shared out by the groups' sizes.
fn unity_units(src: &Path, sources: &[PathBuf], jobs: usize) -> Vec<Unit> {
    let mut groups: Vec<(Level, Vec<PathBuf>)> = Vec::new();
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
                level: *level,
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
    // The optimisation level is each unit's, whatever cargo's profile (see
    // `optimisation`): -O0 compiles no faster than -Og and expands several
    // times slower; -O2 compiles about twice as slowly as -O1 for 10 to 20 %
    // faster expansion. CXXFLAGS come after it and so can override it.
    let light = Compiler::new(&base, Level::Light.cc_level(false));
    let msvc = light.msvc;
    let light = Compiler::new(&base, Level::Light.cc_level(msvc));
    let normal = Compiler::new(&base, Level::Normal.cc_level(msvc));
    let standard = match check_compiler(&normal, &target, &src, &out_dir) {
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
    // jobs: each job parses the headers once. A unity file that does not
    // compile (two files' private helpers colliding) falls back to its
    // files one by one, which is slower but the same library.
    let units: Vec<Unit> = if unity {
        unity_units(&src, &sources, jobs)
    } else {
        sources
            .iter()
            .map(|s| Unit {
                level: optimisation(&src, s),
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
            let compiler = match unit.level {
                Level::Light => &light,
                Level::Normal => &normal,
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
                level: units[i].level,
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
