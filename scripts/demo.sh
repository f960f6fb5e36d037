#!/usr/bin/env bash
# Builds the demo program (tests/e2e/demo) through rustc, with the kalmo
# test runtime and this checkout's macros, runs it, then runs its tests:
# `#[kalmo::main]` with options, and a `#[kalmo::test]`. On Debian it first
# installs what is missing, as scripts/test.sh does (KALMO_SKIP_SETUP=1
# skips that).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${KALMO_SKIP_SETUP:-0}" != 1 ]; then
    bash "$root/scripts/setup-debian.sh"
fi
"$root/tests/e2e/cargo.sh" run --quiet --package kalmo-demo
echo
echo "The demo's tests:"
"$root/tests/e2e/cargo.sh" test --quiet --package kalmo-demo --bin kalmo-demo -- --format=pretty
