# Bash completion for ostrelline: its jobs, each job's options, the values
# some of them take, the parameter names of the plug-in the command line
# would load, and file names.
#
# The words are read again from COMP_LINE up to the cursor, split at blanks
# only: bash also splits at = and :, which would part "-s Bass=0.7,Hi" and
# "--set=High". What a reply replaces is still bash's own current word.

# The parameter names that "ostrelline info" reports for the plug-in this
# command line names with --plugin, or the default one.
_ostrelline_parameters()
{
    local program=$1
    shift
    local -a words=("$@") plugin=()
    local i
    for ((i = 0; i < ${#words[@]}; i++)); do
        case ${words[i]} in
        --plugin) plugin=(--plugin "${words[i + 1]:-}") ;;
        --plugin=*) plugin=(--plugin "${words[i]#--plugin=}") ;;
        esac
    done
    "$program" info "${plugin[@]}" 2>/dev/null | while read -r index name _; do
        [[ $index =~ ^[0-9]+$ && -n $name ]] && printf '%s\n' "$name"
    done
}

# NAME=VALUE[,NAME=VALUE...]: the name after the last comma, from the
# plug-in's own names; a value is left to the user.
_ostrelline_assignments()
{
    local typed=$1 word=$2
    shift 2
    local part=${typed##*,}
    [[ $part == *=* ]] && return
    local kept=${word%"$part"}
    local name
    while read -r name; do
        [[ $name == "$part"* ]] && COMPREPLY+=("$kept$name=")
    done < <(_ostrelline_parameters "$@")
    compopt -o nospace 2>/dev/null
}

_ostrelline_files()
{
    local word=$1 pattern=${2:-}
    compopt -o filenames 2>/dev/null
    if [[ -n $pattern ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$word"; compgen -f -X "!$pattern" -- "$word")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$word")
    fi
}

_ostrelline()
{
    local typed=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -ra words <<<"$typed"
    [[ -z $typed || $typed == *[[:blank:]] ]] && words+=("")
    local count=${#words[@]}
    local cur=${words[count - 1]} prev=${words[count - 2]:-}
    local word=${COMP_WORDS[COMP_CWORD]:-}
    local job=${words[1]:-} action=${words[2]:-}
    COMPREPLY=()

    if ((count == 2)); then
        mapfile -t COMPREPLY < <(compgen -W "render response preset info --help --version" -- "$cur")
        return
    fi
    if [[ $job == preset && $count == 3 ]]; then
        mapfile -t COMPREPLY < <(compgen -W "save show load --help" -- "$cur")
        return
    fi

    case $prev in
    -s | --set)
        _ostrelline_assignments "$cur" "$word" "${words[0]}" "${words[@]:1:count-2}"
        return
        ;;
    --preset) _ostrelline_files "$word" '*.fxp'; return ;;
    --plugin) _ostrelline_files "$word" '*.so'; return ;;
    -o | --output) _ostrelline_files "$word"; return ;;
    -b | --bits)
        mapfile -t COMPREPLY < <(compgen -W "16 24 32 float double" -- "$cur")
        return
        ;;
    --format)
        mapfile -t COMPREPLY < <(compgen -W "wav w64 rf64 flac ogg oga opus aiff aif caf au raw mp3" -- "$cur")
        return
        ;;
    --raw | --block | -j | --jobs | --rate | --size | --name) return ;;
    esac
    case $cur in
    --set=*)
        _ostrelline_assignments "${cur#--set=}" "$word" "${words[0]}" "${words[@]:1:count-2}"
        return
        ;;
    esac

    local options files=""
    case $job in
    render)
        options="-s --set --preset -o --output -b --bits --format --raw --block --double --no-dither
                 --sanitize --clip-error --strict --no-tags -j --jobs -q --quiet --plugin --help"
        ;;
    response) options="-s --set --preset --compare --rate --size -o --output -q --quiet --plugin --help" ;;
    preset)
        files='*.fxp'
        case $action in
        save) options="-s --set --preset --name --params -q --quiet --plugin --help" ;;
        load) options="--plugin --help" ;;
        *) options="--help" ;;
        esac
        ;;
    info) options="--plugin --help" ;;
    *) return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ $job == render || $job == preset ]]; then
        _ostrelline_files "$word" "$files"
    fi
}

complete -F _ostrelline ostrelline
