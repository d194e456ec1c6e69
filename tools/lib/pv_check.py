"""The check of the analysis a GUI got from Kivo, shared by the GUI analysis
checks (scid, ChessX, xboard): pychess's board replays every PV, the
protocol log of tools/lib/engine_tee.py gives what the GUI sent and the
thinking lines Kivo answered while it analysed.

Imported by the scripts' embedded reports, run with /usr/bin/python3 -B
(Debian's pychess; -B keeps Python's compiled files out of tools/lib):

    from pv_check import Board, san_line, tee_analysis, report
"""
import gettext
import re

gettext.install("pychess")
from pychess.Utils.Board import Board  # noqa: E402  (after gettext)
from pychess.Utils.Move import parseAny, toSAN  # noqa: E402
from pychess.Utils.logic import validate  # noqa: E402
from pychess.Utils.lutils.lmove import ParsingError  # noqa: E402

__all__ = ["Board", "parseAny", "toSAN", "san_line", "THINKING", "read_lines", "tee_analysis",
           "analysis_problems", "report"]

# An xboard thinking line: depth, score, time, nodes, the PV.
THINKING = re.compile(r"^ *(\d+) +([-+]?\d+) +(\d+) +(\d+) +(.*?)\s*$")


def san_line(board, pv):
    """The PV in SAN, or None if a move of it is not legal where it is played."""
    sans = []
    for text in pv:
        try:
            move = parseAny(board, text)
        except ParsingError:
            return None
        if not validate(board, move):
            return None
        sans.append(toSAN(board, move))
        board = board.move(move)
    return sans


def read_lines(path):
    """The lines of a file, none when it cannot be read."""
    try:
        return open(path, errors="replace").read().splitlines()
    except OSError:
        return []


class Analysis:
    """What a tee log shows: sent, the GUI's lines to Kivo; lines and illegal,
    Kivo's thinking lines during analyze as (depth, score, pv, sans), legal
    in the root position or not; errors, Kivo's Error and Illegal answers."""

    def __init__(self):
        self.sent, self.lines, self.illegal, self.errors = [], [], [], []

    def deepest(self):
        return max([line[0] for line in self.lines], default=0)

    def post_note(self):
        """Whether the GUI sent post, and before or after analyze."""
        if "post" not in self.sent:
            return "no post"
        if "analyze" in self.sent and self.sent.index("post") > self.sent.index("analyze"):
            return "post after analyze"
        return "post before analyze"

    def commands(self):
        """What the GUI sent, without the position and the feature answers."""
        return ", ".join(s for s in self.sent if not s.startswith(("setboard", "accepted", "rejected")))


def tee_analysis(protocol, root):
    """The Analysis of the lines of a tee log ("MS > TEXT" the GUI's, "MS < TEXT"
    Kivo's); a thinking line counts from analyze to exit, quit, new or setboard."""
    a = Analysis()
    analyzing = False
    errors = set()
    for line in protocol:
        match = re.match(r"^\d+ ([<>#]) (.*)$", line)
        if not match:
            continue
        way, text = match.groups()
        if way == ">":
            a.sent.append(text)
            if text == "analyze":
                analyzing = True
            elif text in ("exit", "quit", "new") or text.startswith("setboard"):
                analyzing = False
        elif way == "<":
            if re.match(r"^(Error|Illegal)", text):
                errors.add(text)
            m = THINKING.match(text) if analyzing else None
            if m:
                pv = m.group(5).split()
                sans = san_line(root, pv)
                entry = (int(m.group(1)), int(m.group(2)), pv, sans)
                (a.lines if sans is not None else a.illegal).append(entry)
    a.errors = sorted(errors)
    return a


def analysis_problems(gui, a, wanted):
    """The faults every analysis check names: a command of `wanted` the GUI
    never sent, no thinking line or only shallow ones, illegal PVs."""
    problems = ["%s never sent %r" % (gui, want) for want in wanted if want not in a.sent]
    if not a.lines:
        if "analyze" in a.sent:
            problems.append("no thinking line of the position after analyze")
    elif a.deepest() < 4:
        problems.append("thinking only to depth %d" % a.deepest())
    if a.illegal:
        depth, _, pv, _ = a.illegal[0]
        problems.append("%d PVs illegal in the position, e.g. depth %d: %s" % (len(a.illegal), depth, " ".join(pv)))
    return problems


def report(summary, problems):
    """The report the scripts read: the summary line, then a line
    "PROBLEM<tab>TEXT" per fault (tools/lib/headless.sh's report_verdict)."""
    print(summary)
    for p in problems:
        print("PROBLEM\t" + p)
