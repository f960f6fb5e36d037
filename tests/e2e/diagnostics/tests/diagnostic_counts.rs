//! Every diagnostic that rustc reports after a mistake in a kalmo
//! attribute, counted: for each case a small crate is checked by cargo with
//! JSON messages, and the errors and warnings it gets, by level, code and
//! message, must be exactly the listed ones, no more and no fewer. The
//! macros' own errors have no code; rustc's have theirs (`E0580`) or, for
//! warnings, the lint's name.

use serde_json::Value;
use std::path::{Path, PathBuf};
use std::process::Command;

/// A crate to check and what rustc must report for it.
struct Case {
    name: &'static str,
    /// The features of `kalmo` the crate depends on.
    features: &'static [&'static str],
    /// A binary (`src/main.rs`), or a library checked as its own tests
    /// (`src/lib.rs`, `cargo check --tests`), so that `#[test]` functions
    /// are compiled.
    target: Target,
    source: &'static str,
    /// (level, code, message) of every diagnostic, in the order reported.
    expected: &'static [(&'static str, &'static str, &'static str)],
}

#[derive(Clone, Copy)]
enum Target {
    Bin,
    LibTests,
}

const MULTI_THREAD: &[&str] = &["rt-multi-thread"];
const RT_ONLY: &[&str] = &["rt"];
const NO_RT: &[&str] = &[];

const MAIN_ARGUMENTS: (&str, &str, &str) =
    ("error", "", "the main function cannot accept arguments");
const MAIN_WRONG_TYPE: (&str, &str, &str) = ("error", "E0580", "`main` function has wrong type");
const MAIN_FAIL: (&str, &str, &str) = (
    "error",
    "",
    "The #[kalmo::main] macro requires rt or rt-multi-thread.",
);

const CASES: &[Case] = &[
    // A wrong option: the macro's error, and the function still type-checks.
    Case {
        name: "wrong_option",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main(flavor = \"multi_thread\", start_paused = true)]\n\
                 async fn main() {}\n",
        expected: &[(
            "error",
            "",
            "The `start_paused` option requires the `current_thread` runtime flavor. \
             Use `#[kalmo::main(flavor = \"current_thread\")]`",
        )],
    },
    // Of several wrong options, the first is reported.
    Case {
        name: "first_of_two_wrong_options",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main(flavor = \"bogus\", worker_threads = 0)]\nasync fn main() {}\n",
        expected: &[(
            "error",
            "",
            "No such runtime flavor `bogus`. The runtime flavors are `current_thread`, \
             `local`, and `multi_thread`.",
        )],
    },
    Case {
        name: "main_not_async",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main]\nfn main() {}\n",
        expected: &[(
            "error",
            "",
            "the `async` keyword is missing from the function declaration",
        )],
    },
    // The function is emitted with its parameters as written: rustc adds
    // that `main` has the wrong type, and that a parameter is unused.
    Case {
        name: "main_with_parameter",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main]\nasync fn main(args: Vec<String>) {}\n",
        expected: &[
            MAIN_ARGUMENTS,
            MAIN_WRONG_TYPE,
            ("warning", "unused_variables", "unused variable: `args`"),
        ],
    },
    Case {
        name: "main_with_underscored_parameter",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main]\nasync fn main(_args: Vec<String>) {}\n",
        expected: &[MAIN_ARGUMENTS, MAIN_WRONG_TYPE],
    },
    // The macro leaves a test's parameters to rustc's test harness, which
    // refuses them; the parameter is unused as well.
    Case {
        name: "test_with_parameter",
        features: MULTI_THREAD,
        target: Target::LibTests,
        source: "#[kalmo::test]\nasync fn adds(count: u32) {}\n",
        expected: &[
            (
                "error",
                "",
                "functions used as tests can not have any arguments",
            ),
            ("warning", "unused_variables", "unused variable: `count`"),
        ],
    },
    Case {
        name: "second_test_attribute",
        features: MULTI_THREAD,
        target: Target::LibTests,
        source: "#[kalmo::test]\n#[test]\nasync fn adds() {}\n",
        expected: &[(
            "error",
            "",
            "second test attribute is supplied, consider removing or changing the order of \
             your test attributes",
        )],
    },
    // An item that is not a function comes back unchanged, after the error.
    Case {
        name: "not_a_function",
        features: MULTI_THREAD,
        target: Target::Bin,
        source: "#[kalmo::main]\npub struct NotAFunction;\n\nfn main() {}\n",
        expected: &[(
            "error",
            "",
            "expected one of: `const`, `async`, `unsafe`, `safe`, `extern`, `fn`",
        )],
    },
    Case {
        name: "rt_only_default_flavor",
        features: RT_ONLY,
        target: Target::Bin,
        source: "#[kalmo::main]\nasync fn main() {}\n",
        expected: &[(
            "error",
            "",
            "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` \
             feature is disabled.",
        )],
    },
    // Without a scheduler the function is removed: a binary's `main` too,
    // so rustc adds that the crate has none.
    Case {
        name: "no_rt_main_of_a_binary",
        features: NO_RT,
        target: Target::Bin,
        source: "#[kalmo::main]\nasync fn main() {}\n",
        expected: &[
            MAIN_FAIL,
            (
                "error",
                "E0601",
                "`main` function not found in crate `no_rt_main_of_a_binary`",
            ),
        ],
    },
    Case {
        name: "no_rt_other_function",
        features: NO_RT,
        target: Target::Bin,
        source: "fn main() {}\n\n#[kalmo::main]\nasync fn serve() {}\n",
        expected: &[MAIN_FAIL],
    },
    Case {
        name: "no_rt_test",
        features: NO_RT,
        target: Target::LibTests,
        source: "#[kalmo::test]\nasync fn adds() {}\n",
        expected: &[(
            "error",
            "",
            "The #[kalmo::test] macro requires rt or rt-multi-thread.",
        )],
    },
];

fn scratch_dir() -> PathBuf {
    Path::new(env!("CARGO_TARGET_TMPDIR")).join("diagnostic_counts")
}

/// Writes the case's crate and returns its manifest.
fn write_crate(case: &Case) -> PathBuf {
    let dir = scratch_dir().join(case.name);
    std::fs::create_dir_all(dir.join("src")).unwrap();
    let kalmo = Path::new(env!("CARGO_MANIFEST_DIR")).join("../kalmo");
    let features: Vec<String> = case.features.iter().map(|f| format!("{f:?}")).collect();
    let manifest = format!(
        "[package]\nname = \"{}\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
         [dependencies]\nkalmo = {{ path = {:?}, features = [{}] }}\n\n\
         # A workspace of its own, outside the end-to-end workspace.\n[workspace]\n",
        case.name.replace('_', "-"),
        kalmo.display().to_string(),
        features.join(", "),
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).unwrap();
    let file = match case.target {
        Target::Bin => "src/main.rs",
        Target::LibTests => "src/lib.rs",
    };
    std::fs::write(dir.join(file), case.source).unwrap();
    dir.join("Cargo.toml")
}

/// Checks the case's crate and returns (level, code, message) of every
/// diagnostic rustc reported for it, in order.
fn diagnostics(case: &Case) -> Vec<(String, String, String)> {
    let manifest = write_crate(case);
    let mut cargo = Command::new(env!("CARGO"));
    cargo
        .args(["check", "--quiet", "--message-format=json"])
        // From the crate's folder, so that cargo reads the configuration
        // that tests/e2e/cargo.sh leaves in the target directory.
        .current_dir(manifest.parent().unwrap())
        // One target directory for all cases, so that the macros build once.
        .env("CARGO_TARGET_DIR", scratch_dir().join("target"))
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_ENCODED_RUSTFLAGS");
    if let Target::LibTests = case.target {
        cargo.arg("--tests");
    }
    let output = cargo.output().unwrap();
    // Cargo's own failures (no crate could be resolved, say) are on stderr;
    // so is its closing "could not compile" line after rustc's errors.
    let stderr = String::from_utf8_lossy(&output.stderr);
    let cargo_failed = stderr
        .lines()
        .any(|line| line.starts_with("error") && !line.starts_with("error: could not compile"));
    assert!(!cargo_failed, "{}: cargo failed:\n{stderr}", case.name);
    let package = case.name.replace('_', "-");
    let mut found = Vec::new();
    for line in String::from_utf8(output.stdout).unwrap().lines() {
        let record: Value = serde_json::from_str(line).unwrap();
        if record["reason"] != "compiler-message"
            || !record["package_id"]
                .as_str()
                .unwrap_or("")
                .contains(&package)
        {
            continue;
        }
        let message = &record["message"];
        let level = message["level"].as_str().unwrap().to_string();
        let text = message["message"].as_str().unwrap().to_string();
        // rustc's closing "aborting due to N previous errors" counts the
        // others; notes and help are parts of them.
        if level != "error" && level != "warning" || text.starts_with("aborting due to") {
            continue;
        }
        let code = message["code"]["code"].as_str().unwrap_or("").to_string();
        found.push((level, code, text));
    }
    found
}

#[test]
fn rustc_reports_exactly_the_listed_diagnostics() {
    let mut failures = Vec::new();
    for case in CASES {
        let found = diagnostics(case);
        let expected: Vec<(String, String, String)> = case
            .expected
            .iter()
            .map(|(level, code, text)| (level.to_string(), code.to_string(), text.to_string()))
            .collect();
        if found != expected {
            failures.push(format!(
                "{}:\n  expected {expected:#?}\n  found {found:#?}",
                case.name
            ));
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}
