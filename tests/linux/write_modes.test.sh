#!/usr/bin/env bash
# What -n, -r and -f say holds on every way to write: a command line, a command typed in the
# menus and --undo, on an image file and on a loop device of it (as root), and --repair-gpt. Each row checks the
# disk's bytes, the journal directory, standard output and the exit code:
#   none and -f write, and keep a journal of the write;
#   -n writes nothing and keeps no journal, with the real run's standard output and exit code;
#   -r writes nothing and keeps no journal, and its writes fail (exit 3).
set -uo pipefail
vardock=$(realpath "$1")
source "$(dirname "$0")/../support/script_lib.sh"
require_tools sfdisk cmp sha256sum
enter_work_dir

hash_of() { sha256sum <"$1" | cut -c1-64; }
journals_in() { (cd "$1" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# The image: boot code, a disk signature and a partition. "pre" before the /WPE of the setup,
# "post" after it; the setup's journal is the one --undo takes back.
truncate -s 16M pre.img
printf 'label: dos\nlabel-id: 0x12345678\n2048,8192,7,*\n' | sfdisk -q pre.img
printf 'boot' | dd of=pre.img conv=notrunc status=none

# The ways to write: the words after the options, and the keys on standard input.
way_words() {
    case $1 in
    command) echo "/WPE /DSK:0" ;;
    menu) echo "" ;;
    undo) echo "--undo" ;;
    esac
}
way_keys() { if [ "$1" = menu ]; then printf '/WPE /DSK:0\r\r\033\033'; fi; }
# What the disk holds before a row of the way, and after a run that writes.
# The real run's lines as a dry run says them: a line telling what was written says what would
# be ("Would repair: 2 sectors to write", "Would take back ...: 1 sector to put back"); every
# other line is the same.
would() {
    sed -e 's/^Repaired: \([0-9]*\) \(sectors\{0,1\}\) written, /Would repair: \1 \2 to write, /' \
        -e 's/^Took back /Would take back /' -e 's/ put back, / to put back, /g' "$1"
}
way_start() { [ "$1" = undo ] && echo post.img || echo pre.img; }
way_end() { [ "$1" = undo ] && echo pre.img || echo post.img; }

# run_rows KIND DISK IMAGE: every option with every way; DISK is bound, IMAGE holds its bytes.
run_rows() {
    local kind=$1 disk=$2 image=$3 way option words code expected_code want
    # The setup: the real /WPE on this very disk, so that its journal names this disk.
    cat pre.img >"$image"
    reset_cache "$disk"
    rm -rf setup-undo
    VARDOCK_UNDO_DIR=$PWD/setup-undo "$vardock" --disk 0="$disk" /WPE /DSK:0 >/dev/null 2>&1 </dev/null ||
        fail "$kind: the setup /WPE"
    cp "$image" post.img
    for way in command menu undo; do
        words=$(way_words "$way")
        for option in "" -f -n -r; do
            cat "$(way_start "$way")" >"$image"
            reset_cache "$disk"
            rm -rf undo && cp -a setup-undo undo
            local journals_before
            journals_before=$(journals_in undo)
            # shellcheck disable=SC2086
            way_keys "$way" | VARDOCK_UNDO_DIR=$PWD/undo "$vardock" $option --disk 0="$disk" $words >out 2>err
            code=$?
            local row="$kind, $way, ${option:-no option}"
            case $option in
            "" | -f)
                [ "$(hash_of "$image")" = "$(hash_of "$(way_end "$way")")" ] || check "$row: the disk is not as the write leaves it"
                [ "$(journals_in undo | wc -l)" -gt "$(wc -l <<<"$journals_before")" ] || check "$row: no journal of the write"
                [ "$code" = 0 ] || check "$row: exit code $code: $(cat err)"
                [ -z "$option" ] && cp out "real-$way.out" && echo "$code" >"real-$way.code"
                ;;
            -n | -r)
                [ "$(hash_of "$image")" = "$(hash_of "$(way_start "$way")")" ] || check "$row: the disk was written"
                [ "$(journals_in undo)" = "$journals_before" ] || check "$row: the journal directory changed"
                ;;
            esac
            case $option in
            -n)
                expected_code=$(cat "real-$way.code")
                [ "$code" = "$expected_code" ] || check "$row: exit code $code, the real run's $expected_code"
                would "real-$way.out" | cmp -s out - || check "$row: standard output differs from the real run's: $(would "real-$way.out" | diff - out | head -4)"
                want="vardock: no-act: disk 0"
                grep -qF "$want" err || check "$row: standard error does not tell the would-be write: $(cat err)"
                ;;
            -r)
                # The menus end as menus do; the write inside them still failed.
                [ "$way" = menu ] && expected_code=0 || expected_code=3
                [ "$code" = "$expected_code" ] || check "$row: exit code $code, not $expected_code"
                ;;
            esac
        done
    done
}

reset_cache() { [ -b "$1" ] && blockdev --flushbufs "$1"; return 0; }

cp pre.img disk.img
run_rows image disk.img disk.img

# --repair-gpt on a GPT image whose backup header is zeroed: the same rules.
if command -v sgdisk >/dev/null 2>&1; then
    truncate -s 16M gpt-pre.img
    sgdisk -n 1:1M:+4M gpt-pre.img >/dev/null 2>&1 || fail "sgdisk"
    dd if=/dev/zero of=gpt-pre.img bs=512 seek=$((16 * 2048 - 1)) count=1 conv=notrunc status=none
    for option in "" -f -n -r; do
        cp gpt-pre.img gpt.img
        rm -rf undo && mkdir -m 700 undo
        # shellcheck disable=SC2086
        VARDOCK_UNDO_DIR=$PWD/undo "$vardock" $option --disk 0=gpt.img --repair-gpt 0 >out 2>err </dev/null
        code=$?
        row="image, --repair-gpt, ${option:-no option}"
        case $option in
        "" | -f)
            [ "$code" = 0 ] || check "$row: exit code $code: $(cat err)"
            cmp -s gpt.img gpt-pre.img && check "$row: the disk was not repaired"
            [ "$(journals_in undo | wc -l)" -ge 1 ] || check "$row: no journal of the repair"
            [ -z "$option" ] && cp out real-repair.out && echo "$code" >real-repair.code
            ;;
        -n | -r)
            cmp -s gpt.img gpt-pre.img || check "$row: the disk was written"
            [ -z "$(journals_in undo)" ] || check "$row: a journal was kept"
            ;;
        esac
        if [ "$option" = -n ]; then
            [ "$code" = "$(cat real-repair.code)" ] || check "$row: exit code $code, the real run's $(cat real-repair.code)"
            would real-repair.out | cmp -s out - || check "$row: standard output differs from the real run's: $(would real-repair.out | diff - out | head -4)"
        fi
        [ "$option" = -r ] && [ "$code" != 3 ] && check "$row: exit code $code, not 3"
    done
fi

# The same on a loop device of the image, where loop devices can be made.
if [ "$(id -u)" -eq 0 ] && command -v losetup >/dev/null 2>&1; then
    cp pre.img loop.img
    if loop=$(timeout 20 losetup -f --show loop.img 2>/dev/null); then
        trap 'losetup -d "$loop" 2>/dev/null; rm -rf "$work"' EXIT
        run_rows "loop device" "$loop" loop.img
    else
        echo "no loop device here: the loop-device rows are left out"
    fi
fi

finish_checks
