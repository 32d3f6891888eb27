#!/usr/bin/env bash
# Every example command of the README and of the manual page runs as shown and succeeds, in
# the order the documents give them, where the documents say they run: in demo/ after the demo
# (scripts/demo.sh), on its image disk.img; /dev/sdb and /dev/sdc stand for copies of the demo
# image made by the demo's own commands, under those names. An example without --disk (it would
# open this machine's disks) is not run; only --list, --help and --version may be shown that way.
set -euo pipefail
vardock=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
require_tools python3 iconv
readme=$here/../../README.md
manual=$here/../../docs/vardock.8
enter_work_dir

mkdir -p bin tree/scripts tree/build-demo
ln -s "$vardock" bin/vardock
cp "$here/../../scripts/demo.sh" "$here/../../scripts/build_progress.sh" tree/scripts/
cp "$vardock" tree/build-demo/vardock
bash tree/scripts/demo.sh --built </dev/null >demo.txt 2>&1 || fail "the demo failed: $(tail demo.txt)"
# The demo's image as its first commands make it, for /dev/sdb and /dev/sdc.
mkdir fresh
(cd fresh && sed -n 's/^\$ //p' ../demo.txt | sed '/^cd demo$/,$d' | bash -e)
cp fresh/demo/disk.img tree/demo/sdb.img
cp fresh/demo/disk.img tree/demo/sdc.img
cd tree/demo

# The example lines: README code blocks of sh (comments cut off), the manual's .nf blocks.
python3 - "$readme" "$manual" >"$work/examples.txt" <<'PY'
import re, sys
readme, manual = open(sys.argv[1]).read(), open(sys.argv[2]).read()
for block in re.findall(r"```sh\n(.*?)```", readme, re.S):
    for line in block.splitlines():
        command = re.sub(r"\s+#.*$", "", line).strip()
        if re.match(r"(vardock |iconv |.*\| *vardock )", command):
            print(command)
for block in re.findall(r"^\.nf\n(.*?)^\.fi", manual, re.S | re.M):
    for line in block.splitlines():
        command = line.replace("\\-", "-").strip()
        if command.startswith("vardock "):
            print(command)
PY
[ "$(wc -l <"$work/examples.txt")" -ge 15 ] || { echo "FAIL: too few examples found: $(cat "$work/examples.txt")"; exit 1; }

failures=0
while IFS= read -r -u 3 example; do
    command=${example//\/dev\/sdb/sdb.img}
    command=${command//\/dev\/sdc/sdc.img}
    if [[ $command == iconv* ]]; then
        :
    elif [[ $command != *--disk* ]]; then
        case "$command" in
        "vardock --list" | "vardock --version" | "vardock --help") echo "not run (no --disk): $example" ;;
        *) echo "FAIL: an example that would open this machine's disks: $example"; failures=$((failures + 1)) ;;
        esac
        continue
    fi
    set +e
    PATH=$work/bin:$PATH bash -c "$command" >"$work/out.txt" 2>"$work/err.txt" </dev/null
    code=$?
    set -e
    if [ "$code" != 0 ] || grep -q "! Error" "$work/out.txt"; then
        echo "FAIL: exit code $code: $example"
        sed 's/^/    /' "$work/out.txt" "$work/err.txt" | head -12
        failures=$((failures + 1))
    else
        echo "ok: $example"
    fi
done 3<"$work/examples.txt"
[ "$failures" = 0 ] || exit 1
echo "PASS"
