#!/usr/bin/env bash
# Kivo with several search threads against Kivo with one, in xboard's match
# mode on a virtual display: the strength the parallel search adds.
#
# usage: tools/smp_match.sh [-g GAMES] [-t TC] [-i INC] [-n THREADS] [-o DIR] [KIVO]
#   -g GAMES    games, even (xboard alternates the colours; env GAMES, 100)
#   -t TC       base time, minutes:seconds (env TC, 0:10)
#   -i INC      increment in seconds (env INC, 0.1)
#   -n THREADS  threads of the first engine (env THREADS, 4); the second has 1
#   -o DIR      output directory, emptied first (env OUT_DIR, build/smp-match)
#   KIVO        the engine binary (env KIVO, build/kivo)
# Each engine has its own working directory, with learning and the book
# switched off, so both play from their search alone; the thread count is
# given right after the interface's first line, and the `cores` lines
# xboard sends are kept from the engines. Prints the score of the engine
# with THREADS threads, its Elo difference with the 95% error, and exits
# nonzero when a game ended by a time loss, a crash or an illegal move.
set -euo pipefail

games=${GAMES:-100}
tc=${TC:-0:10}
inc=${INC:-0.1}
threads=${THREADS:-4}
out=${OUT_DIR:-build/smp-match}
while getopts "g:t:i:n:o:h" opt; do
    case $opt in
        g) games=$OPTARG ;;
        t) tc=$OPTARG ;;
        i) inc=$OPTARG ;;
        n) threads=$OPTARG ;;
        o) out=$OPTARG ;;
        *) sed -n '2,17p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
kivo=$(realpath "${1:-${KIVO:-build/kivo}}")
xboard=$(command -v xboard || echo /usr/games/xboard)

rm -rf "$out"
mkdir -p "$out/many" "$out/one"
out=$(realpath "$out")

# An engine command: Kivo with N threads, no learning and no book.
engine_script() {
    local dir=$1 n=$2
    cat >"$dir/engine.sh" <<EOF
#!/usr/bin/env bash
cd "$dir"
{ IFS= read -r first; printf '%s\nthreads %s\nlearn_off\nbook_off\n' "\$first" "$n"; sed -u '/^cores /d'; } | exec "$kivo"
EOF
    chmod +x "$dir/engine.sh"
}
engine_script "$out/many" "$threads"
engine_script "$out/one" 1

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

args=(
    -noGUI -popupExitMessage false
    -saveSettingsOnExit false -saveSettingsFile "$out/xboard.settings"
    -fcp "$out/many/engine.sh" -fd "$out/many" -firstIsUCI false -firstProtocolVersion 2
    -scp "$out/one/engine.sh" -sd "$out/one" -secondIsUCI false -secondProtocolVersion 2
    -firstOptions "" -secondOptions "" -firstNPS -1 -secondNPS -1
    -firstTimeOdds 1 -secondTimeOdds 1 -reuseFirst true -reuseSecond true
    -niceEngines 0 -usePolyglotBook false -variant normal
    -matchGames "$games" -sameColorGames 0 -firstPlaysBlack false -matchPause 500
    -tourneyFile "" -loadGameFile "" -loadPositionFile ""
    -timeControl "$tc" -timeIncrement "$inc" -movesPerSession 40
    -searchTime "" -searchDepth 0 -ponderNextMove false -autoCallFlag true -smpCores 1
    -testClaims true -checkMates true -materialDraws true -trivialDraws false
    -ruleMoves 51 -repeatsToDraw 6 -adjudicateLossThreshold 0 -adjudicateDrawMoves 0
    -saveGameFile "$out/match.pgn" -savePositionFile "" -oldSaveStyle false -pgnExtendedInfo true
    -debugMode true -nameOfDebugFile "$out/xboard.debug" -engineDebugOutput 1
    -soundProgram "" -egtFormats "" -delayBeforeQuit 0 -delayAfterQuit 0
)
(cd "$out" && DISPLAY=$display setsid "$xboard" "${args[@]}" >"$out/xboard.out" 2>&1 </dev/null) || true

# The first engine plays white in the odd games.
awk -v games="$games" '
    /^\[White "/ { white = $0 }
    /^\[Result "/ {
        r = $2; gsub(/[]"]/, "", r); n++
        first_white = (n % 2 == 1)
        if (r == "1-0") { if (first_white) w++; else l++ }
        else if (r == "0-1") { if (first_white) l++; else w++ }
        else if (r == "1/2-1/2") d++
        else u++
    }
    END {
        played = w + d + l
        if (played == 0) { print "smp match: no game finished"; exit 1 }
        p = (w + d / 2) / played
        var = (w * (1 - p)^2 + d * (0.5 - p)^2 + l * (0 - p)^2) / played
        se = sqrt(var / played)
        lo = p - 1.96 * se; hi = p + 1.96 * se
        elo = (p > 0 && p < 1) ? -400 * log(1 / p - 1) / log(10) : (p == 1 ? 999 : -999)
        elo_lo = (lo > 0 && lo < 1) ? -400 * log(1 / lo - 1) / log(10) : -999
        elo_hi = (hi > 0 && hi < 1) ? -400 * log(1 / hi - 1) / log(10) : 999
        printf "smp match: %d games (%d unfinished), many threads %d-%d-%d (W-D-L), score %.1f%%, Elo %+.0f (95%%: %+.0f to %+.0f)\n", played, u, w, d, l, 100 * p, elo, elo_lo, elo_hi
    }' "$out/match.pgn"
if grep -qiE 'on time|forfeit|illegal|crash|exited' "$out/match.pgn"; then
    echo "FAIL: a game ended by a time loss, a forfeit or a crash:"
    grep -iE 'on time|forfeit|illegal|crash|exited' "$out/match.pgn" | head -5
    exit 1
fi
