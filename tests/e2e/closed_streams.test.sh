#!/usr/bin/env bash
# Started with standard input, output or error closed, vardock never lets a disk stand on that
# descriptor: its own text never lands in the MBR, no keystroke is ever read from a disk (a
# closed input reads as its end, Esc), and its messages for standard error go nowhere.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir

# An MBR whose boot code starts with "BS" (blank the table, save it, as keys of the editor)
# and whose table holds one partition.
make_disk() {
    truncate -s 1M disk.img
    { printf 'BS'; head -c 444 /dev/zero | tr '\0' 'S'
      printf '\x80\x01\x01\x00\x83\xfe\xff\xff\x3f\x00\x00\x00\x00\x10\x00\x00'
      head -c 48 /dev/zero; printf '\x55\xaa'; } | dd of=disk.img conv=notrunc status=none
    cp disk.img before.img
}

failures=0
# name | redirection | expected exit code | command words
while IFS='|' read -r -u 3 name redirection expected words; do
    make_disk
    rm -rf MBR_BACK.128
    mkdir MBR_BACK.128  # makes the backup below fail with a line for standard error
    set +e
    # shellcheck disable=SC2086
    eval "\"\$vardock\" --disk 0=disk.img $words $redirection 3<&-"
    code=$?
    set -e
    if ! cmp -s disk.img before.img; then
        echo "FAIL: $name: the image changed: $(cmp disk.img before.img | head -1)"
        failures=$((failures + 1))
    elif [ "$code" != "$expected" ]; then
        echo "FAIL: $name: exit code $code, expected $expected"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done 3<<'CASES'
closed output, display|>&- </dev/null|0|/DSP /DSK:0
closed output, menus|>&- </dev/null|0|
closed input, editor|<&- >/dev/null|0|/EPT /DSK:0
closed input, menus|<&- >/dev/null|0|
closed error, failing backup|2>&- >/dev/null|4|/BCK /DSK:0 /FIL
CASES
[ "$failures" = 0 ] || exit 1
