//! Runs the C++ compiler: one child process per source, each writing its
//! output to a file of its own, up to a given number at a time.

use std::fs::{self, File};
use std::io;
use std::mem::ManuallyDrop;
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
    /// GCC, as the compiler itself says (`-v`): a compiler named `c++` may
    /// be Clang.
    pub gcc: bool,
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
    /// Still compiling: only while `Compiler::compile` waits for it.
    Running(Child),
}

/// The file that takes the compiler's output for `object`.
fn log_path(object: &str) -> String {
    let stem = if crate::discovery::text::ends(object, ".o") {
        &object[..object.len() - 2]
    } else {
        object
    };
    crate::discovery::text::join(&[stem, ".log"])
}

/// Appends `args` to `command`.
fn add_args(command: &mut Command, args: &[String]) {
    let mut i = 0;
    while i < args.len() {
        command.arg(args[i].as_str());
        i += 1;
    }
}

impl Compiler {
    /// The compiler that `discovery::discover` found, with the flags it
    /// chose for the host and the optimisation level, which it takes from
    /// `toolchain`.
    #[cfg_attr(windows, allow(dead_code))]
    pub fn new(toolchain: &mut crate::discovery::Toolchain) -> Compiler {
        let mut description = toolchain.program.clone();
        if !crate::discovery::text::same(&toolchain.program, &toolchain.compiler) {
            description.push(' ');
            description.push_str(&toolchain.compiler);
        }
        Compiler {
            program: toolchain.program.clone(),
            args: std::mem::take(&mut toolchain.args),
            user_flags: std::mem::take(&mut toolchain.user_flags),
            #[cfg(windows)]
            envs: Vec::new(),
            msvc: matches!(toolchain.family, crate::discovery::Family::Msvc { .. }),
            clang: matches!(toolchain.family, crate::discovery::Family::Clang),
            gcc: false,
            description,
        }
    }

    /// The compiler with its own arguments, `flags`, then the user's flags.
    /// Never dropped: the few bytes it holds are freed when the build script
    /// exits, and dropping a `Command` (its map of variables, its strings)
    /// is a large generic that the build script would compile again.
    pub fn command(&self, flags: &[String]) -> ManuallyDrop<Command> {
        let mut command = ManuallyDrop::new(Command::new(self.program.as_str()));
        add_args(&mut command, &self.args);
        add_args(&mut command, flags);
        add_args(&mut command, &self.user_flags);
        #[cfg(windows)]
        for (key, value) in &self.envs {
            command.env(key, value);
        }
        command.stdin(Stdio::null());
        command
    }

    /// Starts compiling `source` to `object`, the output going to its log.
    fn start(&self, flags: &[String], source: &str, object: &str) -> io::Result<Child> {
        let mut command = self.command(flags);
        if self.msvc {
            command.arg(crate::discovery::text::join(&["-Fo", object]).as_str());
        } else {
            command.arg("-o").arg(object);
        }
        command.arg("-c").arg(source);
        // Both streams go to the log as `Stdio`, the one type the build
        // script hands to `Command`, so that its methods are compiled once.
        let output = match File::create(log_path(object).as_str()) {
            Ok(output) => output,
            Err(e) => return Err(e),
        };
        match output.try_clone() {
            Ok(errors) => command.stderr(Stdio::from(errors)),
            Err(e) => return Err(e),
        };
        command.stdout(Stdio::from(output));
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
        while outcomes.len() < sources.len() {
            let first = outcomes.len();
            let mut end = first + if parallel > 1 { parallel } else { 1 };
            if end > sources.len() {
                end = sources.len();
            }
            let mut i = first;
            while i < end {
                outcomes.push(match self.start(flags, &sources[i], &objects[i]) {
                    Ok(child) => Outcome::Running(child),
                    Err(e) => Outcome::NotRun(e),
                });
                i += 1;
            }
            let mut i = first;
            while i < end {
                let log = log_path(&objects[i]);
                let status = match &mut outcomes[i] {
                    Outcome::Running(child) => Some(child.wait()),
                    _ => None,
                };
                match status {
                    Some(Ok(status)) if status.success() => outcomes[i] = Outcome::Compiled,
                    Some(Ok(_)) => {
                        outcomes[i] = Outcome::Failed(match fs::read_to_string(log.as_str()) {
                            Ok(output) => output,
                            Err(_) => String::new(),
                        })
                    }
                    Some(Err(e)) => outcomes[i] = Outcome::NotRun(e),
                    None => {}
                }
                let _ = fs::remove_file(log.as_str());
                i += 1;
            }
        }
        outcomes
    }
}
