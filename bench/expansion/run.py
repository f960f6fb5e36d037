#!/usr/bin/env python3
"""Expansion cost of `#[kalmo::main]`/`#[kalmo::test]` through rustc.

Generates a crate with N annotated async functions (half `main`-style, half
`test`), once with bodies of realistic size and once with bodies ten times
larger, and checks it with the attribute implemented by

  kalmo   this crate (kalmo_macros, built in the dev profile like any
          user's proc-macro; the C++ core at build.rs's optimisation level)
  floor   bench/expansion/floor_macro: the same output shape around the
          item's last brace group, no parsing, no validation
  floor_read
          the floor macro with feature `read-body`: it also reads the top
          level of the body, which the spans of the body's last statement
          (written on the generated runtime call) require; the compiler
          hands a stream over only whole, so this is part of the floor of
          any macro with that output
  syn     bench/reference/syn_macro: syn (full) parses, quote regenerates
  none    the same functions without an attribute: rustc's own cost

With nightly rustc, `-Z time-passes -Z no-analysis` isolates the
`expand_crate` pass; the expansion cost of a macro is its `expand_crate` time
minus that of `none`. The whole `cargo check --tests` (stable) is timed too,
by default once (it is dominated by type checking, the same for all).
Prints the median of several interleaved runs and the ratios to the floor
and to syn, and the growth from the small to the large bodies.

  bench/expansion/run.py [--functions 2000] [--runs 5]
                         [--variants kalmo,floor,floor_read,syn]
  bench/expansion/run.py --instructions --functions 200

`--instructions` counts the instructions of `expand_crate` under callgrind
instead of timing it: one run, unaffected by other work on the machine. It
prints the instruction ratio to floor_read, and the instructions spent in
each macro's shared object by share (its Rust code, the proc_macro client
bridge, C++; callgrind_split.py), with the ratio of the Rust shares.
"""

import argparse
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import callgrind_split  # noqa: E402
ROOT = os.path.dirname(os.path.dirname(HERE))
MACROS = {  # variant: (package, path, features)
    "kalmo": ("kalmo_macros", ROOT, []),
    "floor": ("floor_macro", os.path.join(HERE, "floor_macro"), []),
    "floor_read": ("floor_macro", os.path.join(HERE, "floor_macro"), ["read-body"]),
    "syn": ("syn_macro", os.path.join(ROOT, "bench", "reference", "syn_macro"), []),
}
OFFLINE = [
    "--offline",
    "--config", 'source.crates-io.replace-with="debian"',
    "--config", 'source.debian.directory="/usr/share/cargo/registry"',
]

# A stand-in runtime: just enough API for the generated code to type-check.
RUNTIME = r'''
pub use macros::{main, test};

/// Pins each named future in place, shadowing its binding.
#[macro_export]
macro_rules! pin {
    ($($x:ident),*) => { $( let mut $x = ::core::pin::pin!($x); )* };
}

pub mod runtime {
    use std::future::Future;
    use std::task::{Context, Poll, Waker};

    pub struct Builder;
    pub struct Runtime;
    pub enum UnhandledPanic { Ignore, ShutdownRuntime }

    impl Builder {
        pub fn new_multi_thread() -> Builder { Builder }
        pub fn new_current_thread() -> Builder { Builder }
        pub fn worker_threads(&mut self, _n: usize) -> &mut Builder { self }
        pub fn start_paused(&mut self, _on: bool) -> &mut Builder { self }
        pub fn unhandled_panic(&mut self, _p: UnhandledPanic) -> &mut Builder { self }
        pub fn enable_all(&mut self) -> &mut Builder { self }
        pub fn build(&mut self) -> std::io::Result<Runtime> { Ok(Runtime) }
    }

    impl Runtime {
        pub fn block_on<F: Future>(&self, future: F) -> F::Output {
            let mut future = ::core::pin::pin!(future);
            let mut cx = Context::from_waker(Waker::noop());
            loop {
                if let Poll::Ready(v) = future.as_mut().poll(&mut cx) { return v; }
            }
        }
    }
}
'''

# One block of realistic statements; `{i}` and `{k}` make each copy distinct.
STATEMENTS = '''    let mut values: Vec<u64> = Vec::with_capacity(16);
    for k in 0..{k}u64 {{
        values.push(k * {i} + 1);
    }}
    let total: u64 = values.iter().map(|x| x * 2 + 1).sum();
    let name = format!("item-{{}}-{{}}", {i}, total);
    if name.len() > 3 && total % 7 != 1 {{
        values.retain(|x| x % 2 == 0);
    }} else {{
        values.clear();
    }}
    let first = match values.first() {{
        Some(&v) if v > 10 => v - 10,
        Some(&v) => v,
        None => 0,
    }};
    let pair = (first, values.len() as u64);
    assert!(pair.0 <= total + {k}, "first {{}} of {{}}", pair.0, total);
'''


def generate(dest, variant, functions, scale, macro_opt_level=None):
    """Writes the stand-in runtime and the application crate."""
    rt = os.path.join(dest, "kalmo")
    app = os.path.join(dest, "app")
    for d in (rt, app):
        os.makedirs(os.path.join(d, "src"), exist_ok=True)
    macro_dep = ""
    if variant in MACROS:
        name, path, features = MACROS[variant]
        feature_list = ", ".join(f'"{f}"' for f in features)
        macro_dep = (f'macros = {{ package = "{name}", path = "{path}", '
                     f'features = [{feature_list}] }}\n')
    with open(os.path.join(rt, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "kalmo"\nversion = "0.1.0"\nedition = "2021"\n\n'
                f"[dependencies]\n{macro_dep}")
    with open(os.path.join(rt, "src", "lib.rs"), "w") as f:
        f.write(RUNTIME if macro_dep else RUNTIME.replace("pub use macros::{main, test};", ""))
    with open(os.path.join(app, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "app"\nversion = "0.1.0"\nedition = "2021"\n\n'
                '[dependencies]\nkalmo = { path = "../kalmo" }\n')
    with open(os.path.join(dest, "Cargo.toml"), "w") as f:
        f.write('[workspace]\nmembers = ["kalmo", "app"]\nresolver = "2"\n')
        if macro_opt_level is not None and variant in MACROS:
            f.write(f'\n[profile.dev.package.{MACROS[variant][0]}]\n'
                    f'opt-level = {macro_opt_level}\n')
    out = ["#![allow(dead_code, unused_variables, clippy::all)]\n"]
    for i in range(functions):
        is_test = i % 2 == 1
        body = "".join(STATEMENTS.format(i=i, k=3 + r) for r in range(scale))
        attr = ""
        if variant != "none":
            attr = "#[kalmo::test]\n" if is_test else "#[kalmo::main]\n"
        name = f"case_{i}" if is_test else f"run_{i}"
        out.append(f"{attr}async fn {name}() {{\n{body}}}\n\n")
    with open(os.path.join(app, "src", "lib.rs"), "w") as f:
        f.write("".join(out))


def cargo(args, cwd, env, toolchain=None):
    cmd = ["cargo"] + ([f"+{toolchain}"] if toolchain else []) + args[:1] + OFFLINE + args[1:]
    return subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)


def check_wall(dest, env):
    """Wall seconds of `cargo check --tests` of the application crate."""
    target = os.path.join(dest, "target")
    cargo(["clean", "-p", "app", "--target-dir", target], dest, env)
    start = time.perf_counter()
    r = cargo(["check", "-p", "app", "--tests", "--target-dir", target], dest, env)
    wall = time.perf_counter() - start
    if r.returncode != 0:
        raise RuntimeError(f"cargo check failed in {dest}:\n{r.stderr[-3000:]}")
    return wall


def expand_time(dest, env):
    """Seconds of rustc's `expand_crate` pass (nightly), with analysis off."""
    target = os.path.join(dest, "target-nightly")
    # No unstable features, so that proc-macro2 builds as on stable.
    env = dict(env, RUSTFLAGS="-Zallow-features=")
    cargo(["clean", "-p", "app", "--target-dir", target], dest, env, toolchain="nightly")
    # The JSON form gives the time to the nanosecond; the text form rounds
    # it to the millisecond, which is 2 % of a 200-function expansion.
    for form in (["-Z", "time-passes-format=json"], []):
        r = cargo(["rustc", "-p", "app", "--lib", "--profile", "check", "--target-dir", target,
                   "--", "--test", "-Z", "time-passes", "-Z", "no-analysis"] + form,
                  dest, env, toolchain="nightly")
        if r.returncode == 0:
            break
        cargo(["clean", "-p", "app", "--target-dir", target], dest, env, toolchain="nightly")
    if r.returncode != 0:
        raise RuntimeError(f"nightly expansion failed in {dest}:\n{r.stderr[-3000:]}")
    m = (re.search(r'"pass":"expand_crate","time":([0-9.e-]+)', r.stderr)
         or re.search(r"time:\s+([0-9.]+);[^\n]*\texpand_crate\n", r.stderr))
    if not m:
        raise RuntimeError("no expand_crate time in rustc's output")
    return float(m.group(1))


def expand_instructions(dest, env):
    """Millions of instructions that rustc executes in its `expand_crate`
    pass (nightly, under callgrind): unlike times, the same on a busy
    machine, and so the figure to compare small changes by. Also the
    millions spent in the macro's shared object, by share (Rust, the
    proc_macro client bridge, C++; see callgrind_split.py)."""
    target = os.path.join(dest, "target-nightly")
    env = dict(env, RUSTFLAGS="-Zallow-features=")
    cargo(["clean", "-p", "app", "--target-dir", target], dest, env, toolchain="nightly")
    r = cargo(["rustc", "-v", "-p", "app", "--lib", "--profile", "check", "--target-dir", target,
               "--", "--test", "-Z", "no-analysis"], dest, env, toolchain="nightly")
    m = re.search(r"Running `([^`]*--crate-name app [^`]*)`", r.stderr)
    if r.returncode != 0 or not m:
        raise RuntimeError(f"nightly expansion failed in {dest}:\n{r.stderr[-3000:]}")
    profile = os.path.join(dest, "callgrind.out")
    v = subprocess.run(["valgrind", "--tool=callgrind",
                        "--toggle-collect=*MacroExpander*expand_crate*",
                        f"--callgrind-out-file={profile}"] + shlex.split(m.group(1)),
                       cwd=dest, env=env, capture_output=True, text=True)
    m = re.search(r"refs:\s+([0-9,]+)", v.stderr)
    if v.returncode != 0 or not m:
        raise RuntimeError(f"callgrind failed in {dest}:\n{v.stderr[-3000:]}")
    _, shares, _ = callgrind_split.split(profile)
    return int(m.group(1).replace(",", "")) / 1e6, {k: c / 1e6 for k, c in shares.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--functions", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=5, help="runs of the expansion pass")
    ap.add_argument("--check-runs", type=int, default=1, help="runs of the whole cargo check")
    ap.add_argument("--variants", default="kalmo,floor,floor_read,syn")
    ap.add_argument("--scales", default="1,10", help="body sizes in statement blocks")
    ap.add_argument("--keep", help="generate into this directory and keep it")
    ap.add_argument("--macro-opt-level", help="build the macro crates' Rust code at this "
                    "opt-level (default: unoptimized, as users build proc-macros)")
    ap.add_argument("--instructions", action="store_true",
                    help="count the instructions of expand_crate under callgrind (nightly, "
                    "valgrind) instead of timing it; one run, try --functions 200")
    args = ap.parse_args()

    env = dict(os.environ)
    env["PATH"] = os.path.expanduser("~/.cargo/bin") + os.pathsep + env.get("PATH", "")
    env["CARGO_INCREMENTAL"] = "0"
    nightly = subprocess.run(["cargo", "+nightly", "--version"], env=env,
                             capture_output=True).returncode == 0
    variants = ["none"] + [v for v in args.variants.split(",") if v]
    scales = [int(s) for s in args.scales.split(",")]
    base = args.keep or tempfile.mkdtemp(prefix="kalmo-expansion-")
    try:
        dirs = {}
        for v in variants:
            for s in scales:
                d = os.path.join(base, f"{v}-x{s}")
                generate(d, v, args.functions, s, args.macro_opt_level)
                dirs[(v, s)] = d
                # Build the dependencies once, outside the timed runs.
                if nightly:
                    expand_time(d, env)
                if args.check_runs or not nightly:
                    check_wall(d, env)
        wall = {k: [] for k in dirs}
        expand = {k: [] for k in dirs}
        shares = {}
        if args.instructions:
            if not nightly:
                raise SystemExit("--instructions needs nightly rustc")
            for k, d in dirs.items():
                instructions, shares[k] = expand_instructions(d, env)
                expand[k].append(instructions)
            args.runs = args.check_runs = 0
        for run in range(max(args.runs, args.check_runs)):
            for k, d in dirs.items():
                if nightly and run < args.runs:
                    expand[k].append(expand_time(d, env))
                if run < args.check_runs or not nightly:
                    wall[k].append(check_wall(d, env))
            print(f"  run {run + 1} done", file=sys.stderr)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)

    if not nightly:
        # Without nightly the whole check stands in for the expansion pass.
        expand = wall
    med = lambda xs: statistics.median(xs) if xs else float("nan")
    if args.instructions:
        print(f"{args.functions} functions; millions of instructions (callgrind)")
    else:
        print(f"{args.functions} functions, {args.runs} runs; medians in seconds"
              + ("" if nightly else " (no nightly: no expand_crate figures)"))
    print(f"{'variant':10} {'body':>5} {'check':>8} {'expand':>8} {'macro':>8}")
    cost = {}
    for (v, s) in dirs:
        e = med(expand[(v, s)])
        cost[(v, s)] = e - med(expand[("none", s)])
        digits = 1 if args.instructions else 4
        print(f"{v:10} {'x' + str(s):>5} {med(wall[(v, s)]):8.3f} {e:8.{digits}f} "
              f"{cost[(v, s)] if v != 'none' else 0:8.{digits}f}")
    print("\nmacro cost = expand_crate minus that of the unannotated crate")
    for s in scales:
        for v in variants[1:]:
            if v == "floor":
                continue
            ratios = []
            if ("floor", s) in cost:
                ratios.append(f"{cost[(v, s)] / cost[('floor', s)]:.2f} x floor")
            if ("floor_read", s) in cost and v not in ("floor_read", "syn"):
                ratios.append(f"{cost[(v, s)] / cost[('floor_read', s)]:.2f} x floor_read")
            if ("syn", s) in cost and v != "syn":
                ratios.append(f"{cost[(v, s)] / cost[('syn', s)]:.2f} x syn")
            if not ratios:
                continue
            line = f"x{s} {v}: " + ", ".join(ratios)
            print(line)
    if args.instructions:
        print("\nmillions of instructions in the macro's shared object (self cost)")
        print(f"{'variant':10} {'body':>5} {'Rust':>8} {'client':>8} {'C++':>8}")
        for (v, s) in dirs:
            if v == "none":
                continue
            sh = shares[(v, s)]
            print(f"{v:10} {'x' + str(s):>5} {sh.get('Rust', 0):8.1f} "
                  f"{sh.get('proc_macro client', 0):8.1f} {sh.get('C++', 0):8.1f}")
        for s in scales:
            if ("kalmo", s) in cost and ("floor_read", s) in cost:
                print(f"x{s} instructions: kalmo {cost[('kalmo', s)]:.1f} M, floor_read "
                      f"{cost[('floor_read', s)]:.1f} M: "
                      f"{cost[('kalmo', s)] / cost[('floor_read', s)]:.2f} x floor_read; "
                      f"Rust of the shared object "
                      f"{shares[('kalmo', s)].get('Rust', 0) / shares[('floor_read', s)].get('Rust', 1):.2f}"
                      f" x floor_read's")
    if len(scales) > 1:
        lo, hi = scales[0], scales[-1]
        for v in variants[1:]:
            print(f"{v}: bodies x{hi // lo} larger: macro cost {cost[(v, hi)] / cost[(v, lo)]:.2f} x "
                  f"(check {med(wall[(v, hi)]) / med(wall[(v, lo)]):.2f} x)")


if __name__ == "__main__":
    main()
