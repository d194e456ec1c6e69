#!/usr/bin/env bash
# Does learning pay at a real clock? Two lanes of tools/measure/learning_effect.sh
# side by side, each on its own two cores (taskset), each against the same
# opponent from the same openings, with no depth limit:
#   learn    Kivo's learning
#   control  learning off
# Each lane prints Kivo's score per round and its first half of rounds
# against its second, with the difference's standard error; the learning
# lane then its change less the control's, and its score over the whole
# run less the control's (learning done within the first rounds shows
# there, not between the halves). A replicate whose games ended
# on the clock or by an illegal move (a machine too busy for the clock)
# says so in its lines.
#
# usage: tools/measure/learning_clock.sh [-r ROUNDS] [-n OPENINGS] [-t TC] [-O ODDS] [-c CORES] [-o DIR] [KIVO]
#
#   -r ROUNDS    rounds per lane (env ROUNDS, 4); a round plays 2 x OPENINGS games
#   -n OPENINGS  openings, 1 to 10 (env OPENINGS, 10); 0: every game from
#                the standard starting position, two games a round
#   -t TC        clock per 40 moves, minutes:seconds (env TC, 0:05)
#   -O ODDS      the opponent's time odds: its clock is 1/ODDS of Kivo's
#                (env ODDS, 1)
#   -c CORES     core sets as taskset takes them, two cores each, two per
#                replicate in lane order (env CORES, "0,1 2,3"). Four
#                sets run two replicates of each lane side by side, six
#                three: each replicate learns in its own directory from an
#                empty learn file, and the lane's figures sum them round by
#                round, so that twice the games take the same time.
#   -o DIR       output directory, one subdirectory per lane (LANE-K for
#                replicate K when there are several; env OUT_DIR,
#                build/learning-clock); each is emptied first
#   KIVO         the engine binary (env KIVO, build/kivo)
#   The opponent is env OPPONENT (default "/usr/games/phalanx -l- -b-":
#   Phalanx without its book and its learning; apt-get install phalanx).
#
# Short screening: tools/measure/learning_clock.sh -r 4 -n 5 (40 games a lane,
# about 25 minutes). 320 games a lane in about 100 minutes on 8 free
# cores:
#   tools/measure/learning_clock.sh -r 8 -n 10 -c "0,1 2,3 4,5 6,7"
set -euo pipefail

rounds=${ROUNDS:-4}
openings=${OPENINGS:-10}
tc=${TC:-0:05}
cores=${CORES:-"0,1 2,3"}
odds=${ODDS:-1}
out=${OUT_DIR:-build/learning-clock}
kivo=${KIVO:-build/kivo}
opponent=${OPPONENT:-"/usr/games/phalanx -l- -b-"}

source "$(dirname "$0")/../lib/options.sh"
parse_options "r:rounds n:openings t:tc O:odds c:cores o:out" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1
read -r -a core_sets <<<"$cores"
sets=${#core_sets[@]}
lanes=(learn control)
lane_count=${#lanes[@]}
[ "$sets" -ge "$lane_count" ] && [ $((sets % lane_count)) -eq 0 ] ||
    die "$lane_count core sets are needed per replicate, one per lane: $cores"
replicates=$((sets / lane_count))
[ -x "${opponent%% *}" ] || die "no opponent at ${opponent%% *} (apt-get install phalanx)"
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# the directory of replicate k (1 to replicates) of a lane
lane_dir() { if [ "$replicates" -eq 1 ]; then echo "$out/$1"; else echo "$out/$1-$2"; fi; }
pids=()
for ((k = 1; k <= replicates; k++)); do
    for ((i = 0; i < lane_count; i++)); do
        lane=${lanes[i]}
        dir=$(lane_dir "$lane" "$k")
        OPPONENT=$opponent taskset -c "${core_sets[lane_count * (k - 1) + i]}" "$here/learning_effect.sh" -d 0 -t "$tc" \
            -O "$odds" -n "$openings" -r "$rounds" -L "$lane" -o "$dir" "$kivo" >"$dir.log" 2>&1 &
        pids+=($!)
    done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

echo "learning at a real clock: Kivo ($kivo) against $opponent, 40 moves in $tc, time odds $odds, $openings openings x 2 colours, $rounds rounds a lane, $replicates replicate(s)"
declare -A change spread level level_spread
for lane in "${lanes[@]}"; do
    games_files=()
    for ((k = 1; k <= replicates; k++)); do
        dir=$(lane_dir "$lane" "$k")
        if [ -s "$dir/summary.txt" ]; then
            [ "$replicates" -gt 1 ] && echo "replicate $k:"
            tail -n +2 "$dir/summary.txt"
            games_files+=("$dir/$lane")
        else
            echo "$lane: no summary, see $dir.log"
            status=1
        fi
    done
    [ "${#games_files[@]}" -gt 0 ] || continue
    # the replicates together: Kivo's points per round, and the halves
    # with the difference's standard error, from every game's points
    for d in "${games_files[@]}"; do
        for ((r = 1; r <= rounds; r++)); do
            [ -f "$d/round-$r.games" ] && awk -F'|' -v r="$r" '$3 != "?" { print r, $3 }' "$d/round-$r.games"
        done
    done | awk -v lane="$lane" -v rounds="$rounds" -v all="$((replicates > 1))" -v halves="$out/$lane.halves" '
        { g[$1]++; p[$1] += $2; h = $1 > int(rounds / 2) ? 2 : 1; n[h]++; s[h] += $2; q[h] += $2 * $2 }
        END {
            line = lane " all replicates, per round:"
            for (r = 1; r <= rounds; r++) line = line sprintf(" %g/%d", p[r], g[r])
            if (all) print line
            for (h = 1; h <= 2; h++) {
                m[h] = n[h] ? s[h] / n[h] : 0
                v[h] = n[h] > 1 ? (q[h] - n[h] * m[h] * m[h]) / (n[h] - 1) / n[h] : 0
            }
            if (all) printf "%s all replicates, halves: first %.1f%% of %d, second %.1f%% of %d, difference %+.1f +- %.1f points\n",
                lane, 100 * m[1], n[1], 100 * m[2], n[2], 100 * (m[2] - m[1]), 100 * sqrt(v[1] + v[2])
            # the change between the halves and its variance, and the
            # score over the whole run and its variance, for the comparison
            # with the control below
            all_n = n[1] + n[2]
            all_m = all_n ? (s[1] + s[2]) / all_n : 0
            all_v = all_n > 1 ? (q[1] + q[2] - all_n * all_m * all_m) / (all_n - 1) / all_n : 0
            printf "%.6f %.8f %.6f %.8f\n", m[2] - m[1], v[1] + v[2], all_m, all_v > halves
        }'
    read -r change[$lane] spread[$lane] level[$lane] level_spread[$lane] <"$out/$lane.halves"
done
# The learning lane's change from the first half to the second, less the
# control's over the same rounds: what the machine's own drift in a run
# (its speed, the other lane's load) moves in both lanes cancels out.
if [ -n "${change[control]:-}" ] && [ -n "${change[learn]:-}" ]; then
    lane=learn
    # then the whole run's score less the control's: learning that is
    # done within the first rounds shows there, not between the halves
    awk -v lane="$lane" -v a="${change[$lane]}" -v va="${spread[$lane]}" -v c="${change[control]}" -v vc="${spread[control]}" \
        -v la="${level[$lane]}" -v vla="${level_spread[$lane]}" -v lc="${level[control]}" -v vlc="${level_spread[control]}" '
        BEGIN {
            printf "%s against the control: %+.1f +- %.1f points\n", lane, 100 * (a - c), 100 * sqrt(va + vc)
            printf "%s over the whole run against the control: %+.1f +- %.1f points\n", lane, 100 * (la - lc), 100 * sqrt(vla + vlc)
        }'
fi
exit $status
