#!/usr/bin/env bash
# Track 0 and MBR backup commands on GPT images made by sgdisk, at 512-byte sectors and, where a
# loop device of 4096-byte sectors can be bound, at 4096:
# - /ST0, a third partition added by sgdisk, then --force /RT0: the backup GPT is rebuilt from
#   the restored primary in the same run, so sgdisk -v finds no problem and sgdisk -p lists the
#   two saved partitions; one stderr line says so, the specified lines are as on a DOS disk;
#   -n writes nothing, no --force and -r write nothing (exit 3), and --undo gives back the
#   whole file;
# - the stderr notices of /VT0 (backup zeroed), /ST0 (primary damaged), /BCK /FIL, /CHK and
#   /WT0, with their stdout and exit code as the commands give them on any disk.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../../support/script_lib.sh"
require_tools sgdisk cmp dd truncate grep
enter_work_dir vardock-gpt-track0
source "$(dirname "$0")/../../support/gpt_lib.sh"
export VARDOCK_UNDO_DIR=$work/undo

# run EXPECTED_CODE ARGS...: stdout in $out, stderr in $err.
run() {
    local expected=$1 code=0
    shift
    out=$("$vardock" "$@" </dev/null 2>err) || code=$?
    err=$(cat err)
    [ "$code" -eq "$expected" ] || { check "$* ended with $code, not $expected: $out $err"; return 1; }
}

# told TEXT WHAT: stderr is one line that holds TEXT, after the warnings of --force, if any.
told() {
    [ "$(grep -v ': warning: ' <<<"$err" | grep -c .)" -eq 1 ] && [[ "$(tail -1 <<<"$err")" == *"$1"* ]] ||
        check "$2: stderr is not the one line \"...$1...\": $err"
}

partitions_listed() { on_layout "$1" "$2" sgdisk -p DEV 2>/dev/null | grep -cE '^ +[0-9]+ +[0-9]+ +[0-9]+'; }

restore_row() {
    local layout=$1 image=rt0-$1.img
    make_gpt "$layout" "$image"
    run 0 --disk 0="$image" /ST0 /DSK:0 /FIL:T0 || return 0
    [ -z "$err" ] || check "/ST0 of a healthy GPT at $layout said: $err"
    on_layout "$layout" "$image" sgdisk -n 3:0:+4M DEV >/dev/null 2>&1 || fail "sgdisk cannot add a partition"
    cp "$image" three.img

    run 3 --disk 0="$image" /RT0 /DSK:0 /FIL:T0 || return 0
    cmp -s "$image" three.img || check "/RT0 without --force at $layout wrote the image"
    run 3 --disk 0="$image" -r --force /RT0 /DSK:0 /FIL:T0 || return 0
    cmp -s "$image" three.img || check "-r --force /RT0 at $layout wrote the image"
    run 0 --disk 0="$image" -n --force /RT0 /DSK:0 /FIL:T0 || return 0
    cmp -s "$image" three.img || check "-n --force /RT0 at $layout wrote the image"
    local dry=$out

    rm -rf "$VARDOCK_UNDO_DIR"
    run 0 --disk 0="$image" --force /RT0 /DSK:0 /FIL:T0 || return 0
    grep -q "Restore track 0 for disk 128 (0) from file T0.128 finished" <<<"$out" || check "/RT0 at $layout: $out"
    [ "$out" = "$dry" ] || check "/RT0 at $layout: -n printed other lines: $dry"
    grep -q "the backup GPT at the disk's end was rewritten from the restored primary" <<<"$err" ||
        check "/RT0 at $layout: no line of the rebuilt backup: $err"
    sgdisk_clean "$layout" "$image" || check "/RT0 at $layout: sgdisk -v: $(on_layout "$layout" "$image" sgdisk -v DEV 2>&1)"
    [ "$(partitions_listed "$layout" "$image")" -eq 2 ] || check "/RT0 at $layout: not the two saved partitions"

    run 0 --disk 0="$image" --force --undo || return 0
    cmp -s "$image" three.img || check "--undo of /RT0 at $layout did not give back the whole image"
}

# notice_row NAME LAYOUT EXIT TOLD ARGS...: on a fresh GPT image damaged as NAME says, the
# command ends with EXIT and stderr is the one notice TOLD ("" for none).
notice_row() {
    local name=$1 layout=$2 expected=$3 text=$4 image=notice-$2.img
    shift 4
    rm -f "$image"
    make_gpt "$layout" "$image"
    case $name in
    backup-zeroed) zero_at "$image" $(($(bytes_of "$image") - layout)) "$layout" ;;
    primary-entries) printf 'damage' | dd of="$image" bs=1 seek=$((2 * layout + 56)) conv=notrunc status=none ;;
    esac
    run "$expected" --disk 0="$image" "$@" || return 0
    if [ -z "$text" ]; then
        [ -z "$err" ] || check "$* on $name at $layout said: $err"
    else
        told "$text" "$* on $name at $layout"
    fi
}

layouts=(512)
if can_bind_4096; then layouts+=(4096); else echo "note: no loop device of 4096-byte sectors here; 512 only" >&2; fi

for layout in "${layouts[@]}"; do
    restore_row "$layout"
    notice_row healthy "$layout" 0 "" /ST0 /DSK:0 /FIL:T0
    notice_row healthy "$layout" 0 "" /VT0 /DSK:0 /FIL:T0
    notice_row backup-zeroed "$layout" 0 "the backup GPT is damaged, which a verify of track 0 does not compare" /VT0 /DSK:0 /FIL:T0
    notice_row primary-entries "$layout" 0 "the primary GPT is damaged, so the image holds a damaged table; repair it first (--repair-gpt 0)" /ST0 /DSK:0 /FIL:T0
    notice_row healthy "$layout" 0 "the file keeps its protective MBR only" /BCK /DSK:0 /FIL:MBR
    notice_row healthy "$layout" 0 "none of sectors 2-10 is free for an MBR backup; they hold " /CHK /DSK:0
    [ "$(grep -c 'is not blank, will not be auto-selected' <<<"$out")" -eq 9 ] || check "/CHK at $layout: $out"
    notice_row healthy "$layout" 2 "none of sectors 2-10 is free for an MBR backup" /BCK /DSK:0 /SEC
    notice_row healthy "$layout" 0 "the backup GPT at the disk's end remains" --force /WT0 /DSK:0
done

finish_checks
