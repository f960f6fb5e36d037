#!/usr/bin/env bash
# Packaging and build-script checks of kalmo_macros:
#   1. `cargo package --list` holds exactly the sources a build needs, the
#      manifest, the licence, the readme and the changelog, and the
#      manifest's metadata is complete; the packaged crate builds on its own,
#      and its macro library leaves no symbol of the core undefined;
#   2. two semver-incompatible versions of the crate (this one and a copy
#      made 1.0.0) resolve, build and run in one dependency graph;
#   3. the build script finds the compiler the way `cc` does (g++, clang++,
#      CXX="ccache g++", HOST_CXX, CXX_<target>), with g++ links the C++
#      language runtime statically (no libstdc++.so needed), and gives GCC's
#      pass switches to GCC only (not to a Clang named c++);
#   4. without a C++ compiler, and with one that lacks C++20, the build
#      script prints one short message and nothing else;
#   5. a unity file that does not compile (two sources' private helpers
#      colliding) is compiled again source by source, with a warning, and a
#      source that does not compile is named with the compiler's error;
#   6. the build script's compiler discovery chooses what `cc` 1.0.73
#      chooses, over a table of environments (tests/build_script);
#   7. kalmo-expand installs with `cargo install --path tools/kalmo_expand`
#      from a copy of the checkout, without CMake, and passes the CLI cases.
# Runs offline against Debian's packaged crates (/usr/share/cargo/registry,
# or KALMO_CARGO_REGISTRY). KALMO_JOBS limits the parallelism.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
registry=${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}
jobs=${KALMO_JOBS:-$(nproc)}
export PATH="$HOME/.cargo/bin:$PATH"
work=$(mktemp -d "${TMPDIR:-/tmp}/kalmo-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
export CARGO_TARGET_DIR="$work/target"

offline=(--offline
    --config "source.crates-io.replace-with=\"debian\""
    --config "source.debian.directory=\"$registry\"")
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"

# --- 1. The package's contents and metadata ---------------------------------
cd "$root"
cargo package --list --allow-dirty "${offline[@]}" 2>"$work/list.err" | sort >"$work/listed" ||
    { cat "$work/list.err" >&2; fail "cargo package --list"; }
{
    # Written by cargo itself.
    printf '%s\n' Cargo.toml Cargo.toml.orig Cargo.lock .cargo_vcs_info.json
    printf '%s\n' Cargo.toml build.rs README.md LICENSE src/layers.txt
    [ -f CHANGELOG.md ] && echo CHANGELOG.md
    git ls-files --cached --others --exclude-standard -- 'src/*.rs' 'src/*.cpp' 'src/*.h' 'src/*.inc' \
        src/layers.txt 'cxx_toolchain/*.rs' cxx_toolchain/gcc_tuning.txt
} | sort -u >"$work/allowed"
extra=$(comm -23 "$work/listed" "$work/allowed")
missing=$(comm -13 "$work/listed" "$work/allowed" | grep -v -x -e Cargo.lock -e .cargo_vcs_info.json -e Cargo.toml.orig || true)
if [ -n "$extra" ] || [ -n "$missing" ]; then
    fail "package contents: unexpected: [${extra//$'\n'/ }] missing: [${missing//$'\n'/ }]"
else
    ok "package contents: $(wc -l <"$work/listed") files, sources, manifest, LICENSE, README.md$([ -f CHANGELOG.md ] && echo ', CHANGELOG.md')"
fi
grep -q '^fuzz/' "$work/listed" && fail "fuzz/ files are packaged"
[ -f CHANGELOG.md ] || echo "note: no CHANGELOG.md in this tree yet; it is packaged once it exists"

cargo metadata --no-deps --format-version 1 "${offline[@]}" 2>/dev/null >"$work/metadata.json"
python3 - "$work/metadata.json" "$root/LICENSE" <<'EOF' || fail "package metadata"
import json, sys
meta = json.load(open(sys.argv[1]))
pkg = next(p for p in meta["packages"] if p["name"] == "kalmo_macros")
problems = []
for key in ["description", "license", "repository", "readme", "rust_version"]:
    if not pkg.get(key):
        problems.append("no " + key)
if not (pkg.get("homepage") or pkg.get("documentation")):
    problems.append("neither homepage nor documentation")
for key in ["keywords", "categories"]:
    if not pkg.get(key):
        problems.append("no " + key)
if len(pkg.get("keywords") or []) > 5:
    problems.append("more than 5 keywords")
if pkg.get("links"):
    problems.append("a links key (two major versions could not share a graph)")
licence = open(sys.argv[2]).read()
if pkg.get("license") != "MIT" or not licence.startswith("MIT License") \
        or "Copyright (c) 2026 The kalmo_macros developers" not in licence:
    problems.append("LICENSE does not match license = \"MIT\"")
if problems:
    print("; ".join(problems), file=sys.stderr)
    sys.exit(1)
print("ok: metadata: license MIT with its LICENSE, repository, documentation, readme, "
      "keywords, categories, rust-version " + pkg["rust_version"] + ", no links key")
EOF

# The packaged crate builds by itself (cargo unpacks and builds it).
if cargo package --allow-dirty -j "$jobs" "${offline[@]}" >"$work/package.log" 2>&1; then
    ok "the packaged crate builds"
else
    tail -n 30 "$work/package.log" >&2
    fail "building the packaged crate"
fi

# A proc macro may link with symbols left undefined, so a core source that
# the package lacks (or that moved out of src/) would only fail when rustc
# loads the macro: the built macro must reference none of the core's own.
macro_lib=$(find "$CARGO_TARGET_DIR/debug/deps" -name 'libkalmo_macros-*.so' | head -n 1)
if [ -z "$macro_lib" ]; then
    fail "the packaged crate's macro library is missing"
else
    undefined=$(nm -D --undefined-only "$macro_lib" | grep -E '_ZN5kalmo|kalmo_' || true)
    if [ -n "$undefined" ]; then
        fail "the macro library leaves symbols of the core undefined: ${undefined//$'\n'/ }"
    else
        ok "the macro library defines every symbol of the core it uses"
    fi
fi

# --- 2. Two major versions in one graph --------------------------------------
# v1: the packaged sources with version 1.0.0; each version behind its own
# copy of the e2e test runtime, and one program using both runtimes' macros.
crate_dir=$(ls -d "$CARGO_TARGET_DIR"/package/kalmo_macros-*/ 2>/dev/null | grep -v '\.crate' | head -n 1 || true)
if [ -z "$crate_dir" ]; then
    mkdir -p "$work/pkg"
    tar -xzf "$(ls "$CARGO_TARGET_DIR"/package/kalmo_macros-*.crate | head -n 1)" -C "$work/pkg"
    crate_dir=$(ls -d "$work"/pkg/kalmo_macros-*/ | head -n 1)
fi
graph="$work/graph"
mkdir -p "$graph"
cp -r "$crate_dir" "$graph/macros-v1"
rm -f "$graph/macros-v1/Cargo.lock" "$graph/macros-v1/.cargo_vcs_info.json"
sed -i 's/^version = ".*"/version = "1.0.0"/' "$graph/macros-v1/Cargo.toml"
write_runtime() {  # dir name version macros-path
    mkdir -p "$1"
    cp -r "$root/tests/e2e/kalmo/src" "$1/src"
    cat >"$1/Cargo.toml" <<EOF
[package]
name = "$2"
version = "$3"
edition = "2021"
publish = false

[lib]
name = "kalmo"

[features]
default = ["rt-multi-thread"]
rt = []
rt-multi-thread = ["rt"]

[dependencies]
kalmo_macros = { path = "$4" }
EOF
}
write_runtime "$graph/runtime-a" kalmo 0.1.0 "$root"
write_runtime "$graph/runtime-b" kalmo 1.0.0 "$graph/macros-v1"
mkdir -p "$graph/app/src"
cat >"$graph/app/Cargo.toml" <<EOF
[package]
name = "two-versions"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
kalmo = { path = "../runtime-a" }
kalmo_v1 = { package = "kalmo", path = "../runtime-b" }

[workspace]
EOF
cat >"$graph/app/src/main.rs" <<'EOF'
// `main` comes from kalmo_macros 0.1 (through kalmo 0.1), the test from
// kalmo_macros 1.0 (through kalmo 1.0, reached with `crate`).
#[kalmo::main(flavor = "current_thread")]
async fn main() {
    let config = kalmo::runtime::current_config().unwrap();
    println!("0.1: {:?}", config.flavor);
    kalmo_v1::runtime::Builder::new_multi_thread()
        .enable_all()
        .build()
        .unwrap()
        .block_on(async {
            let config = kalmo_v1::runtime::current_config().unwrap();
            println!("1.0: {:?}", config.flavor);
        });
}

#[cfg(test)]
mod tests {
    #[kalmo_v1::test(crate = "kalmo_v1", flavor = "multi_thread", worker_threads = 2)]
    async fn runs_on_the_second_version() {
        let config = kalmo_v1::runtime::current_config().unwrap();
        assert_eq!(config.worker_threads, Some(2));
    }

    #[kalmo::test]
    async fn runs_on_the_first_version() {
        assert!(kalmo::runtime::current_config().is_some());
    }
}
EOF
cd "$graph/app"
if cargo run -q -j "$jobs" "${offline[@]}" >"$work/run.out" 2>"$work/run.err" &&
    [ "$(cat "$work/run.out")" = $'0.1: CurrentThread\n1.0: MultiThread' ] &&
    cargo test -q -j "$jobs" "${offline[@]}" >"$work/test.out" 2>&1 &&
    grep -q 'test result: ok. 2 passed' "$work/test.out"; then
    versions=$(cargo metadata -q --format-version 1 "${offline[@]}" 2>/dev/null | python3 -c '
import json, sys
print(" and ".join(sorted(p["version"] for p in json.load(sys.stdin)["packages"] if p["name"] == "kalmo_macros")))')
    ok "two major versions in one graph (kalmo_macros $versions) build, run and pass their tests"
else
    cat "$work/run.out" "$work/run.err" "$work/test.out" 2>/dev/null | tail -n 30 >&2
    fail "two major versions in one graph"
fi
cd "$root"

# --- 3. Compilers found the way cc finds them --------------------------------
# Each build compiles the core once into its own target directory; a
# logging wrapper shows which compiler ran.
host=$(rustc -vV | sed -n 's/^host: //p')
host_var=${host//-/_}
wrapper="$work/logging-c++"
cat >"$wrapper" <<EOF
#!/bin/sh
echo "\$@" >>"$work/wrapper.log"
exec g++ "\$@"
EOF
chmod +x "$wrapper"
build_with() {  # description env-assignments...
    local description=$1
    shift
    rm -f "$work/wrapper.log"
    if env "$@" cargo build -j "$jobs" "${offline[@]}" --manifest-path "$root/Cargo.toml" \
        --target-dir "$work/target-compilers" >"$work/compiler.log" 2>&1; then
        if grep -q -i 'warning' "$work/compiler.log"; then
            grep -i warning "$work/compiler.log" | head -n 5 >&2
            fail "$description: the build printed warnings"
            return 1
        fi
        return 0
    fi
    tail -n 20 "$work/compiler.log" >&2
    fail "$description: the build failed"
    return 1
}
# GCC that builds position-independent code by default gives the macro the
# C++ language runtime statically (libsupc++.a): it needs no libstdc++.so.
# Clang links libstdc++ as before.
for cxx in g++ clang++; do
    if command -v "$cxx" >/dev/null && build_with "CXX=$cxx" CXX="$cxx"; then
        needed=$(readelf -d "$work"/target-compilers/debug/deps/libkalmo_macros-*.so | grep -c 'NEEDED.*libstdc++' || true)
        expected=1
        [ "$cxx" = g++ ] && "$cxx" -v 2>&1 | grep -q -- --enable-default-pie && expected=0
        if [ "$needed" != "$expected" ]; then
            fail "CXX=$cxx: the macro library needs libstdc++.so $needed times, expected $expected"
        elif [ "$needed" = 0 ]; then
            ok "CXX=$cxx builds, the C++ runtime linked statically (no libstdc++.so needed)"
        else
            ok "CXX=$cxx builds, linked with libstdc++.so"
        fi
    fi
done
# Clang reads -Og as -O1 and gets a lower inlining threshold; g++ does not.
if command -v clang++ >/dev/null; then
    clang_wrapper="$work/logging-clang++"
    printf '#!/bin/sh\necho "$@" >>"%s"\nexec clang++ "$@"\n' "$work/wrapper.log" >"$clang_wrapper"
    chmod +x "$clang_wrapper"
    # switch_check WHAT SWITCH DESCRIPTION yes|no MARKER [ENV...]: builds
    # with ENV (or reads the log of the build just made, given none); the
    # compiler must have seen MARKER, and been given SWITCH (named WHAT in
    # the messages) if and only if the fourth argument is "yes".
    switch_check() {
        local what=$1 switch=$2 description=$3 expected=$4 marker=$5
        shift 5
        if [ $# -gt 0 ]; then build_with "$description" "$@" || return 0; fi
        local given=no
        grep -q -- "$switch" "$work/wrapper.log" && given=yes
        if ! grep -q -- "$marker" "$work/wrapper.log"; then
            fail "$description: the compiler did not see $marker"
        elif [ "$given" != "$expected" ]; then
            fail "$description: $what given: $given, expected: $expected"
        else
            ok "$description: $what given: $given"
        fi
    }
    threshold=("inlining threshold" -inline-threshold=50)
    switch_check "${threshold[@]}" "clang++" yes -std=c++20 CXX="$clang_wrapper"
    # An optimisation level of the user's own, in CXXFLAGS, is left as it is.
    switch_check "${threshold[@]}" "clang++ with CXXFLAGS=-O2" no -O2 \
        CXX="$clang_wrapper" CXXFLAGS=-O2
    switch_check "${threshold[@]}" "g++" no -std=c++20 CXX="$wrapper"
    # GCC's pass switches go to a compiler that says it is GCC (-v), never
    # to Clang, not even one named c++, which Clang would refuse.
    passes=("GCC's pass switches" -fno-forward-propagate)
    switch_check "${passes[@]}" "g++" yes -std=c++20
    mkdir -p "$work/clang-named-c++"
    named_cxx="$work/clang-named-c++/c++"
    cp "$clang_wrapper" "$named_cxx"
    switch_check "${passes[@]}" "clang++ named c++" no -std=c++20 CXX="$named_cxx"
    switch_check "${passes[@]}" "g++ with CXXFLAGS=-O2" no -O2 \
        CXX="$wrapper" CXXFLAGS=-O2
fi
if command -v ccache >/dev/null; then
    if build_with 'CXX="ccache g++"' CXX="ccache g++" CCACHE_DIR="$work/ccache"; then
        calls=$(CCACHE_DIR="$work/ccache" ccache --print-stats 2>/dev/null |
            awk '$1 ~ /^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$/ {n += $2} END {print n + 0}')
        if [ "$calls" -gt 0 ]; then
            ok "CXX=\"ccache g++\" builds ($calls compiles through ccache)"
        else
            fail "CXX=\"ccache g++\": ccache saw no compile"
        fi
    fi
else
    fail "ccache is not installed (scripts/setup-debian.sh installs it)"
fi
for var in HOST_CXX "CXX_$host" "CXX_$host_var"; do
    # CXX names a compiler that does not exist: the more specific variable
    # must win.
    if build_with "$var" CXX=/nonexistent "$var=$wrapper"; then
        if [ -s "$work/wrapper.log" ] && grep -q -- '-std=c++20' "$work/wrapper.log"; then
            ok "$var is used before CXX ($(wc -l <"$work/wrapper.log") compiler runs)"
        else
            fail "$var: the wrapper did not run"
        fi
    fi
done

# --- 4. One short message when the compiler cannot build the core ----------
# The build script's output is what cargo prints under `--- stdout` and
# `--- stderr`; only the message may be there.
cxx17="$work/c++17"
printf '#!/bin/sh\nexec g++ "$@" -std=c++17\n' >"$cxx17"
chmod +x "$cxx17"
cxx11="$work/g++-11-mode"
printf '#!/bin/sh\nexec g++ "$@" -std=c++11\n' >"$cxx11"
chmod +x "$cxx11"
check_message() {  # description cxx expected-reason
    local description=$1 cxx=$2 reason=$3
    if CXX="$cxx" cargo build -j "$jobs" "${offline[@]}" --manifest-path "$root/Cargo.toml" \
        --target-dir "$work/target-messages" >"$work/message.log" 2>&1; then
        fail "$description: the build succeeded"
        return
    fi
    local expected
    expected=$(printf '%s\n' \
        "error: kalmo_macros needs a C++20 compiler: GCC 10 or later, Clang 13 or later, or MSVC 19.29 (Visual Studio 2019 16.10) or later." \
        "       Tried \`$cxx\`: $reason." \
        "       Set CXX to such a compiler.")
    local got
    got=$(sed -n '/^  --- stderr$/,$p' "$work/message.log" | sed '1d; s/^  //')
    if grep -q -e '--- stdout' -e 'warning' "$work/message.log"; then
        sed -n '/--- stdout/,$p' "$work/message.log" | head -n 20 >&2
        fail "$description: the build script printed more than the message"
    elif [ "$got" != "$expected" ]; then
        printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got" >&2
        fail "$description: not the expected message"
    else
        ok "$description: the build script prints only the 3-line message ($(wc -l <"$work/message.log") lines from cargo in all)"
    fi
}
check_message "no C++ compiler" /nonexistent "not found"
check_message "a compiler in C++17 mode" "$cxx17" "it does not compile C++20"
check_message "a compiler in C++11 mode" "$cxx11" "it does not compile C++20"

# --- 5. A unity file that does not compile ---------------------------------
# A copy of the crate's sources with two files whose private helpers
# collide in one unity file (one job: one unity file), then with a file
# that does not compile at all.
fallback="$work/fallback"
mkdir -p "$fallback"
cp -r "$root/Cargo.toml" "$root/build.rs" "$root/cxx_toolchain" "$root/src" "$fallback/"
sed -i '/^\[dev-dependencies\]/,$d' "$fallback/Cargo.toml"
printf 'static int helper() { return 1; }\nint kalmo_check_a() { return helper(); }\n' >"$fallback/src/tokens/zz_check_a.cpp"
printf 'static int helper() { return 2; }\nint kalmo_check_b() { return helper(); }\n' >"$fallback/src/tokens/zz_check_b.cpp"
build_fallback() {  # log
    cargo build -j 1 "${offline[@]}" --manifest-path "$fallback/Cargo.toml" \
        --target-dir "$work/target-fallback" >"$1" 2>&1
}
if ! build_fallback "$work/fallback.log"; then
    tail -n 20 "$work/fallback.log" >&2
    fail "colliding helpers: the build failed"
elif ! grep -q 'unity file 0 did not compile; compiling its files separately' "$work/fallback.log"; then
    fail "colliding helpers: no warning that the unity file was compiled source by source"
else
    ok "colliding helpers in a unity file: compiled source by source, with a warning"
fi
printf 'int kalmo_check_broken(\n' >"$fallback/src/tokens/zz_check_broken.cpp"
if build_fallback "$work/broken.log"; then
    fail "a source that does not compile: the build succeeded"
elif ! grep -q 'compiling the C++ core failed' "$work/broken.log" ||
    ! grep -q 'zz_check_broken.cpp:1:.*error' "$work/broken.log"; then
    tail -n 20 "$work/broken.log" >&2
    fail "a source that does not compile: not named with the compiler's error"
elif grep -q 'needs a C++20 compiler' "$work/broken.log"; then
    fail "a source that does not compile: reported as a missing compiler"
else
    ok "a source that does not compile: named with the compiler's error"
fi

# --- 6. Compiler discovery next to cc ---------------------------------------
if CARGO_TARGET_DIR="$work/target-discovery" KALMO_CARGO_REGISTRY="$registry" \
    "$root/tests/build_script/run.sh" >"$work/discovery.log" 2>&1; then
    ok "compiler discovery agrees with cc 1.0.73 ($(grep -c '^    native(\|^    Case {' "$root/tests/build_script/tests/agrees_with_cc.rs") environments)"
else
    grep -v '^running: \|^exit status: \|^Info: ' "$work/discovery.log" | tail -n 40 >&2
    fail "compiler discovery differs from cc"
fi

# --- 7. kalmo-expand with cargo install --------------------------------------
# Into a temporary root, from a copy of the tracked files, with cmake and
# ninja on PATH replaced by stand-ins that refuse and log.
clone="$work/clone"
mkdir -p "$clone" "$work/no-cmake"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 cp --parents -t "$clone" 2>/dev/null) || true
for tool in cmake ninja; do
    printf '#!/bin/sh
echo %s >>"%s/no-cmake.log"
exit 1
' "$tool" "$work" >"$work/no-cmake/$tool"
    chmod +x "$work/no-cmake/$tool"
done
if (cd "$clone" && PATH="$work/no-cmake:$PATH" cargo install -q --path tools/kalmo_expand \
    --root "$work/expand-root" -j "$jobs" "${offline[@]}") >"$work/install.log" 2>&1; then
    if [ -s "$work/no-cmake.log" ]; then
        fail "cargo install of kalmo-expand ran $(sort -u "$work/no-cmake.log" | tr '\n' ' ')"
    elif cmake -DEXPAND="$work/expand-root/bin/kalmo-expand" -DWORK="$work/cli" \
        -P "$clone/tests/cli/run_installed.cmake" >"$work/cli.log" 2>&1; then
        ok "cargo install --path tools/kalmo_expand: no CMake, $(tail -n 1 "$work/cli.log")"
    else
        tail -n 30 "$work/cli.log" >&2
        fail "the installed kalmo-expand fails CLI cases"
    fi
else
    tail -n 30 "$work/install.log" >&2
    fail "cargo install --path tools/kalmo_expand"
fi

finish_checks packaging
