//! build.rs's compiler discovery, run over a table of environments next to
//! `cc` 1.0.73 configured as the Windows build configures it: both must
//! choose the same compiler command, flags, family and archiver.
//!
//! Where they differ on purpose, the case is left out of the table:
//! - the default compiler and archiver of a cross build: cc knows a prefix
//!   for some sixty targets (`aarch64-…` → `aarch64-linux-gnu-g++`) and
//!   tries whether `<prefix>-ar` runs, while build.rs takes only
//!   CROSS_COMPILE's prefix, for the compiler: a proc macro and its build
//!   script are built for the host, so cargo gives the build script
//!   TARGET = HOST. The cross cases below name their archiver;
//! - cc's flags for Android, Apple, ARM, RISC-V, Solaris and bare-metal
//!   targets (`-arch`, `-march=armv7-a`, `--target=…-apple-ios…`), which
//!   cannot host rustc through this build script, or need Windows' cc;
//! - the C++ standard library, which cc does not report but prints as a
//!   link line: it is read from the same variables (KALMO_CXXSTDLIB first).

#[path = "../../../cxx_toolchain/discovery.rs"]
#[allow(dead_code)]
mod discovery;

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};

const HOST: &str = "x86_64-unknown-linux-gnu";

/// One environment: the target, the variables set, and what it shows.
struct Case {
    name: &'static str,
    target: &'static str,
    vars: &'static [(&'static str, &'static str)],
}

const fn native(name: &'static str, vars: &'static [(&'static str, &'static str)]) -> Case {
    Case {
        name,
        target: HOST,
        vars,
    }
}

const CASES: &[Case] = &[
    native("nothing set", &[]),
    native("CXX alone", &[("CXX", "g++")]),
    native("CXX clang", &[("CXX", "clang++")]),
    native("CXX with flags", &[("CXX", "g++ -m32 -O2")]),
    native("CXX spaced out", &[("CXX", "  clang++   -stdlib=libc++ ")]),
    native("ccache wrapper", &[("CXX", "ccache g++")]),
    native(
        "sccache wrapper with flags",
        &[("CXX", "sccache clang++ -O1 -g")],
    ),
    native("wrapper by path", &[("CXX", "/usr/bin/ccache clang++-14")]),
    native("wrapper alone", &[("CXX", "ccache")]),
    native("an unknown wrapper", &[("CXX", "mywrap g++")]),
    native("clang in cl mode", &[("CXX", "clang++ --driver-mode=cl")]),
    native("clang-cl", &[("CXX", "clang-cl")]),
    native("existing path", &[("CXX", "@FAKE@/my compiler/g++")]),
    native(
        "HOST_CXX before CXX",
        &[("CXX", "g++"), ("HOST_CXX", "clang++")],
    ),
    native(
        "TARGET_CXX ignored natively",
        &[("CXX", "g++"), ("TARGET_CXX", "clang++")],
    ),
    native(
        "CXX_<target> before HOST_CXX",
        &[
            ("CXX", "g++"),
            ("HOST_CXX", "g++-12"),
            ("CXX_x86_64-unknown-linux-gnu", "clang++"),
        ],
    ),
    native(
        "CXX_<target_> before HOST_CXX",
        &[
            ("HOST_CXX", "g++-12"),
            ("CXX_x86_64_unknown_linux_gnu", "clang++-16"),
        ],
    ),
    native(
        "dash spelling before underscore",
        &[
            ("CXX_x86_64_unknown_linux_gnu", "clang++-16"),
            ("CXX_x86_64-unknown-linux-gnu", "clang++-14"),
        ],
    ),
    native("CXXFLAGS", &[("CXXFLAGS", "-O2 -g")]),
    native(
        "CXXFLAGS spaced",
        &[("CXXFLAGS", " \t-DA=1   -march=native \n")],
    ),
    native(
        "CXXFLAGS per target",
        &[
            ("CXXFLAGS", "-O3"),
            ("HOST_CXXFLAGS", "-O1"),
            ("CXXFLAGS_x86_64_unknown_linux_gnu", "-DU"),
        ],
    ),
    native(
        "HOST_CXXFLAGS before CXXFLAGS",
        &[("CXXFLAGS", "-O3"), ("HOST_CXXFLAGS", "-O1 -DH")],
    ),
    native("empty CXXFLAGS", &[("CXXFLAGS", "")]),
    native(
        "wrapper, flags and CXXFLAGS",
        &[("CXX", "ccache clang++ -Wno-x"), ("CXXFLAGS", "-O2")],
    ),
    native(
        "no default flags",
        &[("CRATE_CC_NO_DEFAULTS", "1"), ("CXXFLAGS", "-DX")],
    ),
    native(
        "static CRT",
        &[("CARGO_CFG_TARGET_FEATURE", "crt-static,sse2")],
    ),
    native(
        "RUSTC_WRAPPER sccache",
        &[("RUSTC_WRAPPER", "/opt/bin/sccache")],
    ),
    native(
        "RUSTC_WRAPPER under CXX",
        &[("RUSTC_WRAPPER", "sccache"), ("CXX", "clang++")],
    ),
    native(
        "RUSTC_WRAPPER after a CXX wrapper",
        &[("RUSTC_WRAPPER", "sccache"), ("CXX", "ccache g++")],
    ),
    native(
        "RUSTC_WRAPPER of another kind",
        &[("RUSTC_WRAPPER", "clippy-driver")],
    ),
    native("AR", &[("AR", "llvm-ar")]),
    native("AR by path", &[("AR", "@FAKE@/gar")]),
    native(
        "AR per target",
        &[
            ("AR", "llvm-ar"),
            ("HOST_AR", "gar"),
            ("AR_x86_64-unknown-linux-gnu", "x86_64-ar"),
        ],
    ),
    native("HOST_AR", &[("AR", "llvm-ar"), ("HOST_AR", "gar")]),
    Case {
        name: "32-bit host",
        target: "i686-unknown-linux-gnu",
        vars: &[
            ("TARGET_CXX", "g++"),
            ("TARGET_CXXFLAGS", "-DT"),
            ("AR", "ar"),
        ],
    },
    Case {
        name: "x32",
        target: "x86_64-unknown-linux-gnux32",
        vars: &[("CXX", "g++"), ("TARGET_AR", "gar")],
    },
    Case {
        name: "clang for a cross target",
        target: "i686-unknown-linux-gnu",
        vars: &[("CXX", "clang++"), ("HOST_CXX", "g++"), ("AR", "llvm-ar")],
    },
    Case {
        name: "CROSS_COMPILE",
        target: "powerpc64le-unknown-linux-gnu",
        vars: &[("CROSS_COMPILE", "powerpc64le-linux-gnu-"), ("AR", "ar")],
    },
    Case {
        name: "MinGW",
        target: "x86_64-pc-windows-gnu",
        vars: &[
            ("CXX", "x86_64-w64-mingw32-g++"),
            ("AR", "x86_64-w64-mingw32-ar"),
        ],
    },
    Case {
        name: "FreeBSD",
        target: "x86_64-unknown-freebsd",
        vars: &[("CXX_x86_64-unknown-freebsd", "clang++"), ("AR", "ar")],
    },
];

/// Every variable either side may read, cleared before each case.
fn is_tool_variable(name: &str) -> bool {
    let prefixes = [
        "CXX",
        "HOST_",
        "TARGET_",
        "AR",
        "CRATE_CC",
        "RUSTC_WRAPPER",
        "CROSS_COMPILE",
        "CARGO_CFG_",
        "KALMO_CXXSTDLIB",
        "CC",
    ];
    prefixes.iter().any(|prefix| name.starts_with(prefix))
}

/// A folder of stand-in archivers that log how they were called, first on
/// PATH, and a compiler whose path holds a space.
fn fake_tools() -> PathBuf {
    let dir = env::temp_dir().join(format!("kalmo-cc-diff-{}", std::process::id()));
    fs::create_dir_all(dir.join("my compiler")).unwrap();
    for name in ["ar", "llvm-ar", "gar", "x86_64-ar", "x86_64-w64-mingw32-ar"] {
        let path = dir.join(name);
        fs::write(&path, "#!/bin/sh\necho \"$0\" >>\"$KALMO_AR_LOG\"\n").unwrap();
        let mut permissions = fs::metadata(&path).unwrap().permissions();
        std::os::unix::fs::PermissionsExt::set_mode(&mut permissions, 0o755);
        fs::set_permissions(&path, permissions).unwrap();
    }
    fs::write(dir.join("my compiler/g++"), "").unwrap();
    dir
}

/// cc's choice: the command (program, then arguments), the family, and the
/// archiver it runs for an empty library.
fn cc_choice(target: &str, out_dir: &Path, log: &Path) -> (Vec<String>, String, String) {
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .cargo_metadata(false)
        .warnings(false)
        .extra_warnings(false)
        .debug(false)
        .force_frame_pointer(false)
        .target(target)
        .host(HOST)
        .opt_level_str("g")
        .out_dir(out_dir);
    let tool = build.get_compiler();
    let command = tool.to_command();
    let mut words = vec![command.get_program().to_string_lossy().into_owned()];
    for arg in command.get_args() {
        words.push(arg.to_string_lossy().into_owned());
    }
    let family = if tool.is_like_msvc() {
        "msvc"
    } else if tool.is_like_clang() {
        "clang"
    } else {
        "gnu"
    };
    let _ = fs::remove_file(log);
    build.try_compile("probe").unwrap();
    let archiver = fs::read_to_string(log).unwrap_or_default();
    let archiver = archiver.lines().next().unwrap_or("").to_string();
    (words, family.to_string(), archiver)
}

fn our_choice(target: &str, fake: &Path) -> (Vec<String>, String, String) {
    let lookup = |name: &str| env::var(name).ok();
    let exists = |path: &str| Path::new(path).exists();
    let found = discovery::discover(lookup, exists, target, HOST, "g");
    let archiver = discovery::archiver(&mut discovery::Env::new(lookup, target, HOST), target);
    let mut words = vec![found.program.clone()];
    words.extend(found.args.iter().cloned());
    words.extend(found.user_flags.iter().cloned());
    let family = match found.family {
        discovery::Family::Msvc { .. } => "msvc",
        discovery::Family::Clang => "clang",
        discovery::Family::Gnu => "gnu",
    };
    let archiver = if archiver.contains('/') {
        archiver
    } else {
        fake.join(&archiver).display().to_string()
    };
    (words, family.to_string(), archiver)
}

#[test]
fn discovery_agrees_with_cc() {
    let fake = fake_tools();
    let log = fake.join("ar.log");
    let path = env::var_os("PATH").unwrap_or_default();
    let mut search = OsString::from(&fake);
    search.push(":");
    search.push(path);
    env::set_var("PATH", search);
    env::set_var("KALMO_AR_LOG", &log);
    let mut failures = Vec::new();
    for case in CASES {
        for (name, _) in env::vars() {
            if is_tool_variable(&name) {
                env::remove_var(name);
            }
        }
        for (name, value) in case.vars {
            env::set_var(name, value.replace("@FAKE@", &fake.display().to_string()));
        }
        let out_dir = fake.join("out");
        fs::create_dir_all(&out_dir).unwrap();
        let theirs = cc_choice(case.target, &out_dir, &log);
        let ours = our_choice(case.target, &fake);
        if theirs != ours {
            failures.push(format!(
                "{}:\n  cc:        {:?}\n  build.rs:  {:?}",
                case.name, theirs, ours
            ));
        }
    }
    let _ = fs::remove_dir_all(&fake);
    assert!(failures.is_empty(), "\n{}", failures.join("\n"));
}

#[test]
fn every_variable_read_is_reported() {
    // A variable that decides the choice must be among those cargo is told
    // to watch, or a change to it would not rebuild the core.
    let lookup = |name: &str| {
        if name == "CXX_x86_64-unknown-linux-gnu" {
            Some("clang++".to_string())
        } else {
            None
        }
    };
    let exists = |_: &str| false;
    let found = discovery::discover(lookup, exists, HOST, HOST, "g");
    assert_eq!(found.program, "clang++");
    for name in [
        "CXX_x86_64-unknown-linux-gnu",
        "CXXFLAGS_x86_64_unknown_linux_gnu",
        "HOST_CXXFLAGS",
        "CXXFLAGS",
        "RUSTC_WRAPPER",
        "CRATE_CC_NO_DEFAULTS",
        "KALMO_CXXSTDLIB",
        "CXXSTDLIB",
    ] {
        assert!(
            found.read.iter().any(|read| read == name),
            "{} not reported",
            name
        );
    }
    // Once the target's own variable is set, the general ones are not read.
    assert!(!found.read.iter().any(|read| read == "HOST_CXX"));
    // The crate links its objects: it reads no archiver variable.
    assert!(!found
        .read
        .iter()
        .any(|read| read == "AR" || read.starts_with("AR_") || read.ends_with("_AR")));
    let mut env = discovery::Env::new(lookup, HOST, HOST);
    assert_eq!(discovery::archiver(&mut env, HOST), "ar");
    assert_eq!(
        env.read,
        [
            "AR_x86_64-unknown-linux-gnu",
            "AR_x86_64_unknown_linux_gnu",
            "HOST_AR",
            "AR"
        ]
    );
}
