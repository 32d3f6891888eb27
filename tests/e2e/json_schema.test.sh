#!/usr/bin/env bash
# The published schema (docs/vardock.schema.json) holds every key of the documents: real
# documents of each kind of result, and the --list document, fit it, and the same documents with
# any one key renamed (or dropped) do not. A key renamed in the program without a new schema
# version fails here.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools python3 sfdisk
require_jsonschema
enter_work_dir

truncate -s 8M d.img
printf 'label: dos\n2048,,83,*\n' | sfdisk -q d.img
"$vardock" --disk 0=d.img /BCK /DSK:0 /SEC:5 >/dev/null
"$vardock" --disk 0=d.img /ST0 /DSK:0 /FIL:TRACK >/dev/null
n=0
for tail in "/BCK /DSK:0 /FIL" "/NEW /DSK:0 /FIL:BLANK" "/VFY /DSK:0 /SEC:5" "/CHK /DSK:0" "/LST /DSK:0" \
    "/DSP /DSK:0" "/VT0 /DSK:0 /FIL:TRACK" "/DT0 /DSK:0" "/PTM:D1 /DSK:0" "/RST /DSK:0 /SEC:5" "/ST0 /DSK:0 /FIL:T2" \
    "/RT0 /DSK:0 /FIL:TRACK" "/SIG /DSK:0" "/CLR /DSK:0" "/WT0 /DSK:0" "/?"; do
    read -r -a words <<<"$tail"
    n=$((n + 1))
    "$vardock" --disk 0=d.img --json -- "${words[@]}" >"doc$n.json" 2>/dev/null </dev/null || true
done
"$vardock" --disk 0=d.img --disk 1=TRACK.128 --list --json >list.json

python3 - "$SCRIPT_SUPPORT_DIR" doc*.json list.json <<'PY'
import copy, json, sys
sys.path.insert(0, sys.argv[1])
import validate_json

check = validate_json.validator()
failures = []

def key_paths(value, path=()):
    """Every key path of the document, one per key of each object (the first item of a list
    stands for the rest)."""
    if isinstance(value, dict):
        for key, inner in value.items():
            yield path + (key,)
            yield from key_paths(inner, path + (key,))
    elif isinstance(value, list) and value:
        yield from key_paths(value[0], path + (0,))

def changed(document, path, how):
    copied = copy.deepcopy(document)
    holder = copied
    for step in path[:-1]:
        holder = holder[step]
    value = holder.pop(path[-1])
    if how == "renamed":
        holder[path[-1].replace("-", "_") if "-" in path[-1] else path[-1] + "s"] = value
    return copied

tried = 0
for name in sys.argv[2:]:
    document = json.load(open(name))
    if validate_json.problem(check, document):
        failures.append(f"{name} does not fit: {validate_json.problem(check, document)}")
        continue
    for path in key_paths(document):
        for how in ("renamed", "dropped"):
            tried += 1
            if validate_json.problem(check, changed(document, path, how)) is None:
                failures.append(f"{name}: {'/'.join(map(str, path))} {how} still fits the schema")
for f in failures:
    print("FAIL:", f, file=sys.stderr)
if tried < 200:
    print(f"FAIL: only {tried} changes tried", file=sys.stderr)
    sys.exit(1)
sys.exit(1 if failures else 0)
PY
echo PASS
