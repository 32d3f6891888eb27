#!/bin/bash
# A write over the primary GPT (header and entries, placed by the logical sector size) is
# refused without --force and, with it, announced by a warning line on standard error; a write
# over a partition that starts inside track 0 is announced by one warning line naming it. Both
# on loop devices with 512- and 4096-byte sectors and on an image file; a write that leaves
# those sectors as they are says nothing. Loop devices as root; skipped (77) where they cannot
# be made.
set -u
vardock=${1:?usage: overwrite_warnings.test.sh /path/to/vardock}
source "$(dirname "$0")/../support/script_lib.sh"
source "$(dirname "$0")/loop_lib.sh"
loop_setup

# expect_one_warning DISK COMMAND TEXT: COMMAND on DISK warns once with TEXT and nothing else.
expect_one_warning() {
    local disk=$1 command=$2 text=$3 out
    # shellcheck disable=SC2086
    out=$(timeout 60 "$vardock" --disk 0="$disk" $command </dev/null 2>err)
    [ "$(wc -l <err)" -eq 1 ] && grep -qxF "vardock: $disk: warning: $text" err ||
        fail "$command on $disk: expected the one warning '$text', got: $(cat err) ($out)"
}

# expect_gpt_guarded DISK COMMAND HEADER: COMMAND on DISK is refused, naming the primary GPT
# header at bytes HEADER, and nothing is written; with --force it warns that it overwrites it.
expect_gpt_guarded() {
    local disk=$1 command=$2 header=$3 out before
    before=$(dd if="$disk" bs=512 count=63 status=none | md5sum)
    # shellcheck disable=SC2086
    out=$(timeout 60 "$vardock" --disk 0="$disk" $command </dev/null 2>err)
    grep -qF "vardock: $disk: not written: it would change the primary GPT header (bytes $header)" err ||
        fail "$command on $disk: not refused: $(cat err) ($out)"
    [ "$(dd if="$disk" bs=512 count=63 status=none | md5sum)" = "$before" ] || fail "$command on $disk: a refused write changed it"
    # shellcheck disable=SC2086
    out=$(timeout 60 "$vardock" --disk 0="$disk" --force $command </dev/null 2>err)
    grep -qxF "vardock: $disk: warning: overwriting the primary GPT header (bytes $header) (--force)" err ||
        fail "--force $command on $disk: no warning: $(cat err) ($out)"
}

gpt_disk() {  # gpt_disk DEVICE-OR-IMAGE
    printf 'label: gpt\n,1M\n' | sfdisk -q "$1" >/dev/null 2>&1 || fail "sfdisk cannot write a GPT to $1"
}

truncate -s 8M gpt512.img gpt4k.img gpt.img
make_loop loop512 gpt512.img 512
make_loop loop4k gpt4k.img 4096
gpt_disk "$loop512"
gpt_disk "$loop4k"
gpt_disk gpt.img
expect_gpt_guarded "$loop512" "/wt0 /dsk:0" "512-1023"
expect_gpt_guarded "$loop4k" "/wt0 /dsk:0" "4096-8191"
expect_gpt_guarded "$PWD/gpt.img" "/ct0 /dsk:0" "512-1023"
# Track 0 is zero now: the same wipe changes nothing and says nothing.
timeout 60 "$vardock" --disk 0="$loop512" /wt0 /dsk:0 </dev/null >/dev/null 2>err
[ -s err ] && fail "a wipe of a wiped track 0 warned: $(cat err)"

# A partition starting at sector 33 (LBA 32), inside track 0 of 63 sectors, with a boot sector.
truncate -s 8M fat.img
printf 'label: dos\n32,4000,6\n' | sfdisk -q fat.img >/dev/null 2>&1 || fail "sfdisk cannot write the table"
printf 'BOOT SECTOR' | dd of=fat.img bs=512 seek=32 conv=notrunc status=none
make_loop fat fat.img 512
expect_one_warning "$fat" "/ct0 /dsk:0" "overwriting sector 33 inside partition 1, which starts at sector 33"
echo "ok"
