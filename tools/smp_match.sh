#!/usr/bin/env bash
# Kivo with several search threads against Kivo with one, in xboard's match
# mode on a virtual display: the strength the parallel search adds.
#
# usage: tools/smp_match.sh [-g GAMES] [-t TC] [-i INC] [-n THREADS] [-e ENGINE] [-o DIR] [KIVO]
#   -g GAMES    games, even (xboard alternates the colours; env GAMES, 100)
#   -t TC       base time, minutes:seconds (env TC, 0:10)
#   -i INC      increment in seconds (env INC, 0.1); -1 gives the base
#               time for every 40 moves instead
#   -n THREADS  threads of the first engine (env THREADS, 4); the second has 1
#   -e ENGINE   the second engine: this xboard engine command in place of
#               Kivo on one thread (env OPPONENT), in its own working
#               directory. Phalanx without its book and learning at 40
#               moves in 10 s:
#               tools/smp_match.sh -n 4 -e "/usr/games/phalanx -b- -l-" -t 0:10 -i -1
#   -o DIR      output directory, emptied first (env OUT_DIR, build/smp-match)
#   KIVO        the engine binary (env KIVO, build/kivo)
# The games start from ten three-move openings in turn, each played once
# with each colour (xboard -lgi -2), so that the match covers varied
# positions. Each engine has its own working directory, with learning and the book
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
opponent=${OPPONENT:-}
out=${OUT_DIR:-build/smp-match}
while getopts "g:t:i:n:e:o:h" opt; do
    case $opt in
        g) games=$OPTARG ;;
        t) tc=$OPTARG ;;
        i) inc=$OPTARG ;;
        n) threads=$OPTARG ;;
        e) opponent=$OPTARG ;;
        o) out=$OPTARG ;;
        *) sed -n '2,/^set -e/p' "$0" | sed '$d'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
kivo=$(realpath "${1:-${KIVO:-build/kivo}}")
xboard=$(command -v xboard || echo /usr/games/xboard)

rm -rf "$out"
mkdir -p "$out/many" "$out/one"
# the openings, cycled to cover every pair of games
openings=(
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
book=$out/openings.pgn
: >"$book"
for ((i = 0; i < (games + 1) / 2; i++)); do
    printf '[Event "opening %d"]\n[Result "*"]\n\n%s *\n\n' $((i % 10 + 1)) "${openings[i % 10]}" >>"$book"
done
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
second=$out/one/engine.sh
[ -n "$opponent" ] && second=$opponent

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

args=(
    -noGUI -popupExitMessage false
    -saveSettingsOnExit false -saveSettingsFile "$out/xboard.settings"
    -fcp "$out/many/engine.sh" -fd "$out/many" -firstIsUCI false -firstProtocolVersion 2
    -scp "$second" -sd "$out/one" -secondIsUCI false -secondProtocolVersion 2
    -firstOptions "" -secondOptions "" -firstNPS -1 -secondNPS -1
    -firstTimeOdds 1 -secondTimeOdds 1 -reuseFirst true -reuseSecond true
    -niceEngines 0 -usePolyglotBook false -variant normal
    -matchGames "$games" -sameColorGames 0 -firstPlaysBlack false -matchPause 500
    -tourneyFile "" -loadGameFile "$book" -loadGameIndex -2 -rewindIndex 0 -loadPositionFile ""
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
if [ -n "$opponent" ]; then against=${opponent%% *}; against=${against##*/}; else against="one thread"; fi
awk -v games="$games" -v threads="$threads" -v against="$against" '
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
        printf "smp match: %d games (%d unfinished), Kivo on %d threads against %s %d-%d-%d (W-D-L), score %.1f%%, Elo %+.0f (95%%: %+.0f to %+.0f)\n", played, u, threads, against, w, d, l, 100 * p, elo, elo_lo, elo_hi
    }' "$out/match.pgn"
if grep -qiE 'on time|forfeit|illegal|crash|exited' "$out/match.pgn"; then
    echo "FAIL: a game ended by a time loss, a forfeit or a crash:"
    grep -iE 'on time|forfeit|illegal|crash|exited' "$out/match.pgn" | head -5
    exit 1
fi
