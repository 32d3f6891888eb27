#!/usr/bin/env bash
# Paths and option words come from outside: an escape sequence, a bell or a carriage return in
# a --disk path or an option reaches the terminal as \xHH, in the --list line and in the option
# error line alike, and in the undo's lines and the journal list; valid UTF-8 in a name is
# printed as it is.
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

# The undo's lines name the image, and so does the journal list: every hostile byte of a table of
# them comes out as \xHH, on standard output and standard error alike.
export VARDOCK_UNDO_DIR=$work/undo
truncate -s 1M other.img
for byte in 01 07 0a 0d 1b 7f 9b; do
    printf -v name "undo-\\x$byte-$byte.img"
    shown="undo-\\x$byte-$byte.img"
    truncate -s 1M "$name"
    "$vardock" --disk 0="$name" /SIG /DSK:0 >/dev/null 2>&1 </dev/null || check "/SIG on the name with $byte"
    "$vardock" --disk 0="$name" --undo-list >out.txt 2>err.txt </dev/null || check "--undo-list with $byte ended with $?"
    grep -qF "$shown" out.txt || check "--undo-list does not show byte $byte escaped: $(od -c out.txt | head -3)"
    no_controls out.txt "--undo-list with byte $byte"
    "$vardock" --disk 0="$name" --undo >out.txt 2>err.txt </dev/null || check "--undo with $byte ended with $?"
    grep -qF "$shown" out.txt || check "the Took back line does not show byte $byte escaped: $(od -c out.txt | head -3)"
    no_controls out.txt "the Took back line with byte $byte"
    # Another image in the disk's place: the refusal names the disk that the run wrote.
    "$vardock" --disk 0="$name" /SIG /DSK:0 >/dev/null 2>&1 </dev/null
    "$vardock" --disk 0=other.img --undo "$(ls -t undo/*.undo | head -1)" >out.txt 2>err.txt </dev/null && check "--undo of another disk with $byte succeeded"
    grep -qF "$shown" err.txt || check "the undo's error line does not show byte $byte escaped: $(od -c err.txt | head -3)"
    no_controls err.txt "the undo's error line with byte $byte"
done

finish_checks
