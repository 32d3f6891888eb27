# Shared by the script tests (tests/**/NAME.test.sh):
#   source "$(dirname "$0")/../support/script_lib.sh"   (as many ../ as the script is deep)

# Undo journals of the runs of a test never go to the home directory: ctest gives each test a
# directory of its own, and a test run by hand shares one in the temporary directory.
export VARDOCK_UNDO_DIR="${VARDOCK_UNDO_DIR:-${TMPDIR:-/tmp}/vardock-test-undo-$(id -u)}"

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
        echo "$tool is missing: skipped"
        exit 77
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
    strace -o /dev/null true 2>/dev/null || { echo "strace cannot trace here (no ptrace): skipped"; exit 77; }
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
