#!/usr/bin/env bash
# Installs the Debian packages that the tests need and a fresh machine
# lacks. Safe to run again: apt-get runs only when a package is missing.
# Does nothing on a machine without dpkg (see the README for other systems).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    librust-trybuild-dev
    clang-16 libclang-rt-16-dev valgrind
    clang-format python3
    librust-cc-dev ccache clang-14 googletest
    g++-mingw-w64-x86-64-posix wine64 wine
    rustc cargo
)

if ! command -v dpkg-query >/dev/null; then
    echo "not a Debian system: install the prerequisites listed in the README" >&2
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    log=$(mktemp)
    if ! { "${sudo_cmd[@]}" apt-get update -qq &&
        "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "apt-get could not install: ${missing[*]}" >&2
        exit 1
    fi
    rm -f "$log"
fi
