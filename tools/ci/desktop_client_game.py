#!/usr/bin/python3
"""Kivo as an xboard engine in the desktop chess programs knights (KDE) and
gnome-chess, each set up through its own config file and driven on a virtual
display; prints one PASS/FAIL line and exits nonzero on failure.

usage: tools/ci/desktop_client_game.py knights [options] [KIVO]
       tools/ci/desktop_client_game.py gnome-chess [options] [KIVO]

knights      knights's config file (knightsrc) names Kivo as an XBoard engine
             for both players; the check opens Game > New (ctrl+N) and starts
             the game the dialog offers: Kivo against Kivo.
gnome-chess  gnome-chess's engines.conf names Kivo (protocol cecp) and its
             settings (GSettings, keyfile backend) make Kivo the opponent; the
             check is the human player and clicks its moves on the board
             (seeded random legal moves). At the end it saves the game through
             gnome-chess's Save dialog (ctrl+S): the GUI's own record of the
             moves.

Each GUI starts Kivo through a logging wrapper that records every line both
ways with a millisecond stamp (engine-PID.log in the output directory). A
game passes when it reaches --plies plies (then the check ends it) or ends
by the rules (mate, stalemate, a draw by rule) after at least --min-plies,
and:
  - every move Kivo sent (`move X`) is legal in the game so far;
  - the GUI played that move: knights forwards it, and nothing else, to the
    other Kivo as its next move; gnome-chess takes the human's next move
    after it and its saved game holds it;
  - no move reached an engine that the other side never sent (a thinking
    line taken for a move), and no "Illegal move" was said either way.
A GUI that exits, or a game that stalls for --stall seconds, fails.

KIVO is the engine binary (default build/kivo). The check starts its own
Xvfb and D-Bus session and gives the GUI a private HOME and XDG folders, so
a user's settings neither leak in nor get changed. --out DIR (default
build/desktop-CLIENT) receives the engine logs, the GUI's output, its
config files and the game. Run with the system Python (/usr/bin/python3),
where Debian's pychess (used for the rules of chess) lives.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
sys.dont_write_bytecode = True
from display import start_xvfb  # noqa: E402  (tools/lib)

try:
    from pychess.Utils.Board import Board
    from pychess.Utils.Move import Move, parseAny, toAN
    from pychess.Utils.logic import validate, getStatus
    from pychess.Utils.lutils.lmove import ParsingError
    from pychess.Utils.lutils.lmovegen import genAllMoves
    from pychess.Utils import const
except ImportError as err:
    sys.exit("desktop_client_game: pychess is not importable (%s): install the Debian package "
             "pychess and run with /usr/bin/python3" % err)

MOVE_SHAPE = re.compile(r"^(?:usermove )?([a-h][1-8][a-h][1-8][qrbn]?)$")
BORDER = (46, 52, 54)  # the frame gnome-chess draws round its board


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("client", choices=("knights", "gnome-chess"))
    parser.add_argument("kivo", nargs="?", default="build/kivo", help="the engine binary (build/kivo)")
    parser.add_argument("--out", help="output directory, emptied first (build/desktop-CLIENT)")
    parser.add_argument("--plies", type=int, default=20,
                        help="the check ends the game after this many plies (20)")
    parser.add_argument("--min-plies", type=int, default=10,
                        help="a game that ends by the rules must have lasted this long (10)")
    parser.add_argument("--stall", type=float, default=20,
                        help="seconds without a move before the game counts as stalled (20)")
    parser.add_argument("--limit", type=float, default=150,
                        help="watchdog: seconds before the check gives up (150)")
    parser.add_argument("--kivo-colour", choices=("white", "black"), default="black",
                        help="gnome-chess: the colour Kivo plays against the clicked moves (black)")
    parser.add_argument("--seed", type=int, default=1, help="gnome-chess: seed of the clicked moves (1)")
    parser.add_argument("--screenshot", help="a PNG of the screen taken mid-game (needs imagemagick)")
    return parser.parse_intermixed_args()


args = parse_args()
kivo = os.path.abspath(args.kivo)
if not os.access(kivo, os.X_OK):
    sys.exit("desktop_client_game: no engine binary at %s (build it first)" % args.kivo)
gui_binary = "/usr/games/" + args.client
if not os.access(gui_binary, os.X_OK):
    sys.exit("desktop_client_game: %s is not installed (Debian package %s)" % (gui_binary, args.client))
out = os.path.abspath(args.out or "build/desktop-" + args.client)
if os.path.isdir(out) and os.listdir(out):
    if not os.path.exists(os.path.join(out, ".desktop-client")):
        sys.exit("desktop_client_game: %s is not empty and not one of ours" % out)
    shutil.rmtree(out)
os.makedirs(out, exist_ok=True)
open(os.path.join(out, ".desktop-client"), "w").close()

start_wall = time.time()
start = time.monotonic()
deadline = start + args.limit
env = dict(os.environ)
children = []  # (name, Popen) started by the check, ended in reverse order


def elapsed():
    return time.monotonic() - start


def note(text):
    with open(os.path.join(out, "check.log"), "a") as log:
        log.write("%6.1f %s\n" % (elapsed(), text))


class Failed(Exception):
    pass


def start_child(name, argv, **kw):
    kw.setdefault("stdout", open(os.path.join(out, name + ".log"), "w"))
    kw.setdefault("stderr", subprocess.STDOUT)
    proc = subprocess.Popen(argv, env=env, start_new_session=True, **kw)
    children.append((name, proc))
    return proc


def end_children():
    for name, proc in reversed(children):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(3)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
    # A Kivo left running (its wrapper killed before it saw its end of
    # file), recognised by its binary so that a reused pid is left alone.
    for pid in engine_pids():
        try:
            if os.readlink("/proc/%d/exe" % pid) == os.path.realpath(kivo):
                os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def start_display():
    """Xvfb on a free display number, which it picks and reports."""
    proc, display = start_xvfb(os.path.join(out, "xvfb.log"), "1280x1024x24", env)
    children.append(("xvfb", proc))
    if display is None:
        raise Failed("Xvfb did not start (see xvfb.log)")
    env["DISPLAY"] = display


def start_session_bus():
    proc = start_child("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                       stdout=subprocess.PIPE, stderr=open(os.path.join(out, "dbus.log"), "w"))
    address = proc.stdout.readline().decode().strip()
    if not address:
        raise Failed("dbus-daemon did not start (see dbus.log)")
    env["DBUS_SESSION_BUS_ADDRESS"] = address


def private_home():
    home = os.path.join(out, "home")
    for var, sub in (("HOME", ""), ("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[var] = os.path.join(home, sub)
        os.makedirs(env[var], mode=0o700, exist_ok=True)
    env.pop("XDG_CONFIG_DIRS", None)
    env["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"


WRAPPER = r'''#!/usr/bin/python3
# Kivo between a GUI and its pipes: every line both ways goes to
# engine-PID.log with the milliseconds since the check started.
import os, signal, subprocess, sys, threading, time
signal.signal(signal.SIGINT, signal.SIG_IGN)
log = open(os.path.join(%(out)r, "engine-%%d.log" %% os.getpid()), "w", buffering=1)
lock = threading.Lock()
def record(way, line):
    with lock:
        log.write("%%d %%s %%s\n" %% ((time.time() - %(start)r) * 1000, way, line.rstrip("\r\n")))
engine = subprocess.Popen([%(kivo)r], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
record("#", "pid %%d" %% engine.pid)
def to_engine():
    for line in sys.stdin.buffer:
        record(">", line.decode(errors="replace"))
        try:
            engine.stdin.write(line)
        except OSError:
            break
    record("#", "end of input")
    try:
        engine.stdin.close()
    except OSError:
        pass
threading.Thread(target=to_engine, daemon=True).start()
for line in engine.stdout:
    record("<", line.decode(errors="replace"))
    try:
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()
    except OSError:
        break
record("#", "exit %%s" %% engine.wait())
'''


def write_wrapper():
    path = os.path.join(out, "kivo-logged")
    with open(path, "w") as f:
        f.write(WRAPPER % {"out": out, "start": start_wall, "kivo": kivo})
    os.chmod(path, 0o755)
    return path


def engine_logs():
    return sorted(os.path.join(out, n) for n in os.listdir(out) if re.match(r"engine-\d+\.log$", n))


def engine_pids():
    pids = []
    for path in engine_logs():
        with open(path) as f:
            m = re.match(r"\d+ # pid (\d+)", f.readline())
        if m:
            pids.append(int(m.group(1)))
    return pids


def read_log(path):
    lines = []
    with open(path, errors="replace") as f:
        for raw in f:
            stamp, way, text = (raw.rstrip("\n").split(" ", 2) + ["", ""])[:3]
            if stamp.isdigit():
                lines.append((int(stamp), way, text))
    return lines


def an(board, move):
    return toAN(board, move).replace("=", "").lower()


class EngineView:
    """The game as one Kivo saw it: the moves the GUI sent it and its own
    `move` lines, in order, each with the time and log line it came from."""

    def __init__(self, path):
        self.name = os.path.basename(path)
        self.plies = []  # (move, by_engine, stamp, log line)
        self.problems = []
        self.illegal_words = []
        for stamp, way, text in read_log(path):
            cmd = text.strip()
            shown = "%s: %d %s %s" % (self.name, stamp, way, text)
            if "illegal" in cmd.lower():
                self.illegal_words.append(shown)
            if way == ">":
                m = MOVE_SHAPE.match(cmd)
                if m:
                    self.plies.append((m.group(1), False, stamp, shown))
                elif cmd in ("new",):
                    self.plies = []
                elif cmd.split(" ")[0] in ("undo", "remove", "setboard"):
                    self.problems.append("unexpected %r mid-game (%s)" % (cmd, shown))
            elif way == "<" and cmd.startswith("move "):
                self.plies.append((cmd[5:].strip(), True, stamp, shown))

    def own_colour(self):
        """0 when Kivo moved on even plies (white), 1 on odd, None before it moved."""
        for i, (_move, by_engine, _stamp, _shown) in enumerate(self.plies):
            if by_engine:
                return i % 2
        return None


def replay(moves):
    """The board after the legal prefix of moves, its length, and a
    description of the first illegal move (or None)."""
    board = Board(setup=True)
    for i, text in enumerate(moves):
        try:
            move = parseAny(board, text)
        except ParsingError:
            move = None
        if move is None or not validate(board, move):
            return board, i, "ply %d: %s is not a legal move there" % (i + 1, text)
        board = board.move(move)
    return board, len(moves), None


def game_over(board):
    return getStatus(board)[0] != const.RUNNING


def check_engine_view(view, failures):
    """Each Kivo moves on its own colour's plies only, every move legal."""
    failures.extend("%s: %s" % (view.name, p) for p in view.problems)
    failures.extend("%s said or heard an illegal move: %s" % (view.name, w) for w in view.illegal_words)
    colour = view.own_colour()
    for i, (move, by_engine, _stamp, shown) in enumerate(view.plies):
        if colour is not None and by_engine != (i % 2 == colour):
            failures.append("%s: ply %d out of turn: %s" % (view.name, i + 1, shown))
            break
    _board, _n, illegal = replay([p[0] for p in view.plies])
    if illegal:
        failures.append("%s: %s" % (view.name, illegal))


def too_short(plies):
    if plies < args.min_plies:
        raise Failed("the game ended by the rules after %d plies, before --min-plies %d" % (plies, args.min_plies))


def wait_for(predicate, seconds, what):
    limit = min(time.monotonic() + seconds, deadline)
    while time.monotonic() < limit:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise Failed("no %s after %.0f s" % (what, seconds))


def xdotool(*argv):
    return subprocess.run(["xdotool"] + [str(a) for a in argv], env=env, capture_output=True,
                          text=True, timeout=10).stdout


def window_named(pattern):
    return xdotool("search", "--name", pattern).split()


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], env=env, timeout=20, check=False)


# ---------------------------------------------------------------- knights

def knights_config(wrapper):
    """knightsrc: Kivo as the XBoard program of both players, player one
    white, no clock, no sound, no question when the game is ended."""
    with open(os.path.join(env["XDG_CONFIG_HOME"], "knightsrc"), "w") as f:
        f.write("[Notification Messages]\naskDiscard=false\n\n"
                "[Preferences]\nplaySounds=false\n\n"
                "[Protocols]\n"
                "engineConfigurations=Kivo:%s:xboard\n"
                "player1Protocol=XBoard\nplayer1Program=Kivo\n"
                "player2Protocol=XBoard\nplayer2Program=Kivo\n"
                "color=White\ncomputerDelay=100\n\n"
                "[Time Control]\ntimeEnabled=false\n" % wrapper)


def knights_game():
    """Kivo against Kivo; returns a summary. The two engine logs must tell
    the same game: each `move X` of one Kivo is the next move knights
    sends the other, sent after it."""
    knights_config(write_wrapper())
    gui = start_child("knights", [gui_binary], cwd=os.path.join(out, "home"))
    wait_for(lambda: window_named("^Knights$"), 30, "knights window")
    time.sleep(1.5)
    # A click on the empty board area gives knights the keyboard (there is no window manager).
    xdotool("mousemove", 640, 200, "click", 1)
    time.sleep(0.3)
    xdotool("key", "ctrl+n")
    dialog = wait_for(lambda: window_named("New Game"), 10, "New Game dialog after ctrl+N")
    note("knights: New Game dialog %s; Return starts the game it offers" % dialog)
    time.sleep(0.5)
    xdotool("key", "Return")

    last_change, last_plies, shot = time.monotonic(), -1, False
    while True:
        views = [EngineView(p) for p in engine_logs()]
        agreed, game, board = knights_agreed(views)
        if agreed != last_plies:
            last_change, last_plies = time.monotonic(), agreed
        if args.screenshot and not shot and agreed >= args.plies // 2:
            screenshot(args.screenshot)
            shot = True
        failures = knights_failures(views, agreed)
        if failures:
            # A second look a moment later, so the report shows what each
            # Kivo said meanwhile and what became of knights.
            time.sleep(1.5)
            views = [EngineView(p) for p in engine_logs()]
            failures = knights_failures(views, knights_agreed(views)[0]) or failures
            if gui.poll() is not None:
                failures.append("knights exited afterwards (status %s)" % gui.returncode)
            raise Failed("; ".join(failures))
        if agreed >= args.plies:
            return "%d plies: %s" % (agreed, " ".join(game))
        if board is not None and game_over(board):
            too_short(agreed)
            return "game over by the rules after %d plies: %s" % (agreed, " ".join(game))
        if gui.poll() is not None:
            raise Failed("knights exited (status %s) after %d plies (see knights.log)" % (gui.returncode, agreed))
        if time.monotonic() - last_change > args.stall:
            raise Failed("the game stalled at ply %d for %.0f s" % (agreed, args.stall))
        if time.monotonic() > deadline:
            raise Failed("watchdog: %.0f s" % args.limit)
        time.sleep(0.2)


def knights_sides(views):
    white = [v for v in views if v.own_colour() == 0]
    black = [v for v in views if v.own_colour() != 0]
    return (white[0] if white else None), (black[0] if black else None)


def knights_agreed(views):
    """Plies both logs agree on (the mover's `move X`, then the same X sent
    to the other side), the game and its board."""
    if len(views) != 2:
        return 0, [], None
    white, black = knights_sides(views)
    if white is None or black is None:
        return 0, [], None
    game = []
    for i in range(max(len(white.plies), len(black.plies))):
        if i >= len(white.plies) or i >= len(black.plies):
            break
        w, b = white.plies[i], black.plies[i]
        if w[0] != b[0]:
            break
        game.append(w[0])
    board, legal, _ = replay(game)
    return legal, game[:legal], board


def knights_failures(views, agreed):
    failures = []
    if len(views) > 2:
        failures.append("knights started %d engines" % len(views))
    for view in views:
        check_engine_view(view, failures)
    if len(views) == 2:
        white, black = knights_sides(views)
        if white is None:
            white, black = views
        for ply in range(agreed, min(len(white.plies), len(black.plies))):
            mover, other = (white, black) if ply % 2 == 0 else (black, white)
            said, heard = mover.plies[ply], other.plies[ply]
            if not said[1] or heard[1]:
                failures.append("ply %d: out of turn: %s / %s" % (ply + 1, said[3], heard[3]))
            elif said[0] != heard[0]:
                failures.append("desynchronised at ply %d: Kivo played %s (%s) but knights sent %s "
                                "to the other Kivo (%s)" % (ply + 1, said[0], said[3], heard[0], heard[3]))
            break
        # A move knights sent that the mover has not played (yet): a line
        # other than `move X` taken for a move.
        for mover, other in ((white, black), (black, white)):
            for ply, heard in enumerate(other.plies):
                if heard[1]:
                    continue
                said = mover.plies[ply] if ply < len(mover.plies) else None
                if said is None or said[2] > heard[2]:
                    failures.append("ply %d: knights sent %s (%s) before Kivo played a move%s: a "
                                    "line other than `move` taken for the move" % (
                        ply + 1, heard[0], heard[3], "" if said is None else " (%s)" % said[3]))
                    break
    return failures


# ------------------------------------------------------------- gnome-chess

def gnome_chess_config(wrapper):
    """engines.conf naming Kivo, and the settings: Kivo the opponent."""
    conf_dir = os.path.join(env["XDG_CONFIG_HOME"], "gnome-chess")
    os.makedirs(conf_dir, exist_ok=True)
    with open(os.path.join(conf_dir, "engines.conf"), "w") as f:
        f.write("[Kivo]\nprotocol=cecp\nbinary=%s\ndelay-before-move=0\n"
                "option-easy-0=sd 2\noption-normal-0=sd 5\noption-hard-0=sd 8\n" % wrapper)
    env["GSETTINGS_BACKEND"] = "keyfile"
    human = "white" if args.kivo_colour == "black" else "black"
    for key, value in (("opponent", "Kivo"), ("play-as", human), ("difficulty", "normal"),
                       ("board-side", "white"), ("duration", "0"), ("width", "800"), ("height", "700"),
                       ("maximized", "false")):
        subprocess.run(["gsettings", "set", "org.gnome.Chess", key, value], env=env, check=True, timeout=20)


def board_box():
    """The squares' box (x0, y0, width, height) on the screen, found as
    the inside of gnome-chess's dark frame."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                         capture_output=True, timeout=20).stdout
    head = ppm.split(b"\n", 3)
    if len(head) < 4 or head[0] != b"P6":
        raise Failed("no screenshot of the display (imagemagick's import)")
    width, height = map(int, head[1].split())
    pixels = head[3]

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    xs, ys = [], []
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            if at(x, y) == BORDER:
                xs.append(x)
                ys.append(y)
    if len(xs) < 100:
        raise Failed("no chess board on the screen (no frame of colour %s)" % (BORDER,))
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    mid_y, mid_x = (top + bottom) // 2, (left + right) // 2
    inside_x = [x for x in range(left, right + 1) if at(x, mid_y) != BORDER]
    inside_y = [y for y in range(top, bottom + 1) if at(mid_x, y) != BORDER]
    box = (inside_x[0], inside_y[0], inside_x[-1] - inside_x[0] + 1, inside_y[-1] - inside_y[0] + 1)
    if box[2] < 160 or abs(box[2] - box[3]) > 4:
        raise Failed("the board found on the screen is not square: %s" % (box,))
    return box


def board_box_or_none():
    try:
        return board_box()
    except Failed as failure:
        note("gnome-chess: %s" % failure)
        time.sleep(0.5)
        return None


def square_centre(box, square):
    x0, y0, w, h = box
    file, rank = ord(square[0]) - ord("a"), int(square[1]) - 1
    return int(x0 + (file + 0.5) * w / 8), int(y0 + (7.5 - rank) * h / 8)


def click_move(box, move):
    for square in (move[:2], move[2:4]):
        x, y = square_centre(box, square)
        xdotool("mousemove", x, y, "click", 1)
        time.sleep(0.4)


def choose_move(board, rng):
    """A random legal move, not a promotion when there is another (a
    promotion opens gnome-chess's piece dialog)."""
    legal = [Move(m) for m in genAllMoves(board.board)]
    legal = [m for m in legal if validate(board, m)]
    plain = [m for m in legal if len(an(board, m)) == 4]
    return an(board, rng.choice(sorted(plain or legal, key=lambda m: an(board, m))))


def kivo_view():
    logs = engine_logs()
    if len(logs) != 1:
        return None
    return EngineView(logs[0])


def gnome_chess_game():
    gnome_chess_config(write_wrapper())
    env["G_MESSAGES_DEBUG"] = "gnome-chess"
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus, whose daemons would outlive the check
    gui = start_child("gnome-chess", [gui_binary], cwd=os.path.join(out, "home"))
    wait_for(lambda: window_named("to Move$"), 30, "gnome-chess window")
    wait_for(kivo_view, 10, "engine started by gnome-chess")
    box = wait_for(board_box_or_none, 15, "chess board drawn on the screen")
    note("gnome-chess: board squares at %s" % (box,))
    rng = random.Random(args.seed)
    kivo_colour = 0 if args.kivo_colour == "white" else 1
    shot = False
    result = None
    while True:
        view = kivo_view()
        failures = []
        check_engine_view(view, failures)
        if failures:
            raise Failed("; ".join(failures))
        moves = [p[0] for p in view.plies]
        board, _n, _illegal = replay(moves)
        if args.screenshot and not shot and len(moves) >= args.plies // 2:
            screenshot(args.screenshot)
            shot = True
        # The game stops on the human's turn, when gnome-chess waits for a
        # click and its board can change no more.
        humans_turn = len(moves) % 2 != kivo_colour
        if (len(moves) >= args.plies and humans_turn) or game_over(board):
            if game_over(board):
                too_short(len(moves))
            result = "%s after %d plies: %s" % ("game over by the rules" if game_over(board) else "stopped",
                                                len(moves), " ".join(moves))
            break
        if gui.poll() is not None:
            raise Failed("gnome-chess exited (status %s) after %d plies" % (gui.returncode, len(moves)))
        if not humans_turn:
            # Kivo's turn: its move within the stall time.
            wait_for(lambda: len(kivo_view().plies) > len(moves) or gui.poll() is not None,
                     args.stall, "move from Kivo at ply %d" % (len(moves) + 1))
            continue
        move = choose_move(board, rng)
        time.sleep(0.6)  # the last move's animation
        taken = None
        for attempt in range(2):
            click_move(box, move)
            try:
                taken = wait_for(lambda: len(kivo_view().plies) > len(moves), 5,
                                 "click move %s taken" % move)
                break
            except Failed:
                note("gnome-chess: click move %s not taken (attempt %d)" % (move, attempt + 1))
        if not taken:
            raise Failed("gnome-chess did not take the clicked move %s at ply %d (its board differs "
                         "from the game Kivo was told?)" % (move, len(moves) + 1))
        sent = kivo_view().plies[len(moves)]
        if sent[0] != move or sent[1]:
            raise Failed("clicked %s but gnome-chess sent %s" % (move, sent[3]))
        if time.monotonic() > deadline:
            raise Failed("watchdog: %.0f s" % args.limit)

    time.sleep(1)  # the last move's animation, then the title says how the game stands
    titles = [xdotool("getwindowname", w).strip() for w in window_named(".")]
    title = [t for t in titles if t and t not in ("Chess", "Save Chess Game")]
    note("gnome-chess: window titles %s" % titles)
    # Save the game as a user does: ctrl+S (the pointer on the title bar
    # gives gnome-chess the keyboard), the file's path typed into the dialog.
    saved = os.path.join(out, "gnome-chess-game.pgn")
    xdotool("mousemove", 200, 25, "click", 1)
    time.sleep(0.3)
    xdotool("key", "ctrl+s")
    wait_for(lambda: window_named("^Save Chess Game$"), 10, "Save Chess Game dialog after ctrl+S")
    time.sleep(0.5)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", 20, saved)
    xdotool("key", "Return")
    wait_for(lambda: os.path.exists(saved) and open(saved).read().strip().endswith(("*", "1-0", "0-1", "1/2-1/2")),
             10, "game saved by gnome-chess")
    gui_moves = pgn_moves(saved)
    if gui_moves != moves:
        raise Failed("gnome-chess's own record differs from the game Kivo played:\n  gnome-chess: %s\n"
                     "  Kivo's log:  %s" % (" ".join(gui_moves), " ".join(moves)))
    with open(os.path.join(out, "gnome-chess.log"), errors="replace") as f:
        complaints = [line.strip() for line in f if re.search(r"illegal|desync", line, re.I)]
    if complaints:
        raise Failed("gnome-chess complained: %s" % complaints[0])
    return result + " (gnome-chess's record agrees; title %s)" % (title[0] if title else "?")


def pgn_moves(path):
    """The moves of a PGN file's game in coordinate notation."""
    text = open(path, errors="replace").read()
    body = re.sub(r"\[[^\]]*\]", " ", text)
    body = re.sub(r"\{[^}]*\}", " ", body)
    board, moves = Board(setup=True), []
    for token in body.split():
        token = re.sub(r"^\d+\.+", "", token)
        if not token or token in ("*", "1-0", "0-1", "1/2-1/2"):
            continue
        move = parseAny(board, token)
        moves.append(an(board, move))
        board = board.move(move)
    return moves


def watchdog(_signum, _frame):
    raise Failed("watchdog: the check ran past %.0f s" % (args.limit + 30))


def main():
    failures, summary = [], ""
    signal.signal(signal.SIGALRM, watchdog)
    signal.alarm(int(args.limit) + 30)
    try:
        private_home()
        start_display()
        start_session_bus()
        if args.client == "knights":
            summary = knights_game()
        else:
            summary = gnome_chess_game()
    except Failed as failure:
        failures.append(str(failure))
    finally:
        signal.alarm(0)
        end_children()
    for line in failures:
        print("FAIL: " + line)
    verdict = "PASS" if not failures else "FAIL (%d)" % len(failures)
    print("%s with Kivo (xboard): %s in %.0f s, in %s: %s" % (args.client, summary or "game not completed",
                                                              elapsed(), out, verdict))
    return 0 if not failures else 1


sys.exit(main())
