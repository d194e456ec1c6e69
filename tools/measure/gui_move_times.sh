#!/usr/bin/env bash
# Kivo's time per move in a match of tools/ci/gui_match.sh, from xboard's
# debug log: for every move, the time from the last line xboard sent before
# it to the move, against the budget Kivo gave itself, which kivo-bench
# budget asks of the engine's own time_budget for the clock ("time"), the
# control ("level") and the game ply xboard had given it. Prints the worst
# time, the worst overrun of the budget and the moves past it; exits 1 when
# a move is past the margin.
#
# usage: tools/measure/gui_move_times.sh DIR [MARGIN_MS]   (default margin 15 ms)
#
#   env KIVO_BENCH  the kivo-bench that answers (default build/kivo-bench)
set -euo pipefail
source "$(dirname "$0")/../lib/options.sh"
[ $# -ge 1 ] || { usage; exit 2; }
debug=$1/xboard.debug
margin=${2:-15}
bench=${KIVO_BENCH:-build/kivo-bench}
[ -f "$debug" ] || die "no xboard debug log $debug"
[ -x "$bench" ] || die "no kivo-bench at $bench (build it first)"

# One line a move of Kivo's: the think time, then what the budget is asked
# of: clock, ply, moves per control, increment (all in milliseconds).
moves=$(awk '
    $2 == ">first" && $4 == "new" { ply = 0 }
    $2 == ">first" && $4 == "level" { mps = $5; inc = int($7 * 1000 + 0.5) }
    $2 == ">first" && $4 == "time" { left = $5 * 10 }
    $2 == ">first" && $4 ~ /^[a-h][1-8][a-h][1-8][qrbn]?$/ { ply++ }
    $2 == ">first" { sent = $1; next }
    $2 == "<first" && $4 == "move" { print $1 - sent, left, ply, mps + 0, inc + 0; ply++ }
' "$debug")
[ -n "$moves" ] || die "no move of Kivo's in $debug"
budgets=$(cut -d' ' -f2- <<<"$moves" | "$bench" budget)

paste -d' ' <(cut -d' ' -f1 <<<"$moves") <(echo "$budgets") | awk -v margin="$margin" '
    {
        think = $1; over = think - $2
        if (think > worst) worst = think
        if (moves == 0 || over > worst_over) worst_over = over
        if (over > margin) late++
        moves++
    }
    END {
        printf "%d moves: worst %d ms, worst overrun of the budget %d ms, %d past the %d ms margin\n",
            moves, worst, worst_over, late, margin
        exit late > 0
    }'
