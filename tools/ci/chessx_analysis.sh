#!/usr/bin/env bash
# Kivo as an xboard (WinBoard) engine in ChessX's own analysis panel: ChessX
# loads a game that starts from a set-up position, the check opens the panel
# "Analysis 1" (Ctrl+F2) and presses its Analyze button with xdotool on a
# virtual display. Kivo runs behind tools/lib/engine_tee.py, which logs every
# line each way. From that log the check reads what ChessX sent (xboard,
# protover 2, setboard of the position, post, analyze) and the thinking lines
# Kivo sent after analyze (every PV legal in the position, depth 4 or more);
# from the panel's text, read through the accessibility bus (AT-SPI), that
# ChessX shows one of Kivo's lines: its score, its moves and its depth.
# Prints one PASS/FAIL line; exits nonzero on failure.
#
# usage: tools/ci/chessx_analysis.sh [-s SECONDS] [-o DIR] [KIVO]
#
#   -s SECONDS  how long the position is analysed (env SECONDS_EACH, 4)
#   -o DIR      output directory, made empty first (env OUT_DIR,
#               build/chessx-analysis): game.pgn, protocol.log, shown.txt,
#               chessx.out, kivo-engine (the engine command ChessX runs),
#               home/ (ChessX's settings), kivo/ (Kivo's directory)
#   KIVO        the engine binary (env KIVO, build/kivo)
#
# Debian packages chessx, xvfb, xdotool, python3-pyatspi (with at-spi2-core
# and dbus, the accessibility bus that shows the panel's text); pychess
# supplies the board that checks the PVs (run with /usr/bin/python3).
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

each=${SECONDS_EACH:-4}
out=${OUT_DIR:-build/chessx-analysis}
kivo=${KIVO:-build/kivo}

source "$(dirname "$0")/../lib/options.sh"
parse_options "s:each o:out" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1

fen="r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"

[[ $each =~ ^[1-9][0-9]*$ ]] || die "seconds must be a whole number above 0: $each"
[ "$each" -le 30 ] || die "seconds must be 30 or fewer: $each"
chessx=$(command -v chessx || echo /usr/games/chessx)
[ -x "$chessx" ] || die "chessx is not installed"
command -v dbus-daemon >/dev/null || die "dbus-daemon is not installed"
analysis_require
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || die "python3-pyatspi is not installed (it reads the panel's text)"

headless_out_dir .chessx-analysis "one of ours" kivo
log=$out/protocol.log
shown=$out/shown.txt

setup_game_pgn "$out/game.pgn" "$fen"

# ChessX runs an engine's command line as it stands; a script without
# arguments keeps the logger's paths out of its quoting rules.
engine=$out/kivo-engine
printf '#!/bin/bash\nexec %q %q %q\n' "$tee_py" "$log" "$kivo" >"$engine"
chmod +x "$engine"

# ChessX's settings (an ini file under XDG_CONFIG_HOME): its engine list
# names Kivo as a WinBoard engine. The move interval 0 makes analysis
# infinite (analyze); ChessX's default of 3 s would send "st 3" and "go".
# No look-ups on the network.
home=$out/home
mkdir -p "$home/.config/chessx" "$out/run"
chmod 700 "$out/run"
cat >"$home/.config/chessx/chessx.ini" <<EOF
[Engines]
0\\Name=Kivo
0\\Command=$engine
0\\Directory=$out/kivo
0\\Protocol=WinBoard

[Board]
AutoPlayerInterval=0

[General]
onlineTablebases=false
onlineVersionCheck=false
EOF

dbus_pid=
watchdog_pid=
# After ChessX (gui_pid) and before Xvfb, the watchdog and the session bus go.
headless_cleanup_more() {
    [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
    [ -n "$dbus_pid" ] && kill -- "-$dbus_pid" 2>/dev/null
    return 0
}
headless_traps
trap 'echo "chessx analysis: FAIL (interrupted or past the watchdog) in $out"; exit 1' INT TERM

# The watchdog ends the check if it hangs anywhere.
(sleep $((each + 50)); kill -TERM $$ 2>/dev/null) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

xvfb_start "$out" 1280x1024x24

# A session bus of our own: ChessX (Qt) starts the accessibility bus through
# it, and the driver below reads the panel from there. dbus-daemon forks
# into a session of its own, so its process id is its group's.
HOME=$home XDG_RUNTIME_DIR=$out/run dbus-daemon --session --fork --print-address=4 --print-pid=5 \
    4>"$out/dbus.address" 5>"$out/dbus.pid" 2>"$out/dbus.log" </dev/null ||
    die "dbus-daemon did not start: $(cat "$out/dbus.log")"
dbus_pid=$(tr -dc '0-9' <"$out/dbus.pid")
[ -n "$dbus_pid" ] || die "dbus-daemon reported no process id"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$out/dbus.address")
export DBUS_SESSION_BUS_ADDRESS
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$out/run
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start=$(date +%s)
(cd "$out" && exec setsid "$chessx" "$out/game.pgn" >"$out/chessx.out" 2>&1 </dev/null) &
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
window=
for _ in $(seq 200); do
    window=$(xdotool search --name ' - ChessX$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    failures+=("no ChessX main window on $display: $(tail -c 300 "$out/chessx.out")")
else
    # The driver opens the panel (Ctrl+F2), finds its Analyze button on the
    # accessibility bus and clicks it where it is, then after the analysis
    # time writes the panel's text to shown.txt.
    timeout $((each + 30)) /usr/bin/python3 - "$window" "$log" "$shown" "$each" >"$out/driver.log" 2>&1 <<'EOF' ||
import subprocess
import sys
import time
import pyatspi

window, log, shown, each = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def find(acc, wanted):
    if acc is None:
        return None
    try:
        if wanted(acc):
            return acc
        children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return None
    for child in children:
        hit = find(child, wanted)
        if hit is not None:
            return hit
    return None

def panel():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "chessx":
            return find(app, lambda a: a.name == "Analysis 1" and a.getRoleName() == "frame")
    return None

def patiently(get, seconds, what):
    for _ in range(seconds * 10):
        value = get()
        if value:
            return value
        time.sleep(0.1)
    sys.exit("no %s after %d s" % (what, seconds))

dock = None
for attempt in range(3):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+F2"], check=False)
    try:
        dock = patiently(panel, 3, "panel named Analysis 1 on the accessibility bus")
        break
    except SystemExit as gone:
        print(gone)
if dock is None:
    sys.exit("ChessX's panel Analysis 1 never appeared")

def button():
    return find(dock, lambda a: a.getRoleName() == "check box" and a.name in ("Analyze", "Stop"))

def engines():
    box = find(dock, lambda a: a.getRoleName() == "combo box" and a.description == "Select an engine")
    return box.name if box is not None else ""

print("engine box: %r" % patiently(engines, 5, "engine in the panel's engine box"))
analyze = patiently(button, 5, "Analyze button")
def where():
    """The button's centre once the panel is laid out on the screen."""
    extents = analyze.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if extents.width <= 0 or extents.height <= 0 or extents.x < 0 or extents.y < 0:
        return None
    return extents.x + extents.width // 2, extents.y + extents.height // 2

for attempt in range(2):
    x, y = patiently(where, 5, "place of the Analyze button on the screen")
    print("clicking %r at %d,%d" % (analyze.name, x, y))
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=False)
    started = False
    for _ in range(50):
        try:
            started = any(line.split()[1:] == [">", "analyze"] for line in open(log))
        except OSError:
            pass
        if started:
            break
        time.sleep(0.1)
    if started:
        break
if not started:
    sys.exit("ChessX sent no analyze after the click")

def text():
    view = find(dock, lambda a: "Text" in pyatspi.listInterfaces(a) and a.getRoleName() != "spin button")
    if view is None:
        return ""
    return view.queryText().getText(0, -1)

time.sleep(each)
seen = patiently(text, 5, "text in the panel")
print("button now %r" % button().name)
with open(shown, "w") as f:
    f.write(seen.replace("\u2028", "\n") + "\n")
EOF
        failures+=("driving ChessX failed: $(tail -n 3 "$out/driver.log" | tr '\n' ' ')")
fi
kill -0 "$gui_pid" 2>/dev/null || failures+=("ChessX exited early: $(tail -c 300 "$out/chessx.out")")
seconds=$(($(date +%s) - start))

report=$(PYTHONPATH=$lib /usr/bin/python3 -B - "$log" "$shown" "$fen" <<'EOF'
import re
import sys
from pv_check import Board, read_lines, tee_analysis, analysis_problems, report

log, shown, fen = sys.argv[1:4]
root = Board(setup=fen)
protocol = read_lines(log)
a = tee_analysis(protocol, root)
if protocol:
    problems = analysis_problems("ChessX", a, ("xboard", "protover 2", "setboard " + fen, "post", "analyze"))
else:
    problems = ["ChessX never started Kivo (no protocol log)"]
if a.post_note() == "post after analyze":
    problems.append("ChessX sent post only after analyze")

# What ChessX shows: "+0.38 [+] [*] 3. d4 exd4 4. Nxd4 ... (depth 13, 0:00:03)",
# the score in pawns from White's side, the moves in SAN, the depth. It must
# be one of Kivo's lines, move for move.
text = "\n".join(read_lines(shown))
shown_note = "nothing shown"
if not text.strip():
    problems.append("ChessX's analysis panel could not be read or was empty")
elif a.lines:
    m = re.search(r"([-+]?\d+\.\d\d)\s+\[\+\]\s+\[\*\]\s+(.*?)\s*\(depth (\d+),", text, re.S)
    if not m:
        problems.append("ChessX's analysis panel shows no line with a score and depth: %r" % text[:200])
    else:
        score, moves, depth = round(float(m.group(1)) * 100), m.group(2), int(m.group(3))
        strip = lambda s: s.rstrip("+#")
        moves = [strip(t) for t in moves.split() if not re.match(r"^\d+\.+$", t)]
        if root.color != 0:
            score = -score  # shown from White's side, Kivo's from the mover's
        matches = [l for l in a.lines if l[0] == depth and [strip(s) for s in l[3]] == moves]
        if not matches:
            problems.append("ChessX's panel shows depth %d %s, not one of Kivo's lines" % (depth, " ".join(moves)))
        elif not any(l[1] == score for l in matches):
            problems.append("ChessX's panel shows the score %d, Kivo sent %d" % (score, matches[-1][1]))
        else:
            shown_note = "ChessX shows depth %d, %+d cp, %s" % (depth, score, " ".join(moves[:4]) + (" ..." if len(moves) > 4 else ""))
report("%d lines, depth %d; ChessX sent %s; %s; %s; Kivo's errors: %s" % (
    len(a.lines), a.deepest(), a.post_note(), a.commands(), shown_note, "; ".join(a.errors) or "none"), problems)
EOF
) || failures+=("the protocol log could not be read: $report")

report_problems "$report"
headless_verdict "chessx analysis: $seconds s; $summary; in $out"
