# Sourced by the check scripts (packaging, portability, toolchains): one
# `ok: …` or `FAILED: …` line per check, and a summary at the end.
#   ok DESCRIPTION; fail DESCRIPTION; finish_checks KIND

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# Ends the script: non-zero when a check failed.
finish_checks() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures $1 check(s) failed" >&2
        exit 1
    fi
    echo "all $1 checks passed"
}
