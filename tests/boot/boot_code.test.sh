#!/usr/bin/env bash
# Boots disk images that carry Vardock's master boot program in QEMU and checks
# what it does: which partition boot sector it starts (and with which DL and
# DS:SI), or which error it shows on the screen.
#
# Usage: boot_code.test.sh VARDOCK_BINARY
# The boot program is taken from <dir of VARDOCK_BINARY>/generated/boot_code.bin, and written
# by vardock /RBC itself wherever it is the disk's MBR.
# Exit 77 (skipped) when QEMU, python3 or binutils are missing, unless CI=true.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
vardock=${1:?usage: boot_code.test.sh VARDOCK_BINARY}
boot_code=$(dirname "$vardock")/generated/boot_code.bin

source "$here/../support/script_lib.sh"
require_tools qemu-system-x86_64 python3 as ld objcopy timeout
if [[ ! -f $boot_code ]]; then
  echo "FAIL: $boot_code does not exist"
  exit 1
fi

work=$(mktemp -d)
qemu_pid=
stop_qemu() {
  if [[ -n $qemu_pid ]]; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    qemu_pid=
  fi
}
trap 'stop_qemu; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# The test sectors: the probe that reports on port E9h, and the int 13h filter.
for program in probe_sector:0x7c00 int13_filter:0x8000; do
  name=${program%%:*}
  if ! as --32 -o "$work/$name.o" "$here/$name.S" ||
     ! ld -m elf_i386 -Ttext "${program##*:}" -e _start -o "$work/$name.elf" "$work/$name.o" ||
     ! objcopy -O binary -j .text "$work/$name.elf" "$work/$name.bin"; then
    echo "FAIL: cannot assemble $name.S"
    exit 1
  fi
done

texts='Invalid partition table|Error loading operating system|Missing operating system'
handed=' dl=80 ind=80 ds=0000'  # what every started probe must report after its tag and entry
far=17825792                     # LBA at 8.5 GiB, past what CHS can address

# name | disk size | filter | entries IND:TYPE:START ("-" = empty) | probe sectors LBA:TAG[:nosig] | expected
#   filter: "-" none, "hide" = no extended disk services, "fail=LBA" = reads of LBA fail
#   expected: "boot MARKER" (debug console shows MARKER + $handed) or "screen TEXT"
cases=(
  "first-active     | 64M | -         | 80:83:2048             | 2048:A              | boot BOOTA p1"
  "second-active    | 64M | -         | 00:83:2048 80:83:4096  | 2048:X 4096:A       | boot BOOTA p2"
  "beyond-8GiB      | 9G  | -         | 80:07:$far             | $far:A              | boot BOOTA p1"
  "no-active        | 64M | -         | 00:83:2048 00:83:4096  | 2048:A 4096:A       | screen Invalid partition table"
  "two-active       | 64M | -         | 80:83:2048 80:83:4096  | 2048:A 4096:A       | screen Invalid partition table"
  "bad-indicator    | 64M | -         | 80:83:2048 01:83:4096  | 2048:A 4096:A       | screen Invalid partition table"
  "no-signature     | 64M | -         | 80:83:2048             | 2048:A:nosig        | screen Missing operating system"
  "chs-read         | 4G  | hide      | - 00:83:2048 - 80:83:7000000 | 2048:X 7000000:A | boot BOOTA p4"
  "chs-out-of-reach | 9G  | hide      | 80:83:$far             | $far:A              | screen Error loading operating system"
  "fat32-backup     | 64M | fail=2048 | 80:0C:2048             | 2048:A 2054:B       | boot BOOTB p1"
  "read-error       | 64M | fail=2048 | 80:07:2048             | 2048:A 2054:B       | screen Error loading operating system"
)

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; printf '%s' "${s%"${s##*[![:space:]]}"}"; }

# run_case NAME: boots the image, leaves the debug console in $log and the screen in $screen.
run_case() {
  local name=$1 sock=$work/$1.sock
  log=$work/$name.log
  screen=
  : >"$log"
  timeout -k 5 60 qemu-system-x86_64 -machine pc -m 64 -display none -net none -boot c -no-reboot \
    -drive "file=$work/$name.img,format=raw,if=ide" -debugcon "file:$log" \
    -qmp "unix:$sock,server=on,wait=off" >"$work/$name.qemu" 2>&1 &
  qemu_pid=$!
  local i
  for ((i = 0; i < 80; i++)); do  # at most about 20 s
    sleep 0.25
    kill -0 "$qemu_pid" 2>/dev/null || break
    grep -q BOOT "$log" && break
    [[ -S $sock ]] || continue
    screen=$(python3 "$here/bootdisk.py" screen "$sock" "$work/$name.vga" 2>/dev/null)
    grep -Eq "$texts" <<<"$screen" && break
  done
  sleep 0.5  # let a report finish, and show that nothing follows an error text
  [[ -S $sock ]] && screen=$(python3 "$here/bootdisk.py" screen "$sock" "$work/$name.vga" 2>/dev/null)
  stop_qemu
}

passed=0
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name size filter entries sectors expected <<<"$row"
  name=$(trim "$name") size=$(trim "$size") filter=$(trim "$filter")
  expected=$(trim "$expected")

  args=(image "$work/$name.img" --size "$(numfmt --from=iec "$size")"
        --boot-code "$boot_code" --probe "$work/probe_sector.bin")
  for e in $entries; do args+=(--entry "$e"); done
  for s in $sectors; do args+=(--sector "$s"); done
  case $filter in
    hide) args+=(--filter "$work/int13_filter.bin" --hide-extensions) ;;
    fail=*) args+=(--filter "$work/int13_filter.bin" --fail-lba "${filter#fail=}") ;;
  esac
  if ! python3 "$here/bootdisk.py" "${args[@]}"; then
    echo "FAIL $name: cannot build the disk image"
    failed=$((failed + 1))
    continue
  fi
  # Where the boot program is the disk's own MBR, Vardock itself puts it there: the boot code
  # is blanked and then written by /RBC, leaving the partition table as it was.
  if [[ $filter == - ]] &&
     ! { "$vardock" --disk 0="$work/$name.img" /WBC /DSK:0 >/dev/null &&
         "$vardock" --disk 0="$work/$name.img" /RBC /DSK:0 >/dev/null; }; then
    echo "FAIL $name: vardock /WBC or /RBC failed"
    failed=$((failed + 1))
    continue
  fi

  run_case "$name"
  ok=true
  case $expected in
    boot\ *)
      grep -qxF "${expected#boot }$handed" "$log" || ok=false
      grep -Eq "$texts" <<<"$screen" && ok=false
      ;;
    screen\ *)
      text=${expected#screen }
      grep -qF "$text" <<<"$screen" || ok=false
      [[ $(grep -Eo "$texts" <<<"$screen" | sort -u) == "$text" ]] || ok=false
      grep -q BOOT "$log" && ok=false
      ;;
  esac
  rm -f "$work/$name.img"
  if $ok; then
    echo "ok   $name: $expected"
    passed=$((passed + 1))
  else
    echo "FAIL $name: expected $expected"
    echo "  debug console: $(cat "$log")"
    echo "  screen:"
    grep -v '^$' <<<"$screen" | sed 's/^/    /'
    sed 's/^/  qemu: /' "$work/$name.qemu"
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
((failed == 0))
