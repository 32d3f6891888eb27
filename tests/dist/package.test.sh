#!/usr/bin/env bash
# bash scripts/package.sh builds vardock_<version>_<arch>.deb: its files and their owners and
# modes, its control fields (section admin, no dependency beyond libc, a description that says
# nothing is confirmed), no lintian error, and an install with dpkg that runs vardock --version
# and loads the bash completion, then a removal that leaves nothing behind.
#
# The package is installed into a private dpkg root (dpkg --root on a new, empty database), not
# into the machine: the machine's package database and /usr are never touched, even when the
# test stops half-way, and a vardock the machine already has stays as it is. The binary is
# static, so it runs from that root as from /usr/bin.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
source "$here/completion_lib.sh"
require_tools cmake cpack dpkg dpkg-deb dpkg-shlibdeps lintian gzip
[ -f "$bash_completion_script" ] || require_tools bash-completion
[ "$(id -u)" -eq 0 ] || skip "dpkg --root gives the files to root, which needs root"
vardock=$1
build=$(cd "$(dirname "$vardock")" && pwd)/package-test
enter_work_dir vardock-package

bash "$here/../../scripts/package.sh" "$build" > package.log 2>&1 || { cat package.log; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb=$build/vardock_${version}_${arch}.deb
[ -n "$version" ] && [ -f "$deb" ] || { echo "no package $deb; script said: $(cat package.log)"; exit 1; }

# The files, their owners and modes.
expected="-rwxr-xr-x root/root ./usr/bin/vardock
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vardock
-rw-r--r-- root/root ./usr/share/doc/vardock/README.md
-rw-r--r-- root/root ./usr/share/doc/vardock/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vardock/copyright
-rw-r--r-- root/root ./usr/share/doc/vardock/vardock.schema.json
-rw-r--r-- root/root ./usr/share/lintian/overrides/vardock
-rw-r--r-- root/root ./usr/share/man/man8/vardock.8.gz
-rw-r--r-- root/root ./usr/share/vardock/ansible/library/vardock.py
-rw-r--r-- root/root ./usr/share/vardock/ansible/mbr-backup.yml
-rw-r--r-- root/root ./usr/share/vardock/ansible/mbr-restore.yml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k3)
[ "$actual" = "$expected" ] || { printf 'files:\n%s\nexpected:\n%s\n' "$actual" "$expected"; exit 1; }
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
[ -z "$dirs" ] || { echo "directories not drwxr-xr-x root/root: $dirs"; exit 1; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=vardock" "Version=$version" "Architecture=$arch" "Section=admin" "Priority=optional"; do
    [ "$(field "${pair%%=*}")" = "${pair#*=}" ] || { echo "${pair%%=*}: '$(field "${pair%%=*}")'"; exit 1; }
done
for dependency in $(field Depends | tr ',' '\n' | awk '{ print $1 }'); do
    [ "$dependency" = libc6 ] || { echo "depends on $dependency"; exit 1; }
done
grep -qi "MBR" <<< "$(field Description)" || { echo "the description does not say what vardock does"; exit 1; }
grep -qi "no action asks for confirmation" <<< "$(field Description)" ||
    { echo "the description does not say that nothing is confirmed"; exit 1; }

# Compressed files carry no time stamp (bytes 4-7 of a gzip header), so a rebuild is identical.
mkdir contents
dpkg-deb -x "$deb" contents
for gz in contents/usr/share/man/man8/vardock.8.gz contents/usr/share/doc/vardock/changelog.gz; do
    gzip -t "$gz" && [ "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' ')" = 00000000 ] || { echo "$gz: time stamp"; exit 1; }
done

# lintian: no error (warnings and information are shown in the log).
lintian --fail-on error "$deb" > lintian.log 2>&1 || { cat lintian.log; exit 1; }
cat lintian.log; echo

# Install into a private dpkg root, run it, load its completion.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log="$work/dpkg.log" -i "$deb" > dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' vardock)" = "install ok installed" ] ||
    { echo "dpkg does not list vardock as installed"; exit 1; }
truncate -s 1M "$work/disk.img"
[ "$("$root/usr/bin/vardock" --disk 0="$work/disk.img" --version | head -1)" = "vardock $version" ] ||
    { echo "the installed vardock does not run"; exit 1; }
binding=$(completion_binding "$root/usr/share")
[ "$binding" = "complete -F _vardock vardock" ] || { echo "complete -p vardock: '$binding'"; exit 1; }
for case in "vardock --di|--disk" "vardock /BC|/BCK" "vardock /bc|/BCK"; do
    replies=$(completion_replies "$root/usr/share" "${case%%|*}" | paste -sd ' ')
    [ "$replies" = "${case#*|}" ] || { echo "'${case%%|*}' completes to '$replies'"; exit 1; }
done

# Removal leaves no file of the package behind.
dpkg --root="$root" --log="$work/dpkg.log" -P vardock > dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || { echo "left after removal: $left"; exit 1; }
echo ok
