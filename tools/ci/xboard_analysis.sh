#!/usr/bin/env bash
# Kivo in xboard's analysis mode, stepped back with the Backward key: xboard
# loads a short game, starts Analysis mode at its end, and then the check
# presses Alt+Left (xboard's Backward) with xdotool on a virtual display, one
# ply at a time; xboard sends `undo` for each. From xboard's debug log the
# check reads Kivo's thinking lines between the undos: after every undo Kivo
# must send thinking lines of the position backed up to (every PV legal
# there). Prints one PASS/FAIL line; exits nonzero on failure.
#
# usage: tools/ci/xboard_analysis.sh [-u UNDOS] [-s SECONDS] [-o DIR] [KIVO]
#
#   -u UNDOS    how many plies to step back, one at a time (env UNDOS, 2)
#   -s SECONDS  how long each position is analysed (env SECONDS_EACH, 3)
#   -o DIR      output directory, made empty first (env OUT_DIR,
#               build/xboard-analysis): game.pgn, xboard.debug, xboard.out,
#               kivo/ (Kivo's working directory)
#   KIVO        the engine binary (env KIVO, build/kivo)
#
# xboard has no command input of its own: the key presses are how a user
# drives it, so they are sent as key events (Debian packages xboard, xvfb,
# xdotool; pychess supplies the board that checks the PVs, run with
# /usr/bin/python3).
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

undos=${UNDOS:-2}
each=${SECONDS_EACH:-3}
out=${OUT_DIR:-build/xboard-analysis}
kivo=${KIVO:-build/kivo}

source "$(dirname "$0")/../lib/options.sh"
parse_options "u:undos s:each o:out" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1

# The game xboard loads, in coordinates for the check and in SAN for the PGN.
moves=(e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6)
san="1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6"

[[ $undos =~ ^[1-9][0-9]*$ ]] && [ "$undos" -lt "${#moves[@]}" ] || die "undos must be 1 to $((${#moves[@]} - 1)): $undos"
[[ $each =~ ^[1-9][0-9]*$ ]] || die "seconds must be a whole number above 0: $each"
[ -x "$kivo" ] || die "no engine binary at $kivo (build it first)"
kivo=$(cd "$(dirname "$kivo")" && pwd)/$(basename "$kivo")
xboard_require
command -v xdotool >/dev/null || die "xdotool is not installed"
/usr/bin/python3 -c "import pychess" 2>/dev/null || die "pychess is not installed (its board checks the PVs)"

headless_out_dir .xboard-analysis "one of ours" kivo
debug=$out/xboard.debug

cat >"$out/game.pgn" <<EOF
[Event "analysis"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "?"]
[Black "?"]
[Result "*"]

$san *
EOF

headless_traps
xvfb_start "$out"

# -timeDelay 0 loads the game straight to its end.
xboard_gui_args "$out" -fcp "$kivo" -fd "$out/kivo" -nameOfDebugFile "$debug" \
    -loadGameFile "$out/game.pgn" -loadGameIndex 1 -timeDelay 0 -initialMode Analysis -showThinking true
start=$(date +%s)
xboard_start "$out" "$out/xboard.out"

# Waits up to $2 seconds for a line of the debug log matching $1 after line $3.
wait_for() {
    local pattern=$1 limit=$2 after=${3:-0} t
    for t in $(seq $((limit * 10))); do
        [ -f "$debug" ] && tail -n +"$((after + 1))" "$debug" | grep -qE "$pattern" && return 0
        kill -0 "$gui_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
lines() { if [ -f "$debug" ]; then wc -l <"$debug"; else echo 0; fi; }

failures=()
if ! wait_for '^[0-9]+ >first : analyze$' 30; then
    failures+=("xboard never started the analysis: $(tail -c 300 "$out/xboard.out")")
else
    sleep "$each"
    window=$(xdotool search --name '^xboard: ' 2>/dev/null | head -1 || true)
    [ -n "$window" ] || failures+=("no xboard window on $display")
    for i in $(seq "$undos"); do
        [ -n "$window" ] || break
        before=$(lines)
        # The key goes to the focused window; without a window manager the
        # focus is set directly. One retry in case xboard was busy.
        for _ in 1 2; do
            xdotool windowfocus --sync "$window" key --clearmodifiers alt+Left 2>>"$out/xdotool.log" || true
            wait_for '^[0-9]+ >first : undo$' 5 "$before" && break
        done
        if ! wait_for '^[0-9]+ >first : undo$' 1 "$before"; then
            failures+=("xboard sent no undo after Backward key $i")
            break
        fi
        sleep "$each"
    done
fi
kill -0 "$gui_pid" 2>/dev/null || failures+=("xboard exited early: $(tail -c 300 "$out/xboard.out")")
seconds=$(($(date +%s) - start))

# The analysis per position, from the debug log: each `undo` starts a new
# position one ply back. A line or two of the previous position that Kivo
# sent before it read the undo are let through while no line of the new
# position has come yet; any other PV must be legal in the position.
report=$(PYTHONPATH=$(cd "$(dirname "$0")/../lib" && pwd) /usr/bin/python3 -B - "$debug" "${moves[@]}" <<'EOF'
import re
import sys
from pv_check import Board, parseAny, san_line

debug, moves = sys.argv[1], sys.argv[2:]
boards = [Board(setup=True)]
for text in moves:
    boards.append(boards[-1].move(parseAny(boards[-1], text)))

def legal(board, pv):
    return san_line(board, pv) is not None

thinking = re.compile(r"^\d+ <first : +(\d+) +([-+]?\d+) +(\d+) +(\d+) +(.*?)\s*$")
# Move numbers, ellipses and marks some engines put between the moves of a PV.
filler = re.compile(r"^(\d+\.+|\.\.\.|\(.*\)|[!?]+)$")
segments = []  # per position: [undos so far, lines legal there, stale, illegal, deepest]
current = None
for line in open(debug, errors="replace"):
    line = line.rstrip("\n")
    if re.match(r"^\d+ >first : analyze$", line) and current is None:
        current = [0, 0, 0, [], 0]
        segments.append(current)
    elif re.match(r"^\d+ >first : undo$", line) and current is not None:
        current = [current[0] + 1, 0, 0, [], 0]
        segments.append(current)
    elif current is not None:
        match = thinking.match(line)
        if not match:
            continue
        pv = [token.rstrip("!?") for token in match.group(5).split() if not filler.match(token)]
        board = boards[len(moves) - current[0]]
        if legal(board, pv):
            current[1] += 1
            current[4] = max(current[4], int(match.group(1)))
        elif current[1] == 0 and current[0] > 0 and legal(boards[len(moves) - current[0] + 1], pv):
            current[2] += 1
        else:
            current[3].append("depth %s: %s" % (match.group(1), " ".join(pv)))
for undone, good, stale, illegal, deepest in segments:
    where = "at the end" if undone == 0 else "after undo %d" % undone
    problems = []
    if good == 0:
        problems.append("no thinking line of the position")
    if illegal:
        problems.append("%d PVs illegal there, e.g. %s" % (len(illegal), "; ".join(illegal[:2])))
    print("%s\t%d lines, depth %d%s\t%s" % (where, good, deepest,
          ", %d stale" % stale if stale else "", "; ".join(problems)))
EOF
) || failures+=("the debug log could not be read: $report")

summary=()
positions=0
while IFS=$'\t' read -r where text problems; do
    [ -n "$where" ] || continue
    positions=$((positions + 1))
    summary+=("$where: $text")
    [ -z "$problems" ] || failures+=("$where: $problems")
done <<<"$report"
[ "$positions" -ge $((undos + 1)) ] || failures+=("$positions positions analysed, $((undos + 1)) wanted")
stat_lines=$(grep -cE '^[0-9]+ <first : stat01: ' "$debug" 2>/dev/null || true)

joined=$(IFS=';'; echo "${summary[*]}")
headless_verdict "xboard analysis: $undos undos in $seconds s; ${joined//;/; }; ${stat_lines:-0} stat01 lines; in $out"
