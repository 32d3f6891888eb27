#!/usr/bin/env bash
# The terminal conventions, checked on the bytes a terminal receives (a pty made by script):
# NO_COLOR (non-empty) and --color=never send no colour attribute (SGR 30-49, 90-107) on any
# page, at any size, yet still mark what colour meant with bold and reverse video;
# --color=always brings colours back under NO_COLOR; TERM=dumb and a missing TERM get no
# escape sequence at all, like a pipe; and no line ends in CR CR LF.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools script python3 stty
enter_work_dir

python3 - <<'PY'
with open("disk.img", "wb") as f:
    f.truncate(1 << 20)
    f.seek(446)
    f.write(bytes.fromhex("800101000706FE3F3F000000C1DB1800"))
    f.seek(510)
    f.write(b"\x55\xaa")
PY

# run SIZE ENVIRONMENT WORDS...: the bytes the terminal got, in out.bytes. Keys come from
# /dev/null: its end counts as Esc, which leaves every page.
run() {
    local size=$1 environment=$2 command
    shift 2
    command="stty rows ${size#*x} cols ${size%x*}; env $environment '$vardock' --disk 0=disk.img"
    for word in "$@"; do command+=" '$word'"; done
    script -q -e -c "$command </dev/null" /dev/null >out.bytes 2>&1 </dev/null || true
}

# judge_bytes RULE WHAT: out.bytes against one rule (no-colour, colour or plain); prints ok or
# FAIL with WHAT, and is false on a failure.
judge_bytes() { python3 - out.bytes "$@" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
rule, what = sys.argv[2], sys.argv[3]
problems = []
if b"Vardock" not in data:
    problems.append("no output")
if b"\r\r\n" in data:
    problems.append("a line ends in CR CR LF")
colours = [p for m in re.findall(rb"\x1b\[([0-9;]*)m", data) for p in m.split(b";")
           if p and (30 <= int(p) <= 49 or 90 <= int(p) <= 107)]
if rule == "no-colour":
    if colours:
        problems.append("colour attributes " + repr(sorted(set(colours))[:5]))
    if b"\x1b[" not in data:
        problems.append("no escape sequence at all: not drawn as a terminal")
    if not re.search(rb"\x1b\[(0;)?(1|7|1;7)m", data):
        problems.append("neither bold nor reverse video")
elif rule == "colour":
    if not colours:
        problems.append("no colour")
elif rule == "plain":
    if b"\x1b" in data:
        i = data.index(b"\x1b")
        problems.append("an escape sequence: " + repr(data[max(0, i - 20):i + 20]))
if problems:
    print("FAIL: " + what + ": " + "; ".join(problems))
    sys.exit(1)
print("ok: " + what)
PY
}

failures=0
for size in 80x24 80x25 80x50; do
    for words in "/DSP /DSK:0" "/?" "" "/EPT /DSK:0"; do
        # shellcheck disable=SC2086
        run "$size" "NO_COLOR=1 TERM=xterm" $words
        judge_bytes no-colour "NO_COLOR=1 at $size: ${words:-menus}" || failures=$((failures + 1))
        # shellcheck disable=SC2086
        run "$size" "TERM=xterm" --color=never $words
        judge_bytes no-colour "--color=never at $size: ${words:-menus}" || failures=$((failures + 1))
        # shellcheck disable=SC2086
        run "$size" "TERM=dumb" $words
        judge_bytes plain "TERM=dumb at $size: ${words:-menus}" || failures=$((failures + 1))
    done
done
# Without colour the menu header still tells the present disk 0 (bold) from the absent 1-3.
run 80x25 "NO_COLOR=1 TERM=xterm"
grep -qaF $'disks : \e[0;1m0\e[0m123' out.bytes ||
    { echo "FAIL: the menu header does not mark the present disk in bold"; failures=$((failures + 1)); }
run 80x25 "NO_COLOR=1 TERM=xterm" --color=always /DSP /DSK:0
judge_bytes colour "--color=always under NO_COLOR" || failures=$((failures + 1))
run 80x25 "NO_COLOR= TERM=xterm" /DSP /DSK:0
judge_bytes colour "an empty NO_COLOR" || failures=$((failures + 1))
run 80x25 "-u TERM" /BCK /DSK:0 /SEC
judge_bytes plain "no TERM" || failures=$((failures + 1))
[ "$failures" = 0 ] || exit 1
echo "PASS"
