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
//! The core needs only the C++ language runtime (operator new and delete,
//! exceptions), which GCC ships as the archive `libsupc++.a`. Where neither
//! `KALMO_CXXSTDLIB` nor a `CXXSTDLIB` variable is set, the compiler is GCC
//! and the target `*-linux-gnu`, and that GCC builds position-independent
//! code by default (`--enable-default-pie`, so the archive can go into a
//! shared object), the archive is linked before `libstdc++`: the macro then
//! no longer needs `libstdc++.so` at all, which each rustc that opens it
//! would otherwise load and relocate. Anything else links as before.
//!
//! When the core does not compile, a small C++20 probe tells a compiler that
//! is missing or too old (the build then stops with one short message saying
//! what is needed) from one that met an error in the core.
//!
//! This script is compiled without optimisation in every cold build of every
//! user, so it is written plainly: one string type for paths, flags and
//! output, few generic functions (each one is generated again here), no
//! closures or iterator adaptors, `while` loops over indices rather than
//! `for` loops (each type walked brings its iterator), comparisons of text
//! through `text` rather than `==` and `starts_with` (each pair of string
//! types brings its own), `match` rather than `?` and `unwrap_or_default`,
//! lists kept until exit (`keep`) in the longer functions rather than owned
//! there, child processes rather than threads.

use std::env;
use std::fs;
use std::io::{self, Write};
use std::process;

#[path = "cxx_toolchain/compiler.rs"]
mod compiler;
#[cfg_attr(windows, allow(dead_code))]
#[path = "cxx_toolchain/discovery.rs"]
mod discovery;

use compiler::{Compiler, Outcome};
use discovery::text::{self, begins, ends, has, join, push_all, same};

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

/// The most unity files the core is split into. Each one parses the
/// standard headers and instantiates the shared templates again, about a
/// second of compiler time: with 15 jobs, 15 unity files took 17 CPU-seconds
/// and 4 took 9, for a build script about 0.5 s longer when nothing else is
/// being built, and no measurable difference in a graph that also builds
/// syn. Fewer compilers also leave more of cargo's jobs to other crates.
const MAX_UNITS: usize = 4;

/// `value`, kept until the build script exits. The longer functions hold
/// their lists this way rather than own them: a function that owns a value
/// must drop it when anything it calls panics, and for each such call rustc
/// generates a cleanup path (an `invoke` and its landing pad), much of the
/// machine code of this script. The few kilobytes are freed at exit.
fn keep<T>(value: T) -> &'static mut T {
    Box::leak(Box::new(value))
}

/// Stops the build with `message` on standard error and nothing else.
fn fail(message: &str) -> ! {
    let _ = io::stderr().write_all(join(&["error: ", message, "\n"]).as_bytes());
    process::exit(1);
}

/// Stops the build because `path` could not be read or written.
fn fail_on(what: &str, path: &str, error: io::Error) -> ! {
    fail(&join(&[
        "kalmo_macros: cannot ",
        what,
        " ",
        path,
        ": ",
        &error.to_string(),
    ]))
}

/// Appends `n` in decimal, with leading zeros to three digits when `pad`.
fn push_number(out: &mut String, n: usize, pad: bool) {
    let mut digits = [b'0'; 20];
    let (mut rest, mut start) = (n, digits.len());
    while rest > 0 || start == digits.len() {
        start -= 1;
        digits[start] = b'0' + (rest % 10) as u8;
        rest /= 10;
    }
    while pad && start > digits.len() - 3 {
        start -= 1;
    }
    while start < digits.len() {
        out.push(digits[start] as char);
        start += 1;
    }
}

/// Appends the line `cargo:<key>=<value>` to `out`.
fn tell(out: &mut String, key: &str, value: &str) {
    out.push_str(&join(&["cargo:", key, "=", value, "\n"]));
}

/// Appends the `.cpp` files under `dir` to `sources` in path order, and
/// every folder, source and header to `watched`.
fn cpp_sources(dir: &str, sources: &mut Vec<String>, watched: &mut Vec<String>) {
    let mut listing = match fs::read_dir(dir) {
        Ok(listing) => listing,
        Err(e) => fail_on("read", dir, e),
    };
    let entries: &mut Vec<String> = keep(Vec::new());
    while let Some(entry) = listing.next() {
        // Names that are not UTF-8 name no source of ours.
        if let Ok(entry) = entry {
            if let Ok(name) = entry.file_name().into_string() {
                entries.push(join(&[dir, "/", &name]));
            }
        }
    }
    // An insertion sort: the few dozen names of one folder do not pay for
    // the standard library's sort, a large generic compiled again here.
    let mut i = 1;
    while i < entries.len() {
        let mut j = i;
        while j > 0 && text::before(&entries[j], &entries[j - 1]) {
            entries.swap(j, j - 1);
            j -= 1;
        }
        i += 1;
    }
    let mut i = 0;
    while i < entries.len() {
        let path = &entries[i];
        i += 1;
        // An extension follows the name's last dot, which must not be its
        // first character (`.cpp` is a name without one).
        let name_length = path.len() - dir.len() - 1;
        let is_dir = match fs::metadata(path.as_str()) {
            Ok(metadata) => metadata.is_dir(),
            Err(_) => false,
        };
        if is_dir {
            watched.push(path.clone());
            cpp_sources(path, sources, watched);
        } else if name_length > 4 && ends(path, ".cpp") {
            watched.push(path.clone());
            sources.push(path.clone());
        } else if name_length > 2 && ends(path, ".h") {
            watched.push(path.clone());
        }
    }
}

/// How many runs of at most `limit` bytes each `sizes`, in order, needs;
/// `starts` gets the index where each begins.
fn cut_runs(sizes: &[usize], limit: usize, starts: &mut Vec<usize>) -> usize {
    starts.clear();
    starts.push(0);
    let (mut run, mut i) = (0, 0);
    while i < sizes.len() {
        if run > 0 && run + sizes[i] > limit {
            starts.push(i);
            run = 0;
        }
        run += sizes[i];
        i += 1;
    }
    starts.len()
}

/// Orders `sources` (in path order) by the layers of `src/layers.txt`,
/// lowest first, then path order, and cuts them into at most `count` runs,
/// the largest as small as can be; `starts` gets the index where each run
/// begins. A unit's compile time follows its size in bytes (measured: 9 to
/// 12 µs a byte with g++ -Og), so the smallest limit on a run's bytes that
/// `count` runs can keep is found by bisection.
fn split_in_layers(
    src: &str,
    sources: &[String],
    count: usize,
    starts: &mut Vec<usize>,
) -> Vec<String> {
    let path = keep(join(&[src, "/layers.txt"]));
    let text = keep(match fs::read_to_string(path.as_str()) {
        Ok(text) => text,
        Err(e) => fail_on("read", path, e),
    });
    // Each folder and its rank, one a line (peers share a line), skipping
    // blank lines and lines of comment.
    let (folders, ranks) = (keep(Vec::new()), keep(Vec::new()));
    let (mut rank, mut line_start, mut end) = (0, 0, 0);
    while end <= text.len() {
        if end < text.len() && text.as_bytes()[end] != b'\n' {
            end += 1;
            continue;
        }
        let line = text::trim(&text.as_str()[line_start..end]);
        end += 1;
        line_start = end;
        if line.is_empty() || begins(line, "#") {
            continue;
        }
        text::split_words(line, false, folders);
        while ranks.len() < folders.len() {
            ranks.push(rank);
        }
        rank += 1;
    }
    // A source's rank is its first folder's under `src`; sources outside
    // every layer come last.
    let source_ranks = keep(Vec::new());
    let mut i = 0;
    while i < sources.len() {
        let relative = &sources[i].as_str()[src.len() + 1..];
        i += 1;
        let mut end = 0;
        while end < relative.len() && relative.as_bytes()[end] != b'/' {
            end += 1;
        }
        let (mut rank, mut j) = (folders.len(), 0);
        while j < folders.len() {
            if same(&folders[j], &relative[..end]) {
                rank = ranks[j];
                break;
            }
            j += 1;
        }
        source_ranks.push(rank);
    }
    let (ordered, sizes) = (keep(Vec::new()), keep(Vec::new()));
    let mut rank = 0;
    while rank <= folders.len() {
        let mut i = 0;
        while i < sources.len() {
            if source_ranks[i] == rank {
                ordered.push(sources[i].clone());
                sizes.push(match fs::metadata(sources[i].as_str()) {
                    Ok(metadata) => metadata.len() as usize,
                    Err(_) => 0,
                });
            }
            i += 1;
        }
        rank += 1;
    }
    let (mut low, mut high, mut i) = (0, 0, 0);
    while i < sizes.len() {
        if sizes[i] > low {
            low = sizes[i];
        }
        high += sizes[i];
        i += 1;
    }
    let count = if count > 1 { count } else { 1 };
    while low < high {
        let middle = low + (high - low) / 2;
        if cut_runs(sizes, middle, starts) <= count {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    cut_runs(sizes, low, starts);
    std::mem::take(ordered)
}

/// What the build reads from cargo.
struct Setting {
    manifest: String,
    out_dir: String,
    src: String,
    target: String,
    #[cfg_attr(windows, allow(dead_code))]
    host: String,
    jobs: usize,
}

/// The decimal number `text` (as `str::parse` reads it), or 1 if it is none.
fn count_of(text: &str) -> usize {
    let bytes = text.as_bytes();
    let start = (!bytes.is_empty() && bytes[0] == b'+') as usize;
    let (mut count, mut i): (usize, usize) = (0, start);
    while i < bytes.len() {
        let digit = bytes[i].wrapping_sub(b'0') as usize;
        if digit > 9 || count > (usize::MAX - digit) / 10 {
            return 1;
        }
        count = count * 10 + digit;
        i += 1;
    }
    if start == bytes.len() {
        1
    } else {
        count
    }
}

/// The variable `name`, if it is set to UTF-8 text.
fn env_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) => Some(value),
        Err(_) => None,
    }
}

/// The variable `name`, or nothing if it is unset or not UTF-8.
fn env_text(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => String::new(),
    }
}

fn read_setting() -> Setting {
    let manifest = env_text("CARGO_MANIFEST_DIR");
    let jobs = count_of(&env_text("NUM_JOBS"));
    let target = env_text("TARGET");
    Setting {
        src: join(&[&manifest, "/src"]),
        manifest,
        out_dir: env_text("OUT_DIR"),
        host: match env_var("HOST") {
            Some(host) => host,
            None => target.clone(),
        },
        target,
        jobs: if jobs > 1 { jobs } else { 1 },
    }
}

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

/// The flags naming C++20 to try, in order. MSVC before Visual Studio 2019
/// 16.11 knows C++20 only as c++latest.
fn standards(msvc: bool) -> &'static [&'static str] {
    if msvc {
        &["/std:c++20", "/std:c++latest"]
    } else {
        &["-std=c++20"]
    }
}

/// The flags that the core needs from each compiler family, on top of the
/// ones `cc` chooses; `standard` is the flag naming C++20.
fn core_flags(msvc: bool, standard: &str, setting: &Setting) -> Vec<String> {
    let mut flags = Vec::new();
    push_all(&mut flags, &[standard]);
    if msvc {
        // cl and clang-cl: C++ exceptions, UTF-8 sources, standard
        // conformance, and `__cplusplus` telling the truth.
        push_all(
            &mut flags,
            &["/EHsc", "/utf-8", "/permissive-", "/Zc:__cplusplus", "/w"],
        );
    } else if !has(&setting.target, "windows") {
        push_all(&mut flags, &["-fvisibility=hidden", "-w"]);
    } else {
        push_all(&mut flags, &["-w"]);
    }
    flags.push(join(&[if msvc { "/I" } else { "-I" }, &setting.src]));
    flags
}

/// Appends the flags that make the core cheaper to compile without making
/// it slower than it is with g++: GCC and Clang run the assembler on a
/// pipe, which reads the compiler's output as it comes instead of from a
/// file written first (the same object, 0.03-0.04 s sooner). Clang reads
/// -Og as -O1, whose inliner made the core cost clang++ 14 twice what it
/// costs g++ -Og (4.9 against 2.4 CPU-seconds); a lower inlining threshold
/// takes 30 % off that, while `main` takes 66,000 instructions a call
/// instead of 57,000 (g++: 73,000). Not part of the probe: a compiler that
/// refused them would show its own error rather than the message about
/// C++20. The threshold is left out when CXXFLAGS choose an optimisation
/// level or a threshold of their own, which they override.
fn add_tuning_flags(compiler: &Compiler, flags: &mut Vec<String>) {
    // `cc`'s arguments, its own -Og among them, then those of CXXFLAGS.
    let (mut levels, mut threshold, mut i) = (0, false, 0);
    let (args, user_flags): (&[String], &[String]) = (&compiler.args, &compiler.user_flags);
    while i < args.len() + user_flags.len() {
        let arg = if i < args.len() {
            &args[i]
        } else {
            &user_flags[i - args.len()]
        };
        levels += begins(arg, "-O") as usize;
        threshold |= has(arg, "inline-threshold");
        i += 1;
    }
    if !compiler.msvc {
        push_all(flags, &["-pipe"]);
    }
    if !compiler.msvc && compiler.clang && levels <= 1 && !threshold {
        push_all(flags, &["-mllvm", "-inline-threshold=50"]);
    }
    if compiler.gcc && levels <= 1 {
        text::split_words(GCC_TUNING, true, flags);
    }
}

/// Passes of g++ -Og that cost more compile time than they give back on
/// the few dozen tokens of a macro call: RTL forward and register copy
/// propagation, branch probability guessing, block reordering, tree
/// constant propagation, the interprocedural side-effect analyses, three
/// peephole passes and dead stores before a lifetime starts, and the
/// regional register allocator (the priority one instead). Measured with
/// callgrind: cc1plus does 13 % less work on the whole core (6.80 G
/// instructions against 5.92 G), and 200 macro calls cost 0.8 M
/// instructions more (0.6 %) in rustc. Every one of them is a GCC 10 flag;
/// Clang refuses them, so they go only to a compiler that says it is GCC.
/// The list is a file of its own, which the CMake build reads too.
const GCC_TUNING: &str = include_str!("cxx_toolchain/gcc_tuning.txt");

/// Whether starting a program failed because there is none of that name:
/// on Unix `ENOENT`, read directly, as `io::Error::kind` is a large
/// function that the build script would compile again.
#[cfg(unix)]
fn not_found(error: &io::Error) -> bool {
    matches!(error.raw_os_error(), Some(2))
}

#[cfg(not(unix))]
fn not_found(error: &io::Error) -> bool {
    error.kind() == io::ErrorKind::NotFound
}

/// Compiles the probe; returns the flag naming C++20 that works, or the
/// message that ends the build.
fn check_compiler(compiler: &Compiler, setting: &Setting) -> Result<&'static str, String> {
    let (source, object) = (keep(Vec::new()), keep(Vec::new()));
    source.push(join(&[&setting.out_dir, "/kalmo_cxx20_probe.cpp"]));
    object.push(join(&[&setting.out_dir, "/kalmo_cxx20_probe.o"]));
    if let Err(e) = fs::write(source[0].as_str(), PROBE) {
        return Err(join(&[
            "kalmo_macros: cannot write ",
            &source[0],
            ": ",
            &e.to_string(),
        ]));
    }
    let (mut reason, mut i) = (String::new(), 0);
    let standards = standards(compiler.msvc);
    while i < standards.len() {
        let standard = standards[i];
        i += 1;
        let flags = core_flags(compiler.msvc, standard, setting);
        match compiler.compile(&flags, source, object, 1).pop() {
            Some(Outcome::Compiled) => {
                let _ = fs::remove_file(object[0].as_str());
                return Ok(standard);
            }
            Some(Outcome::NotRun(e)) => {
                reason = if not_found(&e) {
                    String::from("not found")
                } else {
                    join(&["cannot run it (", &e.to_string(), ")"])
                };
                break;
            }
            _ => reason = String::from("it does not compile C++20"),
        }
    }
    Err(join(&[
        "kalmo_macros needs ",
        REQUIREMENT,
        ".\n       Tried `",
        &compiler.description,
        "`: ",
        &reason,
        ".\n       Set CXX to such a compiler.",
    ]))
}

/// Fills `jobs` and `objects` with the compile jobs of `units` (each the
/// sources of `ordered` from its start up to the next one's): a unit of
/// several sources becomes a unity file that includes them, named after
/// `tag` and its index; a unit of one source compiles that source.
fn unit_jobs(
    out_dir: &str,
    tag: &str,
    ordered: &[String],
    starts: &[usize],
    jobs: &mut Vec<String>,
    objects: &mut Vec<String>,
) {
    let mut index = 0;
    while index < starts.len() {
        let end = if index + 1 < starts.len() {
            starts[index + 1]
        } else {
            ordered.len()
        };
        let unit = &ordered[starts[index]..end];
        let mut object = join(&[out_dir, "/", tag]);
        push_number(&mut object, index, true);
        object.push_str(&join(&["_", text::file_stem(&unit[0]), ".o"]));
        objects.push(object);
        index += 1;
        if unit.len() == 1 {
            jobs.push(unit[0].clone());
            continue;
        }
        let mut file = join(&[out_dir, "/", tag, "unity_"]);
        push_number(&mut file, index - 1, true);
        file.push_str(".cpp");
        let (mut text, mut i) = (String::new(), 0);
        while i < unit.len() {
            text.push_str(&join(&["#include \"", &unit[i], "\"\n"]));
            i += 1;
        }
        if let Err(e) = fs::write(file.as_str(), text.as_str()) {
            fail_on("write", &file, e);
        }
        jobs.push(file);
    }
}

/// Appends the object of `outcome` to `objects`, or its error to `errors`.
fn collect(
    compiler: &Compiler,
    source: &str,
    object: &str,
    outcome: &Outcome,
    objects: &mut Vec<String>,
    errors: &mut String,
) {
    match outcome {
        Outcome::Compiled => objects.push(String::from(object)),
        Outcome::Failed(output) => errors.push_str(&join(&[source, ":\n", output, "\n"])),
        Outcome::NotRun(e) => {
            let e = e.to_string();
            errors.push_str(&join(&[
                "cannot run the C++ compiler `",
                &compiler.description,
                "`: ",
                &e,
                "\n",
            ]));
        }
        Outcome::Running(_) => {}
    }
}

/// Compiles the core; returns the objects, and appends to `out` what cargo
/// is to be told: warnings, then what to watch (the build script, the list
/// of layers, every source, header and folder, and `KALMO_UNITY`; `main`
/// adds the variables that the compiler's discovery read). Nothing goes to
/// standard output before the core has compiled: cargo shows a failed build
/// script's output, and a missing compiler must show only the message.
///
/// The units are unity files of neighbouring sources, as many as there are
/// jobs up to `MAX_UNITS`, or every source on its own: parsing the standard
/// headers costs more than compiling any one of our files, so each unity
/// file parses them once for several sources. A compiler that is missing
/// or lacks C++20 stops the build with the short message, and one that
/// knows C++20 by another flag compiles everything again with it. A unity
/// file that does not compile (two files' private helpers colliding) falls
/// back to its files one by one, which is slower but the same library.
fn build(setting: &Setting, compiler: &Compiler, out: &mut String) -> Vec<String> {
    let (sources, watched, starts) = (keep(Vec::new()), keep(Vec::new()), keep(Vec::new()));
    cpp_sources(&setting.src, sources, watched);
    let ordered = if !same(&env_text("KALMO_UNITY"), "0") {
        let units = if setting.jobs < MAX_UNITS {
            setting.jobs
        } else {
            MAX_UNITS
        };
        keep(split_in_layers(&setting.src, sources, units, starts))
    } else {
        while starts.len() < sources.len() {
            starts.push(starts.len());
        }
        sources
    };
    let (jobs, objects) = (keep(Vec::new()), keep(Vec::new()));
    unit_jobs(&setting.out_dir, "", ordered, starts, jobs, objects);

    let first = standards(compiler.msvc)[0];
    let flags = keep(core_flags(compiler.msvc, first, setting));
    add_tuning_flags(compiler, flags);
    let outcomes = keep(compiler.compile(flags, jobs, objects, setting.jobs));
    let (mut compiled, mut i) = (true, 0);
    while i < outcomes.len() {
        compiled &= matches!(outcomes[i], Outcome::Compiled);
        i += 1;
    }
    if !compiled {
        match check_compiler(compiler, setting) {
            Err(message) => fail(&message),
            Ok(standard) if !same(standard, first) => {
                *flags = core_flags(compiler.msvc, standard, setting);
                add_tuning_flags(compiler, flags);
                *outcomes = compiler.compile(flags, jobs, objects, setting.jobs);
            }
            Ok(_) => {}
        }
    }

    let (built, errors) = (keep(Vec::new()), keep(String::new()));
    starts.push(ordered.len());
    let mut i = 0;
    while i < outcomes.len() {
        let unit = &ordered[starts[i]..starts[i + 1]];
        i += 1;
        let i = i - 1;
        if unit.len() == 1 || !matches!(outcomes[i], Outcome::Failed(_)) {
            collect(compiler, &jobs[i], &objects[i], &outcomes[i], built, errors);
            continue;
        }
        out.push_str("cargo:warning=kalmo_macros: unity file ");
        push_number(out, i, false);
        out.push_str(" did not compile; compiling its files separately\n");
        let tag = keep(String::from("u"));
        push_number(tag, i, true);
        tag.push('_');
        let (singles, single_objects, single_starts) =
            (keep(Vec::new()), keep(Vec::new()), keep(Vec::new()));
        while single_starts.len() < unit.len() {
            single_starts.push(single_starts.len());
        }
        unit_jobs(
            &setting.out_dir,
            tag,
            unit,
            single_starts,
            singles,
            single_objects,
        );
        let single_outcomes = keep(compiler.compile(flags, singles, single_objects, setting.jobs));
        let mut j = 0;
        while j < single_outcomes.len() {
            collect(
                compiler,
                &singles[j],
                &single_objects[j],
                &single_outcomes[j],
                built,
                errors,
            );
            j += 1;
        }
    }
    if !errors.is_empty() {
        fail(&join(&[
            "compiling the C++ core failed:\n",
            text::trim(errors),
        ]));
    }

    tell(
        out,
        "rerun-if-changed",
        &join(&[&setting.manifest, "/build.rs"]),
    );
    tell(
        out,
        "rerun-if-changed",
        &join(&[&setting.manifest, "/cxx_toolchain"]),
    );
    tell(
        out,
        "rerun-if-changed",
        &join(&[&setting.src, "/layers.txt"]),
    );
    let mut i = 0;
    while i < watched.len() {
        tell(out, "rerun-if-changed", &watched[i]);
        i += 1;
    }
    tell(out, "rerun-if-env-changed", "KALMO_UNITY");
    std::mem::take(built)
}

/// Asks a compiler named like GCC what it is (`-v`, a few milliseconds,
/// before anything compiles): a compiler named `c++` may be Clang. Returns
/// whether it is GCC, and whether it makes position-independent code by
/// default (`--enable-default-pie`), as objects that go into a shared
/// object must be.
#[cfg(not(windows))]
fn ask_gcc(toolchain: &discovery::Toolchain, compiler: &Compiler) -> (bool, bool) {
    if !matches!(toolchain.family, discovery::Family::Gnu) {
        return (false, false);
    }
    let said = match question(compiler, "-v", false).output() {
        Ok(output) if output.status.success() => output.stderr,
        _ => return (false, false),
    };
    let gcc = text::has_bytes(&said, b"gcc version ") && !text::has_bytes(&said, b"clang");
    (gcc, gcc && text::has_bytes(&said, b"--enable-default-pie"))
}

/// Starts the run of the compiler that tells where `libsupc++.a` is, when
/// the C++ language runtime may be linked statically: GCC making
/// position-independent code, a `*-linux-gnu` target, no standard library
/// chosen by a variable. It runs while the core compiles, and
/// `static_runtime` reads it after.
#[cfg(not(windows))]
fn start_runtime_probe(
    toolchain: &discovery::Toolchain,
    compiler: &Compiler,
    target: &str,
    default_pie: bool,
) -> Option<process::Child> {
    if !default_pie || !ends(target, "-linux-gnu") || toolchain.stdlib_chosen {
        return None;
    }
    match question(compiler, "-print-file-name=libsupc++.a", true).spawn() {
        Ok(probe) => Some(probe),
        Err(_) => None,
    }
}

/// The compiler asked `arg`, with no input, its answer read from standard
/// output (`on_stdout`) or standard error and the other stream dropped.
#[cfg(not(windows))]
fn question(
    compiler: &Compiler,
    arg: &str,
    on_stdout: bool,
) -> std::mem::ManuallyDrop<process::Command> {
    let mut command = compiler.command(&[]);
    command.arg(arg).stdin(process::Stdio::null());
    if on_stdout {
        command
            .stdout(process::Stdio::piped())
            .stderr(process::Stdio::null());
    } else {
        command
            .stdout(process::Stdio::null())
            .stderr(process::Stdio::piped());
    }
    command
}

/// Whether the runtime probe found `libsupc++.a` by an absolute path.
#[cfg(not(windows))]
fn static_runtime(probe: Option<process::Child>) -> bool {
    let archive = match probe {
        Some(probe) => probe.wait_with_output(),
        None => return false,
    };
    match archive {
        Ok(archive) => {
            let path: &[u8] = &archive.stdout;
            archive.status.success() && !path.is_empty() && path[0] == b'/'
        }
        Err(_) => false,
    }
}

#[cfg(not(windows))]
fn path_exists(path: &str) -> bool {
    matches!(fs::metadata(path), Ok(_))
}

#[cfg(not(windows))]
fn main() {
    let setting = read_setting();
    // The optimisation level is `opt_level`'s, whatever cargo's profile.
    // CXXFLAGS come after it and so can override it.
    let mut toolchain = discovery::discover(
        env_var,
        path_exists,
        &setting.target,
        &setting.host,
        opt_level(false),
    );
    let mut compiler = Compiler::new(&mut toolchain);
    let (gcc, default_pie) = ask_gcc(&toolchain, &compiler);
    compiler.gcc = gcc;
    let probe = start_runtime_probe(&toolchain, &compiler, &setting.target, default_pie);
    let mut out = String::new();
    let objects = build(&setting, &compiler, &mut out);
    // The objects go to the linker as they are: archiving them first cost
    // 0.05 s more of the build script (`ar` and rustc reading the archive),
    // and every object is needed anyway. The standard library comes after
    // them, so that a linker that drops libraries nothing before them needs
    // (`--as-needed`) keeps it; the static runtime comes before it, so that
    // it resolves what it can and the standard library only the rest.
    let mut i = 0;
    while i < objects.len() {
        tell(&mut out, "rustc-link-arg", &objects[i]);
        i += 1;
    }
    if static_runtime(probe) {
        tell(&mut out, "rustc-link-arg", "-l:libsupc++.a");
    }
    if let Some(stdlib) = &toolchain.stdlib {
        tell(&mut out, "rustc-link-arg", &join(&["-l", stdlib]));
    }
    let mut i = 0;
    while i < toolchain.read.len() {
        tell(&mut out, "rerun-if-env-changed", &toolchain.read[i]);
        i += 1;
    }
    let _ = io::stdout().write_all(out.as_bytes());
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
        let program = command.get_program().to_string_lossy().into_owned();
        let mut args = Vec::new();
        for arg in command.get_args() {
            args.push(arg.to_string_lossy().into_owned());
        }
        let mut envs = Vec::new();
        for (key, value) in command.get_envs() {
            if let Some(value) = value {
                envs.push((key.to_os_string(), value.to_os_string()));
            }
        }
        let path = std::path::PathBuf::from(&program);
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
            gcc: false,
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
    let mut out = String::new();
    let objects = build(&setting, &compiler, &mut out);
    print!("{}", out);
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
