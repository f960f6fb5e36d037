//! Finds the C++ compiler, its flags and the archiver from the environment,
//! the way the `cc` crate's users expect: the same variables, read in the
//! same order, with the same defaults.
//!
//! It only reads: `lookup` answers for the environment and `exists` for the
//! file system, so that a test can run it over a table of environments.
//! Build scripts are compiled without optimisation in every cold build, so
//! this is plain loops over strings: no iterator adaptors, closures or
//! formatting, each of which rustc would instantiate and compile here again.

#[path = "text.rs"]
pub mod text;

use text::{
    begins, ends, file_name, file_stem, has, join, listed, push_all, same, split_words, trim,
};

/// The compiler families, told apart by the compiler's file name. No
/// derived traits: each derived impl makes rustc check it against every
/// impl of that trait in the standard library.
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
    /// Whether `KALMO_CXXSTDLIB` or a `CXXSTDLIB` variable chose `stdlib`.
    pub stdlib_chosen: bool,
    /// Every variable that was read, for `cargo:rerun-if-env-changed`.
    pub read: Vec<String>,
}

/// Reads the environment, remembering each name read.
pub struct Env<'a> {
    lookup: fn(&str) -> Option<String>,
    target: &'a str,
    /// `HOST` for a native build, `TARGET` for a cross build.
    kind: &'a str,
    /// Every variable read so far.
    pub read: Vec<String>,
}

impl<'a> Env<'a> {
    pub fn new(lookup: fn(&str) -> Option<String>, target: &'a str, host: &'a str) -> Self {
        let kind = if same(host, target) { "HOST" } else { "TARGET" };
        Env {
            lookup,
            target,
            kind,
            read: Vec::new(),
        }
    }

    pub fn get(&mut self, name: &str) -> Option<String> {
        if !listed(&self.read, name) {
            self.read.push(String::from(name));
        }
        (self.lookup)(name)
    }

    /// `NAME_<target>`, `NAME_<target with _>`, `HOST_NAME` (or
    /// `TARGET_NAME` when cross-compiling), then `NAME`: the first set.
    pub fn for_target(&mut self, name: &str) -> Option<String> {
        let mut target_u = String::new();
        let mut chars = self.target.chars();
        while let Some(c) = chars.next() {
            target_u.push(if c == '-' { '_' } else { c });
        }
        let (kind, target) = (self.kind, self.target);
        let mut i = 0;
        while i < 3 {
            let candidate = match i {
                0 => join(&[name, "_", target]),
                1 => join(&[name, "_", &target_u]),
                _ => join(&[kind, "_", name]),
            };
            let value = self.get(&candidate);
            if matches!(value, Some(_)) {
                return value;
            }
            i += 1;
        }
        self.get(name)
    }
}

/// The family of a compiler named `path`.
pub fn family_of(path: &str, driver_mode: Option<&str>) -> Family {
    let name = file_name(path);
    if name.is_empty() {
        Family::Gnu
    } else if has(name, "clang-cl") {
        Family::Msvc { clang_cl: true }
    } else if ends(name, "cl") || same(name, "cl.exe") {
        Family::Msvc { clang_cl: false }
    } else if has(name, "clang") {
        match driver_mode {
            Some(mode) if same(mode, "cl") => Family::Msvc { clang_cl: true },
            _ => Family::Clang,
        }
    } else {
        Family::Gnu
    }
}

/// `RUSTC_WRAPPER` when it is a compiler cache that also serves C++.
fn rustc_wrapper(env: &mut Env) -> Option<String> {
    let wrapper = match env.get("RUSTC_WRAPPER") {
        Some(wrapper) => wrapper,
        None => return None,
    };
    let stem = file_stem(&wrapper);
    if same(stem, "sccache") || same(stem, "cachepot") {
        Some(wrapper)
    } else {
        None
    }
}

/// Whether `path` names a compiler cache or distributor that `CXX` may put
/// before the compiler.
fn is_known_wrapper(path: &str) -> bool {
    let stem = file_stem(path);
    same(stem, "ccache")
        || same(stem, "distcc")
        || same(stem, "sccache")
        || same(stem, "icecc")
        || same(stem, "cachepot")
}

/// The compiler command: (wrapper, compiler), and the further words of
/// `CXX` appended to `rest`.
fn compiler_command(
    env: &mut Env,
    exists: fn(&str) -> bool,
    target: &str,
    host: &str,
    rest: &mut Vec<String>,
) -> (Option<String>, String) {
    if let Some(value) = env.for_target("CXX") {
        // A path that exists is the compiler, spaces and all.
        if exists(&value) {
            return (None, String::from(trim(&value)));
        }
        let mut words = Vec::new();
        split_words(&value, false, &mut words);
        if !words.is_empty() {
            let wrapped = words.len() > 1 && is_known_wrapper(&words[0]);
            let mut i = 1 + wrapped as usize;
            while i < words.len() {
                rest.push(words[i].clone());
                i += 1;
            }
            if wrapped {
                return (Some(words[0].clone()), words[1].clone());
            }
            return (rustc_wrapper(env), words[0].clone());
        }
    }
    let compiler = if has(target, "emscripten") {
        String::from("em++")
    } else if has(target, "apple-ios") {
        String::from("clang++")
    } else if has(host, "solaris") || has(host, "illumos") {
        String::from("g++")
    } else if !same(host, target) {
        match env.get("CROSS_COMPILE") {
            Some(mut prefix) => {
                let mut end = prefix.len();
                while end > 0 && prefix.as_bytes()[end - 1] == b'-' {
                    end -= 1;
                }
                prefix.truncate(end);
                prefix.push_str("-g++");
                prefix
            }
            None => String::from("c++"),
        }
    } else {
        String::from("c++")
    };
    (rustc_wrapper(env), compiler)
}

/// Appends the flags that every compiler of `family` gets for `target`,
/// after the optimisation level `opt_level` (`g`, `0` to `3`, `s`, `z`).
fn host_flags(
    family: &Family,
    target: &str,
    opt_level: &str,
    crt_static: bool,
    flags: &mut Vec<String>,
) {
    let clang = matches!(family, Family::Clang);
    if let Family::Msvc { clang_cl } = *family {
        push_all(flags, &["-nologo", if crt_static { "-MT" } else { "-MD" }]);
        if same(opt_level, "z") || same(opt_level, "s") || same(opt_level, "1") {
            push_all(flags, &["-O1"]);
        } else if same(opt_level, "2") || same(opt_level, "3") {
            push_all(flags, &["-O2"]);
        }
        push_all(flags, &["-Brepro"]);
        if clang_cl {
            if has(target, "x86_64") {
                push_all(flags, &["-m64"]);
            } else if has(target, "86") {
                push_all(flags, &["-m32", "-arch:IA32"]);
            } else {
                flags.push(join(&["--target=", target]));
            }
        } else if has(target, "i586") {
            push_all(flags, &["-arch:IA32"]);
        }
        return;
    }
    if same(opt_level, "z") && !clang {
        push_all(flags, &["-Os"]);
    } else {
        flags.push(join(&["-O", opt_level]));
    }
    if !has(target, "apple-ios") {
        push_all(flags, &["-ffunction-sections", "-fdata-sections"]);
    }
    if !has(target, "windows") && !has(target, "-none-") && !has(target, "uefi") {
        push_all(flags, &["-fPIC"]);
    }
    if clang {
        flags.push(join(&["--target=", target]));
        return;
    }
    if has(target, "i686") || has(target, "i586") {
        push_all(flags, &["-m32"]);
    } else if same(target, "x86_64-unknown-linux-gnux32") {
        push_all(flags, &["-mx32"]);
    } else if has(target, "x86_64") || has(target, "powerpc64") {
        push_all(flags, &["-m64"]);
    }
    if crt_static {
        push_all(flags, &["-static"]);
    }
    if begins(target, "i586-unknown-linux-") {
        push_all(flags, &["-march=pentium"]);
    }
    if begins(target, "i686-unknown-linux-") {
        push_all(flags, &["-march=i686"]);
    }
}

/// The C++ standard library that `target` links by default.
fn default_stdlib(target: &str) -> Option<String> {
    let name = if has(target, "msvc") {
        return None;
    } else if has(target, "apple") || has(target, "freebsd") || has(target, "openbsd") {
        "c++"
    } else if has(target, "android") {
        "c++_shared"
    } else {
        "stdc++"
    };
    Some(String::from(name))
}

/// Everything the build needs to know about the tools, for `target` built
/// on `host` at optimisation level `opt_level`.
pub fn discover(
    lookup: fn(&str) -> Option<String>,
    exists: fn(&str) -> bool,
    target: &str,
    host: &str,
    opt_level: &str,
) -> Toolchain {
    let mut env = Env::new(lookup, target, host);
    // The compiler after its wrapper comes first among the arguments.
    let mut args = Vec::new();
    let mut words = Vec::new();
    let (wrapper, compiler) = compiler_command(&mut env, exists, target, host, &mut words);
    let mut driver_mode = None;
    let mut i = 0;
    while i < words.len() {
        if matches!(driver_mode, None) && begins(&words[i], "--driver-mode=") {
            driver_mode = Some(&words[i].as_str()[14..]);
        }
        i += 1;
    }
    let family = family_of(&compiler, driver_mode);
    let mut user_flags = Vec::new();
    if let Some(flags) = env.for_target("CXXFLAGS") {
        split_words(&flags, true, &mut user_flags);
    }

    let program = match wrapper {
        Some(wrapper) => {
            args.push(compiler.clone());
            wrapper
        }
        None => compiler.clone(),
    };
    let mut i = 0;
    while i < words.len() {
        args.push(words[i].clone());
        i += 1;
    }
    if matches!(env.get("CRATE_CC_NO_DEFAULTS"), None) {
        let features = match env.get("CARGO_CFG_TARGET_FEATURE") {
            Some(features) => features,
            None => String::new(),
        };
        host_flags(
            &family,
            target,
            opt_level,
            has(&features, "crt-static"),
            &mut args,
        );
    }

    let mut stdlib = env.get("KALMO_CXXSTDLIB");
    if matches!(stdlib, None) {
        stdlib = env.for_target("CXXSTDLIB");
    }
    let stdlib_chosen = matches!(stdlib, Some(_));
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
        stdlib_chosen,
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
        None if has(target, "msvc") => String::from("lib.exe"),
        None if has(target, "illumos") => String::from("gar"),
        None => String::from("ar"),
    }
}
