# shellcheck shell=bash
# The parts shared by the scripts that drive a GUI on a virtual display
# (the xboard matches and analysis checks, scid, ChessX): Xvfb on a free
# display, the clean-up of what they started, and the xboard options of a
# headless run. Sourced; the script defines die() (message, exit 2).
#
#   headless_out_dir MARKER WHAT [SUBDIR]...  empties the output directory $out
#   headless_traps              ends the processes below on exit; INT and TERM exit 1
#   xvfb_require, xboard_require   die unless Xvfb (and xboard) are installed;
#                               xboard_require sets xboard to its path
#   xvfb_start DIR [SCREEN]     a virtual display (SCREEN, 1024x768x24)
#   xboard_gui_args DIR [-OPTION VALUE]...    xboard with its window
#   xboard_match_args DIR [-OPTION VALUE]...  an engine-vs-engine match, -noGUI
#   xboard_start DIR OUT        xboard with xboard_args, run in DIR
#   xboard_wait [LIMIT]         waits for it, at most LIMIT seconds
#   xboard_openings FILE COUNT  a PGN of COUNT short openings for -loadGameFile
#   analysis_require            what an analysis check behind engine_tee.py needs
#   setup_game_pgn FILE FEN     a game of no moves from FEN
#   report_problems REPORT      summary and failures from tools/lib/pv_check.py's report
#   headless_verdict LINE       the failures, then LINE: PASS or FAIL (N)
#
# The clean-up ends the process group gui_pid (the GUI's, SIGKILL), then
# what headless_cleanup_more ends when the script defines it, then Xvfb's
# group xvfb_pid.

# Empties the output directory $out, only when it is empty or holds the
# file MARKER of an earlier run (else dies: "$out is not empty and not
# WHAT"), makes it with its SUBDIRs, sets out to its absolute path and
# leaves MARKER in it.
headless_out_dir() {
    local marker=$1 what=$2
    shift 2
    if [ -e "$out" ]; then
        [ -d "$out" ] || die "$out is not a directory"
        if [ -n "$(ls -A "$out")" ]; then
            [ -e "$out/$marker" ] || die "$out is not empty and not $what"
            rm -rf "$out"
        fi
    fi
    mkdir -p "$out"
    local sub
    for sub in "$@"; do mkdir -p "$out/$sub"; done
    out=$(cd "$out" && pwd)
    touch "$out/$marker"
}

xvfb_pid=
gui_pid=
headless_cleanup() {
    [ -n "$gui_pid" ] && kill -KILL -- "-$gui_pid" 2>/dev/null
    declare -F headless_cleanup_more >/dev/null && headless_cleanup_more
    [ -n "$xvfb_pid" ] && kill -- "-$xvfb_pid" 2>/dev/null
    return 0
}

headless_traps() {
    trap headless_cleanup EXIT
    trap 'exit 1' INT TERM
}

xvfb_require() {
    command -v Xvfb >/dev/null || die "Xvfb is not installed (apt-get install xvfb)"
}

xboard_require() {
    xboard=$(command -v xboard || echo /usr/games/xboard)
    [ -x "$xboard" ] || die "xboard is not installed (apt-get install xboard)"
    xvfb_require
}

# A virtual display on a free number, which Xvfb picks and writes to
# DIR/xvfb.display (its messages go to DIR/xvfb.log). Sets display to
# ":N" and exports DISPLAY.
xvfb_start() {
    local dir=$1 screen=${2:-1024x768x24} _
    setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/xvfb.display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start: $(cat "$dir/xvfb.log")"
        sleep 0.1
    done
    display=:$(tr -dc '0-9' <"$dir/xvfb.display")
    [ "$display" != : ] || die "Xvfb reported no display"
    export DISPLAY=$display
}

# xboard also reads the user's saved settings, which must not leak into a
# run, so every setting that matters is given, and it saves nothing. An
# option the caller gives replaces its default here; one with no default
# is added after them. A default of "<required>" must be given.
xboard_gui_args() {
    local dir=$1
    shift
    local -a defaults
    _xboard_common_defaults "$dir"
    _xboard_merge "$@"
}

# The same for a match in xboard's match mode without its window: first
# against second, no pondering, the clock flagged, claims checked against
# the board, the games to DIR/match.pgn.
xboard_match_args() {
    local dir=$1
    shift
    local -a defaults
    _xboard_common_defaults "$dir"
    defaults+=(
        -scp "<required>" -sd "<required>" -secondIsUCI false -secondProtocolVersion 2
        -secondOptions "" -firstNPS -1 -secondNPS -1
        -firstTimeOdds 1 -secondTimeOdds 1 -reuseFirst true -reuseSecond true -niceEngines 0
        -matchGames "<required>" -sameColorGames 0 -firstPlaysBlack false -matchPause 500 -tourneyFile ""
        -timeControl "<required>" -timeIncrement "<required>" -movesPerSession 40
        -searchTime "" -autoCallFlag true -smpCores 1
        -testClaims true -checkMates true -materialDraws true -trivialDraws false
        -ruleMoves 51 -repeatsToDraw 6 -adjudicateLossThreshold 0 -adjudicateDrawMoves 0
        -saveGameFile "$dir/match.pgn" -savePositionFile "" -oldSaveStyle false -pgnExtendedInfo true
    )
    _xboard_merge "$@"
    xboard_args=(-noGUI "${xboard_args[@]}")
}

_xboard_common_defaults() {
    defaults=(
        -popupExitMessage false -saveSettingsOnExit false -saveSettingsFile "$1/xboard.settings"
        -fcp "<required>" -fd "<required>" -firstIsUCI false -firstProtocolVersion 2 -firstOptions ""
        -usePolyglotBook false -variant normal -ponderNextMove false -searchDepth 0
        -loadGameFile "" -loadPositionFile ""
        -debugMode true -nameOfDebugFile "$1/xboard.debug" -engineDebugOutput 1
        -soundProgram "" -egtFormats "" -delayBeforeQuit 0 -delayAfterQuit 0
    )
}

# Sets xboard_args from the caller's array defaults and the options given.
_xboard_merge() {
    local -A given=() used=()
    local -a order=()
    local name i
    while [ $# -gt 0 ]; do
        [ $# -ge 2 ] || die "xboard option $1 has no value"
        [ -n "${given[$1]+set}" ] || order+=("$1")
        given[$1]=$2
        shift 2
    done
    xboard_args=()
    for ((i = 0; i < ${#defaults[@]}; i += 2)); do
        name=${defaults[i]}
        if [ -n "${given[$name]+set}" ]; then
            xboard_args+=("$name" "${given[$name]}")
            used[$name]=1
        elif [ "${defaults[i + 1]}" = "<required>" ]; then
            die "xboard option $name must be given"
        else
            xboard_args+=("$name" "${defaults[i + 1]}")
        fi
    done
    for name in "${order[@]}"; do
        [ -n "${used[$name]+set}" ] || xboard_args+=("$name" "${given[$name]}")
    done
}

# Starts xboard with xboard_args in DIR, in a process group of its own
# (gui_pid), with its output to OUT.
xboard_start() {
    (cd "$1" && exec setsid "$xboard" "${xboard_args[@]}" >"$2" 2>&1 </dev/null) &
    gui_pid=$!
}

# Waits for xboard to end; sets xboard_rc to its exit status. With a LIMIT
# in seconds, past it the whole group goes (TERM, KILL two seconds later)
# and it returns 1.
xboard_wait() {
    local limit=${1:-0} start
    start=$(date +%s)
    if [ "$limit" -gt 0 ]; then
        while kill -0 "$gui_pid" 2>/dev/null; do
            if [ $(($(date +%s) - start)) -ge "$limit" ]; then
                kill -TERM -- "-$gui_pid" 2>/dev/null || true
                sleep 2
                kill -KILL -- "-$gui_pid" 2>/dev/null || true
                wait "$gui_pid" 2>/dev/null || true
                gui_pid=
                xboard_rc=137
                return 1
            fi
            sleep 1
        done
    fi
    xboard_rc=0
    wait "$gui_pid" || xboard_rc=$?
    gui_pid=
    return 0
}

# Ten short, common openings, written to FILE as COUNT games of PGN, the
# list over again after ten; the games of a match start after them.
xboard_openings() {
    local file=$1 count=$2 i
    local -a lines=(
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6"
        "1. d4 d5 2. c4 e6 3. Nc3 Nf6"
        "1. e4 c5 2. Nf3 d6 3. d4 cxd4"
        "1. e4 e6 2. d4 d5 3. Nc3 Bb4"
        "1. d4 Nf6 2. c4 g6 3. Nc3 Bg7"
        "1. e4 c6 2. d4 d5 3. e5 Bf5"
        "1. c4 e5 2. Nc3 Nf6 3. g3 d5"
        "1. Nf3 d5 2. g3 Nf6 3. Bg2 c6"
        "1. e4 e5 2. Nf3 Nf6 3. Nxe5 d6"
        "1. d4 d5 2. Nf3 Nf6 3. Bf4 e6"
    )
    : >"$file"
    for ((i = 0; i < count; i++)); do
        printf '[Event "opening %d"]\n[Result "*"]\n\n%s *\n\n' $((i % 10 + 1)) "${lines[i % 10]}" >>"$file"
    done
}

# Reads the report of an analysis check (tools/lib/pv_check.py's report: a
# summary line, then "PROBLEM<tab>TEXT" a fault): sets summary and adds
# the faults to the array failures.
report_problems() {
    local tag problem
    summary=$(grep -v '^PROBLEM' <<<"$1" || true)
    while IFS=$'\t' read -r tag problem; do
        [ "$tag" = PROBLEM ] && failures+=("$problem")
    done <<<"$1"
    return 0
}

# Prints each of failures as "FAIL: TEXT", then "LINE: PASS", or with
# failures "LINE: FAIL (N)" and returns 1.
headless_verdict() {
    local failure
    for failure in "${failures[@]}"; do echo "FAIL: $failure"; done
    [ ${#failures[@]} -eq 0 ] && { echo "$1: PASS"; return 0; }
    echo "$1: FAIL (${#failures[@]})"
    return 1
}

# What the analysis checks of a GUI need, beside the GUI: the engine
# $kivo (made absolute), tee_py (tools/lib/engine_tee.py, the protocol
# logger), Xvfb, xdotool and pychess (tools/lib/pv_check.py's board); sets
# lib to tools/lib.
analysis_require() {
    [ -x "$kivo" ] || die "no engine binary at $kivo (build it first)"
    kivo=$(cd "$(dirname "$kivo")" && pwd)/$(basename "$kivo")
    lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    tee_py=$lib/engine_tee.py
    xvfb_require
    command -v xdotool >/dev/null || die "xdotool is not installed"
    /usr/bin/python3 -c "import pychess" 2>/dev/null || die "pychess is not installed (its board checks the PVs)"
}

# Writes to FILE a game of PGN that starts from the position FEN and has
# no moves, for a GUI to load and analyse.
setup_game_pgn() {
    printf '[Event "analysis"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "1"]\n[White "?"]\n[Black "?"]\n'\
'[Result "*"]\n[SetUp "1"]\n[FEN "%s"]\n\n*\n' "$2" >"$1"
}
