# The golden outputs: what Vardock prints, byte for byte, for a fixed set of runs on fixed
# images. Shared by golden.test.sh (compares) and regenerate.sh (rewrites the files).
#   source "$(dirname "$0")/golden_lib.sh"   (after tests/support/script_lib.sh)
#
# Each output is one file of this folder: NAME.txt for lines, NAME.json for a JSON document, and
# exit-codes.txt with the exit code of every run. The images are made the same each time
# (fixed disk identifiers and GUIDs), every run happens in $work/golden, and one filter,
# golden_filter, puts placeholders where a run's output cannot be the same twice:
#   the work directory (a temporary name, as given and as resolved)   -> @WORK@
#   a date and time of day, "2027-01-05 01:56:21"                     -> @DATE@ @TIME@
#   an undo journal's name, "vardock-20270105-015621.511218-0016734"  -> vardock-@STAMP@
# (a journal's name is its run's time and process id). Nothing else is replaced.

GOLDEN_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The tools that make the images: sfdisk (a DOS table), sgdisk (a GPT), fdisk (a GPT laid out in
# 4096-byte sectors on a plain file, which needs no loop device and so no root).
golden_tools=(sfdisk sgdisk fdisk diff)

# A text as a sed pattern that matches it literally.
golden_literal() {
    printf '%s' "$1" | sed -e 's/[][\.*^$#|]/\\&/g'
}

# golden_filter: standard input to standard output, with the placeholders above.
golden_filter() {
    local given resolved
    given=$(golden_literal "$work")
    resolved=$(golden_literal "$(cd "$work" 2>/dev/null && pwd -P || echo "$work")")
    sed -E \
        -e "s#$resolved#@WORK@#g" \
        -e "s#$given#@WORK@#g" \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}#@DATE@ @TIME@#g' \
        -e 's#vardock-[0-9]{8}-[0-9]{6}\.[0-9]+-[0-9]+#vardock-@STAMP@#g'
}

# The images, in the current directory: an MBR made by sfdisk, a GPT made by sgdisk and a GPT of
# 4096-byte sectors made by fdisk, 8 MiB each, with fixed identifiers and GUIDs.
golden_images() {
    truncate -s 8M mbr.img gpt.img gpt4k.img
    printf 'label: dos\nlabel-id: 0x12345678\n2048,4096,7,*\n,4096,c\n' | sfdisk -q mbr.img >/dev/null
    sgdisk -U 11111111-2222-3333-4444-555555555555 -n 1:2048:6143 -t 1:8300 \
        -u 1:aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee -c 1:data gpt.img >/dev/null 2>&1 ||
        fail "sgdisk cannot make gpt.img"
    # fdisk's dialogue: a new GPT, its disk GUID (expert i), partition 1 at 4096-byte sectors
    # 256-767, its GUID (expert u; the only partition is chosen without asking), write.
    printf '%s\n' g x i 11111111-2222-3333-4444-666666666666 r n 1 256 767 \
        x u aaaaaaaa-bbbb-cccc-dddd-ffffffffffff r w | fdisk -b 4096 gpt4k.img >/dev/null 2>&1 ||
        fail "fdisk cannot make gpt4k.img"
    [ "$(head -c 4104 gpt4k.img | tail -c 8)" = "EFI PART" ] || fail "gpt4k.img has no GPT header at byte 4096"
}

# golden_run NAME.EXT ARG...: vardock ARG... in the current directory, its standard output
# filtered into $golden_out/NAME.EXT and its exit code into $golden_out/exit-codes.txt; standard
# error goes to $work/stderr.log, which is no golden output.
golden_run() {
    local name=$1 code=0
    shift
    "$vardock" "$@" </dev/null >"$work/stdout" 2>>"$work/stderr.log" || code=$?
    golden_filter <"$work/stdout" >"$golden_out/$name"
    echo "$name $code" >>"$golden_out/exit-codes.txt"
}

# golden_fresh_copy: $work/golden/run made again from $work/golden/base, and entered.
golden_fresh_copy() {
    cd "$work/golden" && rm -rf run && cp -a base run && cd run || fail "cannot copy the base image"
}

# golden_outputs BINARY OUT: every golden output of BINARY into the directory OUT. Needs $work
# (enter_work_dir).
golden_outputs() {
    vardock=$1
    golden_out=$2
    mkdir -p "$golden_out" "$work/golden/base"
    export LC_ALL=C TZ=UTC
    unset COLUMNS LINES NO_COLOR
    # The runs that prepare the base keep no journal; the --json runs keep theirs apart from
    # those that --undo-list lists.
    export VARDOCK_UNDO_DIR=$work/journals-json
    cd "$work/golden/base" || fail "no base directory"
    golden_images
    "$vardock" --disk 0=mbr.img --no-undo /BCK /DSK:0 /SEC:5 >/dev/null 2>&1 </dev/null ||
        fail "cannot back up the MBR to sector 5"
    "$vardock" --disk 0=mbr.img --no-undo /BCK /DSK:0 /FIL:MBR_BACK >/dev/null 2>&1 </dev/null ||
        fail "cannot back up the MBR to MBR_BACK.128"

    # --help opens no disk; the disk is bound all the same, as every run of a test binds one.
    golden_run help.txt --disk 0=mbr.img --help
    # The command page as a pipe sees it: standard output is a file here.
    golden_run commands.txt --disk 0=mbr.img "/?"
    # Disk 1 is left unbound: absent.
    golden_run list.txt --disk 0=mbr.img --disk 2=gpt.img --disk 3=gpt4k.img --list
    golden_run list.json --disk 0=mbr.img --disk 2=gpt.img --disk 3=gpt4k.img --list --json

    # One --json document per kind of command, each on a fresh copy of the base.
    local row name tail
    local -a words
    for row in \
        "bck-sector|/BCK /DSK:0 /SEC" \
        "bck-file|/BCK /DSK:0 /FIL:SAVED" \
        "vfy|/VFY /DSK:0 /FIL:MBR_BACK" \
        "chk|/CHK /DSK:0" \
        "lst|/LST /DSK:0" \
        "dsp|/DSP /DSK:0" \
        "dsp-gpt|/DSP /DSK:1" \
        "wpe|/WPE /DSK:0" \
        "rst|/RST /DSK:0 /SEC:5" \
        "st0|/ST0 /DSK:0 /FIL:TRACK" \
        "ptm|/PTM:D1H2 /DSK:0"; do
        IFS='|' read -r name tail <<<"$row"
        read -r -a words <<<"$tail"
        golden_fresh_copy
        golden_run "json-$name.json" --disk 0=mbr.img --disk 1=gpt.img --json -- "${words[@]}"
    done

    # The undo journals of two runs, newest first.
    export VARDOCK_UNDO_DIR=$work/journals
    golden_fresh_copy
    "$vardock" --disk 0=mbr.img /BCK /DSK:0 /SEC:7 >/dev/null 2>>"$work/stderr.log" </dev/null ||
        fail "the first journalled run failed"
    "$vardock" --disk 0=mbr.img /PTM:D1H2 /DSK:0 >/dev/null 2>>"$work/stderr.log" </dev/null ||
        fail "the second journalled run failed"
    golden_run undo-list.txt --disk 0=mbr.img --undo-list
    cd "$work" || fail "cannot leave the runs' directory"
}

# The golden outputs kept in this folder, by name.
golden_kept_files() {
    (cd "$GOLDEN_DIR" && ls -- *.txt *.json 2>/dev/null)
}
