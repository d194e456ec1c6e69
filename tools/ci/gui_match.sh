#!/usr/bin/env bash
# A match of Kivo against fairymax in xboard's own match mode, on a virtual
# display, then a check of every game, of the protocol log and of Kivo's
# learn file (tools/ci/gui_match_check.sh). Exits nonzero on any failure.
#
# usage: tools/ci/gui_match.sh [-g GAMES] [-t TC] [-i INC] [-d DEPTH] [-c CORES] [-o DIR] [-w SECONDS] [-p] [-l LEARN] [-u] [-D] [-e ENGINE] [KIVO]
#
#   -g GAMES    number of games, even: xboard alternates the colours (env GAMES, 16)
#   -t TC       base time per game, minutes:seconds (env TC, 0:10)
#   -i INC      increment per move in seconds (env INC, 0.1); -1 gives the
#               base time for every 40 moves instead
#   -d DEPTH    a depth limit on top of the clock, as xboard's -depth sets
#               it: xboard sends `sd DEPTH` after `level` (env DEPTH, 0: none)
#   -c CORES    the cores xboard gives each engine (-smpCores; xboard sends
#               `cores CORES` to Kivo, which announces smp; env CORES, 1)
#   -o DIR      output directory, made empty first (env OUT_DIR, build/gui-match)
#   -w SECONDS  watchdog: the whole match is killed and fails when it runs
#               longer (env LIMIT; by default twice the longest the games
#               can take by the clock, 300 moves a game)
#   -p          both engines ponder (env PONDER=1)
#   -l LEARN    a prepared learn file that Kivo starts from (copied into its
#               working directory as learn.dat; env LEARN); its tree must
#               hold no results yet, since the check counts the match's games
#   -u          Kivo plays as a UCI engine: xboard runs it through the
#               polyglot adapter (-fUCI; env UCI=1, env POLYGLOT for the
#               adapter, /usr/games/polyglot). polyglot drops fractional
#               increments, so INC must then be whole seconds or -1. Kivo
#               learns a UCI game when the next one starts or at quit, and
#               only when the board or its own last searches give the
#               result, so the learn tree must hold at least one game
#               rather than every game.
#   -D          Kivo's files in a folder of their own: xboard starts it as
#               "KIVO --dir DIR/kivo" in the working directory DIR/run, which
#               must be left empty (env DATA_DIR=1)
#   KIVO        the engine binary (env KIVO, build/kivo); kivo-learn, which
#               checks the learn file, from the same directory (env LEARN_TOOL)
#   -e ENGINE   the opponent's command, with its arguments (env OPPONENT,
#               /usr/games/fairymax); an xboard engine. Phalanx without
#               its book and learning, at 40 moves in 10 seconds:
#               tools/ci/gui_match.sh -e "/usr/games/phalanx -b- -l-" -t 0:10 -i -1
#
# DIR receives match.pgn, xboard.debug (every protocol line with a
# millisecond stamp), with -u polyglot.log (polyglot's UCI side), xboard.out, kivo/ (Kivo's working directory: its
# learn.dat is the match's; with -D the folder of --dir, and run/ the working
# directory) and opponent/ (the opponent's).
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

games=${GAMES:-16}
tc=${TC:-0:10}
inc=${INC:-0.1}
out=${OUT_DIR:-build/gui-match}
limit=${LIMIT:-}
ponder=${PONDER:-0}
depth=${DEPTH:-0}
cores=${CORES:-1}
kivo=${KIVO:-build/kivo}
learn=${LEARN:-}
opponent=${OPPONENT:-/usr/games/fairymax}
uci=${UCI:-0}
polyglot=${POLYGLOT:-/usr/games/polyglot}
data_dir=${DATA_DIR:-0}

source "$(dirname "$0")/../lib/options.sh"
parse_options "g:games t:tc i:inc d:depth c:cores o:out w:limit p=ponder l:learn u=uci D=data_dir e:opponent" "$@"
set -- "${operands[@]}"
[ $# -gt 0 ] && kivo=$1

[[ $games =~ ^[0-9]+$ ]] && [ "$games" -ge 2 ] && [ $((games % 2)) -eq 0 ] ||
    die "the number of games must be even and at least 2: $games"
[[ $tc =~ ^([0-9]+:)?[0-9]+$ ]] || die "time control is minutes:seconds: $tc"
[[ $inc =~ ^(-1|[0-9]+(\.[0-9]+)?)$ ]] || die "increment is in seconds, or -1: $inc"
[[ $depth =~ ^[0-9]+$ ]] || die "the depth limit is a whole number: $depth"
[ -x "$kivo" ] || die "no engine binary at $kivo (build it first)"
kivo=$(cd "$(dirname "$kivo")" && pwd)/$(basename "$kivo")
learn_tool=${LEARN_TOOL:-$(dirname "$kivo")/kivo-learn}
[ -x "$learn_tool" ] || die "no kivo-learn at $learn_tool (build it first)"
read -r opponent_program _ <<<"$opponent"
[ -x "$opponent_program" ] || die "no opponent at $opponent_program"
if [ "$uci" = 1 ]; then
    [[ $inc =~ ^(-1|[0-9]+)$ ]] || die "polyglot drops fractional increments: give whole seconds or -1 with -u: $inc"
    [ -x "$polyglot" ] || die "no polyglot at $polyglot (Debian package polyglot)"
fi
xboard_require

# Seconds of a game's base time, and the default watchdog limit: both
# clocks run out over 300 moves each, twice over, plus the pauses.
base=$(awk -v tc="$tc" 'BEGIN { n = split(tc, p, ":"); print (n == 2 ? p[1] * 60 + p[2] : p[1] * 60) }')
if [ -z "$limit" ]; then
    limit=$(awk -v g="$games" -v b="$base" -v i="$inc" 'BEGIN {
        clock = i < 0 ? b * 300 / 40 : b + 300 * i
        printf "%d", 2 * g * (2 * clock + 5) + 60 }')
fi

# The output directory is emptied only when it is empty or one of ours.
headless_out_dir .gui-match "a match directory" kivo opponent run
if [ -n "$learn" ]; then
    [ -f "$learn" ] || die "no learn file at $learn"
    cp "$learn" "$out/kivo/learn.dat"
fi

headless_traps
xvfb_start "$out"

if [ "$ponder" = 1 ]; then ponder_opt=true; else ponder_opt=false; fi
if [ "$uci" = 1 ]; then first_uci=true; else first_uci=false; fi
if [ "$data_dir" = 1 ]; then
    kivo_command="$kivo --dir $out/kivo"
    kivo_cwd=$out/run
else
    kivo_command=$kivo
    kivo_cwd=$out/kivo
fi
xboard_match_args "$out" -fcp "$kivo_command" -fd "$kivo_cwd" -firstIsUCI "$first_uci" \
    -scp "$opponent" -sd "$out/opponent" -matchGames "$games" \
    -timeControl "$tc" -timeIncrement "$inc" -searchDepth "$depth" -ponderNextMove "$ponder_opt" -smpCores "$cores" \
    -adapterCommand "$polyglot -noini -log true -lf \"$out/polyglot.log\" -ec \"%fcp\" -ed \"%fd\"" -polyglotDir ""

if [ "$inc" = -1 ]; then clock_text="$tc per 40 moves"; else clock_text="$tc + $inc s"; fi
[ "$depth" -gt 0 ] && clock_text="$clock_text, depth $depth"
[ "$ponder" = 1 ] && clock_text="$clock_text, pondering"
[ "$cores" -gt 1 ] && clock_text="$clock_text, $cores cores"
[ "$uci" = 1 ] && clock_text="$clock_text, Kivo in UCI through polyglot"
[ "$data_dir" = 1 ] && clock_text="$clock_text, Kivo's files by --dir"
echo "gui match: $games games, Kivo ($kivo) against $opponent at $clock_text, watchdog ${limit} s, in $out"
start=$(date +%s)
touch "$out/.start"
xboard_start "$out" "$out/xboard.out"

# The watchdog: past the limit the whole process group goes.
overran=0
xboard_wait "$limit" || overran=1
seconds=$(($(date +%s) - start))
echo "$seconds" >"$out/seconds"

status=0
if [ "$overran" = 1 ]; then
    echo "FAIL: the match ran past the watchdog limit of $limit s and was killed"
    status=1
elif [ "$xboard_rc" != 0 ]; then
    echo "FAIL: xboard exited with status $xboard_rc: $(head -c 300 "$out/xboard.out")"
    status=1
fi
# More cores must have reached Kivo as xboard gives them.
if [ "$cores" -gt 1 ] && ! grep -qE "^[0-9]+ >first : cores $cores\$" "$out/xboard.debug" 2>/dev/null; then
    echo "FAIL: xboard never sent Kivo 'cores $cores'"
    status=1
fi
# A depth limit must have reached Kivo, after the clock it is to keep.
if [ "$depth" -gt 0 ] && ! grep -qE "^[0-9]+ >first : sd $depth\$" "$out/xboard.debug" 2>/dev/null; then
    echo "FAIL: xboard never sent Kivo 'sd $depth'"
    status=1
fi
# xboard names Kivo in the PGN by the name it announces (feature myname),
# else by its file name. In UCI mode the first engine's lines in the log
# are polyglot's, whose myname is Kivo's UCI `id name`; that name must be
# there, or polyglot never got Kivo's uci answer.
name=$(sed -n 's/^[0-9]* <first : feature.* myname="\([^"]*\)".*/\1/p' "$out/xboard.debug" 2>/dev/null | head -1)
learned_min=$games
if [ "$uci" = 1 ]; then
    learned_min=1
    uci_name=$(sed -n 's/^[0-9]* <first : feature.* myname="\([^"]*\)".*/\1/p' "$out/xboard.debug" 2>/dev/null | head -1)
    if [[ $uci_name != Kivo\ * ]]; then
        echo "FAIL: polyglot announced Kivo as '${uci_name}', not by its UCI id name 'Kivo VERSION'"
        status=1
    fi
fi
# With --dir the working directory gets nothing: the learn file checked
# below is the one in the folder named.
if [ "$data_dir" = 1 ] && [ -n "$(ls -A "$out/run")" ]; then
    echo "FAIL: Kivo, started with --dir $out/kivo, left files in its working directory: $(ls -A "$out/run" | tr '\n' ' ')"
    status=1
fi
"$(dirname "$0")/gui_match_check.sh" "$out" "$games" "$learn_tool" "${name:-$(basename "$kivo")}" "$learned_min" || status=1
exit $status
