#!/usr/bin/env bash
# bash tests/golden/regenerate.sh BINARY: makes the golden outputs of BINARY again, prints how
# they differ from the files kept in tests/golden/, and puts the new ones in their place.
# Review the diff, then commit the files with the change that made them.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/golden_lib.sh"
require_tools "${golden_tools[@]}"
enter_work_dir vardock-golden

golden_outputs "$vardock" "$work/new"
mkdir old
while read -r name; do cp "$GOLDEN_DIR/$name" old/; done < <(golden_kept_files)
if diff -ruN old new; then
    echo "tests/golden/: no change"
    exit 0
fi
while read -r name; do rm -f "$GOLDEN_DIR/$name"; done < <(golden_kept_files)
cp new/* "$GOLDEN_DIR/"
echo "tests/golden/: rewritten ($(ls new | wc -l) files)"
