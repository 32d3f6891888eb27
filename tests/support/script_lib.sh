# Shared by the script tests (tests/**/NAME.test.sh):
#   source "$(dirname "$0")/../support/script_lib.sh"   (as many ../ as the script is deep)

# This folder, found before any script changes directory.
SCRIPT_SUPPORT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Undo journals of the runs of a test never go to the home directory: ctest gives each test a
# directory of its own, and a test run by hand shares one in the temporary directory.
export VARDOCK_UNDO_DIR="${VARDOCK_UNDO_DIR:-${TMPDIR:-/tmp}/vardock-test-undo-$(id -u)}"

# How a script reports. Every message goes to standard error, where ctest shows it.
#   fail MESSAGE    a failure after which nothing more can be tested: ends the script (exit 1);
#   check MESSAGE   a failed check that the next steps do not depend on: recorded, and the
#                   script goes on; finish_checks, at its end, ends it (exit 1 after any);
#   skip MESSAGE    the test cannot run here: ends the script as skipped (exit 77).
# A library may define failure_context to print what helps to see why (tmux_lib.sh: the pane).
CHECK_FAILURES=0

fail() {
    echo "FAIL: $*" >&2
    if declare -F failure_context >/dev/null; then failure_context >&2; fi
    exit 1
}

check() {
    echo "FAIL: $*" >&2
    CHECK_FAILURES=$((CHECK_FAILURES + 1))
}

finish_checks() {
    if [ "$CHECK_FAILURES" -gt 0 ]; then
        echo "$CHECK_FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "PASS"
    exit 0
}

skip() {
    echo "skipped: $*"
    exit 77
}

# missing WHAT: a piece of the machine that the test needs is not there (a package, a kernel, a
# static busybox): skipped here, failed on CI, where scripts/install-deps.sh puts every piece.
missing() {
    [ "${CI:-}" = true ] && fail "$* (on CI)"
    skip "$*"
}

# Ends the script unless every tool is on the PATH: skipped (exit 77), or failed (exit 1) on CI,
# where every tool must be installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 && continue
        if [ "${CI:-}" = true ]; then
            echo "$tool is missing on CI" >&2
            exit 1
        fi
        skip "$tool is missing"
    done
}

# Makes a temporary directory, $work, that goes away when the script exits, and enters it.
# Its name starts with the prefix (default "vardock-test").
enter_work_dir() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/${1:-vardock-test}.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit 1
}

# strace that can trace here (ptrace allowed), with a sanitizer build's leak check switched off:
# LeakSanitizer cannot run under ptrace.
require_strace() {
    require_tools strace
    strace -o /dev/null true 2>/dev/null || skip "strace cannot trace here (no ptrace)"
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# until_true SECONDS COMMAND...: polls until the command succeeds; false when it never does.
until_true() {
    local limit=$(( $1 * 10 )) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The Python that can import jsonschema: Debian's own (python3-jsonschema), else the first
# python3 on the PATH that has it; empty when none has.
jsonschema_python() {
    local python
    for python in /usr/bin/python3 "$(command -v python3 2>/dev/null)"; do
        [ -n "$python" ] && "$python" -c 'import jsonschema' 2>/dev/null && { echo "$python"; return 0; }
    done
    return 1
}

# Ends the script unless Python's jsonschema (Debian: python3-jsonschema) can be imported:
# skipped, or failed on CI.
require_jsonschema() {
    JSONSCHEMA_PYTHON=$(jsonschema_python) && return 0
    if [ "${CI:-}" = true ]; then
        echo "python3-jsonschema is missing on CI" >&2
        exit 1
    fi
    skip "python3-jsonschema is missing"
}

# json_fits_schema FILE...: true when every file is one JSON document that docs/vardock.schema.json
# describes; prints the first problem of each one that is not.
json_fits_schema() {
    "${JSONSCHEMA_PYTHON:-$(jsonschema_python)}" "$SCRIPT_SUPPORT_DIR/validate_json.py" "$@"
}
