#!/usr/bin/env bash
# The manual page's OPTIONS give every option of --help exactly one entry of its own: an entry
# swallowed by the paragraph before it, or an option described twice, fails.
set -euo pipefail
vardock=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
require_tools python3
manual=$here/../../docs/vardock.8
enter_work_dir
truncate -s 1M disk.img
"$vardock" --disk 0=disk.img --help >help.txt

python3 - help.txt "$manual" <<'PY'
import re, sys
help_text, manual = open(sys.argv[1]).read(), open(sys.argv[2]).read()
option = re.compile(r"(?<![\w-])--?[A-Za-z][A-Za-z-]*")
# The options of --help: its lines that begin with an option.
wanted = set()
for line in help_text.splitlines():
    if re.match(r"^ {2,6}-", line):
        wanted.update(option.findall(line.strip().split("  ")[0]))
section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", manual, re.S | re.M).group(1).splitlines()
# Each entry is the tag line after .TP; every option it names is described there.
described = {}
failures = 0
for i, line in enumerate(section):
    if line != ".TP" or i + 1 >= len(section):
        continue
    for name in option.findall(section[i + 1].replace("\\-", "-")):
        if name in described:
            print(f"FAIL: {name} has two entries: {described[name]!r} and {section[i + 1]!r}")
            failures += 1
        described[name] = section[i + 1]
for name in sorted(wanted - described.keys()):
    print(f"FAIL: {name} of --help has no entry of its own in OPTIONS")
    failures += 1
if failures == 0:
    print(f"ok: {len(wanted)} options, one entry each")
sys.exit(1 if failures else 0)
PY
