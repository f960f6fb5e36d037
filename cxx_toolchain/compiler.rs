//! Runs the C++ compiler: one child process per source, each writing its
//! output to a file of its own, up to a given number at a time.

use std::ffi::OsString;
use std::fs::{self, File};
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// The compiler command with the flags that come before the crate's own,
/// and the user's flags, which come after them.
pub struct Compiler {
    pub program: OsString,
    pub args: Vec<OsString>,
    pub user_flags: Vec<OsString>,
    /// Variables the compiler runs with (MSVC's paths, found by `cc`).
    pub envs: Vec<(OsString, OsString)>,
    pub msvc: bool,
    pub clang: bool,
    /// The command as users would write it in `CXX`.
    pub description: String,
}

/// How one compilation ended.
pub enum Outcome {
    Compiled,
    /// The compiler's output.
    Failed(String),
    /// It could not be started.
    NotRun(io::Error),
}

/// One source to compile to one object.
pub struct Job {
    pub source: PathBuf,
    pub object: PathBuf,
}

impl Compiler {
    /// The compiler that `discovery::discover` found, with the flags it
    /// chose for the host and the optimisation level.
    #[cfg_attr(windows, allow(dead_code))]
    pub fn new(toolchain: &crate::discovery::Toolchain) -> Compiler {
        let msvc = matches!(toolchain.family, crate::discovery::Family::Msvc { .. });
        let mut description = toolchain.program.clone();
        if toolchain.program != toolchain.compiler {
            description = format!("{} {}", toolchain.program, toolchain.compiler);
        }
        Compiler {
            program: toolchain.program.clone().into(),
            args: os_strings(&toolchain.args),
            user_flags: os_strings(&toolchain.user_flags),
            envs: Vec::new(),
            msvc,
            clang: toolchain.family == crate::discovery::Family::Clang,
            description,
        }
    }

    /// Starts compiling `job`, the compiler's output going to `log`.
    pub fn start(&self, flags: &[OsString], job: &Job, log: &Path) -> io::Result<Child> {
        let mut command = Command::new(&self.program);
        command.args(&self.args).args(flags).args(&self.user_flags);
        for (key, value) in &self.envs {
            command.env(key, value);
        }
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
    pub fn compile(&self, flags: &[OsString], jobs: &[Job], parallel: usize) -> Vec<Outcome> {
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

pub fn os_strings(words: &[String]) -> Vec<OsString> {
    let mut out = Vec::new();
    for word in words {
        out.push(OsString::from(word));
    }
    out
}
