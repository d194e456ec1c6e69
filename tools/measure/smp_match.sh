#!/usr/bin/env bash
# Kivo with several search threads against Kivo with one, in xboard's match
# mode on a virtual display: the strength the parallel search adds.
#
# usage: tools/measure/smp_match.sh [-g GAMES] [-t TC] [-i INC] [-n THREADS] [-e ENGINE] [-o DIR] [KIVO]
#   -g GAMES    games, even (xboard alternates the colours; env GAMES, 100)
#   -t TC       base time, minutes:seconds (env TC, 0:10)
#   -i INC      increment in seconds (env INC, 0.1); -1 gives the base
#               time for every 40 moves instead
#   -n THREADS  threads of the first engine (env THREADS, 4); the second has 1
#   -e ENGINE   the second engine: this xboard engine command in place of
#               Kivo on one thread (env OPPONENT), in its own working
#               directory. Phalanx without its book and learning at 40
#               moves in 10 s:
#               tools/measure/smp_match.sh -n 4 -e "/usr/games/phalanx -b- -l-" -t 0:10 -i -1
#   -o DIR      output directory (env OUT_DIR, build/smp-match): new, empty
#               or an earlier match's, which is emptied first; any other is
#               refused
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
source "$(dirname "$0")/../lib/headless.sh"

games=${GAMES:-100}
tc=${TC:-0:10}
inc=${INC:-0.1}
threads=${THREADS:-4}
opponent=${OPPONENT:-}
out=${OUT_DIR:-build/smp-match}
source "$(dirname "$0")/../lib/options.sh"
parse_options "g:games t:tc i:inc n:threads e:opponent o:out" "$@"
set -- "${operands[@]}"
kivo=$(realpath "${1:-${KIVO:-build/kivo}}")
xboard_require

# xboard runs in $out: every path it gets is absolute
headless_out_dir .smp-match "a match directory" many one
# the openings, cycled to cover every pair of games
book=$out/openings.pgn
xboard_openings "$book" $(((games + 1) / 2))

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

headless_traps
xvfb_start "$out"
xboard_match_args "$out" -fcp "$out/many/engine.sh" -fd "$out/many" -scp "$second" -sd "$out/one" \
    -matchGames "$games" -loadGameFile "$book" -loadGameIndex -2 -rewindIndex 0 \
    -timeControl "$tc" -timeIncrement "$inc"
xboard_start "$out" "$out/xboard.out"
xboard_wait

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
