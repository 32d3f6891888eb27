#!/usr/bin/env bash
# vardock --list --json is one valid JSON document whatever the image names hold: quotes,
# backslashes, control bytes and bytes that are no UTF-8. Each disk is one object with the
# same keys; the table type tells dos, gpt and none apart, a GPT's problems are listed (none
# for a healthy one, null without a GPT), -J is --json, and the document fits the published
# schema.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools python3 sfdisk
require_jsonschema
enter_work_dir

names=(
    $'quote"back\\slash.img'
    $'tab\tnew\nline\x01\x1b[31m.img'
    $'bad\xff\xfeutf8\xc3.img'
)
truncate -s 4M "${names[0]}" "${names[1]}" "${names[2]}" gpt.img
printf 'label: dos\n2048,,83\n' | sfdisk -q "${names[0]}"
printf 'label: gpt\n2048,,L\n' | sfdisk -q gpt.img

for form in --json -J; do
    "$vardock" --disk 0="${names[0]}" --disk 1="${names[1]}" --disk 2="${names[2]}" --disk 3=gpt.img \
        --list "$form" >out.json 2>err.txt
    [ -s err.txt ] && { echo "FAIL: standard error: $(cat err.txt)"; exit 1; }
    python3 -m json.tool out.json >/dev/null || { echo "FAIL: not JSON ($form):"; cat -v out.json; exit 1; }
    json_fits_schema out.json || { echo "FAIL: the listing does not fit docs/vardock.schema.json ($form)"; exit 1; }
done
python3 - out.json "${names[0]}" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
disks = doc["disks"]
assert doc["schema-version"] == 1, doc
assert len(disks) == 4, disks
keys = [sorted(d) for d in disks]
assert all(k == keys[0] for k in keys), keys
assert disks[0]["path"] == sys.argv[2], disks[0]["path"]
assert disks[1]["path"] == "tab\tnew\nline\x01\x1b[31m.img", disks[1]["path"]
# Bytes that are no UTF-8 come back whole, as Python's surrogateescape reads them.
assert disks[2]["path"].encode("utf-8", "surrogateescape") == b"bad\xff\xfeutf8\xc3.img", disks[2]["path"]
assert [d["pttype"] for d in disks] == ["dos", "none", "none", "gpt"], [d["pttype"] for d in disks]
assert [d["gpt-problems"] for d in disks] == [None, None, None, []], [d["gpt-problems"] for d in disks]
assert [d["drive"] for d in disks] == [128, 129, 130, 131]
assert all(d["present"] and d["type"] == "file" and d["size"] == 4194304 for d in disks)
PY
# Without --json the same facts are in the lines.
"$vardock" --disk 3=gpt.img -l >out.txt
grep -q '^disk 3 (drive 131): gpt.img, 4.0 MiB, image file, logical sectors of 512 bytes, table gpt, gpt ok$' out.txt ||
    { echo "FAIL: $(cat out.txt)"; exit 1; }
echo "PASS"
