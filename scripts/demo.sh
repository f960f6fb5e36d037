#!/usr/bin/env bash
# Builds the demo program (tests/e2e/demo) through rustc, with the kalmo
# test runtime and this checkout's macros, runs it, then runs its tests:
# `#[kalmo::main]` with options, and a `#[kalmo::test]`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tests/e2e/cargo.sh" run --quiet --package kalmo-demo
echo
echo "The demo's tests:"
"$root/tests/e2e/cargo.sh" test --quiet --package kalmo-demo -- --format=pretty
