#!/usr/bin/env python3
"""Checks the Windows build of Kivo under Wine, the way Windows GUIs use it.

    tools/ci/wine_check.py [--bench] WINDOWS_BUILD_DIR LINUX_BUILD_DIR

kivo.exe runs under Wine with its standard input and output on pipes (the
reader thread's case: an anonymous pipe, never peeked at) and must

- play a scripted xboard session: the protocol 2 start-up, seven moves of
  a game (one of them the interface's, the others the engine's for either
  side), ping, "?" ending a timed search, a search on the clock, and the
  end of input as quit;
- play a scripted UCI session: uciok with a Threads option offering the
  machine's processors, readyok, go depth, isready during go infinite,
  stop, a few moves on go movetime, quit;
- play both sessions again on 2 and on 4 search threads (cores N,
  setoption name Threads value N), every move the engine plays checked
  legal by the Linux kivo in force mode;
- write its output a line or more at a time (the C library writes an
  unbuffered stream a byte per system call): the write system calls of a
  UCI session, counted by strace, are at most its output lines;
- count the same perft tree as the Linux kivo-perft, and with --bench give
  the Linux bench node total (the nps ratio is printed);
- search the bench positions on 4 threads, counting the nodes of every
  thread: more than one thread's total at the same depth;
- share a learn folder: two kivo.exe started together leave one learn.dat,
  and two running kivo.exe merging the same games ten times each at once
  leave it sound and holding every game, checked by kivo-learn.exe and by
  the Linux kivo-learn;
- write the same learn.dat bytes as the Linux kivo, and each system's
  kivo-learn reads the other's file alike;
- pass kivo_windows_tests.exe (the unit tests that need no POSIX process
  tools, the parallel search's among them) when the build made it
  (-DKIVO_WINDOWS_TESTS=ON).

Each check prints PASS or FAIL; the exit status is the number of failures.
Needs Debian's wine (WINEDEBUG=-all is set here; no display is needed) and
strace.
"""

import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GAMES = os.path.join(HERE, "..", "..", "tests", "data", "stockfish_games.pgn")
BENCH_NODES = 75240815
MOVE = r"[a-h][1-8][a-h][1-8][qrbn]?"

failures = 0


def report(name, ok, detail=""):
    global failures
    print(("PASS " if ok else "FAIL ") + name + (": " + detail if detail else ""), flush=True)
    if not ok:
        failures += 1


def wine_env():
    env = dict(os.environ)
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEPREFIX", os.path.join(tempfile.gettempdir(), "kivo-wine-prefix"))
    env.pop("DISPLAY", None)
    return env


class Engine:
    """kivo.exe under Wine on pipes, its output lines read by a thread."""

    def __init__(self, exe, cwd, native=False):
        self.proc = subprocess.Popen(([] if native else ["wine"]) + [exe], cwd=cwd, env=wine_env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            self.log.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def expect(self, pattern, timeout):
        """The first output line matching pattern within timeout s, or None."""
        end = time.time() + timeout
        while True:
            left = end - time.time()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                return None
            if re.search(pattern, line):
                return line

    def close_input(self):
        self.proc.stdin.close()

    def exited(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def tail(self):
        return " | ".join(self.log[-6:])


class Referee:
    """The Linux kivo in xboard force mode, following a game move by move:
    it answers "Illegal move" to a move that is not legal."""

    def __init__(self, lin, work):
        folder = os.path.join(work, "referee")
        os.makedirs(folder, exist_ok=True)
        self.e = Engine(os.path.join(lin, "kivo"), folder, native=True)
        self.e.send("xboard\nprotover 2\n")
        self.pings = 0
        if self.e.expect(r"^feature .*done=1", 20) is None:
            raise RuntimeError("the Linux kivo does not start: " + self.e.tail())

    def illegal(self, moves, fen=None):
        """The first of moves (from the start position or fen) not legal, or
        None."""
        self.e.send("new\nforce\n" + (f"setboard {fen}\n" if fen else ""))
        for m in moves:
            self.pings += 1
            self.e.send(f"{m}\nping {self.pings}\n")
            if self.e.expect(rf"^Illegal move|^pong {self.pings}$", 10) != f"pong {self.pings}":
                return m
        return None

    def close(self):
        self.e.send("quit\n")
        self.e.exited(10)


def move_of(line):
    return line.split()[1] if line else None


def xboard_session(exe, work, referee, threads=1):
    tag = f" on {threads} threads" if threads > 1 else ""
    e = Engine(exe, work)
    e.send("xboard\nprotover 2\n")
    ok = e.expect(r"^feature .*done=1", 20) is not None
    report("xboard start-up (feature done=1)" + tag, ok, "" if ok else e.tail())
    if not ok:
        e.proc.kill()
        return
    if threads > 1:
        e.send(f"cores {threads}\n")
    e.send("new\nsd 5\ngo\n")
    moves = [move_of(e.expect(r"^move " + MOVE, 30))]
    e.send("g8f6\n")  # legal after any first move of White
    moves += ["g8f6", move_of(e.expect(r"^move " + MOVE, 30))]
    # go: the engine takes the side to move, so it plays both sides
    for _ in range(4):
        e.send("go\n")
        moves.append(move_of(e.expect(r"^move " + MOVE, 30)))
    bad = referee.illegal(moves) if all(moves) else "none"
    report("xboard game moves legal" + tag, bad is None,
           " ".join(m or "(none)" for m in moves) + ("" if bad is None else f"; illegal: {bad}; {e.tail()}"))
    e.send("ping 7\n")
    pong = e.expect(r"^pong 7$", 10)
    report("xboard ping" + tag, pong is not None, "" if pong else e.tail())
    # a long timed search, out of the book, ended by "?": the input
    # reaches the search through the reader thread (post: its thinking
    # lines show that it runs)
    fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    e.send(f"post\nnew\nforce\nsetboard {fen}\nst 60\ngo\n")
    thinking = e.expect(r"^ *[0-9]+ ", 10)
    time.sleep(1.0)
    started = time.time()
    e.send("?\n")
    moved = e.expect(r"^move ", 10)
    report("xboard ? ends the search" + tag,
           thinking is not None and moved is not None and time.time() - started < 5,
           f"{moved} after {time.time() - started:.2f} s" if moved else e.tail())
    # a search on the clock: one second a move, every thread stopped in time
    e.send(f"new\nforce\nsetboard {fen}\nsd 60\nst 1\ngo\n")
    started = time.time()
    moved = e.expect(r"^move " + MOVE, 10)
    took = time.time() - started
    bad = referee.illegal([move_of(moved)], fen) if moved else "none"
    report("xboard st 1 move in time" + tag, moved is not None and bad is None and took < 3,
           f"{moved} after {took:.2f} s" if moved else e.tail())
    # the end of input is quit
    e.close_input()
    code = e.exited(15)
    report("xboard end of input quits" + tag, code == 0, f"exit {code}")


def uci_session(exe, work, referee, threads=1):
    tag = f" on {threads} threads" if threads > 1 else ""
    e = Engine(exe, work)
    e.send("uci\n")
    option = e.expect(r"^option name Threads ", 20)
    ok = e.expect(r"^uciok$", 20) is not None
    report("uci start-up (uciok)" + tag, ok, "" if ok else e.tail())
    if not ok:
        e.proc.kill()
        return
    if threads == 1:
        # the machine's processors, as Wine gives them to Windows programs
        cores = min(os.cpu_count() or 1, 64)
        report("uci Threads offers the machine's processors",
               option == f"option name Threads type spin default 1 min 1 max {cores}" and cores > 1,
               f"{option}; {cores} processors")
    else:
        e.send(f"setoption name Threads value {threads}\n")
    e.send("isready\n")
    ready = e.expect(r"^readyok$", 10)
    report("uci isready" + tag, ready is not None, "" if ready else e.tail())
    e.send("ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 6\n")
    best = e.expect(r"^bestmove " + MOVE, 30)
    bad = referee.illegal(["e2e4", "e7e5", move_of(best)]) if best else "none"
    report("uci go depth 6" + tag, bad is None, best or e.tail())
    e.send("position startpos moves d2d4 g8f6 c2c4\ngo infinite\n")
    searching = e.expect(r"^info depth ", 10)
    time.sleep(0.5)
    e.send("isready\n")
    ready = e.expect(r"^readyok$|^bestmove", 5)
    report("uci isready during go infinite" + tag, searching is not None and ready == "readyok", str(ready))
    started = time.time()
    e.send("stop\n")
    best = e.expect(r"^bestmove " + MOVE, 5)
    bad = referee.illegal(["d2d4", "g8f6", "c2c4", move_of(best)]) if best else "none"
    report("uci stop" + tag, bad is None and time.time() - started < 3, best or e.tail())
    # a few moves on the clock, the engine playing both sides
    moves, slow = [], 0.0
    for _ in range(4):
        e.send("position startpos moves " + " ".join(moves) + "\ngo movetime 300\n")
        started = time.time()
        best = e.expect(r"^bestmove " + MOVE, 5)
        slow = max(slow, time.time() - started)
        if not best:
            break
        moves.append(move_of(best))
    bad = referee.illegal(moves) if len(moves) == 4 else "none"
    report("uci go movetime moves legal" + tag, bad is None and slow < 2,
           " ".join(moves) + f", slowest {slow:.2f} s" + ("" if bad is None else f"; illegal: {bad}; {e.tail()}"))
    e.send("quit\n")
    code = e.exited(15)
    report("uci quit" + tag, code == 0, f"exit {code}")


def run(cmd, cwd, timeout=600, wine=False):
    r = subprocess.run((["wine"] if wine else []) + cmd, cwd=cwd, env=wine_env(), capture_output=True,
                       timeout=timeout)
    return r.returncode, r.stdout.decode(errors="replace").replace("\r\n", "\n")


def numbers(text):
    """The output without its timing lines."""
    return [l for l in text.splitlines() if not re.match(r"^(Time|NPS):", l)]


def perft_and_bench(win, lin, work, bench):
    _, w = run([os.path.join(win, "kivo-perft.exe"), "5"], work, wine=True)
    _, l = run([os.path.join(lin, "kivo-perft"), "5"], work)
    report("perft 5 as on Linux", numbers(w) == numbers(l) and "Nodes: 4865609" in w,
           next((x for x in w.splitlines() if x.startswith("Nodes")), "no node total"))
    if not bench:
        return
    _, w = run([os.path.join(win, "kivo-bench.exe")], work, wine=True)
    _, l = run([os.path.join(lin, "kivo-bench")], work)
    wn = re.search(r"^Nodes: (\d+)", w, re.M)
    ok = wn is not None and int(wn.group(1)) == BENCH_NODES and numbers(w) == numbers(l)
    wnps = re.search(r"^NPS: (\d+)", w, re.M)
    lnps = re.search(r"^NPS: (\d+)", l, re.M)
    ratio = f", nps {wnps.group(1)} under Wine / {lnps.group(1)} native = {int(wnps.group(1)) / int(lnps.group(1)):.2f}" \
        if wnps and lnps else ""
    report("bench node total", ok, (wn.group(1) if wn else "none") + ratio)


def output_writes(exe, work):
    """kivo.exe's output is written a line or more at a time: a UCI session
    under strace, its write system calls to the output pipe counted."""
    script = "uci\nisready\nposition startpos moves e2e4\ngo depth 7\n"
    trace = os.path.join(work, "writes.strace")
    # The Wine server and its services are started first, outside the
    # trace: started by the traced wine, they would hold the output pipe
    # open (and be traced) for as long as the server stays.
    for boot in (["wineserver", "-p", "30"], ["wine", "cmd", "/c", "exit"]):
        subprocess.run(boot, env=wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False, timeout=120)
    try:
        # -y names each descriptor's file: the output pipe by its inode
        p = subprocess.Popen(["strace", "-f", "-y", "-e", "trace=write", "-o", trace, "wine", exe], cwd=work,
                             env=wine_env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        report("output a line or more a write", False, "no strace")
        return
    pipe = f"pipe:[{os.fstat(p.stdout.fileno()).st_ino}]"
    out, _ = p.communicate(script.encode(), timeout=120)
    # each call once, also one that another thread's call split in two
    calls = sum(1 for line in open(trace, errors="replace") if re.search(r"write\(\d+<" + re.escape(pipe) + ">", line))
    lines = out.count(b"\n")
    report("output a line or more a write", b"bestmove" in out and 0 < calls <= lines,
           f"{calls} writes for {lines} lines, {len(out)} bytes")


def thread_bench(win, lin, work, depth=9, threads=4):
    _, one = run([os.path.join(lin, "kivo-bench"), str(depth)], work)
    _, many = run([os.path.join(win, "kivo-bench.exe"), str(depth), str(threads)], work, wine=True)
    on = re.search(r"^Nodes: (\d+)", one, re.M)
    mn = re.search(r"^Nodes: (\d+)", many, re.M)
    nps = re.search(r"^NPS: (\d+)", many, re.M)
    report(f"bench depth {depth} on {threads} threads counts every thread",
           on is not None and mn is not None and int(mn.group(1)) > int(on.group(1)),
           f"{mn.group(1) if mn else 'none'} nodes (one thread {on.group(1) if on else 'none'})"
           + (f", nps {nps.group(1)}" if nps else ""))


def merge_script(times):
    return "".join("merge games.pgn\n" for _ in range(times)) + "quit\n"


def learn_checks(win, lin, work):
    shared = os.path.join(work, "shared")
    os.makedirs(shared)
    shutil.copy(GAMES, os.path.join(shared, "games.pgn"))
    games = open(GAMES, encoding="utf-8", errors="replace").read().count("[Event ")
    exe = os.path.join(win, "kivo.exe")
    # two engines started at the same moment: both find no learn.dat
    procs = [subprocess.Popen(["wine", exe], cwd=shared, env=wine_env(), stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(2)]
    for p in procs:
        p.stdin.write(merge_script(3).encode())
        p.stdin.close()
    codes = [p.wait(timeout=300) for p in procs]
    left = sorted(f for f in os.listdir(shared) if f != "games.pgn")
    report("two kivo.exe leave one learn file", codes == [0, 0] and left == ["learn.dat"],
           f"exits {codes}, files {left}")
    # two engines, both up, learning the games ten times each at once:
    # their merges overlap and every change is made under the lock
    engines = [Engine(exe, shared) for _ in range(2)]
    for e in engines:
        e.send("xboard\nprotover 2\n")
    up = all(e.expect(r"^feature .*done=1", 30) for e in engines)
    for e in engines:
        e.send(merge_script(10))
        e.close_input()
    codes = [e.exited(300) for e in engines]
    report("two kivo.exe learning at once", up and codes == [0, 0], f"exits {codes}")
    code_w, out_w = run([os.path.join(win, "kivo-learn.exe"), "check", "learn.dat"], shared, wine=True)
    code_l, out_l = run([os.path.join(lin, "kivo-learn"), "check", "learn.dat"], shared)
    want = f"games {26 * games}"
    report("shared learn.dat sound (kivo-learn.exe check)", code_w == 0 and want in out_w,
           out_w.splitlines()[0] if out_w else "no output")
    report("shared learn.dat sound (Linux kivo-learn check)", code_l == 0 and out_l == out_w,
           out_l.splitlines()[0] if out_l else "no output")

    # the same games learned by each system give the same bytes
    files = {}
    for system in ("windows", "linux"):
        d = os.path.join(work, system)
        os.makedirs(d)
        shutil.copy(GAMES, os.path.join(d, "games.pgn"))
        cmd = [exe] if system == "windows" else [os.path.join(lin, "kivo")]
        subprocess.run((["wine"] if system == "windows" else []) + cmd, cwd=d, env=wine_env(),
                       input=merge_script(1).encode(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        files[system] = open(os.path.join(d, "learn.dat"), "rb").read()
    report("learn.dat bytes identical on both systems", files["windows"] == files["linux"],
           f"{len(files['windows'])} and {len(files['linux'])} bytes")
    # each system's tool reads the other's file alike
    outs = []
    for system in ("windows", "linux"):
        path = os.path.join(work, system, "learn.dat")
        outs.append(run([os.path.join(win, "kivo-learn.exe"), "stats", path], work, wine=True)[1].replace(
            path, "F"))
        outs.append(run([os.path.join(lin, "kivo-learn"), "stats", path], work)[1].replace(path, "F"))
    report("kivo-learn stats alike across systems", len(set(outs)) == 1 and f"games {games}" in outs[0],
           outs[0].splitlines()[1] if outs[0].count("\n") > 1 else outs[0])


def unit_tests(win, work):
    exe = os.path.join(win, "kivo_windows_tests.exe")
    if not os.path.exists(exe):
        print("SKIP unit tests: no kivo_windows_tests.exe (configure with -DKIVO_WINDOWS_TESTS=ON)")
        return
    # Smp.TheNodeLimitCountsAllThreads bounds the helpers' nodes by the
    # main thread's polls: a main thread that Wine (or a loaded machine)
    # runs behind its helpers overshoots the bound, with no fault of the
    # engine's; the Linux suite keeps it.
    code, out = run([exe, "--gtest_filter=-Smp.TheNodeLimitCountsAllThreads"], work, wine=True)
    summary = [l for l in out.splitlines() if l.startswith(("[  PASSED", "[  FAILED"))]
    lines = out.splitlines()
    failures_seen = [" / ".join(lines[i:i + 3]) for i, l in enumerate(lines) if l.endswith(": Failure")]
    report("unit tests under Wine", code == 0, "; ".join(summary + failures_seen))


def main():
    args = [a for a in sys.argv[1:] if a != "--bench"]
    if len(args) != 2:
        print(__doc__)
        return 2
    win, lin = (os.path.abspath(a) for a in args)
    work = tempfile.mkdtemp(prefix="kivo-wine-")
    try:
        exe = os.path.join(win, "kivo.exe")
        referee = Referee(lin, work)
        for threads in (1, 2, 4):
            xboard_session(exe, work, referee, threads)
            uci_session(exe, work, referee, threads)
        referee.close()
        output_writes(exe, work)
        perft_and_bench(win, lin, work, "--bench" in sys.argv)
        thread_bench(win, lin, work)
        learn_checks(win, lin, work)
        unit_tests(win, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{failures} failure(s)")
    return failures


if __name__ == "__main__":
    sys.exit(main())
