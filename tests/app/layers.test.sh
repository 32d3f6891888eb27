#!/bin/bash
# The include graph of src/ runs only downwards through the layers, and system headers stay in
# the Linux binding (tests/app/layers.py holds the layer order). A second run on a copy with
# one upward include and one system header shows the check catches both.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../src" && pwd)
source "$here/../support/script_lib.sh"
require_tools python3

python3 "$here/layers.py" "$src" || fail "includes run against the layers"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"
printf '#include "menu/menus.h"\n' >> "$work/src/disk/sector_access.h"
printf '#include <unistd.h>\n' >> "$work/src/core/exit.cpp"
printf '#include "linux/terminal.h"\n' >> "$work/src/cmdline/parser.cpp"
report=$(python3 "$here/layers.py" "$work/src") && fail "a broken copy passed"
for expected in "disk/sector_access.h:.*disk includes the higher layer menu" \
                "core/exit.cpp:.*system header outside src/linux" \
                "cmdline/parser.cpp:.*only app, main.cpp may use src/linux"; do
    grep -q "$expected" <<<"$report" || fail "not reported: $expected: $report"
done
[ "$(wc -l <<<"$report")" -eq 3 ] || fail "more than the three planted faults: $report"
echo "PASS: the include graph follows the layers"
