//! Runs the C++ compiler: one child process per source, each writing its
//! output to a file of its own, up to a given number at a time.

use std::fs::{self, File};
use std::io;
use std::process::{Child, Command, Stdio};

/// The compiler command with the flags that come before the crate's own,
/// and the user's flags, which come after them.
pub struct Compiler {
    pub program: String,
    pub args: Vec<String>,
    pub user_flags: Vec<String>,
    /// Variables the compiler runs with (MSVC's paths, found by `cc`).
    #[cfg(windows)]
    pub envs: Vec<(std::ffi::OsString, std::ffi::OsString)>,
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

/// The file that takes the compiler's output for `object`.
fn log_path(object: &str) -> String {
    let stem = object.strip_suffix(".o").unwrap_or(object);
    let mut log = stem.to_string();
    log.push_str(".log");
    log
}

impl Compiler {
    /// The compiler that `discovery::discover` found, with the flags it
    /// chose for the host and the optimisation level.
    #[cfg_attr(windows, allow(dead_code))]
    pub fn new(toolchain: &crate::discovery::Toolchain) -> Compiler {
        let mut description = toolchain.program.clone();
        if toolchain.program != toolchain.compiler {
            description.push(' ');
            description.push_str(&toolchain.compiler);
        }
        Compiler {
            program: toolchain.program.clone(),
            args: toolchain.args.clone(),
            user_flags: toolchain.user_flags.clone(),
            #[cfg(windows)]
            envs: Vec::new(),
            msvc: matches!(toolchain.family, crate::discovery::Family::Msvc { .. }),
            clang: matches!(toolchain.family, crate::discovery::Family::Clang),
            description,
        }
    }

    /// The compiler with its own arguments, `flags`, then the user's flags.
    pub fn command(&self, flags: &[String]) -> Command {
        let mut command = Command::new(self.program.as_str());
        for list in [&self.args[..], flags, &self.user_flags[..]] {
            for arg in list {
                command.arg(arg.as_str());
            }
        }
        #[cfg(windows)]
        for (key, value) in &self.envs {
            command.env(key, value);
        }
        command.stdin(Stdio::null());
        command
    }

    /// Starts compiling `source` to `object`, the output going to `log`.
    fn start(&self, flags: &[String], source: &str, object: &str, log: &str) -> io::Result<Child> {
        let mut command = self.command(flags);
        if self.msvc {
            let mut out = "-Fo".to_string();
            out.push_str(object);
            command.arg(out.as_str());
        } else {
            command.arg("-o").arg(object);
        }
        command.arg("-c").arg(source);
        let output = File::create(log)?;
        command.stderr(output.try_clone()?);
        command.stdout(output);
        command.spawn()
    }

    /// Compiles each of `sources` to the object of the same index, up to
    /// `parallel` compilers at a time (each a child process, writing its
    /// output to a file of its own, so that none can block on a full pipe);
    /// returns how each ended.
    pub fn compile(
        &self,
        flags: &[String],
        sources: &[String],
        objects: &[String],
        parallel: usize,
    ) -> Vec<Outcome> {
        let mut outcomes = Vec::new();
        let mut first = 0;
        while first < sources.len() {
            let end = sources.len().min(first + parallel.max(1));
            let mut running = Vec::new();
            for i in first..end {
                running.push(self.start(flags, &sources[i], &objects[i], &log_path(&objects[i])));
            }
            let mut i = first;
            for child in running {
                let log = log_path(&objects[i]);
                let status = match child {
                    Ok(mut child) => child.wait(),
                    Err(e) => Err(e),
                };
                outcomes.push(match status {
                    Ok(status) if status.success() => Outcome::Compiled,
                    Ok(_) => Outcome::Failed(fs::read_to_string(log.as_str()).unwrap_or_default()),
                    Err(e) => Outcome::NotRun(e),
                });
                let _ = fs::remove_file(log.as_str());
                i += 1;
            }
            first = end;
        }
        outcomes
    }
}
