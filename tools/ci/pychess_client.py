#!/usr/bin/python3
"""Kivo driven by pychess's own engine layer: pychess's CECPEngine, UCIEngine
and GameModel classes (Debian package pychess, 1.0.3) talk to Kivo exactly as the
pychess GUI does, on a virtual display, and the check prints one PASS/FAIL
line and exits nonzero on failure.

usage: tools/ci/pychess_client.py game [options] [KIVO]
       tools/ci/pychess_client.py uci-game [options] [KIVO]
       tools/ci/pychess_client.py analysis [options] [KIVO]

game      Kivo plays a timed game against a second CECP engine (fairymax by
          default) with each colour in turn. A game passes when it reaches
          --plies plies (the check then stops it) or ends by the rules after
          at least --min-plies plies, and every move pychess took from Kivo
          was legal on its own board. A game that ends before Kivo has moved
          (a line pychess reads as a resignation), by an invalid move, by a
          lost engine or by Kivo's flag fails.
uci-game  the same games with Kivo as a UCI engine: pychess's UCIEngine
          starts it with `uci` and drives it by `position` and `go` with the
          clocks, under the same pass and fail rules.
analysis  pychess analyses a set-up position with Kivo as its analyzer
          (pychess sends `analyze`, `force`, `setboard FEN`, and after
          --seconds stops with `exit` and an empty-board setboard). Passes when
          pychess got analysis lines whose PV is legal in that FEN, reaching
          --min-depth, with no PV illegal there, and no error dialog opened
          (a `tellusererror` pychess does not filter out).

KIVO is the engine binary (default build/kivo). Without DISPLAY the check
starts its own Xvfb. --out DIR (default build/pychess-game or
build/pychess-analysis) receives transcript.log (every line between pychess
and the engines, with a millisecond stamp, and the games and analysis lines
as pychess saw them), pychess.stderr and the engines' working directories. Run with the system Python (/usr/bin/python3), where Debian's
pychess and its GObject bindings live.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
sys.dont_write_bytecode = True
from display import start_xvfb  # noqa: E402  (tools/lib)

DEFAULT_FEN = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/P4PPP/R1BQKB1R b KQ - 0 8"


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("game", "uci-game", "analysis"))
    parser.add_argument("kivo", nargs="?", default="build/kivo", help="the engine binary (build/kivo)")
    parser.add_argument("--out", help="output directory, emptied first")
    parser.add_argument("--opponent", default="/usr/games/fairymax",
                        help="game: the CECP engine Kivo plays (/usr/games/fairymax)")
    parser.add_argument("--colour", choices=("white", "black", "both"), default="both",
                        help="game: Kivo's colour; both plays one game each (both)")
    parser.add_argument("--plies", type=int, default=24,
                        help="game: the check stops a game after this many plies (24)")
    parser.add_argument("--min-plies", type=int, default=10,
                        help="game: a game that ends by the rules must have lasted this long (10)")
    parser.add_argument("--secs", type=int, default=20,
                        help="game: each side's clock in seconds (20)")
    parser.add_argument("--gain", type=int, default=0,
                        help="game: whole seconds added per move (0)")
    parser.add_argument("--fen", default=DEFAULT_FEN, help="analysis: the position analysed")
    parser.add_argument("--seconds", type=int, default=4,
                        help="analysis: how long pychess lets the engine analyse (4)")
    parser.add_argument("--min-depth", type=int, default=4,
                        help="analysis: the depth the analysis must reach (4)")
    parser.add_argument("--limit", type=int, default=240,
                        help="watchdog: seconds before the check gives up (240)")
    return parser.parse_intermixed_args()


args = parse_args()
kivo = os.path.abspath(args.kivo)
if not os.access(kivo, os.X_OK):
    sys.exit("pychess_client: no engine binary at %s (build it first)" % args.kivo)
if args.mode in ("game", "uci-game") and not os.access(args.opponent, os.X_OK):
    sys.exit("pychess_client: no opponent at %s" % args.opponent)
kivo_uci = args.mode == "uci-game"
out = os.path.abspath(args.out or "build/pychess-" + args.mode)
if os.path.isdir(out) and os.listdir(out):
    if not os.path.exists(os.path.join(out, ".pychess-client")):
        sys.exit("pychess_client: %s is not empty and not one of ours" % out)
    shutil.rmtree(out)
os.makedirs(out, exist_ok=True)
open(os.path.join(out, ".pychess-client"), "w").close()

# pychess keeps its settings, logs and engine list under the XDG folders: the
# check gets its own, so a user's settings neither leak in nor get changed.
for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache")):
    os.environ[var] = os.path.join(out, "xdg", sub)
    os.makedirs(os.environ[var], exist_ok=True)

xvfb = None
if not os.environ.get("DISPLAY"):
    xvfb, display = start_xvfb(os.path.join(out, "xvfb.log"))
    if display is None:
        sys.exit("pychess_client: Xvfb did not start (see %s)" % os.path.join(out, "xvfb.log"))
    os.environ["DISPLAY"] = display

try:
    import asyncio
    import gettext
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    gettext.install("pychess", names=["ngettext"])
    from pychess.System import conf
    from pychess.Players.CECPEngine import CECPEngine
    from pychess.Players.UCIEngine import UCIEngine
    from pychess.System.SubProcess import SubProcess
    from pychess.Utils.Board import Board
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Utils.Move import parseAny, toAN
    from pychess.Utils.logic import validate
    from pychess.Utils.lutils.lmove import ParsingError
    from pychess.Utils import const
    from pychess.Variants.normal import NormalBoard
except ImportError as err:
    sys.exit("pychess_client: pychess is not importable (%s): install the Debian package "
             "pychess and run with /usr/bin/python3" % err)

STATUS_NAMES = {getattr(const, n): n for n in (
    "WAITING_TO_START", "PAUSED", "RUNNING", "DRAW", "WHITEWON", "BLACKWON", "KILLED",
    "ADJOURNED", "ABORTED", "UNKNOWN_STATE")}
REASON_NAMES = {getattr(const, n): n for n in dir(const)
                if n.startswith(("WON_", "DRAW_", "ABORTED_", "ADJOURNED_")) and
                isinstance(getattr(const, n), int) and n not in STATUS_NAMES.values()}
REASON_NAMES.update({const.WHITE_ENGINE_DIED: "WHITE_ENGINE_DIED", const.BLACK_ENGINE_DIED: "BLACK_ENGINE_DIED",
                     const.UNKNOWN_REASON: "UNKNOWN_REASON", const.DISCONNECTED: "DISCONNECTED"})
# Game ends by the rules of chess, or a resignation once the game is under way.
RULE_ENDS = {const.WON_MATE, const.WON_RESIGN, const.DRAW_STALEMATE, const.DRAW_REPETITION,
             const.DRAW_50MOVES, const.DRAW_INSUFFICIENT, const.DRAW_AGREE}

start_time = time.monotonic()


class Transcript:
    """Every line between pychess and one engine, taken at the engine's pipe
    (SubProcess), with a millisecond stamp: `123 >kivo : go`."""

    def __init__(self, path):
        self.file = open(path, "a", buffering=1)
        self.lines = []

    def attach(self, proc, name):
        pending = []
        write = proc.write

        def logged_write(text):
            # pychess writes a command and its newline in separate calls.
            pending.append(text)
            joined = "".join(pending)
            while "\n" in joined:
                line, joined = joined.split("\n", 1)
                self.record(">", name, line)
            pending[:] = [joined] if joined else []
            write(text)

        proc.write = logged_write
        proc.connect("line", lambda _proc, line: self.record("<", name, line))

    def record(self, way, name, line):
        stamp = int((time.monotonic() - start_time) * 1000)
        self.lines.append((stamp, way, name, line))
        self.file.write("%d %s%s : %s\n" % (stamp, way, name, line))

    def note(self, text):
        self.file.write("# %s\n" % text)


def pump_glib(loop):
    """pychess's own main loop: asyncio, with GLib's events run every 10 ms."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    loop.call_later(0.01, pump_glib, loop)


engine_procs = []


async def engine(path, name, colour, workdir, transcript, on_line=None, uci=False):
    """An engine as pychess's engine list starts one (engineNest.initEngine),
    speaking CECP or, with uci, UCI."""
    os.makedirs(workdir, exist_ok=True)
    proc = SubProcess(path, args=[], warnwords=("illegal", "error", "exception"), cwd=workdir)
    await proc.start()
    engine_procs.append(proc.proc)
    transcript.attach(proc, name)
    if on_line is not None:
        proc.connect("line", lambda _proc, line: on_line(line))
    player = UCIEngine(proc, colour, 1, "") if uci else CECPEngine(proc, colour, 2, "")
    player.setName(name)
    return player


def error_dialogs():
    dialogs = []
    for window in Gtk.Window.list_toplevels():
        if isinstance(window, Gtk.MessageDialog):
            dialogs.append(" ".join((window.props.text or "").split()))
    return dialogs


def replay(board, moves):
    """Plays the move strings on a copy of board; returns the index of the
    first move that is not legal there, or None."""
    for i, text in enumerate(moves):
        try:
            move = parseAny(board, text)
        except ParsingError:
            return i
        if not validate(board, move):
            return i
        board = board.move(move)
    return None


async def play_game(kivo_colour, transcript, failures):
    colour_name = "white" if kivo_colour == const.WHITE else "black"
    transcript.note("game: Kivo plays %s" % colour_name)
    timemodel = TimeModel(args.secs, args.gain)
    model = GameModel(timemodel, NormalBoard)
    state = {"stopped": False, "illegal": None, "end": None, "resign": None}

    def kivo_line(line):
        # The first line pychess reads as Kivo resigning: any whose first word is resign.
        if state["resign"] is None and line.split()[:1] == ["resign"]:
            state["resign"] = line.strip()

    players = [None, None]
    players[kivo_colour] = await engine(kivo, "kivo", kivo_colour,
                                        os.path.join(out, "kivo-" + colour_name), transcript, kivo_line,
                                        uci=kivo_uci)
    players[1 - kivo_colour] = await engine(args.opponent, "opponent", 1 - kivo_colour,
                                            os.path.join(out, "opponent-" + colour_name), transcript)
    for player in players:
        # pychess's own set-up of a player engine (initPlayerEngine) in an
        # engine-against-engine game at full strength: no pondering.
        def options(player):
            player.setOptionStrength(20, True)
            player.setOptionVariant(NormalBoard)
            player.setOptionTime(args.secs, args.gain, 0)
        player.connect("readyForOptions", options)
        player.prestart()

    ended = asyncio.Event()

    def changed(model, ply):
        # pychess has already applied the move; check it again from the board before it.
        mover = model.boards[-2].color
        if mover == kivo_colour and state["illegal"] is None:
            text = toAN(model.boards[-2], model.moves[-1])
            if replay(model.boards[-2], [text]) is not None:
                state["illegal"] = "ply %d: %s" % (ply, text)
        if ply >= args.plies and not state["stopped"] and model.status == const.RUNNING:
            state["stopped"] = True
            model.end(const.DRAW, const.DRAW_AGREE)

    model.connect("game_changed", changed)
    def game_ended(model, reason):
        # The first end counts: pychess may go on emitting after it.
        if state["end"] is None:
            state["end"] = (len(model.moves), model.status, model.reason)
        ended.set()

    model.connect("game_ended", game_ended)
    model.setPlayers(players)
    model.start()
    try:
        await asyncio.wait_for(ended.wait(), args.limit)
    except asyncio.TimeoutError:
        failures.append("Kivo as %s: the game did not end within %d s (ply %d)" % (colour_name, args.limit, model.ply))
        model.end(const.ABORTED, const.ABORTED_ADJUDICATION)
    await asyncio.sleep(0.5)

    plies, end_status, end_reason = state["end"] or (len(model.moves), model.status, model.reason)
    reason = REASON_NAMES.get(end_reason, str(end_reason))
    status = STATUS_NAMES.get(end_status, str(end_status))
    moves = " ".join(toAN(b, m) for b, m in zip(model.boards[:plies], model.moves[:plies]))
    transcript.note("game: Kivo as %s: %d plies, %s %s: %s" % (colour_name, plies, status, reason, moves))
    if state["illegal"]:
        failures.append("Kivo as %s: illegal move %s" % (colour_name, state["illegal"]))
    if state["stopped"]:
        summary = "%d plies (stopped)" % plies
    else:
        summary = "%d plies, %s %s" % (plies, status, reason)
        kivo_lost = (end_status == const.WHITEWON and kivo_colour == const.BLACK) or \
                    (end_status == const.BLACKWON and kivo_colour == const.WHITE)
        if end_reason not in RULE_ENDS:
            failures.append("Kivo as %s: the game ended at ply %d by %s %s" % (colour_name, plies, status, reason))
        elif plies < args.min_plies:
            who = "Kivo" if kivo_lost else "the opponent" if end_status in (const.WHITEWON, const.BLACKWON) else "nobody"
            failures.append("Kivo as %s: the game ended at ply %d by %s %s (lost by %s), before ply %d" % (
                colour_name, plies, status, reason, who, args.min_plies))
        if end_reason == const.WON_RESIGN and kivo_lost and state["resign"] != "resign":
            failures.append("Kivo as %s: pychess took Kivo's line '%s' for a resignation" % (
                colour_name, state["resign"]))
    return "Kivo as %s: %s" % (colour_name, summary)


async def run_game(transcript, failures):
    # pychess plays its own book moves for engines up to this ply; the
    # engines make every move here.
    conf.set("book_depth_max", 0)
    colours = {"white": [const.WHITE], "black": [const.BLACK], "both": [const.WHITE, const.BLACK]}[args.colour]
    results = []
    for colour in colours:
        results.append(await play_game(colour, transcript, failures))
    dialogs = error_dialogs()
    if dialogs:
        failures.append("error dialogs: %s" % "; ".join(dialogs))
    return "; ".join(results)


async def run_analysis(transcript, failures):
    conf.set("infinite_analysis", False)
    conf.set("max_analysis_spin", args.seconds)
    position = Board(setup=args.fen)
    model = GameModel(TimeModel(), NormalBoard)
    model.boards = [position]
    model.variations = [model.boards]
    model.tags["FEN"] = args.fen

    analyzer = await engine(kivo, "kivo", const.WHITE, os.path.join(out, "kivo"), transcript)

    # pychess's own set-up of an analyzer (initAnalyzerEngine, start_analyzer).
    def options(analyzer):
        analyzer.setOptionAnalyzing(const.ANALYZING)
        analyzer.setOptionVariant(NormalBoard)
    analyzer.connect("readyForOptions", options)
    analyzer.prestart()
    analyzer.setOptionInitialBoard(model)

    lines = []
    analyzer.connect("analyze", lambda _engine, analysis: lines.extend(a for a in analysis if a))
    started = asyncio.Event()
    dead = set()
    analyzer.start(started, dead)
    await asyncio.wait_for(started.wait(), 60)
    if dead:
        failures.append("pychess found the engine dead at start-up")
    # pychess stops the analysis after max_analysis_spin seconds; the
    # engine's answers to that stop are read for a moment more.
    await asyncio.sleep(args.seconds + 1.5)
    dialogs = error_dialogs()
    try:
        analyzer.end(const.KILLED, const.UNKNOWN_REASON)
    except TypeError:
        # pychess 1.0.3 under Python 3.11 fails in end() when it cancels its
        # line reader; kill() sends the quit that end() would have sent.
        analyzer.kill(const.UNKNOWN_REASON)
    await asyncio.sleep(0.3)

    # pychess takes every line after its `force` as the new position's, so a
    # line or two of the start position that the engine sent before it read
    # the setboard are shown too (stockfish through polyglot does the same):
    # such stale lines are let through while no line of the position has
    # come yet. Every other PV must be legal in the position.
    start = Board(setup=True)
    good = stale = depth = 0
    illegal = []
    for ply, pv, score, line_depth, nps in lines:
        bad = replay(position, pv)
        kind = ""
        if bad is not None:
            if good == 0 and replay(start, pv) is None:
                stale += 1
                kind = " (a start-position line)"
            else:
                illegal.append("depth %s: %s (illegal from move %d)" % (line_depth, " ".join(pv), bad + 1))
                kind = " (illegal from move %d)" % (bad + 1)
        else:
            good += 1
            try:
                depth = max(depth, int(line_depth))
            except ValueError:
                pass
        transcript.note("analysis: depth %s score %s pv %s%s" % (line_depth, score, " ".join(pv), kind))
    if illegal:
        failures.append("%d PVs illegal in the position, e.g. %s" % (len(illegal), "; ".join(illegal[:3])))
    if good == 0:
        failures.append("no analysis line of the position reached pychess")
    elif depth < args.min_depth:
        failures.append("the analysis reached depth %d, %d wanted" % (depth, args.min_depth))
    if dialogs:
        failures.append("error dialog: %s" % "; ".join(dialogs))
    sent = [line for _, way, name, line in transcript.lines if way == "<" and line.startswith("tellusererror")]
    return "%d lines of the position, %d stale, %d illegal, depth %d, %d tellusererror lines, %d dialogs" % (
        good, stale, len(illegal), depth, len(sent), len(dialogs))


def end_engines():
    """The engines pychess did not end (it fails to when a game ends early)."""
    for proc in engine_procs:
        if proc.returncode is None:
            try:
                os.kill(proc.pid, 9)
            except ProcessLookupError:
                pass


def main():
    transcript = Transcript(os.path.join(out, "transcript.log"))
    failures = []
    loop = asyncio.SelectorEventLoop()
    asyncio.set_event_loop(loop)
    pump_glib(loop)
    runner = run_analysis if args.mode == "analysis" else run_game
    try:
        summary = loop.run_until_complete(asyncio.wait_for(runner(transcript, failures), args.limit + 30))
    except asyncio.TimeoutError:
        summary = "watchdog"
        failures.append("the check ran past %d s" % (args.limit + 30))
    end_engines()
    seconds = time.monotonic() - start_time
    for failure in failures:
        print("FAIL: " + failure)
    verdict = "PASS" if not failures else "FAIL (%d)" % len(failures)
    print("pychess %s: %s in %.0f s, in %s: %s" % (args.mode, summary, seconds, out, verdict))
    return 0 if not failures else 1


# pychess's own complaints (it prints tracebacks from its signal handlers,
# e.g. when it ends a game under Python 3.11) go to a file of their own.
console = sys.stderr
sys.stderr = open(os.path.join(out, "pychess.stderr"), "w", buffering=1)
try:
    status = main()
except BaseException:
    sys.stderr = console
    raise
finally:
    if xvfb is not None:
        xvfb.terminate()
        xvfb.wait()
# Engine processes pychess left behind go with the interpreter.
os._exit(status)
