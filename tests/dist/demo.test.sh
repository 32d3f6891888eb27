#!/usr/bin/env bash
# The demo (scripts/demo.sh) is a guide to retype. Run in a copy of the tree with a clean home
# directory and without VARDOCK_UNDO_DIR, with the built program as build-demo/vardock:
# - it ends with 0, leaves the home directory empty and writes nothing beside demo/;
# - its undo journals are in demo/undo, and its last command, --undo, took back its last write
#   (partition 1 is active and visible again);
# - the lines it prints after "$ ", typed from the top of a second copy of the tree, print what
#   the demo printed and leave the same disk image and backup file.
set -euo pipefail
vardock=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
require_tools python3
enter_work_dir vardock-demo

make_tree() {
    mkdir -p "$1/scripts" "$1/build-demo"
    cp "$here/../../scripts/demo.sh" "$here/../../scripts/build_progress.sh" "$1/scripts/"
    cp "$vardock" "$1/build-demo/vardock"
}
make_tree tree
make_tree retyped
mkdir home
clean_env=(env -u VARDOCK_UNDO_DIR -u XDG_STATE_HOME HOME="$work/home")

set +e
"${clean_env[@]}" bash tree/scripts/demo.sh --built >demo.txt 2>&1 </dev/null
code=$?
set -e
[ "$code" = 0 ] || fail "the demo ended with $code: $(tail -5 demo.txt)"
[ -z "$(find home -mindepth 1)" ] || check "the demo wrote into the home directory: $(find home -mindepth 1)"
[ "$(ls tree | paste -sd ' ')" = "build-demo demo scripts" ] || check "the demo wrote beside demo/: $(ls tree)"
ls tree/demo/undo/*.undo >/dev/null 2>&1 || check "no undo journal in demo/undo"
grep -q "demo/undo" demo.txt || check "the demo does not say where the journals are"
last=$(grep '^\$ ' demo.txt | tail -1)
[[ $last == *" --undo" ]] || check "the last command is not --undo: $last"
# The table entry of partition 1: boot indicator 80h (active), type 06h (visible FAT16).
[ "$(od -An -tx1 -j446 -N5 tree/demo/disk.img | tr -d ' ')" = 8001010006 ] ||
    check "the --undo did not take back the hiding: $(od -An -tx1 -j446 -N16 tree/demo/disk.img)"

# Typed from the top of a second tree, one line after the other in one shell.
grep '^\$ ' demo.txt | sed 's/^\$ //' >typed.sh
(
    cd retyped
    while IFS= read -r -u 3 line; do
        echo "\$ $line"
        eval "$line" || echo "(exit code $?)"
    done 3<"$work/typed.sh"
) >retyped.txt 2>&1 </dev/null
# Journal names and times differ from run to run.
normal() { grep -v -e '^# ' -e '^Built build-demo' -e '^$' "$1" | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} UTC/TIME/g; s/vardock-[0-9.-]+\.undo/JOURNAL/g'; }
diff <(normal demo.txt) <(normal retyped.txt) >typed.diff ||
    check "typed from the top of the tree, the commands print otherwise: $(head -20 typed.diff)"
cmp -s tree/demo/disk.img retyped/demo/disk.img || check "typed, the commands leave another disk image"
[ -f retyped/demo/MBR_BACK.128 ] || check "typed, the commands leave no demo/MBR_BACK.128"
finish_checks
