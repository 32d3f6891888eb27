#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vardock need, when any is missing
# (lld: the static program's startup layout, see CMakeLists.txt; util-linux, mount, e2fsprogs
# and gdisk: the loop-device and GPT script tests: losetup, partx, flock, blockdev, mkfs.ext4,
# e2fsck, sgdisk; grub-pc-bin and syslinux-common: boot code to recognise; linux-image-amd64,
# busybox-static and cpio: the stock-kernel test, which boots Debian's kernel in QEMU;
# python3-jsonschema: the JSON documents checked against docs/vardock.schema.json; ansible-core:
# the fleet test, which runs the Ansible module's playbooks; libblkid-dev and uuid-dev: the
# static archives of the signature probe; f2fs-tools, exfatprogs, dosfstools, hfsutils and
# hfsprogs, where the release still has it: the superfloppies of the signature test).
set -euo pipefail
packages=(cmake g++ lld make libgtest-dev libgmock-dev fdisk gdisk util-linux mount e2fsprogs qemu-system-x86 tmux clang
  binutils python3 dpkg-dev lintian bash-completion file gzip strace grub-pc-bin syslinux-common
  linux-image-amd64 busybox-static cpio python3-jsonschema ansible-core libblkid-dev uuid-dev f2fs-tools exfatprogs
  dosfstools hfsutils)
# Debian 12 dropped hfsprogs; the test that uses it skips its case without it.
if apt-cache policy hfsprogs 2>/dev/null | grep -q "Candidate: [0-9]"; then packages+=(hfsprogs); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
