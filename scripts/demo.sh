#!/usr/bin/env bash
# Builds the demo program (tests/e2e/demo) through rustc, with the kalmo
# test runtime and this checkout's macros, and runs it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec "$root/tests/e2e/cargo.sh" run --quiet --package kalmo-demo
