#!/usr/bin/env bash
# vardock --json with a command: every command of the table, on a fresh copy of one image, prints
# one JSON document on standard output and nothing else; the document fits the published schema,
# tells the exit code that the process ends with, whether anything changed and each sector
# written (before and after, as the image shows), and each command's own results. Exit code and
# standard error are those of the same command without --json. With -n the would-be writes are
# listed and nothing changes; with -r nothing is written and none is listed; -f on a DOS disk
# changes nothing, and on a GPT disk lets a refused wipe write what it lists. The menus and the
# editor refuse --json.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools python3 sfdisk cmp
require_jsonschema
enter_work_dir

# The image: a DOS table, a backup in spare sector 5, MBR_BACK.128, the track 0 file TRACK.128,
# and a track 0 file SHORT.128 that is too short for the disk.
mkdir base
truncate -s 16M base/d.img
printf 'label: dos\nlabel-id: 0x12345678\n2048,8192,7,*\n,8192,c\n' | sfdisk -q base/d.img
(cd base && "$vardock" --disk 0=d.img /BCK /DSK:0 /SEC:5 >/dev/null &&
    "$vardock" --disk 0=d.img /BCK /DSK:0 /FIL >/dev/null &&
    "$vardock" --disk 0=d.img /ST0 /DSK:0 /FIL:TRACK >/dev/null)
head -c 4096 base/TRACK.128 >base/SHORT.128

# name | command tail | what the document must say (a Python expression over doc, the disk's
# results r and the image's sectors before and after the run, old(n) and new(n))
rows=(
    "bck-sector|/BCK /DSK:0 /SEC|r['target'] == {'kind': 'sector', 'sector': 10, 'file': None} and r['written'] and doc['writes'][0]['sector'] == 9"
    "bck-file|/BCK /DSK:A /FIL:SAVED|r['target']['file'] == 'SAVED.128' and doc['files'] == ['SAVED.128'] and doc['writes'] == []"
    "bck-repaired|/BCK /DSK:0 /SEC:1|r['target']['sector'] == 10 and doc['command']['source']['kind'] == 'sector'"
    "rst-all|/RST /DSK:A /SEC:5|doc['exit-code'] == 1 and doc['disks'] == [] and doc['command']['disk'] == 'A'"
    "rst-sector|/RST /DSK:0 /SEC:5|r['done'] and r['source']['sector'] == 5 and doc['changed'] is False"
    "rst-bad|/RST /DSK:0 /SEC:6|not r['done'] and doc['exit-code'] == 3"
    "vfy-equal|/VFY /DSK:0 /FIL:MBR_BACK|r['done'] and r['identical'] is True and r['differences'] == []"
    "vfy-other|/VFY /DSK:0 /SEC:5|r['identical'] is True"
    "chk|/CHK /DSK:A|r['done'] and [s['state'] for s in r['spare-sectors']] == ['free'] * 3 + ['not-blank'] + ['free'] * 5"
    "lst|/LST /DSK:0|r['done'] and r['backup-sectors'] == [5]"
    "clr|/CLR /DSK:0|r['done'] and r['backup-sectors'] == [5] and [w['sector'] for w in doc['writes']] == [4]"
    "new|/NEW /DSK:0 /FIL:BLANK|r['target']['file'] == 'BLANK.128' and doc['files'] == ['BLANK.128']"
    "dsp|/DSP /DSK:0|r['mbr']['id'] == '0x12345678' and [(p['start'], p['size'], p['type'], p['bootable']) for p in r['mbr']['partitions']] == [(2048, 8192, '07', True), (10240, 8192, '0c', False)]"
    "dsp-backup|/DSP /DSK:0 /SEC:5|r['source']['kind'] == 'sector' and r['mbr']['signature'] and len(r['mbr']['partitions']) == 2"
    "dmp|/DMP /DSK:0 /FIL:MBR_BACK|r['done'] and doc['files'] == ['vardock.dmp'] and r['mbr']['bytes'][-4:] == '55aa'"
    "wpe|/WPE /DSK:0|r['done'] and r['target']['kind'] == 'disk' and doc['writes'][0]['after'] == '0' * 1024"
    "wpe-file|/WPE /DSK:0 /FIL:MBR_BACK|r['target']['file'] == 'MBR_BACK.128' and doc['files'] == ['MBR_BACK.128'] and doc['writes'] == []"
    "bpt|/BPT /DSK:0 /SEC:5|r['target']['sector'] == 5 and [w['sector'] for w in doc['writes']] == [4]"
    "wbc|/WBC /DSK:0|r['done'] and [w['sector'] for w in doc['writes']] in ([], [0])"
    "rbc|/RBC /DSK:0|r['done'] and [w['sector'] for w in doc['writes']] == [0]"
    "zvb|/ZVB /DSK:0|r['done'] and doc['writes'][0]['after'][880:888] == '00000000'"
    "rvb|/RVB /DSK:0 /SEC:5|r['done'] and doc['writes'] == []"
    "sig|/SIG /DSK:0|r['done'] and doc['writes'] == []"
    "ptm|/PTM:D1H2 /DSK:0|r['done'] and doc['command']['attributes'] == 'D1H2' and [w['sector'] for w in doc['writes']] == [0]"
    "st0|/ST0 /DSK:0 /FIL:SAVED|r['done'] and r['file'] == 'SAVED.128' and doc['files'] == ['SAVED.128']"
    "rt0|/RT0 /DSK:0 /FIL:TRACK|r['done'] and r['failed-sectors'] == [] and doc['writes'] == []"
    "rt0-short|/RT0 /DSK:0 /FIL:SHORT|not r['done'] and doc['exit-code'] == 3"
    "vt0|/VT0 /DSK:0 /FIL:TRACK|r['done'] and r['identical'] is True and len(r['sectors']) == 63"
    "wt0|/WT0 /DSK:0|r['done'] and [w['sector'] for w in doc['writes']] == [0, 4]"
    "ct0|/CT0 /DSK:0|r['done'] and [w['sector'] for w in doc['writes']] == [4]"
    "dt0|/DT0 /DSK:0|r['done'] and r['source']['kind'] == 'disk' and doc['files'] == ['vardock.dmp']"
    "dt0-file|/DT0 /DSK:0 /FIL:TRACK|r['source']['file'] == 'TRACK.128'"
    "help|/?|doc['command']['name'] == '?' and doc['disks'] == []"
    "unknown|/XYZ|doc['command']['name'] is None and doc['exit-code'] == 1"
)

# Runs the command tail on a fresh copy of the image in run/NAME (with --json and the extra
# options in $@), and the same without --json in plain/NAME; keeps stdout, stderr and the code.
run_row() {
    local name=$1 tail=$2 dir
    shift 2
    for dir in "plain/$name" "run/$name"; do
        mkdir -p "$dir"
        cp -a base/. "$dir/"
        cp "$dir/d.img" "$dir/before.img"
    done
    local -a words
    read -r -a words <<<"$tail"
    local code
    code=0
    (cd "plain/$name" && "$vardock" --disk 0=d.img "$@" -- "${words[@]}" >out.txt 2>err.txt </dev/null) || code=$?
    echo "$code" >"plain/$name/rc"
    code=0
    (cd "run/$name" && "$vardock" --disk 0=d.img --json "$@" -- "${words[@]}" >out.json 2>err.txt </dev/null) || code=$?
    echo "$code" >"run/$name/rc"
}

printf '%s\n' "${rows[@]}" >rows.txt
for row in "${rows[@]}"; do
    IFS='|' read -r name tail _ <<<"$row"
    run_row "$name" "$tail"
    # The same with -n (nothing written, every would-be write listed), -r and -f.
    for mode in n r f; do run_row "$name-$mode" "$tail" "-$mode"; done
done

json_fits_schema run/*/out.json || fail "a document does not fit the schema"

python3 - <<'PY' || fail "the documents do not tell what the commands did"
import json, pathlib, sys

def sector(data, n):
    return data[n * 512:(n + 1) * 512].hex()

failures = []
for line in pathlib.Path("rows.txt").read_text().splitlines():
    name, tail, expectation = line.split("|", 2)
    for variant in (name, name + "-n", name + "-r", name + "-f"):
        run, plain = pathlib.Path("run", variant), pathlib.Path("plain", variant)
        dry = variant.endswith("-n")
        read_only = variant.endswith("-r")
        def bad(what):
            failures.append(f"{variant} ({tail}): {what}")
        raw = (run / "out.json").read_bytes()
        doc = json.loads(raw)
        rc = int((run / "rc").read_text())
        if rc != int((plain / "rc").read_text()):
            bad(f"exit code {rc}, without --json {(plain / 'rc').read_text().strip()}")
        if (run / "err.txt").read_bytes() != (plain / "err.txt").read_bytes():
            bad("standard error differs from the run without --json")
        if doc["exit-code"] != rc:
            bad(f"exit-code {doc['exit-code']}, the process ended with {rc}")
        if doc["command"]["tail"] != tail:
            bad(f"tail {doc['command']['tail']!r}")
        if doc["dry-run"] != dry:
            bad("dry-run is wrong")
        before = (run / "before.img").read_bytes()
        after = (run / "d.img").read_bytes()
        for w in doc["writes"]:
            if w["before"] != sector(before, w["sector"]):
                bad(f"sector {w['sector']}: before is not what the image held")
            if not dry and w["after"] != sector(after, w["sector"]):
                bad(f"sector {w['sector']}: after is not what the image holds")
        written = {w["sector"] for w in doc["writes"]}
        changed = {n for n in range(len(before) // 512) if sector(before, n) != sector(after, n)}
        if (dry or read_only) and changed:
            bad(f"{variant[-2:]} changed sectors {sorted(changed)}")
        if read_only and written:
            bad(f"-r listed writes {sorted(written)}")
        if not dry and changed != written:
            bad(f"changed sectors {sorted(changed)}, listed {sorted(written)}")
        plain_writes = sorted(written)
        if doc["changed"] != (not dry and bool(doc["writes"] or doc["files"])):
            bad("changed is wrong")
        if dry:
            real = json.loads((pathlib.Path("run", name) / "out.json").read_bytes())
            if [w["sector"] for w in doc["writes"]] != [w["sector"] for w in real["writes"]] or doc["files"] != real["files"]:
                bad("the would-be writes are not the real run's writes")
        r = doc["disks"][0]["results"] if doc["disks"] else {}
        if doc["disks"]:
            identity = doc["disks"][0]["identity"]
            if (identity["path"], identity["size"], identity["log-sec"], identity["disk-id"], identity["gpt-guid"]) != (
                    "d.img", 16 << 20, 512, "0x12345678", None):
                bad(f"identity {identity}")
        if read_only:
            # A write that fails has no results of the command's own to check.
            continue
        try:
            ok = eval(expectation)
        except Exception as e:
            ok = False
            bad(f"{expectation}: {e!r}")
        if not ok:
            bad(f"not {expectation}: {json.dumps(doc)[:700]}")
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY

# Without --json the run prints its lines; with it, none of them.
grep -q 'Backup written to sector 10' plain/bck-sector/out.txt || fail "the plain run printed no result line"
grep -q 'Backup written' run/bck-sector/out.json && fail "a result line reached the JSON output"

# The menus and the editor refuse --json: one line on standard error, exit 1, nothing run.
cp base/d.img menu.img
for tail in "" "/EPT /DSK:0"; do
    set +e
    # shellcheck disable=SC2086
    "$vardock" --disk 0=menu.img --json $tail >out.txt 2>err.txt </dev/null
    rc=$?
    set -e
    [ "$rc" = 1 ] || check "--json ${tail:-(menus)}: exit $rc, not 1"
    [ -s out.txt ] && check "--json ${tail:-(menus)}: standard output: $(cat out.txt)"
    [ "$(wc -l <err.txt)" = 1 ] && grep -q '^vardock: --json: ' err.txt || check "--json ${tail:-(menus)}: $(cat err.txt)"
done
cmp -s menu.img base/d.img || check "a refused --json run changed the image"

# A GPT disk's identity holds its disk GUID as sfdisk sets it.
truncate -s 8M gpt.img
printf 'label: gpt\nlabel-id: 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\n2048,,L\n' | sfdisk -q gpt.img
"$vardock" --disk 0=gpt.img --json /LST /DSK:0 >gpt.json || check "--json /LST on a GPT disk failed"
json_fits_schema gpt.json || check "the GPT disk's document does not fit the schema"
python3 -c 'import json,sys; i = json.load(open("gpt.json"))["disks"][0]["identity"]; sys.exit(i["gpt-guid"] != "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")' ||
    check "the GPT disk's identity: $(cat gpt.json)"

# A GPT disk refuses a wipe of track 0 without --force: -r and -n write and list nothing as the
# refused run does, and -f writes exactly the sectors it lists.
for mode in none n r f; do
    mkdir -p "gpt-$mode"
    cp gpt.img "gpt-$mode/g.img"
    options=()
    [ "$mode" = none ] || options=("-$mode")
    set +e
    (cd "gpt-$mode" && "$vardock" --disk 0=g.img --json "${options[@]}" /WT0 /DSK:0 >out.json 2>err.txt </dev/null)
    echo $? >"gpt-$mode/rc"
    set -e
done
json_fits_schema gpt-*/out.json || check "a GPT wipe's document does not fit the schema"
python3 - <<'PY' || check "the GPT wipe's documents do not tell what was written"
import json, pathlib, sys
before = pathlib.Path("gpt.img").read_bytes()
failures = []
for mode, rc_wanted in (("none", 3), ("n", 3), ("r", 3), ("f", 0)):
    run = pathlib.Path(f"gpt-{mode}")
    doc = json.loads((run / "out.json").read_bytes())
    rc = int((run / "rc").read_text())
    after = (run / "g.img").read_bytes()
    changed = [n for n in range(len(before) // 512) if before[n * 512:(n + 1) * 512] != after[n * 512:(n + 1) * 512]]
    listed = [w["sector"] for w in doc["writes"]]
    if rc != rc_wanted or doc["exit-code"] != rc:
        failures.append(f"{mode}: exit {rc} (document {doc['exit-code']}), wanted {rc_wanted}")
    if mode == "f" and (not changed or listed != changed or not doc["changed"]):
        failures.append(f"-f: changed {changed}, listed {listed}")
    if mode != "f" and (changed or listed or doc["changed"]):
        failures.append(f"{mode}: changed {changed}, listed {listed}")
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY

# --list --json fits the same schema and names its version.
"$vardock" --disk 0=base/d.img --disk 2=base/TRACK.128 --list --json >list.json
json_fits_schema list.json || check "the listing does not fit the schema"
python3 -c 'import json,sys; sys.exit(json.load(open("list.json"))["schema-version"] != 1)' || check "the listing has no schema version 1"
finish_checks
