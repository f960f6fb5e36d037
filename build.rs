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
//! When the core does not compile, a small C++20 probe tells a compiler that
//! is missing or too old (the build then stops with one short message saying
//! what is needed) from one that met an error in the core.
//!
//! This script is compiled without optimisation in every cold build of every
//! user, so it is written plainly: few generic functions (each one is
//! generated again here), child processes rather than threads.

use std::env;
use std::ffi::OsString;
use std::fs::{self, File};
use std::io;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Stdio};

/// What the core needs: it uses concepts, requires-clauses and `<concepts>`
/// (built and tested with g++ 12, clang++ 14 and 16, and MinGW-w64 g++ 12).
const REQUIREMENT: &str =
    "a C++20 compiler: GCC 10 or later, Clang 13 or later, or MSVC 19.29 (Visual Studio 2019 16.10) or later";

/// Compiled when the core did not compile: concepts, a requires-clause and
/// the `<concepts>` header, which a standard library without C++20 lacks.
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

/// Sorts the few dozen paths of one folder with an insertion sort: the
/// standard library's sort is a large generic, compiled again here.
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j] < paths[j - 1] {
            paths.swap(j, j - 1);
            j -= 1;
        }
    }
}

/// Appends the `.cpp` files under `dir` to `out` in path order, and every
/// folder, source and header to `watched`.
fn cpp_sources(dir: &Path, out: &mut Vec<PathBuf>, watched: &mut Vec<PathBuf>) {
    let mut entries = Vec::new();
    match fs::read_dir(dir) {
        Ok(listing) => {
            for entry in listing.flatten() {
                entries.push(entry.path());
            }
        }
        Err(e) => fail(&format!(
            "kalmo_macros: cannot read {}: {}",
            dir.display(),
            e
        )),
    }
    sort_paths(&mut entries);
    for path in entries {
        if path.is_dir() {
            watched.push(path.clone());
            cpp_sources(&path, out, watched);
            continue;
        }
        let extension = path.extension().and_then(|e| e.to_str());
        if extension == Some("cpp") {
            watched.push(path.clone());
            out.push(path);
        } else if extension == Some("h") {
            watched.push(path);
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
    if let Some(folder) = relative.components().next() {
        for (rank, layer) in LAYERS.iter().enumerate() {
            if folder.as_os_str() == *layer {
                return rank;
            }
        }
    }
    LAYERS.len()
}

/// Splits `sources` (in path order) into at most `count` runs of similar
/// size, in layer order and then path order.
fn split_in_layers(src: &Path, sources: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    let mut ordered = Vec::new();
    let mut sizes = Vec::new();
    for rank in 0..=LAYERS.len() {
        for source in sources {
            if layer_rank(src, source) == rank {
                ordered.push(source.clone());
                sizes.push(fs::metadata(source).map(|m| m.len()).unwrap_or(0));
            }
        }
    }
    let count = count.min(ordered.len()).max(1) as u64;
    let mut total = 1;
    for size in &sizes {
        total += size;
    }
    let mut groups = vec![Vec::new()];
    let mut done = 0;
    for (source, size) in ordered.into_iter().zip(sizes) {
        // A new run starts once this one holds its share of the whole.
        let share = total * groups.len() as u64 / count;
        if done >= share && (groups.len() as u64) < count {
            groups.push(Vec::new());
        }
        groups.last_mut().unwrap().push(source);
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

/// The compiler as `cc` configured it for one optimisation level, with the
/// flags the core needs.
struct Compiler {
    tool: cc::Tool,
    msvc: bool,
    clang: bool,
}

/// How one compilation ended.
enum Outcome {
    Compiled,
    /// The compiler's output.
    Failed(String),
    /// It could not be started.
    NotRun(io::Error),
}

/// One source to compile to one object.
struct Job {
    source: PathBuf,
    object: PathBuf,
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
        let clang = tool.is_like_clang();
        Compiler { tool, msvc, clang }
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

    /// Starts compiling `job`, the compiler's output going to `log`.
    fn start(&self, flags: &[OsString], job: &Job, log: &Path) -> io::Result<Child> {
        let mut command = self.tool.to_command();
        command.args(flags);
        if self.msvc {
            let mut out = OsString::from("-Fo");
            out.push(&job.object);
            command.arg(out);
        } else {
            command.arg("-o").arg(&job.object);
        }
        command.arg("-c").arg(&job.source);
        let output = File::create(log)?;
        command.stdin(Stdio::null());
        command.stderr(output.try_clone()?);
        command.stdout(output);
        command.spawn()
    }

    /// Compiles `jobs`, up to `parallel` compilers at a time (each a child
    /// process, writing its output to a file of its own, so that none can
    /// block on a full pipe); returns how each ended.
    fn compile(&self, flags: &[OsString], jobs: &[Job], parallel: usize) -> Vec<Outcome> {
        let mut outcomes = Vec::new();
        for batch in jobs.chunks(parallel.max(1)) {
            let mut running = Vec::new();
            for job in batch {
                let log = job.object.with_extension("log");
                running.push((self.start(flags, job, &log), log));
            }
            for (child, log) in running {
                let status = match child {
                    Ok(mut child) => child.wait(),
                    Err(e) => Err(e),
                };
                outcomes.push(match status {
                    Ok(status) if status.success() => Outcome::Compiled,
                    Ok(_) => Outcome::Failed(fs::read_to_string(&log).unwrap_or_default()),
                    Err(e) => Outcome::NotRun(e),
                });
                let _ = fs::remove_file(&log);
            }
        }
        outcomes
    }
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

/// Flags that make the core cheaper to compile without making it slower
/// than it is with g++. Clang reads -Og as -O1, whose inliner made the core
/// cost clang++ 14 twice what it costs g++ -Og (4.9 against 2.4
/// CPU-seconds); a lower inlining threshold takes 30 % off that, while
/// `main` takes 66,000 instructions a call instead of 57,000 (g++: 73,000).
/// Not part of the probe: a compiler that refused them would show its own
/// error rather than the message about C++20. Left out when CXXFLAGS choose
/// an optimisation level or a threshold of their own, which they override.
fn tuning_flags(compiler: &Compiler) -> Vec<OsString> {
    let mut flags = Vec::new();
    // `cc`'s arguments: its own -Og, then those of CXXFLAGS.
    let mut levels = 0;
    let mut threshold = false;
    for arg in compiler.tool.args() {
        let arg = arg.to_string_lossy();
        levels += arg.starts_with("-O") as usize;
        threshold |= arg.contains("inline-threshold");
    }
    if compiler.clang && !compiler.msvc && levels <= 1 && !threshold {
        flags.push("-mllvm".into());
        flags.push("-inline-threshold=50".into());
    }
    flags
}

/// The flags naming C++20 to try, in order. MSVC before Visual Studio 2019
/// 16.11 knows C++20 only as c++latest.
fn standards(msvc: bool) -> &'static [&'static str] {
    if msvc {
        &["/std:c++20", "/std:c++latest"]
    } else {
        &["-std=c++20"]
    }
}

/// Compiles the probe; returns the flag naming C++20 that works, or the
/// message that ends the build.
fn check_compiler(
    compiler: &Compiler,
    target: &str,
    src: &Path,
    out_dir: &Path,
) -> Result<&'static str, String> {
    let probe = Job {
        source: out_dir.join("kalmo_cxx20_probe.cpp"),
        object: out_dir.join("kalmo_cxx20_probe.o"),
    };
    if let Err(e) = fs::write(&probe.source, PROBE) {
        return Err(format!(
            "kalmo_macros: cannot write {}: {}",
            probe.source.display(),
            e
        ));
    }
    let mut reason = String::new();
    for standard in standards(compiler.msvc) {
        let flags = core_flags(compiler.msvc, standard, target, src);
        match compiler
            .compile(&flags, std::slice::from_ref(&probe), 1)
            .pop()
        {
            Some(Outcome::Compiled) => {
                let _ = fs::remove_file(&probe.object);
                return Ok(standard);
            }
            Some(Outcome::NotRun(e)) => {
                reason = if e.kind() == io::ErrorKind::NotFound {
                    "not found".to_string()
                } else {
                    format!("cannot run it ({})", e)
                };
                break;
            }
            _ => reason = "it does not compile C++20".to_string(),
        }
    }
    Err(format!(
        "kalmo_macros needs {}.\n       Tried `{}`: {}.\n       Set CXX to such a compiler.",
        REQUIREMENT,
        compiler.describe(),
        reason
    ))
}

/// Writes a unity file of `sources` named after `index`; returns the job
/// that compiles it, or the one source itself.
fn unit_job(out_dir: &Path, tag: &str, index: usize, sources: &[PathBuf]) -> Job {
    let stem = sources[0].file_stem().unwrap().to_string_lossy();
    let object = out_dir.join(format!("{}{:03}_{}.o", tag, index, stem));
    if sources.len() == 1 {
        return Job {
            source: sources[0].clone(),
            object,
        };
    }
    let file = out_dir.join(format!("{}unity_{:03}.cpp", tag, index));
    let mut text = String::new();
    for source in sources {
        text.push_str(&format!("#include \"{}\"\n", source.display()));
    }
    if let Err(e) = fs::write(&file, text) {
        fail(&format!(
            "kalmo_macros: cannot write {}: {}",
            file.display(),
            e
        ));
    }
    Job {
        source: file,
        object,
    }
}

/// The objects compiled so far, and the errors of the sources that failed,
/// one after another.
struct Built {
    objects: Vec<PathBuf>,
    errors: String,
}

impl Built {
    fn add(&mut self, compiler: &Compiler, job: &Job, outcome: Outcome) {
        match outcome {
            Outcome::Compiled => self.objects.push(job.object.clone()),
            Outcome::Failed(output) => {
                self.errors
                    .push_str(&format!("{}:\n{}\n", job.source.display(), output))
            }
            Outcome::NotRun(e) => self.errors.push_str(&format!(
                "cannot run the C++ compiler `{}`: {}\n",
                compiler.describe(),
                e
            )),
        }
    }
}

fn main() {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let out_dir = PathBuf::from(env::var("OUT_DIR").unwrap());
    let src = manifest.join("src");
    let target = env::var("TARGET").unwrap_or_default();

    // Nothing goes to standard output before the core has compiled: cargo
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

    let mut sources = Vec::new();
    let mut watched = vec![manifest.join("build.rs")];
    cpp_sources(&src, &mut sources, &mut watched);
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
        let mut singles = Vec::new();
        for source in &sources {
            singles.push(vec![source.clone()]);
        }
        singles
    };
    let mut unit_jobs = Vec::new();
    for (i, unit) in units.iter().enumerate() {
        unit_jobs.push(unit_job(&out_dir, "", i, unit));
    }
    let core_and_tuning_flags = |standard: &str| {
        let mut flags = core_flags(msvc, standard, &target, &src);
        flags.extend(tuning_flags(&compiler));
        flags
    };
    let mut flags = core_and_tuning_flags(standards(msvc)[0]);
    let mut outcomes = compiler.compile(&flags, &unit_jobs, jobs);
    if !outcomes
        .iter()
        .all(|outcome| matches!(outcome, Outcome::Compiled))
    {
        // A compiler that is missing or lacks C++20 gets the short message,
        // not pages of errors; one that knows C++20 by another flag compiles
        // everything again with it.
        match check_compiler(&compiler, &target, &src, &out_dir) {
            Err(message) => fail(&message),
            Ok(standard) if standard != standards(msvc)[0] => {
                flags = core_and_tuning_flags(standard);
                outcomes = compiler.compile(&flags, &unit_jobs, jobs);
            }
            Ok(_) => {}
        }
    }

    let mut built = Built {
        objects: Vec::new(),
        errors: String::new(),
    };
    let mut warnings = Vec::new();
    for (i, (job, outcome)) in unit_jobs.iter().zip(outcomes).enumerate() {
        if units[i].len() == 1 || !matches!(outcome, Outcome::Failed(_)) {
            built.add(&compiler, job, outcome);
            continue;
        }
        warnings.push(format!(
            "cargo:warning=kalmo_macros: unity file {} did not compile; compiling its files separately",
            i
        ));
        let tag = format!("u{:03}_", i);
        let mut singles = Vec::new();
        for (j, source) in units[i].iter().enumerate() {
            singles.push(unit_job(&out_dir, &tag, j, std::slice::from_ref(source)));
        }
        let single_outcomes = compiler.compile(&flags, &singles, jobs);
        for (single, outcome) in singles.iter().zip(single_outcomes) {
            built.add(&compiler, single, outcome);
        }
    }
    let Built { objects, errors } = built;
    if !errors.is_empty() {
        fail(&format!(
            "compiling the C++ core failed:\n{}",
            errors.trim_end()
        ));
    }

    for line in &warnings {
        println!("{}", line);
    }
    for path in &watched {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    let mut target_u = String::new();
    for c in target.chars() {
        target_u.push(if c == '-' { '_' } else { c });
    }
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
