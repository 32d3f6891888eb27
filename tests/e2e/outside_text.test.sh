#!/usr/bin/env bash
# Paths and option words come from outside: an escape sequence, a bell or a carriage return in
# a --disk path or an option reaches the terminal as \xHH, in the --list line and in the option
# error line alike; valid UTF-8 in a name is printed as it is.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir

# no_controls FILE WHAT: the file holds no control byte other than the line ends.
no_controls() {
    if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$1"; then check "$2: a control byte was printed: $(od -c "$1" | head)"; fi
}

image=$'red\e[31m\rK\xc3\xa4se.img'
truncate -s 1M "$image"
"$vardock" --disk 0="$image" --list >out.txt 2>err.txt </dev/null || check "--list ended with $?"
expected=$'disk 0 (drive 128): red\\x1b[31m\\x0dK\xc3\xa4se.img, 1.0 MiB, image file, logical sectors of 512 bytes, table none'
grep -qxF -- "$expected" out.txt || check "--list shows $(od -c out.txt | head)"
no_controls out.txt "--list"

set +e
"$vardock" --disk 0=$'gone\e]0;title\a.img' /DSP /DSK:0 >out.txt 2>err.txt </dev/null
code=$?
set -e
[ "$code" -eq 1 ] || check "a missing --disk path ended with $code"
grep -q '^vardock: --disk 0=gone\\x1b\]0;title\\x07\.img: ' err.txt || check "the option error reads $(od -c err.txt | head)"
no_controls err.txt "the option error"

set +e
"$vardock" $'--\e[2J' >out.txt 2>err.txt </dev/null
code=$?
set -e
[ "$code" -eq 1 ] || check "an unknown option ended with $code"
grep -q '^vardock: --\\x1b\[2J' err.txt || check "the unknown option error reads $(od -c err.txt | head)"
no_controls err.txt "the unknown option error"

finish_checks
