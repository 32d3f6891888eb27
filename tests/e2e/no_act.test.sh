#!/usr/bin/env bash
# --no-act (-n) runs every writing command as it would run, with the same lines on standard
# output and the same exit code, but the image and every file stay byte for byte as they were;
# standard error lists the writes that would have happened (disk, sector and what changes, or
# the file). The table holds every command that writes a sector or a file.
set -euo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools python3 sfdisk
enter_work_dir

# An image with boot code, a disk signature and two partitions, backups in sector 10 and in
# MBR_BACK.128, and a track 0 image.
mkdir base
truncate -s 16M base/disk.img
printf 'label: dos\nlabel-id: 0x12345678\n2048,8192,7,*\n,8192,c\n' | sfdisk -q base/disk.img
printf 'boot' | dd of=base/disk.img conv=notrunc status=none
(cd base && "$vardock" --disk 0=disk.img /BCK /DSK:0 /SEC:10 >/dev/null &&
    "$vardock" --disk 0=disk.img /BCK /DSK:0 /FIL >/dev/null &&
    "$vardock" --disk 0=disk.img /ST0 /DSK:0 /FIL:TRACK0 >/dev/null &&
    "$vardock" --disk 0=disk.img /DMP /DSK:0 >/dev/null) || { echo "FAIL: the setup runs"; exit 1; }

snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# A GPT disk: the real run refuses these writes, and the dry run says and exits the same.
mkdir gpt
truncate -s 16M gpt/disk.img
printf 'label: gpt\n2048,8192\n' | sfdisk -q gpt/disk.img

failures=0
# compare_rows BASE: each row on a copy of BASE, read from descriptor 3:
# option | command words | what standard error must name ("-": the writes change nothing)
compare_rows() {
local base=$1
while IFS='|' read -r -u 3 option words must; do
    rm -rf real dry
    cp -a "$base" real
    cp -a "$base" dry
    set +e
    # shellcheck disable=SC2086
    # The real run has the same options but --no-act (-rn: -r).
    case "$option" in
    --no-act | -n) real_option="" ;;
    *) real_option=${option//n/} ;;
    esac
    # shellcheck disable=SC2086
    (cd real && "$vardock" $real_option --disk 0=disk.img $words >../real.out 2>../real.err </dev/null)
    real_code=$?
    # shellcheck disable=SC2086
    (cd dry && "$vardock" "$option" --disk 0=disk.img $words >../dry.out 2>../dry.err </dev/null)
    dry_code=$?
    set -e
    what="$option $words"
    if [ "$(snapshot "$base")" != "$(snapshot dry)" ]; then
        echo "FAIL: $what changed: $(diff <(snapshot "$base") <(snapshot dry) | head -4 | tr '\n' ' ')"
        failures=$((failures + 1))
    elif [ "$dry_code" != "$real_code" ]; then
        echo "FAIL: $what: exit code $dry_code, the real run's $real_code"
        failures=$((failures + 1))
    elif ! cmp -s real.out dry.out; then
        echo "FAIL: $what: standard output differs from the real run's:"
        diff real.out dry.out | head -6
        failures=$((failures + 1))
    elif [ "$must" != "-" ] && ! grep -qF -- "$must" dry.err; then
        echo "FAIL: $what: standard error does not name '$must':"
        cat dry.err
        failures=$((failures + 1))
    elif grep -q ': no change$' dry.err; then
        echo "FAIL: $what: a sector listed that would not change: $(grep ': no change$' dry.err | head -2)"
        failures=$((failures + 1))
    elif [ "$must" = "-" ] && grep -q 'no-act: disk' dry.err; then
        echo "FAIL: $what: a change listed where the real run changes nothing: $(cat dry.err)"
        failures=$((failures + 1))
    else
        echo "ok: $what (exit $dry_code, $(grep -c 'no-act' dry.err || true) writes listed)"
    fi
done
}

compare_rows base 3<<'CASES'
--no-act|/BCK /DSK:0 /SEC|vardock: no-act: disk 0 (disk.img) sector 8:
--no-act|/BCK /DSK:0 /SEC:9|vardock: no-act: disk 0 (disk.img) sector 8: 26 bytes changed, offsets 0-511
--no-act|/BCK /DSK:0 /FIL:OTHER|vardock: no-act: file OTHER.128: created with
--no-act|/BCK /DSK:0 /FIL|file MBR_BACK.128: replaced with
--no-act|/RST /DSK:0 /SEC:10|-
--no-act|/RST /DSK:0 /FIL:MBR_BACK|-
-n|/CLR /DSK:0|sector 9: all 512 bytes zeroed
-n|/NEW /DSK:0 /FIL:BLANK|file BLANK.128: created with
-n|/WPE /DSK:0|sector 0: all 512 bytes zeroed
-n|/BPT /DSK:0|sector 0: partition entry 1: blanked (type 07h); partition entry 2: blanked (type 0Ch)
-n|/WBC /DSK:0|sector 0: boot code blanked
-n|/RBC /DSK:0|sector 0: boot code:
-n|/ZVB /DSK:0|sector 0: disk signature 12345678h → 00000000h
-n|/WPE /DSK:0 /SEC:10|disk 0 (disk.img) sector 9: 24 bytes changed
-n|/BPT /DSK:0 /FIL:MBR_BACK|file MBR_BACK.128: replaced with
-n|/SIG /DSK:0|-
-n|/RVB /DSK:0 /SEC:10|-
-n|/ZVB /DSK:0 /SEC:10|sector 9: 4 bytes changed, offsets 440-443
-n|/PTM:Z2 /DSK:0|sector 0: partition entry 2: blanked (type 0Ch)
-n|/PTM:D1H2 /DSK:0|sector 0: partition entry 1: active 80h → 00h; partition entry 2: type 0Ch → 1Ch
-n|/ST0 /DSK:0 /FIL:TRACK0|file TRACK0.128: replaced with
-n|/RT0 /DSK:0 /FIL:TRACK0|-
-n|/WT0 /DSK:0|sector 0: all 512 bytes zeroed
-n|/CT0 /DSK:0|sector 9: all 512 bytes zeroed
-n|/DMP /DSK:0|file vardock.dmp:
-n|/DT0 /DSK:0|file vardock.dmp:
-rn|/WPE /DSK:0|-
CASES

compare_rows gpt 3<<'CASES'
-n|/WT0 /DSK:0|not written: it would change the primary GPT header
-n|/CT0 /DSK:0|not written: it would change the primary GPT header
-n|/BCK /DSK:0 /SEC:2|not written: it would change the primary GPT header
-n|/WPE /DSK:0|vardock: disk.img: warning:
-nf|/WT0 /DSK:0|warning: overwriting the primary GPT header
CASES
[ "$failures" = 0 ] || exit 1
echo "PASS"
