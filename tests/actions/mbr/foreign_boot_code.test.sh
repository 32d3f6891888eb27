#!/usr/bin/env bash
# Replacing boot code that is neither blank nor Vardock's own is warned about on standard error,
# naming the boot loader where it is recognised: GRUB's boot.img and SYSLINUX's mbr.bin and
# gptmbr.bin as their packages ship them. Blank boot code, or Vardock's own, is replaced
# silently; the specified output and exit code stay as they are.
set -euo pipefail
vardock=$1
source "$(dirname "$0")/../../support/script_lib.sh"
enter_work_dir

grub=/usr/lib/grub/i386-pc/boot.img
syslinux=/usr/lib/syslinux/mbr/mbr.bin
syslinux_gpt=/usr/lib/syslinux/mbr/gptmbr.bin
for f in "$grub" "$syslinux" "$syslinux_gpt"; do
    [ -r "$f" ] && continue
    [ "${CI:-}" = true ] && fail "$f is missing on CI"
    echo "$f is missing: skipped"
    exit 77
done

# boot_with FILE: a fresh disk.img whose boot code is the first 440 bytes of FILE.
boot_with() {
    truncate -s 0 disk.img
    truncate -s 4M disk.img
    printf '\x55\xAA' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none
    [ "$1" = blank ] || dd if="$1" of=disk.img bs=440 count=1 conv=notrunc status=none
}

# expect COMMAND WARNING: COMMAND exits 0 with its closing line and warns WARNING (or nothing).
expect() {
    local command=$1 warning=$2 out
    # shellcheck disable=SC2086
    out=$("$vardock" --disk 0=disk.img $command </dev/null 2>err) || fail "$command: $out $(cat err)"
    grep -q "for disk 128 (0)$" <<<"$out" || fail "$command: $out"
    if [ -z "$warning" ]; then
        [ -s err ] && fail "$command warned: $(cat err)"
    else
        [ "$(cat err)" = "vardock: disk.img: warning: $warning" ] || fail "$command: expected '$warning', got: $(cat err)"
    fi
    return 0
}

boot_with "$grub"
expect "/WBC /DSK:0" "replacing boot code that is not Vardock's own (GRUB)"
boot_with "$syslinux"
expect "/RBC /DSK:0" "replacing boot code that is not Vardock's own (SYSLINUX)"
boot_with "$syslinux_gpt"
expect "/WBC /DSK:0" "replacing boot code that is not Vardock's own (SYSLINUX)"
# Vardock's own code, written by /RBC, and blank code go without a word.
expect "/WBC /DSK:0" ""
expect "/RBC /DSK:0" ""
expect "/RBC /DSK:0" ""
# /RST of a backup over GRUB: warned too.
"$vardock" --disk 0=disk.img /BCK /DSK:0 /SEC:5 >/dev/null 2>&1 || fail "/BCK"
dd if="$grub" of=disk.img bs=440 count=1 conv=notrunc status=none
"$vardock" --disk 0=disk.img /RST /DSK:0 /SEC:5 </dev/null >out 2>err || fail "/RST: $(cat out err)"
grep -qx "MBR restored from sector 5" out || fail "/RST: $(cat out)"
[ "$(cat err)" = "vardock: disk.img: warning: replacing boot code that is not Vardock's own (GRUB)" ] || fail "/RST: $(cat err)"
echo ok
