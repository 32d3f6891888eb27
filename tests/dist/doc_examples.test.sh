#!/usr/bin/env bash
# Every example command of the README and of the manual page runs as shown and succeeds, in
# the order the documents give them, on disk images: /dev/sdb and /dev/sdc stand for images of
# those names. An example without --disk (it would open this machine's disks) is not run; only
# --list, --help and --version may be shown that way.
set -euo pipefail
vardock=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
require_tools python3 sfdisk
readme=$here/../../README.md
manual=$here/../../docs/vardock.8
enter_work_dir

mkdir bin
ln -s "$vardock" bin/vardock
for image in disk.img sdb.img sdc.img; do
    truncate -s 16M "$image"
    printf 'label: dos\nlabel-id: 0x12345678\n2048,8192,7,*\n,8192,c\n' | sfdisk -q "$image"
done

# The example lines: README code blocks of sh (comments cut off), the manual's .nf blocks.
python3 - "$readme" "$manual" >examples.txt <<'PY'
import re, sys
readme, manual = open(sys.argv[1]).read(), open(sys.argv[2]).read()
for block in re.findall(r"```sh\n(.*?)```", readme, re.S):
    for line in block.splitlines():
        command = re.sub(r"\s+#.*$", "", line).strip()
        if re.match(r"(vardock |.*\| *vardock )", command):
            print(command)
for block in re.findall(r"^\.nf\n(.*?)^\.fi", manual, re.S | re.M):
    for line in block.splitlines():
        command = line.replace("\\-", "-").strip()
        if command.startswith("vardock "):
            print(command)
PY
[ "$(wc -l <examples.txt)" -ge 15 ] || { echo "FAIL: too few examples found: $(cat examples.txt)"; exit 1; }

failures=0
while IFS= read -r -u 3 example; do
    command=${example//\/dev\/sdb/sdb.img}
    command=${command//\/dev\/sdc/sdc.img}
    if [[ $command != *--disk* ]]; then
        case "$command" in
        "vardock --list" | "vardock --version" | "vardock --help") echo "not run (no --disk): $example" ;;
        *) echo "FAIL: an example that would open this machine's disks: $example"; failures=$((failures + 1)) ;;
        esac
        continue
    fi
    set +e
    PATH=$PWD/bin:$PATH bash -c "$command" >out.txt 2>err.txt </dev/null
    code=$?
    set -e
    if [ "$code" != 0 ] || grep -q "! Error" out.txt; then
        echo "FAIL: exit code $code: $example"
        sed 's/^/    /' out.txt err.txt | head -12
        failures=$((failures + 1))
    else
        echo "ok: $example"
    fi
done 3<examples.txt
[ "$failures" = 0 ] || exit 1
echo "PASS"
