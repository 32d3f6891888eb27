#!/usr/bin/env bash
# What a disk's GPT is, as one reader decides it, held against sfdisk and sgdisk on their own
# tables: a 2 MiB entry array (sfdisk's table-length) is guarded whole; tables whose CRCs are
# right but which the kernel or a sound layout rejects are not "gpt ok", and the repair
# rebuilds them from the sound copy until sgdisk finds no problem, after which "healthy"
# writes nothing; a GPT whose first MiB was wiped is rebuilt from its backup at 512 and 4096
# bytes (-n writes nothing, --undo gives the wiped image back); a protective entry of
# FFFFFFFFh is a protective MBR like any other; a dry run is refused where the real run's
# journal would be.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sgdisk sfdisk python3 cmp dd truncate
enter_work_dir vardock-gpt-reader
source "$SCRIPT_SUPPORT_DIR/gpt_lib.sh"
export VARDOCK_UNDO_DIR=$work/undo

# run EXPECTED_CODE ARGS...: output in $out, standard error in the file err.
run() {
    local expected=$1 code=0
    shift
    out=$("$vardock" "$@" </dev/null 2>err) || code=$?
    [ "$code" -eq "$expected" ] || { check "$* ended with $code, not $expected: $out $(cat err)"; return 1; }
}
listed() { "$vardock" --disk 0="$1" --list | head -1; }
journals() { find "$VARDOCK_UNDO_DIR" -name '*.undo' 2>/dev/null | wc -l; }
partitions_of() { on_layout "$1" "$2" sgdisk -p DEV 2>/dev/null | awk '/^ *[0-9]+ +[0-9]+ +[0-9]+ /'; }

# ---- a 2 MiB entry array, guarded whole ----
truncate -s 64M big.img
printf 'label: gpt\ntable-length: 16384\n,16M,L\n' | sfdisk -q big.img
cp big.img big.orig
[[ "$(listed big.img)" == *", table gpt, gpt ok" ]] || check "2 MiB entries: $(listed big.img)"
for tail in "/BCK /DSK:0 /SEC:5" "/WT0 /DSK:0" "/CT0 /DSK:0"; do
    code=0
    "$vardock" --disk 0=big.img $tail </dev/null >/dev/null 2>err || code=$?
    [ "$code" -ne 0 ] || check "2 MiB entries: $tail ended with 0"
    grep -q "not written: it would change the primary GPT" err || check "2 MiB entries: $tail was not refused: $(cat err)"
    cmp -s big.img big.orig || check "2 MiB entries: $tail wrote the image"
done
sfdisk -V big.img >/dev/null 2>&1 || check "2 MiB entries: sfdisk -V finds a problem"

# ---- hostile copies: CRCs right, the table not one the kernel or a sound layout has ----
# patch IMAGE WHICH FIELD VALUE: a field of the primary (at LBA 1) or the backup (at the last
# LBA) header of a 512-byte GPT, its CRCs signed again as a tool would leave them.
patch() {
    python3 - "$@" <<'EOF'
import struct, sys, zlib
path, which, field, value = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
with open(path, "r+b") as f:
    size = f.seek(0, 2)
    lba = 1 if which == "primary" else size // 512 - 1
    f.seek(lba * 512)
    header = bytearray(f.read(512))
    offsets = {"last-usable": (48, "<Q"), "entries-at": (72, "<Q"), "alternate": (32, "<Q"), "header-size": (12, "<I"),
               "entry-size": (84, "<I"), "entry-count": (80, "<I"), "first-usable": (40, "<Q")}
    count, entry_size = struct.unpack_from("<II", header, 80)
    f.seek(struct.unpack_from("<Q", header, 72)[0] * 512)
    entries = f.read(count * entry_size)
    offset, form = offsets[field]
    struct.pack_into(form, header, offset, value)
    if field == "entry-size":
        struct.pack_into("<I", header, 80, len(entries) // value)
    if field == "entries-at":
        f.seek(value * 512)
        f.write(entries)
    struct.pack_into("<I", header, 88, zlib.crc32(entries))
    struct.pack_into("<I", header, 16, 0)
    struct.pack_into("<I", header, 16, zlib.crc32(bytes(header[:struct.unpack_from("<I", header, 12)[0]])))
    f.seek(lba * 512)
    f.write(header)
EOF
}

# hostile NAME WHICH FIELD VALUE: --list does not call the table healthy; the repair rebuilds
# the hostile copy from the sound one, sgdisk -v then finds no problem and the partitions are
# those sgdisk made; a second repair is healthy and writes nothing, keeping no journal.
hostile() {
    local name=$1 image=$1.img
    make_gpt 512 "$image"
    partitions_of 512 "$image" > "$name.parts"
    patch "$image" "$2" "$3" "$4"
    [[ "$(listed "$image")" != *"gpt ok"* ]] || check "$name: --list calls it healthy: $(listed "$image")"
    run 0 --disk 0="$image" --repair-gpt 0 || return 0
    [[ "$out" != *healthy* ]] || check "$name: the repair says healthy: $out"
    sgdisk_clean 512 "$image" || check "$name: sgdisk -v after the repair: $(sgdisk -v "$image" 2>&1)"
    partitions_of 512 "$image" | cmp -s - "$name.parts" || check "$name: the partitions changed: $(partitions_of 512 "$image")"
    local before
    before=$(journals)
    cp "$image" repaired.img
    run 0 --disk 0="$image" --repair-gpt 0 || return 0
    [ "$(tail -1 <<<"$out")" = "Nothing to repair; nothing written." ] || check "$name: not healthy after the repair: $out"
    cmp -s "$image" repaired.img || check "$name: the healthy disk was written"
    [ "$(journals)" -eq "$before" ] || check "$name: a healthy repair kept a journal"
    [[ "$(listed "$image")" == *", table gpt, gpt ok" ]] || check "$name: after the repair: $(listed "$image")"
}

last=$(( 64 * 2048 - 1 ))
hostile entry-size-256 primary entry-size 256
hostile last-usable-past-the-disk primary last-usable $((last + 5))
hostile entries-inside-a-partition primary entries-at 4096
hostile first-usable-over-the-entries primary first-usable 3
hostile backup-naming-lba-5 backup alternate 5
hostile backup-header-of-96 backup header-size 96

# ---- the first MiB wiped: rebuilt from the backup ----
wiped() {
    local layout=$1 image=wiped-$1.img
    export VARDOCK_UNDO_DIR=$work/undo-wiped-$layout
    make_gpt "$layout" "$image"
    partitions_of "$layout" "$image" > made.parts
    dd if=/dev/zero of="$image" bs=1M count=1 conv=notrunc status=none
    cp "$image" wiped.img
    local expected=", table none, gpt backup-only"
    [ "$layout" -eq 512 ] || expected+=", gpt layout $layout"
    [[ "$(listed "$image")" == *"$expected" ]] || check "wiped at $layout: --list: $(listed "$image")"
    run 0 --disk 0="$image" -n --repair-gpt 0 || return 0
    cmp -s "$image" wiped.img || check "wiped at $layout: -n wrote the image"
    [ "$(journals)" -eq 0 ] || check "wiped at $layout: -n kept a journal"
    local dry=$out
    run 0 --disk 0="$image" --repair-gpt 0 || return 0
    [ "$(head -1 <<<"$out")" = "Disk 0: GPT of $layout-byte sectors: primary damaged, protective missing" ] ||
        check "wiped at $layout: found line: $out"
    [[ "$(tail -1 <<<"$out")" == *"the primary rebuilt from the backup and a protective MBR written." ]] ||
        check "wiped at $layout: done line: $out"
    [ "$(head -1 <<<"$dry")" = "$(head -1 <<<"$out")" ] || check "wiped at $layout: -n found otherwise: $dry"
    sgdisk_clean "$layout" "$image" || check "wiped at $layout: sgdisk -v: $(on_layout "$layout" "$image" sgdisk -v DEV 2>&1)"
    partitions_of "$layout" "$image" | cmp -s - made.parts || check "wiped at $layout: partitions: $(partitions_of "$layout" "$image")"
    [[ "$(listed "$image")" == *", table gpt, gpt ok"* ]] || check "wiped at $layout: after: $(listed "$image")"
    # Taking the repair back is a write over a valid GPT: --force.
    run 3 --disk 0="$image" --undo || true
    run 0 --disk 0="$image" --force --undo || return 0
    cmp -s "$image" wiped.img || check "wiped at $layout: --undo did not give back the wiped image"
}
wiped 512
if can_bind_4096; then wiped 4096; else echo "note: no loop device of 4096-byte sectors here; 512 only" >&2; fi

# A DOS table over the wiped primary is not replaced: exit 2, naming it.
make_gpt 512 dos.img
dd if=/dev/zero of=dos.img bs=1M count=1 conv=notrunc status=none
printf 'label: dos\n2048,4096,83\n' | sfdisk -q --wipe never dos.img
cp dos.img dos.orig
run 2 --disk 0=dos.img --repair-gpt 0 || true
[[ "$out" == *"sector 0 holds a DOS partition table"* ]] || check "DOS over a wiped GPT: $out"
cmp -s dos.img dos.orig || check "DOS over a wiped GPT: written"

# ---- a protective entry of FFFFFFFFh, which the kernel and sgdisk accept ----
export VARDOCK_UNDO_DIR=$work/undo
make_gpt 512 ffff.img
printf '\xff\xff\xff\xff' | dd of=ffff.img bs=1 seek=$((446 + 12)) conv=notrunc status=none
[[ "$(listed ffff.img)" == *", table gpt, gpt ok" ]] || check "FFFFFFFFh: $(listed ffff.img)"
run 0 --disk 0=ffff.img /ST0 /DSK:0 /FIL:FFFF || true
run 0 --disk 0=ffff.img --force /RT0 /DSK:0 /FIL:FFFF || true
grep -q "does not fit" err && check "FFFFFFFFh: /RT0 onto the same disk: $(cat err)"
sgdisk_clean 512 ffff.img || check "FFFFFFFFh: sgdisk -v after /RT0: $(sgdisk -v ffff.img 2>&1)"

# ---- a dry run is refused where the real run's journal would be ----
make_gpt 512 open.img
zero_at open.img $(( $(bytes_of open.img) - 512 )) 512
mkdir -m 0777 open-journals
VARDOCK_UNDO_DIR=$work/open-journals run 3 --disk 0=open.img --repair-gpt 0 || true
VARDOCK_UNDO_DIR=$work/open-journals run 3 --disk 0=open.img -n --repair-gpt 0 || true
grep -q "no undo journal" err || check "-n in a directory others can write: $(cat err)"

finish_checks
