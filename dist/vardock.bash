# bash completion for vardock                                        -*- shell-script -*-
# The program options; disk numbers for --disk N= and --geometry N=, and file names after
# --disk N=; Vardock's commands and switches in upper case, as its help page (/?) shows them,
# matched case-insensitively: /bc and /BC both complete to /BCK, /dsk: offers the disks,
# /sec: the spare sectors and /fil: the backup files of the current directory.

# Replies are whole words; readline replaces only the part of the word after its last
# word-break character ('=' or ':' as a rule), so that part is what each reply keeps.
_vardock_fit_replies()
{
    local word=$1 head=$1 i
    while [[ -n $head && $COMP_WORDBREAKS != *"${head: -1}"* ]]; do
        head=${head%?}
    done
    ((${#head})) || return 0
    for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]=${COMPREPLY[i]:${#head}}
    done
}

# Offers each candidate that starts with the typed word, ignoring case; a single reply that
# ends in '=' or ':' wants its value typed right after it.
_vardock_offer()
{
    local word=$1 candidate
    shift
    for candidate in "$@"; do
        [[ ${candidate^^} == "${word^^}"* ]] && COMPREPLY+=("$candidate")
    done
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *[=:] ]]; then
        compopt -o nospace
    fi
    _vardock_fit_replies "$word"
}

# The names of the backup files and track 0 images here (NAME.128 to NAME.131), as /FIL:NAME.
_vardock_backup_names()
{
    local file name
    for file in *.12[89] *.13[01]; do
        [[ -f $file ]] || continue
        name=${file%.*}
        [[ ${#name} -le 8 && $name != *[.\ /:]* ]] && printf '/FIL:%s\n' "$name"
    done | sort -u
}

# Commands and switches; a keyword already on the line is not offered again.
_vardock_command()
{
    local word=$1 typed keyword
    local -a candidates=()
    case ${word^^} in
    /DSK:*) candidates=(/DSK:0 /DSK:1 /DSK:2 /DSK:3 /DSK:A) ;;
    /SEC:*) candidates=(/SEC:{2..10}) ;;
    /FIL:*) mapfile -t candidates < <(_vardock_backup_names) ;;
    /PTM:*) return ;;
    *)
        typed=" ${words[*]:1:cword-1} "
        typed=${typed^^}
        for keyword in /BCK /RST /VFY /CHK /LST /CLR /ST0 /RT0 /VT0 /WT0 /CT0 /DT0 /NEW /DSP \
            /DMP /WPE /BPT /WBC /RBC /ZVB /RVB /SIG /EPT /PTM: /DSK: /SEC /SEC: /FIL /FIL: /?; do
            [[ $typed == *" ${keyword%:}"[\ :]* ]] || candidates+=("$keyword")
        done
        ;;
    esac
    _vardock_offer "$word" "${candidates[@]}"
}

# The path of --disk N=PATH: file names, block devices included.
_vardock_disk_path()
{
    local disk=${1%%=*} cur=${1#*=} i
    _filedir
    for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]=$disk=${COMPREPLY[i]}
    done
    _vardock_fit_replies "$1"
}

# True once the command has begun: after a word that is not an option, or after a lone --.
_vardock_in_command()
{
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        --disk | --geometry | --expect | --repair-gpt | -d | -g) ((i++)) ;;
        --) return 0 ;;
        -*) ;;
        *) return 0 ;;
        esac
    done
    return 1
}

_vardock()
{
    local cur prev words cword
    _init_completion -n =: || return

    if _vardock_in_command; then
        _vardock_command "$cur"
        return
    fi
    case $prev in
    --disk | --geometry | -d | -g)
        if [[ ($prev == --disk || $prev == -d) && $cur == [0-3]=* ]]; then
            _vardock_disk_path "$cur"
        elif [[ $cur != *=* ]]; then
            _vardock_offer "$cur" 0= 1= 2= 3=
        fi
        return
        ;;
    --repair-gpt)
        _vardock_offer "$cur" 0 1 2 3
        return
        ;;
    --expect)
        if [[ $cur == [0-3]=* && $cur != *:* ]]; then
            _vardock_offer "$cur" "${cur%%=*}="{size,serial,wwid,model,disk-id,gpt-guid}:
        elif [[ $cur != *=* ]]; then
            _vardock_offer "$cur" 0= 1= 2= 3=
        fi
        return
        ;;
    esac
    case $cur in
    -*) _vardock_offer "$cur" --disk --geometry --expect --read-only --force --no-act --no-undo --undo --undo-list --repair-gpt --color= --list --json --help --version -- ;;
    /*) _vardock_command "$cur" ;;
    '')
        _vardock_offer "$cur" --disk --geometry --expect --read-only --force --no-act --no-undo --undo --undo-list --repair-gpt --color= --list --json --help --version
        _vardock_command "$cur"
        ;;
    esac
} &&
    complete -F _vardock vardock

# ex: filetype=sh
