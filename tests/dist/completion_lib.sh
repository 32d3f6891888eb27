# Shared by the completion and package tests: what bash completion offers for vardock.
#   source "$(dirname "$0")/completion_lib.sh"

bash_completion_script=/usr/share/bash-completion/bash_completion

# Prints, one a line, the replies of vardock's completion for a command line typed so far (the
# cursor at its end). The completion is loaded the way bash-completion loads it on the first
# Tab: from <data-dir>/bash-completion/completions/vardock, <data-dir> taking the place of
# /usr/share. The line is split into words as readline splits it: at blanks, and around each
# run of word-break characters ('=' and ':'), a word of its own.
completion_replies() {
    local data_dir=$1 line=$2
    LC_ALL=C XDG_DATA_DIRS=$data_dir BASH_COMPLETION_USER_DIR=/nonexistent \
        bash --norc --noprofile -c '
        source "$1" && __load_completion vardock || { echo "no completion for vardock"; exit 3; }
        line=$2 word="" kind="" COMP_WORDS=()
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            if [[ $c == [[:blank:]] ]]; then next=blank
            elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then next=break
            else next=text; fi
            if [[ $next != "$kind" && -n $word ]]; then COMP_WORDS+=("$word"); word=""; fi
            [[ $next == blank ]] || word+=$c
            kind=$next
        done
        [[ -n $word || $kind == blank ]] && COMP_WORDS+=("$word")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
        COMPREPLY=()
        _vardock vardock "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2> /dev/null
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$bash_completion_script" "$line"
}

# The command that bash runs to complete vardock once the completion is loaded, as
# `complete -p vardock` shows it.
completion_binding() {
    XDG_DATA_DIRS=$1 BASH_COMPLETION_USER_DIR=/nonexistent bash --norc --noprofile -c '
        source "$1" && __load_completion vardock && complete -p vardock' _ "$bash_completion_script"
}
