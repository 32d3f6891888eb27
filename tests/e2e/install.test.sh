#!/usr/bin/env bash
# cmake --install into a prefix gives a working vardock, its compressed manual page, its bash
# completion, its documents and the Ansible module with its example playbooks, and the page and --help name the same options and every command.
set -euo pipefail
vardock=$1
build=$(dirname "$vardock")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
installed=$prefix/bin/vardock
page=$prefix/share/man/man8/vardock.8.gz
[ -x "$installed" ] || { echo "no installed binary"; exit 1; }
[ -f "$page" ] || { echo "no installed manual page"; exit 1; }
for file in share/bash-completion/completions/vardock share/doc/vardock/README.md share/doc/vardock/copyright \
  share/vardock/ansible/library/vardock.py share/vardock/ansible/mbr-backup.yml share/vardock/ansible/mbr-restore.yml; do
  [ -f "$prefix/$file" ] || { echo "no installed $file"; exit 1; }
done
# The installed program is only ever started on an image of its own.
truncate -s 1M "$prefix/disk.img"
[ "$("$installed" --disk 0="$prefix/disk.img" --version | head -1)" = "vardock 2.2.100" ] ||
  { echo "installed binary does not run"; exit 1; }

if command -v man > /dev/null; then
  text=$(MANWIDTH=100 man -l "$page" 2> /dev/null)
else
  text=$(gzip -dc "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g')
fi
[ -n "$text" ] || { echo "the manual page shows nothing"; exit 1; }
help=$("$installed" --disk 0="$prefix/disk.img" --help)
for option in --disk --geometry --expect --read-only --force --list --help --version; do
  grep -q -- "$option" <<< "$help" || { echo "--help lacks $option"; exit 1; }
  grep -q -- "$option" <<< "$text" || { echo "the manual page lacks $option"; exit 1; }
done
for command in BCK RST VFY CHK LST CLR NEW DSP DMP WPE BPT WBC RBC ZVB RVB SIG EPT PTM ST0 RT0 VT0 WT0 CT0 DT0; do
  grep -qw "$command" <<< "$text" || { echo "the manual page lacks $command"; exit 1; }
done
for section in "EXIT STATUS" FILES EXAMPLES; do
  grep -q "$section" <<< "$text" || { echo "the manual page lacks $section"; exit 1; }
done
echo ok
