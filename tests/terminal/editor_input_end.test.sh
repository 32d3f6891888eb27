#!/usr/bin/env bash
# Keys from a pipe: input that ends in the middle of an entry edit counts as Esc for every key
# asked after it, so the editor ends without writing; a script that ends in S writes.
set -euo pipefail
VARDOCK=$(realpath "${1:?usage: $0 /path/to/vardock}")
source "$(dirname "$0")/../support/script_lib.sh"
enter_work_dir vardock-input-end

python3 - <<'PY'
with open("disk.img", "wb") as f:
    f.truncate(1048576)
    f.seek(446)
    f.write(bytes.fromhex("800101000706FE3F3F000000C1DB1800") + bytes(48) + b"\x55\xaa")
PY
cp disk.img before.img

run() {
    local status=0
    printf '%b' "$1" | timeout 20 "$VARDOCK" --disk 0=disk.img --geometry 0=1024/255/63 /EPT /DSK:0 \
        > out.txt 2> err.txt || status=$?
    echo "$status"
}

for keys in '' '1' '1128\r0' '1128\r0c\r1\r' '\x1b' 'g12' 'B5' '21\r'; do
    status=$(run "$keys")
    [ "$status" = 0 ] || fail "keys '$keys': exit code $status"
    [ ! -s err.txt ] || fail "keys '$keys': $(cat err.txt)"
    grep -qx "Changes NOT saved to MBR for disk 128 (0)" out.txt || fail "keys '$keys': $(tail -3 out.txt)"
    tail -1 out.txt | grep -qx "End" || fail "keys '$keys': the last line is $(tail -1 out.txt)"
    cmp -s disk.img before.img || fail "keys '$keys' wrote to the image"
    grep -q $'\e' out.txt && fail "keys '$keys': escape sequences in the output to a file"
done

status=$(run '2128\r0c\r0\r1\r1\r1023\r254\r63\r\r\rS')
[ "$status" = 0 ] || fail "exit code $status"
grep -qx "Changes saved to MBR for disk 128 (0)" out.txt || fail "$(tail -3 out.txt)"
changed=$(cmp -l before.img disk.img | awk '{ print $1 - 1 }' || true)
for offset in $changed; do
    [ "$offset" -ge 462 ] && [ "$offset" -le 477 ] || fail "byte $offset changed"
done
[ "$(od -An -tx1 -j462 -N16 disk.img | tr -d ' \n')" = "800101000cfeffff3f000000c103fb00" ] ||
    fail "entry 2 is $(od -An -tx1 -j462 -N16 disk.img)"
echo "PASS"
