#!/usr/bin/env bash
# Kivo's time per move in a match of tools/ci/gui_match.sh, from xboard's
# debug log: for every move, the time from the last line xboard sent before
# it to the move, against the budget Kivo gives itself for a game in one
# time period with no increment (the clock xboard sent, over the moves it
# still expects: at least 12, 40 less a tenth of the plies played). Prints
# the worst time, the worst overrun of the budget and the moves past it.
#
# usage: tools/measure/gui_move_times.sh DIR [MARGIN_MS]   (default margin 15 ms)
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
awk -v margin="${2:-15}" '
    $2 == ">first" && $4 == "new" { plies = 0 }
    $2 == ">first" && $4 == "time" { left = $5 * 10 }
    $2 == ">first" { sent = $1; next }
    $2 == "<first" && $4 == "move" {
        think = $1 - sent
        togo = 40 - int(plies / 10); if (togo < 12) togo = 12
        budget = left / togo
        over = think - budget
        if (think > worst) worst = think
        if (over > worst_over) worst_over = over
        if (over > margin) late++
        moves++
        plies += 2
    }
    END {
        printf "%d moves: worst %d ms, worst overrun of the budget %d ms, %d past the %d ms margin\n",
            moves, worst, worst_over, late, margin
        exit late > 0
    }' "$1/xboard.debug"
