#!/bin/bash
# The include graph of src/ runs only downwards through the layers, and system headers stay in
# the Linux binding, which includes only platform, ui, core and disk (tests/app/layers.py holds
# the layer order). A second run on a copy with one fault of each kind shows the check catches them.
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
printf '#include "actions/mbr/boot_code.h"\n' >> "$work/src/linux/write_guard.cpp"
report=$(python3 "$here/layers.py" "$work/src") && fail "a broken copy passed"
for expected in "disk/sector_access.h:.*disk includes the higher layer menu" \
                "core/exit.cpp:.*system header outside src/linux" \
                "cmdline/parser.cpp:.*only app, main.cpp may use src/linux" \
                "linux/write_guard.cpp:.*src/linux may include only core, disk, platform, ui"; do
    grep -q "$expected" <<<"$report" || fail "not reported: $expected: $report"
done
[ "$(wc -l <<<"$report")" -eq 4 ] || fail "more than the four planted faults: $report"
echo "PASS: the include graph follows the layers"
