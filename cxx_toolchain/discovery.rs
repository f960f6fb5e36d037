//! Finds the C++ compiler, its flags and the archiver from the environment,
//! the way the `cc` crate's users expect: the same variables, read in the
//! same order, with the same defaults.
//!
//! It only reads: `lookup` answers for the environment and `exists` for the
//! file system, so that a test can run it over a table of environments.
//! Plain functions over strings, since a build script is compiled without
//! optimisation in every cold build.

use std::path::Path;

/// The compiler families, told apart by the compiler's file name.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Family {
    Gnu,
    Clang,
    /// cl.exe, or clang-cl when `clang_cl`.
    Msvc {
        clang_cl: bool,
    },
}

/// The compiler command and everything else that was found.
pub struct Toolchain {
    /// What is started: the compiler, or the wrapper in front of it.
    pub program: String,
    /// The compiler, when `program` is a wrapper.
    pub compiler: String,
    /// The arguments that come before every other: the compiler after its
    /// wrapper, the words that followed it in `CXX`, the host's flags.
    pub args: Vec<String>,
    /// `CXXFLAGS`, to come after the crate's own flags.
    pub user_flags: Vec<String>,
    pub family: Family,
    /// The C++ standard library to link, if any.
    pub stdlib: Option<String>,
    /// Every variable that was read, for `cargo:rerun-if-env-changed`.
    pub read: Vec<String>,
}

/// Reads the environment, remembering each name read.
pub struct Env<'a> {
    lookup: &'a dyn Fn(&str) -> Option<String>,
    target: &'a str,
    /// `HOST` for a native build, `TARGET` for a cross build.
    kind: &'a str,
    /// Every variable read so far.
    pub read: Vec<String>,
}

impl<'a> Env<'a> {
    pub fn new(lookup: &'a dyn Fn(&str) -> Option<String>, target: &'a str, host: &'a str) -> Self {
        let kind = if host == target { "HOST" } else { "TARGET" };
        Env {
            lookup,
            target,
            kind,
            read: Vec::new(),
        }
    }

    pub fn get(&mut self, name: &str) -> Option<String> {
        if !self.read.iter().any(|known| known == name) {
            self.read.push(name.to_string());
        }
        (self.lookup)(name)
    }

    /// `NAME_<target>`, `NAME_<target with _>`, `HOST_NAME` (or
    /// `TARGET_NAME` when cross-compiling), then `NAME`: the first set.
    pub fn for_target(&mut self, name: &str) -> Option<String> {
        let target_u = underscored(&self.target);
        let names = [
            format!("{}_{}", name, self.target),
            format!("{}_{}", name, target_u),
            format!("{}_{}", self.kind, name),
            name.to_string(),
        ];
        for name in &names {
            if let Some(value) = self.get(name) {
                return Some(value);
            }
        }
        None
    }
}

/// The family of a compiler named `path`.
pub fn family_of(path: &str, driver_mode: Option<&str>) -> Family {
    let name = match Path::new(path).file_name().and_then(|n| n.to_str()) {
        Some(name) => name,
        None => return Family::Gnu,
    };
    if has(name, "clang-cl") {
        Family::Msvc { clang_cl: true }
    } else if name.ends_with("cl") || name == "cl.exe" {
        Family::Msvc { clang_cl: false }
    } else if has(name, "clang") {
        if driver_mode == Some("cl") {
            Family::Msvc { clang_cl: true }
        } else {
            Family::Clang
        }
    } else {
        Family::Gnu
    }
}

const KNOWN_WRAPPERS: &[&str] = &["ccache", "distcc", "sccache", "icecc", "cachepot"];

fn file_stem(path: &str) -> &str {
    Path::new(path)
        .file_stem()
        .and_then(|s| s.to_str())
        .unwrap_or("")
}

/// `RUSTC_WRAPPER` when it is a compiler cache that also serves C++.
fn rustc_wrapper(env: &mut Env) -> Option<String> {
    let wrapper = env.get("RUSTC_WRAPPER")?;
    let stem = file_stem(&wrapper);
    if stem == "sccache" || stem == "cachepot" {
        Some(wrapper)
    } else {
        None
    }
}

/// The compiler command: (wrapper, compiler, further words of `CXX`).
fn compiler_command(
    env: &mut Env,
    exists: &dyn Fn(&str) -> bool,
    target: &str,
    host: &str,
) -> (Option<String>, String, Vec<String>) {
    if let Some(value) = env.for_target("CXX") {
        // A path that exists is the compiler, spaces and all.
        if exists(&value) {
            return (None, value.trim().to_string(), Vec::new());
        }
        let mut words: Vec<String> = value.split_whitespace().map(String::from).collect();
        if !words.is_empty() {
            let first = words.remove(0);
            if KNOWN_WRAPPERS.contains(&file_stem(&first)) && !words.is_empty() {
                let compiler = words.remove(0);
                return (Some(first), compiler, words);
            }
            return (rustc_wrapper(env), first.trim().to_string(), words);
        }
    }
    let compiler = if has(target, "emscripten") {
        "em++".to_string()
    } else if has(target, "apple-ios") {
        "clang++".to_string()
    } else if has(host, "solaris") || has(host, "illumos") {
        "g++".to_string()
    } else if host != target {
        match env.get("CROSS_COMPILE") {
            Some(prefix) => format!("{}-g++", prefix.trim_end_matches('-')),
            None => "c++".to_string(),
        }
    } else {
        "c++".to_string()
    };
    (rustc_wrapper(env), compiler, Vec::new())
}

/// The flags that every compiler of `family` gets for `target`, after the
/// optimisation level `opt_level` (`g`, `0` to `3`, `s`, `z`).
fn host_flags(family: Family, target: &str, opt_level: &str, crt_static: bool) -> Vec<String> {
    let mut flags = Vec::new();
    match family {
        Family::Msvc { clang_cl } => {
            flags.push("-nologo".to_string());
            flags.push(if crt_static { "-MT" } else { "-MD" }.to_string());
            match opt_level {
                "z" | "s" | "1" => flags.push("-O1".to_string()),
                "2" | "3" => flags.push("-O2".to_string()),
                _ => {}
            }
            flags.push("-Brepro".to_string());
            if clang_cl {
                if has(target, "x86_64") {
                    flags.push("-m64".to_string());
                } else if has(target, "86") {
                    flags.push("-m32".to_string());
                    flags.push("-arch:IA32".to_string());
                } else {
                    flags.push(format!("--target={}", target));
                }
            } else if has(target, "i586") {
                flags.push("-arch:IA32".to_string());
            }
            return flags;
        }
        Family::Gnu | Family::Clang => {
            if opt_level == "z" && family != Family::Clang {
                flags.push("-Os".to_string());
            } else {
                flags.push(format!("-O{}", opt_level));
            }
            if !has(target, "apple-ios") {
                flags.push("-ffunction-sections".to_string());
                flags.push("-fdata-sections".to_string());
            }
            if !has(target, "windows") && !has(target, "-none-") && !has(target, "uefi") {
                flags.push("-fPIC".to_string());
            }
        }
    }
    if family == Family::Clang {
        flags.push(format!("--target={}", target));
        return flags;
    }
    if has(target, "i686") || has(target, "i586") {
        flags.push("-m32".to_string());
    } else if target == "x86_64-unknown-linux-gnux32" {
        flags.push("-mx32".to_string());
    } else if has(target, "x86_64") || has(target, "powerpc64") {
        flags.push("-m64".to_string());
    }
    if crt_static {
        flags.push("-static".to_string());
    }
    if target.starts_with("i586-unknown-linux-") {
        flags.push("-march=pentium".to_string());
    }
    if target.starts_with("i686-unknown-linux-") {
        flags.push("-march=i686".to_string());
    }
    flags
}

/// The C++ standard library that `target` links by default.
fn default_stdlib(target: &str) -> Option<String> {
    if has(target, "msvc") {
        None
    } else if has(target, "apple") || has(target, "freebsd") || has(target, "openbsd") {
        Some("c++".to_string())
    } else if has(target, "android") {
        Some("c++_shared".to_string())
    } else {
        Some("stdc++".to_string())
    }
}

/// Everything the build needs to know about the tools, for `target` built
/// on `host` at optimisation level `opt_level`.
pub fn discover(
    lookup: &dyn Fn(&str) -> Option<String>,
    exists: &dyn Fn(&str) -> bool,
    target: &str,
    host: &str,
    opt_level: &str,
) -> Toolchain {
    let mut env = Env::new(lookup, target, host);
    let (wrapper, compiler, words) = compiler_command(&mut env, exists, target, host);
    let driver_mode = words
        .iter()
        .find(|word| word.starts_with("--driver-mode="))
        .map(|word| &word["--driver-mode=".len()..]);
    let family = family_of(&compiler, driver_mode);
    let user_flags: Vec<String> = env
        .for_target("CXXFLAGS")
        .unwrap_or_default()
        .split_ascii_whitespace()
        .map(String::from)
        .collect();

    let mut args = Vec::new();
    let program = match wrapper {
        Some(wrapper) => {
            args.push(compiler.clone());
            wrapper
        }
        None => compiler.clone(),
    };
    args.extend(words);
    if env.get("CRATE_CC_NO_DEFAULTS").is_none() {
        let features = env.get("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        let crt_static = has(&features, "crt-static");
        args.extend(host_flags(family, target, opt_level, crt_static));
    }

    let stdlib = match env.get("KALMO_CXXSTDLIB") {
        Some(stdlib) => Some(stdlib),
        None => env.for_target("CXXSTDLIB"),
    };
    let stdlib = match stdlib {
        Some(stdlib) if stdlib.is_empty() => None,
        Some(stdlib) => Some(stdlib),
        None => default_stdlib(target),
    };
    Toolchain {
        program,
        compiler,
        args,
        user_flags,
        family,
        stdlib,
        read: env.read,
    }
}

/// The archiver for `target`: `AR_<target>`, `HOST_AR` and `AR` as one
/// program (never split into words), or the platform's own. The crate links
/// its objects directly; kalmo-expand's build archives them.
#[allow(dead_code)]
pub fn archiver(env: &mut Env, target: &str) -> String {
    match env.for_target("AR") {
        Some(archiver) => archiver,
        None if has(target, "msvc") => "lib.exe".to_string(),
        None if has(target, "illumos") => "gar".to_string(),
        None => "ar".to_string(),
    }
}

/// Whether `text` contains `part`: a plain loop, as `str::contains` brings
/// the standard library's substring searchers, which every build script
/// that uses them compiles again (7 % of this one's compile).
pub fn has(text: &str, part: &str) -> bool {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    let mut start = 0;
    while start + part.len() <= text.len() {
        if &text[start..start + part.len()] == part {
            return true;
        }
        start += 1;
    }
    false
}

/// `target` with `_` for `-`, as variables such as
/// `CXX_x86_64_unknown_linux_gnu` spell it.
fn underscored(target: &str) -> String {
    let mut out = String::with_capacity(target.len());
    for c in target.chars() {
        out.push(if c == '-' { '_' } else { c });
    }
    out
}
