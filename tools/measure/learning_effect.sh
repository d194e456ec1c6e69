#!/usr/bin/env bash
# Does learning change Kivo's results? Kivo plays a deterministic opponent
# at a fixed depth in xboard (on a virtual display), from fixed openings,
# each opening once with each colour, for several rounds. In the learning
# lane one learn.dat is kept from round to round; in the control lane Kivo
# plays every round with learning off. At a fixed depth both engines play
# the same game again unless something changes, so a learned loss that
# repeats move for move is a loss that learning did not change.
#
# usage: tools/measure/learning_effect.sh [-r ROUNDS] [-n OPENINGS] [-d DEPTH] [-t TC] [-O ODDS] [-L LANES] [-o DIR] [KIVO]
#
#   -r ROUNDS    rounds (env ROUNDS, 3)
#   -n OPENINGS  openings from the list below, 1 to 10 (env OPENINGS, 4);
#                each round plays 2 x OPENINGS games. 0: no opening, every
#                game from the standard starting position, a round of two
#                games (Kivo white, then black), as users meet learning
#   -d DEPTH     search depth of both engines, xboard's -depth (env DEPTH, 5);
#                0: no depth limit, the clock alone (a real-clock run)
#   -t TC        clock per 40 moves, minutes:seconds, only a safety net for
#                the depth limit (env TC, 5:00); with -d 0 the clock
#   -O ODDS      the opponent's time odds, a whole number: its clock is
#                1/ODDS of Kivo's (xboard's -secondTimeOdds; env ODDS, 1),
#                to meet an opponent much stronger at the same clock on
#                more even terms
#   -L LANES     lanes in turn from "learn control" (the default; "learn"
#                or "control" runs one)
#   -o DIR       output directory, emptied first (env OUT_DIR, build/learning-effect)
#   KIVO         the engine binary (env KIVO, build/kivo)
#   The opponent is env OPPONENT, a command line (/usr/games/fairymax,
#   deterministic at a fixed depth). It must take xboard's `sd` and play
#   on from a loaded opening: Phalanx does neither (it answers "Illegal
#   move: sd 5" and misses the opening's last move).
#
# Short mode (the default, about 3 minutes): 3 rounds of 8 games at depth 5.
# Long run: tools/measure/learning_effect.sh -r 6 -n 10 -d 7 (about 100 minutes;
# a depth-7 round of 8 games takes about 3 minutes).
#
# A real clock against Phalanx (no book, no learning):
#   OPPONENT="/usr/games/phalanx -l- -b-" tools/measure/learning_effect.sh -d 0 -t 0:05 -n 10 -r 10
# (tools/measure/learning_clock.sh runs the two lanes side by side).
#
# Output, per lane and round: Kivo's score, its losses, and of the games
# whose opening and colour Kivo lost in the round before, how many were
# played again move for move ("repeated losses") and how many of them Kivo
# won, drew and lost ("after a loss", also summed over the rounds for each
# lane). DIR/LANE/round-N.pgn
# holds each round's games, DIR/LANE/kivo/learn.dat the learn file (look
# at it with build/kivo-learn show), DIR/LANE/round-N.debug xboard's
# protocol log.
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

rounds=${ROUNDS:-3}
openings=${OPENINGS:-4}
depth=${DEPTH:-5}
tc=${TC:-5:00}
lanes=${LANES:-"learn control"}
odds=${ODDS:-1}
out=${OUT_DIR:-build/learning-effect}
kivo=${KIVO:-build/kivo}
opponent=${OPPONENT:-/usr/games/fairymax}

source "$(dirname "$0")/../lib/options.sh"
parse_options "r:rounds n:openings d:depth t:tc O:odds L:lanes o:out" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1
[[ $rounds =~ ^[0-9]+$ ]] && [ "$rounds" -ge 1 ] || die "rounds must be a whole number: $rounds"
[[ $openings =~ ^[0-9]+$ ]] && [ "$openings" -le 10 ] || die "openings: 0 to 10"
[[ $depth =~ ^[0-9]+$ ]] || die "depth must be a whole number: $depth"
[[ $odds =~ ^[1-9][0-9]*$ ]] || die "time odds must be a whole number from 1: $odds"
[ -x "$kivo" ] || die "no engine binary at $kivo (build it first)"
[ -x "${opponent%% *}" ] || die "no opponent at ${opponent%% *} (apt-get install fairymax)"
xboard_require
kivo=$(cd "$(dirname "$kivo")" && pwd)/$(basename "$kivo")

headless_out_dir .learning-effect "an experiment directory"

# The first OPENINGS of the ten short openings; the games start after them.
# Without openings every game starts from the standard position, and
# xboard's match alternates the colours.
book=$out/openings.pgn
opening_args=()
if [ "$openings" -gt 0 ]; then
    xboard_openings "$book" "$openings"
    games=$((2 * openings))
    opening_args=(-loadGameFile "$book" -loadGameIndex -2 -rewindIndex 0)
else
    games=2
fi
# xboard's depth limit; 0 sends none
depth_arg=$depth
[ "$depth" -eq 0 ] && depth_arg=""

headless_traps
xvfb_start "$out"

# One round: the openings once with each colour (xboard -lgi -2), Kivo
# white first. Every option is given so that no saved xboard setting leaks in.
play_round() {
    local dir=$1 n=$2
    xboard_match_args "$dir" -fcp "$kivo" -fd "$dir/kivo" -scp "$opponent" -sd "$dir/opponent" \
        -secondTimeOdds "$odds" -matchGames "$games" -matchPause 300 \
        "${opening_args[@]}" -timeControl "$tc" -timeIncrement -1 \
        -searchDepth "$depth_arg" -repeatsToDraw 3 -adjudicateDrawMoves 300 \
        -saveGameFile "$dir/round-$n.pgn" -pgnExtendedInfo false -nameOfDebugFile "$dir/round-$n.debug"
    xboard_start "$dir" "$dir/round-$n.out"
    xboard_wait
}

# Per game of a round's PGN: index, Kivo's colour, Kivo's points (1, 0.5,
# 0), and the move text without comments, numbers and result.
game_lines() {
    awk '
        function finish() {
            if (!in_game) return
            t = moves
            gsub(/\{[^}]*\}/, " ", t)
            gsub(/[0-9]+\.+/, " ", t)
            gsub(/(1-0|0-1|1\/2-1\/2|\*)/, " ", t)
            gsub(/[ \t]+/, " ", t)
            sub(/^ /, "", t); sub(/ $/, "", t)
            colour = white ~ /^[Kk]ivo/ ? "w" : "b"
            pts = result == "1/2-1/2" ? 0.5 : (result == "1-0") == (colour == "w") ? 1 : 0
            if (result != "1-0" && result != "0-1" && result != "1/2-1/2") pts = "?"
            printf "%d|%s|%s|%s\n", ++n, colour, pts, t
            in_game = 0
        }
        /^\[Event / { finish(); in_game = 1; moves = ""; next }
        /^\[White "/ { white = $0; gsub(/^\[White "|"\]$/, "", white); next }
        /^\[Result "/ { result = $0; gsub(/^\[Result "|"\]$/, "", result); next }
        /^\[/ { next }
        { moves = moves " " $0 }
        END { finish() }
    ' "$1"
}

summary=$out/summary.txt
: >"$summary"
echo "learning effect: Kivo ($kivo) against $opponent, depth $depth, time odds $odds, $openings openings x 2 colours, $rounds rounds, in $out" | tee -a "$summary"
for lane in $lanes; do
    case $lane in learn | control) ;; *) die "unknown lane: $lane" ;; esac
    dir=$out/$lane
    mkdir -p "$dir/kivo" "$dir/opponent"
    if [ "$lane" = control ]; then
        (cd "$dir/kivo" && printf 'learn_off\nquit\n' | "$kivo" >/dev/null 2>&1)
    fi
    after_loss=(0 0 0)
    for ((r = 1; r <= rounds; r++)); do
        play_round "$dir" "$r"
        game_lines "$dir/round-$r.pgn" >"$dir/round-$r.games"
        played=$(wc -l <"$dir/round-$r.games")
        read -r points losses < <(awk -F'|' '{ if ($3 != "?") p += $3; if ($3 == "0") l++ } END { printf "%s %d\n", p + 0, l }' "$dir/round-$r.games")
        line="$lane round $r: $played games, Kivo scored $points, lost $losses"
        if [ "$r" -gt 1 ]; then
            # games whose opening and colour were lost the round before
            # and what they became: won, drawn, lost
            read -r before again won drawn lost < <(awk -F'|' '
                NR == FNR { if ($3 == "0") lost[$1] = $4; next }
                ($1 in lost) { b++; if ($4 == lost[$1]) a++; if ($3 == "1") w++; if ($3 == "0.5") d++; if ($3 == "0") l++ }
                END { printf "%d %d %d %d %d\n", b, a, w, d, l }' "$dir/round-$((r - 1)).games" "$dir/round-$r.games")
            line="$line; repeated losses: $again of $before lost before; after a loss $won-$drawn-$lost (W-D-L)"
            after_loss[0]=$((${after_loss[0]:-0} + won))
            after_loss[1]=$((${after_loss[1]:-0} + drawn))
            after_loss[2]=$((${after_loss[2]:-0} + lost))
        fi
        echo "$line" | tee -a "$summary"
    done
    [ "$rounds" -ge 2 ] &&
        echo "$lane after a loss: ${after_loss[0]}-${after_loss[1]}-${after_loss[2]} (W-D-L) in the games whose opening and colour Kivo lost the round before" | tee -a "$summary"
    # first half of the rounds against the second: Kivo's score in points
    # per 100 games, the difference and its standard error (from the
    # spread of the games' points in each half)
    if [ "$rounds" -ge 2 ]; then
        half=$((rounds / 2))
        for ((r = 1; r <= rounds; r++)); do
            awk -F'|' -v h=$((r > half ? 2 : 1)) '$3 != "?" { print h, $3 }' "$dir/round-$r.games"
        done | awk -v lane="$lane" '
            { n[$1]++; s[$1] += $2; q[$1] += $2 * $2 }
            END {
                for (h = 1; h <= 2; h++) {
                    m[h] = n[h] ? s[h] / n[h] : 0
                    v[h] = n[h] > 1 ? (q[h] - n[h] * m[h] * m[h]) / (n[h] - 1) / n[h] : 0
                }
                printf "%s halves: first %.1f%% of %d, second %.1f%% of %d, difference %+.1f +- %.1f points\n",
                    lane, 100 * m[1], n[1], 100 * m[2], n[2], 100 * (m[2] - m[1]), 100 * sqrt(v[1] + v[2])
            }' | tee -a "$summary"
    fi
    # A game that ended on the clock or by an illegal move: on a free core
    # neither happens at these clocks, so the machine was too busy for the
    # lane's figures to measure learning.
    disturbed=$(cat "$dir"/round-*.pgn 2>/dev/null | grep -Eci '\{[^}]*(on time|illegal move)[^}]*\}' || true)
    [ "${disturbed:-0}" -eq 0 ] ||
        echo "$lane: $disturbed games ended on time or by an illegal move: the machine was too busy, the figures do not measure learning" | tee -a "$summary"
    if [ "$lane" != control ] && [ -x "$(dirname "$kivo")/kivo-learn" ]; then
        "$(dirname "$kivo")/kivo-learn" check "$dir/kivo/learn.dat" >"$dir/learn-check.txt" 2>&1 &&
            echo "$lane learn file: check clean" | tee -a "$summary" ||
            echo "$lane learn file: check FAILED, see $dir/learn-check.txt" | tee -a "$summary"
    fi
done
