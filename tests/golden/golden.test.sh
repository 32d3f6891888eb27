#!/usr/bin/env bash
# What Vardock prints, byte for byte, is what tests/golden/ keeps: the help, the command page
# seen through a pipe, --list and --list --json of fixed images, --undo-list after two runs,
# one --json document per kind of command and the exit code of each run (golden_lib.sh says
# which runs, and which varying parts the filter replaces). Any difference fails, with the diff;
# when the change is meant, bash tests/golden/regenerate.sh BINARY rewrites the files.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/golden_lib.sh"
require_tools "${golden_tools[@]}"
enter_work_dir vardock-golden

golden_outputs "$vardock" "$work/actual"
mkdir expected
while read -r name; do cp "$GOLDEN_DIR/$name" expected/; done < <(golden_kept_files)
[ -n "$(ls expected)" ] || fail "no golden files in $GOLDEN_DIR (make them: bash tests/golden/regenerate.sh BINARY)"

if ! diff -ruN expected actual >golden.diff; then
    cat golden.diff >&2
    if command -v python3 >/dev/null 2>&1; then
        # A JSON document is one line: its keys, one a line, show where it differs.
        for file in actual/*.json; do
            name=${file#actual/}
            if [ ! -f "expected/$name" ] || cmp -s "expected/$name" "$file"; then continue; fi
            diff -u --label "expected/$name (keys)" --label "actual/$name (keys)" \
                <(python3 -m json.tool "expected/$name" 2>&1) <(python3 -m json.tool "$file" 2>&1) >&2 || true
        done
    fi
    fail "the output differs from tests/golden/ (if the change is meant: bash tests/golden/regenerate.sh BINARY)"
fi
echo "PASS"
