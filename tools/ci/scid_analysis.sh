#!/usr/bin/env bash
# Kivo as an xboard engine in scid's own analysis window: scid loads a game
# that starts from a set-up position, opens its default layout (the analysis
# window of engine 1 docked beside the board) and the check presses F4, scid's
# key for starting engine 1, with xdotool on a virtual display. Kivo runs
# behind tools/lib/engine_tee.py, which logs every line each way. From that log
# the check reads what scid sent (xboard, protover 2, post, setboard of the
# position, analyze) and the thinking lines Kivo sent after analyze (every PV
# legal in the position, depth 4 or more); from scid's analysis window (its
# text, dumped by a timer in scid's own options file) that scid shows Kivo's
# depth and line. Prints one PASS/FAIL line; exits nonzero on failure.
#
# usage: tools/ci/scid_analysis.sh [-s SECONDS] [-o DIR] [KIVO]
#
#   -s SECONDS  how long the position is analysed (env SECONDS_EACH, 4)
#   -o DIR      output directory, made empty first (env OUT_DIR,
#               build/scid-analysis): game.pgn, protocol.log, shown.txt,
#               scid.out, home/ (scid's settings), kivo/ (Kivo's directory)
#   KIVO        the engine binary (env KIVO, build/kivo)
#
# Debian packages scid, xvfb, xdotool; pychess supplies the board that
# checks the PVs (run with /usr/bin/python3).
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

each=${SECONDS_EACH:-4}
out=${OUT_DIR:-build/scid-analysis}
kivo=${KIVO:-build/kivo}

source "$(dirname "$0")/../lib/options.sh"
parse_options "s:each o:out" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1

fen="r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"

[[ $each =~ ^[1-9][0-9]*$ ]] || die "seconds must be a whole number above 0: $each"
scid=$(command -v scid || echo /usr/games/scid)
[ -x "$scid" ] || die "scid is not installed"
analysis_require

headless_out_dir .scid-analysis "one of ours" kivo
log=$out/protocol.log
shown=$out/shown.txt

setup_game_pgn "$out/game.pgn" "$fen"

# scid's settings live under HOME: its engine list names Kivo (an xboard
# engine, UCI 0) behind the logger, and its options file, which scid
# sources as Tcl at start-up, turns off the tip of the day and writes the
# analysis window's text to shown.txt twice a second.
config=$out/home/.scid4.7/config
mkdir -p "$config"
cat >"$config/engines.dat" <<EOF
engine {
  Name Kivo
  Cmd  {$tee_py}
  Args {{$log} {$kivo}}
  Dir  {$out/kivo}
  Elo  0
  Time 0
  URL  {}
  UCI 0
  UCIoptions {}
}
EOF
cat >"$config/options.dat" <<EOF
set startup(tip) 0
proc kivo_check_dump {} {
    if {[winfo exists .analysisWin1.text]} {
        set f [open {$shown.tmp} w]
        puts \$f [.analysisWin1.text get 1.0 end]
        if {[winfo exists .analysisWin1.hist.text]} { puts \$f [.analysisWin1.hist.text get 1.0 end] }
        close \$f
        file rename -force {$shown.tmp} {$shown}
    }
    after 500 kivo_check_dump
}
after 500 kivo_check_dump
EOF

headless_traps

xvfb_start "$out" 1280x1024x24

start=$(date +%s)
(cd "$out" && HOME=$out/home exec setsid "$scid" "$out/game.pgn" >"$out/scid.out" 2>&1 </dev/null) &
gui_pid=$!

# Waits up to $2 seconds for a line of the protocol log matching $1.
wait_for() {
    local pattern=$1 limit=$2 t
    for t in $(seq $((limit * 10))); do
        [ -f "$log" ] && grep -qE "$pattern" "$log" && return 0
        kill -0 "$gui_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

failures=()
if ! wait_for '^[0-9]+ < feature done=1' 30; then
    failures+=("Kivo never finished its feature list to scid: $(tail -c 300 "$out/scid.out")")
else
    # The docked analysis window comes with the layout; F4 starts engine 1
    # in it. One retry in case scid was still busy starting.
    window=
    for _ in $(seq 50); do
        window=$(xdotool search --name '^Scid - ' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || failures+=("no scid main window on $display")
    if [ -n "$window" ]; then
        for _ in 1 2; do
            sleep 1
            xdotool windowfocus --sync "$window" key F4 2>>"$out/xdotool.log" || true
            wait_for '^[0-9]+ > analyze$' 5 && break
        done
        wait_for '^[0-9]+ > analyze$' 1 || failures+=("scid sent no analyze after F4")
    fi
    sleep "$each"
fi
kill -0 "$gui_pid" 2>/dev/null || failures+=("scid exited early: $(tail -c 300 "$out/scid.out")")
sleep 1  # one more dump of the window
seconds=$(($(date +%s) - start))

report=$(PYTHONPATH=$lib /usr/bin/python3 -B - "$log" "$shown" "$fen" <<'EOF'
import re
import sys
from pv_check import Board, parseAny, toSAN, read_lines, tee_analysis, analysis_problems, report

log, shown, fen = sys.argv[1:4]
root = Board(setup=fen)
a = tee_analysis(read_lines(log), root)
problems = analysis_problems("scid", a, ("xboard", "protover 2", "setboard " + fen, "analyze"))
# What scid shows: its window names the depth and the line in SAN.
text = "\n".join(read_lines(shown))
if a.lines:
    depth, _, pv, _ = a.lines[-1]
    forms = [pv[0], toSAN(root, parseAny(root, pv[0]))] if pv else []
    if not text:
        problems.append("scid's analysis window could not be read")
    elif forms and not any(re.search(r"(^|\s)%s(\s|$)" % re.escape(f), text) for f in forms):
        problems.append("scid's analysis window does not show Kivo's move %s: %r" % (pv[0], text[:200]))
    elif not re.search(r"Depth:\s+(%d|%d)\b" % (depth, depth - 1), text):
        problems.append("scid's analysis window does not show depth %d: %r" % (depth, text[:200]))
report("%d lines, depth %d; scid sent %s; %s; Kivo's errors: %s" % (
    len(a.lines), a.deepest(), a.post_note(), a.commands(), "; ".join(a.errors) or "none"), problems)
EOF
) || failures+=("the protocol log could not be read: $report")

report_problems "$report"
headless_verdict "scid analysis: $seconds s; $summary; in $out"
