#!/usr/bin/env bash
# cmake --install into a prefix gives a working vardock, its compressed manual page, its bash
# completion, its documents and the Ansible module with its example playbooks, and the page and --help name the same options and every command.
set -euo pipefail
vardock=$(realpath "$1")
build=$(dirname "$vardock")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools cmake gzip
enter_work_dir vardock-install
prefix=$work
cmake --install "$build" --prefix "$prefix" > /dev/null
installed=$prefix/bin/vardock
page=$prefix/share/man/man8/vardock.8.gz
[ -x "$installed" ] || fail "no installed binary"
[ -f "$page" ] || fail "no installed manual page"
for file in share/bash-completion/completions/vardock share/doc/vardock/README.md share/doc/vardock/copyright \
  share/vardock/ansible/library/vardock.py share/vardock/ansible/mbr-backup.yml share/vardock/ansible/mbr-restore.yml; do
  [ -f "$prefix/$file" ] || fail "no installed $file"
done
# The installed program is only ever started on an image of its own.
truncate -s 1M "$prefix/disk.img"
[ "$("$installed" --disk 0="$prefix/disk.img" --version | head -1)" = "vardock 2.2.100" ] ||
  fail "installed binary does not run"

if command -v man > /dev/null; then
  text=$(MANWIDTH=100 man -l "$page" 2> /dev/null)
else
  text=$(gzip -dc "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g')
fi
[ -n "$text" ] || fail "the manual page shows nothing"
help=$("$installed" --disk 0="$prefix/disk.img" --help)
for option in --disk --geometry --expect --read-only --force --list --help --version; do
  grep -q -- "$option" <<< "$help" || check "--help lacks $option"
  grep -q -- "$option" <<< "$text" || check "the manual page lacks $option"
done
for command in BCK RST VFY CHK LST CLR NEW DSP DMP WPE BPT WBC RBC ZVB RVB SIG EPT PTM ST0 RT0 VT0 WT0 CT0 DT0; do
  grep -qw "$command" <<< "$text" || check "the manual page lacks $command"
done
for section in "EXIT STATUS" FILES EXAMPLES; do
  grep -q "$section" <<< "$text" || check "the manual page lacks $section"
done
finish_checks
