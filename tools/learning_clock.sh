#!/usr/bin/env bash
# Does learning pay at a real clock? Three lanes of tools/learning_effect.sh
# side by side, each on its own two cores (taskset), each against the same
# opponent from the same openings, with no depth limit:
#   learn1   learning mode 1 (kivo.per: *learning_mode 1)
#   learn    the default learning rules
#   control  learning off
# Each lane prints Kivo's score per round and its first half of rounds
# against its second, with the difference's standard error.
#
# usage: tools/learning_clock.sh [-r ROUNDS] [-n OPENINGS] [-t TC] [-c CORES] [-o DIR] [KIVO]
#
#   -r ROUNDS    rounds per lane (env ROUNDS, 4); a round plays 2 x OPENINGS games
#   -n OPENINGS  openings, 1 to 10 (env OPENINGS, 10)
#   -t TC        clock per 40 moves, minutes:seconds (env TC, 0:05)
#   -c CORES     six cores, two per lane in lane order, as taskset takes
#                them (env CORES, "0,1 2,3 4,5")
#   -o DIR       output directory, one subdirectory per lane (env OUT_DIR,
#                build/learning-clock); each lane's directory is emptied first
#   KIVO         the engine binary (env KIVO, build/kivo)
#   The opponent is env OPPONENT (default "/usr/games/phalanx -l- -b-":
#   Phalanx without its book and its learning; apt-get install phalanx).
#
# Short screening: tools/learning_clock.sh -r 4 -n 5 (40 games a lane,
# about 25 minutes). The proof's run: -r 16 -n 10 (320 games a lane).
set -euo pipefail

rounds=${ROUNDS:-4}
openings=${OPENINGS:-10}
tc=${TC:-0:05}
cores=${CORES:-"0,1 2,3 4,5"}
out=${OUT_DIR:-build/learning-clock}
kivo=${KIVO:-build/kivo}
opponent=${OPPONENT:-"/usr/games/phalanx -l- -b-"}

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while getopts "r:n:t:c:o:h" opt; do
    case $opt in
        r) rounds=$OPTARG ;;
        n) openings=$OPTARG ;;
        t) tc=$OPTARG ;;
        c) cores=$OPTARG ;;
        o) out=$OPTARG ;;
        h) usage; exit 0 ;;
        *) usage; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] && kivo=$1

die() { echo "learning_clock: $*" >&2; exit 2; }
read -r -a core_sets <<<"$cores"
[ "${#core_sets[@]}" -eq 3 ] || die "three core sets are needed, one per lane: $cores"
[ -x "${opponent%% *}" ] || die "no opponent at ${opponent%% *} (apt-get install phalanx)"
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

lanes=(learn1 learn control)
pids=()
for i in 0 1 2; do
    lane=${lanes[i]}
    OPPONENT=$opponent taskset -c "${core_sets[i]}" "$here/learning_effect.sh" -d 0 -t "$tc" \
        -n "$openings" -r "$rounds" -L "$lane" -o "$out/$lane" "$kivo" >"$out/$lane.log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

echo "learning at a real clock: Kivo ($kivo) against $opponent, 40 moves in $tc, $openings openings x 2 colours, $rounds rounds a lane"
for lane in "${lanes[@]}"; do
    if [ -s "$out/$lane/summary.txt" ]; then
        tail -n +2 "$out/$lane/summary.txt"
    else
        echo "$lane: no summary, see $out/$lane.log"
        status=1
    fi
done
exit $status
