# bash completion for trevisk: options, size names after -m and -i, folders elsewhere (files for
# a lookup's catalogues).

_trevisk() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--help --folder --rfolder --verbose --media_free --first_medium_free
        --cuda_device --output --global --time_limit --list --iso --path_lists
        --one_file_system --depth --exclude --sort --keep_order --skip_too_big --version
        --format --no_progress --iexclude --exclude_from --folder_depth --split_big
        --catalogue --label --where --skip_unreadable --together --images --verify --check_images"
    local sizes="cd650 cd700 cd800 cd900 dvd1 dvd2 dvd3 dvd4 dvd5 dvd9 dvd10 dvd14 dvd18
        bdmini bdminidd bd bddd dvd+r dvd-r dvd+r-dl dvd-r-dl bd-r bd-r-dl bd-r-xl bd-r-qxl"
    COMPREPLY=()
    case $prev in
        -m | --media_free | -i | --first_medium_free)
            COMPREPLY=($(compgen -W "$sizes" -- "$cur"))
            return
            ;;
        -o | --output | -l | --list | --exclude_from | --catalogue | --verify)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "json text" -- "$cur"))
            return
            ;;
        -c | --cuda_device | -t | --time_limit | -d | --depth | --folder_depth | --exclude | \
            --iexclude | --label | --where)
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W "name time" -- "$cur"))
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    # A lookup's arguments are catalogues; otherwise -f, -r, -p and plain arguments name folders.
    if [[ " ${COMP_WORDS[*]} " == *" --where "* ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}
complete -F _trevisk trevisk
