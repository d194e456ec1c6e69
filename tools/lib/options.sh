# shellcheck shell=bash
# The command line of the tools' scripts: their usage is their header
# comment (from the second line to the `set -e` or `set -u` line), die()
# names the script, and parse_options reads the options into variables.
# Sourced.
#
#   usage                  prints the header comment
#   die MESSAGE            "NAME: MESSAGE" on the standard error, exit 2
#   parse_options SPEC ARGS...
#       SPEC is a list of LETTER:VAR (the option takes a value, which VAR
#       gets) and LETTER=VAR (a flag: VAR gets 1). -h prints the usage and
#       exits 0; an unknown option or a missing value prints it and exits 2.
#       The arguments after the options are left in the array operands.

tool_name=$(basename "$0" .sh)

usage() { sed -n '2,/^set -[eu]/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

die() { echo "$tool_name: $*" >&2; exit 2; }

parse_options() {
    local _spec=$1 _letters=h _item _opt OPTIND=1 OPTARG
    local -A _var=() _takes=()
    shift
    for _item in $_spec; do
        _var[${_item:0:1}]=${_item:2}
        if [ "${_item:1:1}" = : ]; then
            _takes[${_item:0:1}]=1
            _letters+="${_item:0:1}:"
        else
            _letters+=${_item:0:1}
        fi
    done
    while getopts "$_letters" _opt; do
        case $_opt in
            h) usage; exit 0 ;;
            \?) usage; exit 2 ;;
            *) if [ -n "${_takes[$_opt]+set}" ]; then
                   printf -v "${_var[$_opt]}" '%s' "$OPTARG"
               else
                   printf -v "${_var[$_opt]}" 1
               fi ;;
        esac
    done
    shift $((OPTIND - 1))
    operands=("$@")
}
