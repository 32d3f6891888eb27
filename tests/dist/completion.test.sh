#!/usr/bin/env bash
# Bash completion of vardock (dist/vardock.bash) as bash-completion loads it: the program
# options, disk numbers for --disk N= and --geometry N=, file names after --disk N=, and the
# commands and switches in upper case, matched case-insensitively.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_lib.sh"
source "$here/completion_lib.sh"
[ -f "$bash_completion_script" ] || require_tools bash-completion
enter_work_dir vardock-completion

# A data directory as /usr/share would hold it after an install.
mkdir -p share/bash-completion/completions
cp "$here/../../dist/vardock.bash" share/bash-completion/completions/vardock
mkdir images
touch images/disk.img images/data.bin MBR_BACK.128 TRACK0.129 notes.txt

[ "$(completion_binding "$PWD/share")" = "complete -F _vardock vardock" ] ||
    { echo "complete -p vardock: $(completion_binding "$PWD/share")"; exit 1; }

# line typed so far | replies, sorted, separated by single blanks (what the word after its last
# '=' or ':' becomes, since readline replaces only that part)
cases=(
    "vardock --di|--disk"
    "vardock --|-- --color= --disk --expect --force --geometry --help --json --list --no-act --no-undo --read-only --repair-gpt --undo --undo-list --version"
    "vardock --disk 0=images/disk.img --repair-gpt |0 1 2 3"
    "vardock --disk 0=images/disk.img --und|--undo --undo-list"
    "vardock -d |0= 1= 2= 3="
    "vardock -d 0=images/di|images/disk.img"
    "vardock -rn -d 0=images/disk.img /bc|/BCK"
    "vardock --RE|--read-only --repair-gpt"
    "vardock --disk |0= 1= 2= 3="
    "vardock --disk 2|2="
    "vardock --geometry |0= 1= 2= 3="
    "vardock --geometry 1=|"
    "vardock --ex|--expect"
    "vardock --expect |0= 1= 2= 3="
    "vardock --expect 1=|disk-id: gpt-guid: model: serial: size: wwid:"
    "vardock --expect 1=s|serial: size:"
    "vardock --expect 1=serial:S3|"
    "vardock --expect 1=size:512 /bc|/BCK"
    "vardock --disk 0=images/d|images/data.bin images/disk.img"
    "vardock --disk 0=images/di|images/disk.img"
    "vardock --disk 0=images/disk.img --disk 1=ima|images"   # a directory: readline adds the /
    "vardock --disk 0=images/disk.img --r|--read-only --repair-gpt"
    "vardock --disk 0=images/disk.img --rea|--read-only"
    "vardock /BC|/BCK"
    "vardock /bc|/BCK"
    "vardock --disk 0=images/disk.img /b|/BCK /BPT"
    "vardock --disk 0=images/disk.img /bck /B|/BPT"
    "vardock --disk 0=images/disk.img /bck /dsk:|0 1 2 3 A"
    "vardock --disk 0=images/disk.img /bck /DSK:0 /D|/DMP /DSP /DT0"
    "vardock /BCK /DSK:0 /f|/FIL /FIL:"
    "vardock /RST /DSK:0 /fil:|MBR_BACK TRACK0"
    "vardock /RST /DSK:0 /FIL:m|MBR_BACK"
    "vardock /RST /DSK:0 /SEC:1|10"
    "vardock /RST /DSK:0 /sec:|10 2 3 4 5 6 7 8 9"
    "vardock /pt|/PTM:"
    "vardock /PTM:|"
    "vardock /x|"
    "vardock -- /ST|/ST0"
    "vardock /DSP --|"
)
failures=0
for case in "${cases[@]}"; do
    line=${case%%|*}
    expected=${case#*|}
    actual=$(completion_replies "$PWD/share" "$line" | paste -sd ' ')
    if [ "$actual" != "$expected" ]; then
        echo "'$line': expected '$expected', got '$actual'"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1

# Every command and switch of the help page is offered after a '/'.
all=$(completion_replies "$PWD/share" "vardock /" | paste -sd ' ')
for keyword in BCK RST VFY CHK LST CLR ST0 RT0 VT0 WT0 CT0 DT0 NEW DSP DMP WPE BPT WBC RBC ZVB RVB SIG \
    EPT PTM: DSK: SEC: FIL: '?'; do
    [[ " $all " == *" /$keyword "* ]] || { echo "'vardock /' does not offer /$keyword: $all"; exit 1; }
done
echo ok
