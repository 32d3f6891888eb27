#!/usr/bin/env bash
# --repair-gpt on image files of GPTs made by sgdisk, judged by sgdisk -v (its whole output must
# be the "No problems found." paragraph), at 512-byte sectors and, where a loop device of
# 4096-byte sectors can be bound to make and read them, at 4096: a zeroed backup, damaged
# primary entries, a disk grown by 16 MiB, a wrong protective size, a hybrid MBR, a disk shrunk
# under a partition, a DOS disk and a healthy GPT. Each row is also run with -n (nothing
# written) and taken back with --undo (byte-identical to the damaged image).
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sgdisk sfdisk cmp dd truncate
enter_work_dir vardock-repair-gpt

source "$(dirname "$0")/../support/gpt_lib.sh"

# damage NAME LAYOUT IMAGE
damage() {
    local name=$1 layout=$2 image=$3
    case $name in
    healthy) ;;
    backup-zeroed) zero_at "$image" $(($(bytes_of "$image") - layout)) "$layout" ;;
    primary-entries) printf 'damage' | dd of="$image" bs=1 seek=$((2 * layout + 56)) conv=notrunc status=none ;;
    grown) truncate -s +16M "$image" ;;
    protective-size) printf '\x10\x00\x00\x00' | dd of="$image" bs=1 seek=$((446 + 12)) conv=notrunc status=none ;;
    hybrid)
        on_layout "$layout" "$image" sgdisk -h 1 DEV >/dev/null 2>&1 || fail "sgdisk cannot make a hybrid MBR"
        zero_at "$image" $(($(bytes_of "$image") - layout)) "$layout" ;;
    shrunk) truncate -s 20M "$image" ;;
    dos) printf 'label: dos\n2048,,83\n' | sfdisk -q "$image" >/dev/null ;;
    esac
}

# run EXPECTED_CODE ARGS...: output in $out, standard error in the file err.
run() {
    local expected=$1 code=0
    shift
    out=$("$vardock" "$@" </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || { check "$* ended with $code, not $expected: $out $(cat err)"; return 1; }
}

# listed_health IMAGE FOUND WHEN LAYOUT: --list says "table gpt" and the problems of the found
# line ("backup damaged, protective size" as "gpt backup-damaged protective-size", "healthy" as
# "gpt ok"), and of an image laid out in 4096-byte sectors that it is, or nothing of a GPT for
# a disk without one.
listed_health() {
    local listing expected layout=""
    [ "${4:-512}" -eq 512 ] || layout=", gpt layout $4"
    listing=$("$vardock" --disk 0="$1" --list | head -1)
    case $2 in
    "no GPT"*) [[ "$listing" != *", gpt "* ]] || check "--list of $1 $3 the repair: $listing"; return ;;
    *healthy) expected="gpt ok" ;;
    *) expected="gpt $(sed 's/^.*sectors: //; s/, /|/g; s/ /-/g; s/|/ /g' <<<"$2")" ;;
    esac
    [[ "$listing" == *", table gpt, $expected$layout" ]] || check "--list of $1 $3 the repair: $listing, not $expected"
}

journals() { find "$VARDOCK_UNDO_DIR" -name '*.undo' 2>/dev/null | wc -l; }

# row NAME LAYOUT EXIT FOUND: the damage, a -n run, the repair, sgdisk -v, --undo. The repair
# needs no --force, also where it rewrites a valid copy: it is what the user asked for.
row() {
    local name=$1 layout=$2 expected=$3 found=$4
    local image=$name-$layout.img
    export VARDOCK_UNDO_DIR=$work/undo-$name-$layout
    if [ "$name" = dos ]; then truncate -s 64M "$image"; else make_gpt "$layout" "$image"; fi
    damage "$name" "$layout" "$image"
    cp "$image" damaged.img
    listed_health "$image" "$found" before "$layout"
    run "$expected" --disk 0="$image" -n --repair-gpt 0 || return 0
    cmp -s "$image" damaged.img || check "$name at $layout: -n wrote the image"
    [ "$(journals)" -eq 0 ] || check "$name at $layout: -n kept a journal"
    run "$expected" --disk 0="$image" --repair-gpt 0 || return 0
    [ "$(head -1 <<<"$out")" = "Disk 0: $found" ] || check "$name at $layout: found line: $out"
    [ "$(wc -l <<<"$out")" -eq 2 ] || check "$name at $layout: not two lines: $out"
    if [ "$expected" -ne 0 ] || [ "$name" = healthy ]; then
        cmp -s "$image" damaged.img || check "$name at $layout: written, though there was nothing to repair"
        [ "$(journals)" -eq 0 ] || check "$name at $layout: a journal was kept"
        [ "$name" = healthy ] && { sgdisk_clean "$layout" "$image" || check "$name at $layout: sgdisk finds problems"; }
        return 0
    fi
    listed_health "$image" "GPT: healthy" after "$layout"
    sgdisk_clean "$layout" "$image" || check "$name at $layout: sgdisk -v after the repair: $(on_layout "$layout" "$image" sgdisk -v DEV 2>&1)"
    [ "$name" != hybrid ] || grep -q "hybrid MBR" err || check "hybrid at $layout: no notice: $(cat err)"
    [ "$name" != hybrid ] || [ "$(head -c 512 "$image" | od -An -tx1 | tr -d ' \n')" = "$(head -c 512 damaged.img | od -An -tx1 | tr -d ' \n')" ] ||
        check "hybrid at $layout: the MBR was changed"
    # Taking the repair back damages a valid GPT again: only --force lets a write do that.
    run 0 --disk 0="$image" --force --undo || return 0
    cmp -s "$image" damaged.img || check "$name at $layout: --undo did not give back the damaged image"
}

layouts=(512)
if can_bind_4096; then layouts+=(4096); else echo "note: no loop device of 4096-byte sectors here; 512 only" >&2; fi

for layout in "${layouts[@]}"; do
    gpt="GPT of $layout-byte sectors"
    row healthy "$layout" 0 "$gpt: healthy"
    row backup-zeroed "$layout" 0 "$gpt: backup damaged"
    row primary-entries "$layout" 0 "$gpt: primary damaged"
    row grown "$layout" 0 "$gpt: backup misplaced, protective size"
    row protective-size "$layout" 0 "$gpt: protective size"
    row hybrid "$layout" 0 "$gpt: backup damaged"
    row shrunk "$layout" 2 "$gpt: backup damaged, backup misplaced"
done
row dos 512 2 "no GPT (no protective MBR)"

finish_checks
