//! Compiles the C++ core and has the proc macro linked with it.
//!
//! The compiler, the archiver and their flags are found from the variables
//! every `cc` build script reads (`cxx_toolchain/discovery.rs`, checked
//! against `cc` by tests/build_script): `CXX` (also `CXX_<target>`,
//! `HOST_CXX`, and wrappers such as `CXX="ccache g++"`), `CXXFLAGS`
//! (likewise per target, after the crate's own flags), `AR`, and
//! `CXXSTDLIB` for the C++ standard library to link. On Windows hosts the
//! `cc` crate finds them, for MSVC's registry entries. `KALMO_CXXSTDLIB`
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
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process;

#[path = "cxx_toolchain/compiler.rs"]
mod compiler;
#[cfg_attr(windows, allow(dead_code))]
#[path = "cxx_toolchain/discovery.rs"]
mod discovery;

use compiler::{Compiler, Job, Outcome};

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

/// The layers of `src/layers.txt`, lowest first: (folder, rank), where
/// peers on one line share a rank.
fn read_layers(src: &Path) -> Vec<(String, usize)> {
    let path = src.join("layers.txt");
    let text = match fs::read_to_string(&path) {
        Ok(text) => text,
        Err(e) => fail(&format!(
            "kalmo_macros: cannot read {}: {}",
            path.display(),
            e
        )),
    };
    let mut layers = Vec::new();
    let mut rank = 0;
    for line in text.lines() {
        let line = line.trim();
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        for folder in line.split_whitespace() {
            layers.push((folder.to_string(), rank));
        }
        rank += 1;
    }
    layers
}

/// The rank of the layer that holds `source`; sources outside every layer
/// come last.
fn layer_rank(layers: &[(String, usize)], src: &Path, source: &Path) -> usize {
    let relative = source.strip_prefix(src).unwrap_or(source);
    if let Some(folder) = relative.components().next() {
        for (layer, rank) in layers {
            if folder.as_os_str() == layer.as_str() {
                return *rank;
            }
        }
    }
    layers.len()
}

/// How many runs of at most `limit` bytes each `sizes`, in order, needs.
fn runs_needed(sizes: &[u64], limit: u64) -> usize {
    let mut runs = 1;
    let mut run = 0;
    for &size in sizes {
        if run > 0 && run + size > limit {
            runs += 1;
            run = 0;
        }
        run += size;
    }
    runs
}

/// Splits `sources` (in path order) into at most `count` runs in layer
/// order and then path order, the largest run as small as can be. A unit's
/// compile time follows its size in bytes (measured: 9 to 12 µs a byte
/// with g++ -Og), so the smallest limit on a run's bytes that `count` runs
/// can keep is found by bisection.
fn split_in_layers(src: &Path, sources: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    let layers = read_layers(src);
    let mut ordered = Vec::new();
    let mut sizes = Vec::new();
    for rank in 0..=layers.len() {
        for source in sources {
            if layer_rank(&layers, src, source) == rank {
                ordered.push(source.clone());
                sizes.push(fs::metadata(source).map(|m| m.len()).unwrap_or(0));
            }
        }
    }
    let (mut low, mut high) = (0, 0);
    for &size in &sizes {
        low = low.max(size);
        high += size;
    }
    while low < high {
        let middle = low + (high - low) / 2;
        if runs_needed(&sizes, middle) <= count.max(1) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    let mut groups: Vec<Vec<PathBuf>> = vec![Vec::new()];
    let mut run = 0;
    for (source, size) in ordered.into_iter().zip(sizes) {
        if run > 0 && run + size > low {
            groups.push(Vec::new());
            run = 0;
        }
        groups.last_mut().unwrap().push(source);
        run += size;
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
        if !discovery::has(target, "windows") {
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
/// than it is with g++: GCC and Clang run the assembler on a pipe. Clang
/// reads -Og as -O1, whose inliner made the core cost clang++ 14 twice what
/// it costs g++ -Og (4.9 against 2.4 CPU-seconds); a lower inlining
/// threshold takes 30 % off that, while `main` takes 66,000 instructions a
/// call instead of 57,000 (g++: 73,000). Not part of the probe: a compiler
/// that refused them would show its own error rather than the message about
/// C++20. The threshold is left out when CXXFLAGS choose an optimisation
/// level or a threshold of their own, which they override.
fn tuning_flags(compiler: &Compiler) -> Vec<OsString> {
    let mut flags = Vec::new();
    // `cc`'s arguments: its own -Og, then those of CXXFLAGS.
    let mut levels = 0;
    let mut threshold = false;
    for arg in compiler.args.iter().chain(&compiler.user_flags) {
        let arg = arg.to_string_lossy();
        levels += arg.starts_with("-O") as usize;
        threshold |= discovery::has(&arg, "inline-threshold");
    }
    // The assembler reads the compiler's output as it comes instead of
    // from a file written first: the same object, 0.03-0.04 s sooner.
    if !compiler.msvc {
        flags.push("-pipe".into());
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
        REQUIREMENT, compiler.description, reason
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
                compiler.description, e
            )),
        }
    }
}

#[cfg(not(windows))]
fn env_var(name: &str) -> Option<String> {
    env::var(name).ok()
}

#[cfg(not(windows))]
fn path_exists(path: &str) -> bool {
    Path::new(path).exists()
}

/// What the build reads from cargo.
struct Setting {
    manifest: PathBuf,
    out_dir: PathBuf,
    src: PathBuf,
    target: String,
    #[cfg_attr(windows, allow(dead_code))]
    host: String,
    jobs: usize,
}

fn read_setting() -> Setting {
    let manifest = PathBuf::from(env::var("CARGO_MANIFEST_DIR").unwrap());
    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1);
    let target = env::var("TARGET").unwrap_or_default();
    Setting {
        src: manifest.join("src"),
        manifest,
        out_dir: PathBuf::from(env::var("OUT_DIR").unwrap()),
        host: env::var("HOST").unwrap_or_else(|_| target.clone()),
        target,
        jobs: jobs.max(1),
    }
}

/// The units to compile: unity files of neighbouring sources, as many as
/// there are jobs up to `MAX_UNITS`, or every source on its own.
///
/// Parsing the standard headers costs more than compiling any one of our
/// files, so each unity file parses them once for several sources.
fn plan_units(setting: &Setting, sources: &[PathBuf]) -> Vec<Vec<PathBuf>> {
    let unity = env::var("KALMO_UNITY").map(|v| v != "0").unwrap_or(true);
    if unity {
        return split_in_layers(&setting.src, sources, setting.jobs.min(MAX_UNITS));
    }
    let mut singles = Vec::new();
    for source in sources {
        singles.push(vec![source.clone()]);
    }
    singles
}

/// Compiles every unit; a compiler that is missing or lacks C++20 stops the
/// build with the short message, and one that knows C++20 by another flag
/// compiles everything again with it. Returns the flags used and the
/// outcomes.
fn compile_units(
    compiler: &Compiler,
    setting: &Setting,
    jobs: &[Job],
) -> (Vec<OsString>, Vec<Outcome>) {
    let flags_for = |standard: &str| {
        let mut flags = core_flags(compiler.msvc, standard, &setting.target, &setting.src);
        flags.extend(tuning_flags(compiler));
        flags
    };
    let first = standards(compiler.msvc)[0];
    let mut flags = flags_for(first);
    let mut outcomes = compiler.compile(&flags, jobs, setting.jobs);
    if outcomes.iter().all(|o| matches!(o, Outcome::Compiled)) {
        return (flags, outcomes);
    }
    match check_compiler(compiler, &setting.target, &setting.src, &setting.out_dir) {
        Err(message) => fail(&message),
        Ok(standard) if standard != first => {
            flags = flags_for(standard);
            outcomes = compiler.compile(&flags, jobs, setting.jobs);
        }
        Ok(_) => {}
    }
    (flags, outcomes)
}

/// Collects the objects; a unity file that does not compile (two files'
/// private helpers colliding) falls back to its files one by one, which is
/// slower but the same library. Returns the objects and the warnings.
fn collect_objects(
    compiler: &Compiler,
    setting: &Setting,
    units: &[Vec<PathBuf>],
    jobs: &[Job],
    flags: &[OsString],
    outcomes: Vec<Outcome>,
) -> (Vec<PathBuf>, Vec<String>) {
    let mut built = Built {
        objects: Vec::new(),
        errors: String::new(),
    };
    let mut warnings = Vec::new();
    for (i, (job, outcome)) in jobs.iter().zip(outcomes).enumerate() {
        if units[i].len() == 1 || !matches!(outcome, Outcome::Failed(_)) {
            built.add(compiler, job, outcome);
            continue;
        }
        warnings.push(format!(
            "cargo:warning=kalmo_macros: unity file {} did not compile; compiling its files separately",
            i
        ));
        let tag = format!("u{:03}_", i);
        let mut singles = Vec::new();
        for (j, source) in units[i].iter().enumerate() {
            singles.push(unit_job(
                &setting.out_dir,
                &tag,
                j,
                std::slice::from_ref(source),
            ));
        }
        let single_outcomes = compiler.compile(flags, &singles, setting.jobs);
        for (single, outcome) in singles.iter().zip(single_outcomes) {
            built.add(compiler, single, outcome);
        }
    }
    if !built.errors.is_empty() {
        fail(&format!(
            "compiling the C++ core failed:\n{}",
            built.errors.trim_end()
        ));
    }
    (built.objects, warnings)
}

/// Has the proc macro linked with `objects` and the C++ standard library.
/// The objects go to the linker as they are: archiving them first cost
/// 0.05 s more of the build script (`ar` and rustc reading the archive),
/// and every object is needed anyway. The standard library comes after
/// them, so that a linker that drops libraries nothing before them needs
/// (`--as-needed`) keeps it.
#[cfg(not(windows))]
fn link_objects(toolchain: &discovery::Toolchain, objects: &[PathBuf]) {
    for object in objects {
        println!("cargo:rustc-link-arg={}", object.display());
    }
    if let Some(stdlib) = &toolchain.stdlib {
        println!("cargo:rustc-link-arg=-l{}", stdlib);
    }
}

/// Tells cargo what to watch: the build script, the list of layers, every
/// source, header and folder, and `KALMO_UNITY` (`main` adds the variables
/// that the compiler's discovery read).
fn print_rerun(setting: &Setting, watched: &[PathBuf]) {
    println!(
        "cargo:rerun-if-changed={}",
        setting.manifest.join("build.rs").display()
    );
    println!(
        "cargo:rerun-if-changed={}",
        setting.manifest.join("cxx_toolchain").display()
    );
    println!(
        "cargo:rerun-if-changed={}",
        setting.src.join("layers.txt").display()
    );
    for path in watched {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    println!("cargo:rerun-if-env-changed=KALMO_UNITY");
}

#[cfg(not(windows))]
fn main() {
    let setting = read_setting();
    // The optimisation level is `opt_level`'s, whatever cargo's profile.
    // CXXFLAGS come after it and so can override it.
    let toolchain = discovery::discover(
        &env_var,
        &path_exists,
        &setting.target,
        &setting.host,
        opt_level(false),
    );
    let compiler = Compiler::new(&toolchain);
    let objects = build(&setting, &compiler);
    link_objects(&toolchain, &objects);
    for variable in &toolchain.read {
        println!("cargo:rerun-if-env-changed={}", variable);
    }
}

/// Compiles the core; returns the objects. Nothing goes to
/// standard output before the core has compiled: cargo shows a failed build
/// script's output, and a missing compiler must show only the message.
fn build(setting: &Setting, compiler: &Compiler) -> Vec<PathBuf> {
    let mut sources = Vec::new();
    let mut watched = Vec::new();
    cpp_sources(&setting.src, &mut sources, &mut watched);
    let units = plan_units(setting, &sources);
    let mut jobs = Vec::new();
    for (i, unit) in units.iter().enumerate() {
        jobs.push(unit_job(&setting.out_dir, "", i, unit));
    }
    let (flags, outcomes) = compile_units(compiler, setting, &jobs);
    let (objects, warnings) = collect_objects(compiler, setting, &units, &jobs, &flags, outcomes);
    for line in &warnings {
        println!("{}", line);
    }
    print_rerun(setting, &watched);
    objects
}

/// On Windows hosts `cc` finds the compiler (MSVC through the registry,
/// clang-cl, MinGW), its flags and the archiver.
#[cfg(windows)]
fn cc_build() -> cc::Build {
    let mut base = cc::Build::new();
    base.cpp(true)
        .cargo_metadata(false)
        .warnings(false)
        .extra_warnings(false)
        .debug(false)
        .force_frame_pointer(false);
    base
}

#[cfg(windows)]
impl Compiler {
    fn from_cc(base: &cc::Build, level: &str) -> Compiler {
        let mut build = base.clone();
        build.opt_level_str(level);
        // `try_get_compiler` fails only on a missing TARGET, HOST or
        // OPT_LEVEL, which cargo always sets.
        let tool = match build.try_get_compiler() {
            Ok(tool) => tool,
            Err(e) => fail(&format!("kalmo_macros: {}", e)),
        };
        let command = tool.to_command();
        let program = command.get_program().to_os_string();
        let mut args = Vec::new();
        for arg in command.get_args() {
            args.push(arg.to_os_string());
        }
        let mut envs = Vec::new();
        for (key, value) in command.get_envs() {
            if let Some(value) = value {
                envs.push((key.to_os_string(), value.to_os_string()));
            }
        }
        let path = PathBuf::from(&program);
        let description = if path == tool.path() {
            path.display().to_string()
        } else {
            format!("{} {}", path.display(), tool.path().display())
        };
        Compiler {
            program,
            args,
            user_flags: Vec::new(),
            envs,
            msvc: tool.is_like_msvc(),
            clang: tool.is_like_clang(),
            description,
        }
    }
}

#[cfg(windows)]
fn main() {
    let setting = read_setting();
    let base = cc_build();
    // The optimisation level is `opt_level`'s, whatever cargo's profile;
    // CXXFLAGS come after it and so can override it.
    let msvc = Compiler::from_cc(&base, opt_level(false)).msvc;
    let compiler = Compiler::from_cc(&base, opt_level(msvc));
    let objects = build(&setting, &compiler);
    let target_u = setting.target.replace('-', "_");
    for var in ["CXX", "CXXFLAGS", "AR", "ARFLAGS", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
        println!("cargo:rerun-if-env-changed={}_{}", var, setting.target);
        println!("cargo:rerun-if-env-changed={}_{}", var, target_u);
        println!("cargo:rerun-if-env-changed=HOST_{}", var);
        println!("cargo:rerun-if-env-changed=TARGET_{}", var);
    }
    for var in ["KALMO_CXXSTDLIB", "CRATE_CC_NO_DEFAULTS"] {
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
