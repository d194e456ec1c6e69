#!/usr/bin/env python3
"""Runs an engine between a client and a log: every line the client sends
is logged as "> LINE" and every line the engine sends as "< LINE", each
with the milliseconds since the start, in the order they passed through.

usage: engine_tee.py LOG ENGINE [ARGS...]

The client starts this script as its engine; the real-client checks read
the log to see what the client sent and what the engine answered."""
import os
import signal
import subprocess
import sys
import threading
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    log = open(sys.argv[1], "a", buffering=1, encoding="utf-8", errors="replace")
    lock = threading.Lock()
    start = time.monotonic()

    def note(mark, line):
        with lock:
            log.write("%d %s %s\n" % ((time.monotonic() - start) * 1000, mark, line.rstrip("\r\n")))

    # A client's interrupt is meant for the engine alone.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    engine = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    note("#", "started %s pid %d" % (" ".join(sys.argv[2:]), engine.pid))

    def to_engine():
        for raw in iter(sys.stdin.buffer.readline, b""):
            note(">", raw.decode("utf-8", "replace"))
            try:
                engine.stdin.write(raw)
                engine.stdin.flush()
            except OSError:
                break
        try:
            engine.stdin.close()
        except OSError:
            pass
        note("#", "client closed the engine's input")

    threading.Thread(target=to_engine, daemon=True).start()
    out = sys.stdout.buffer
    for raw in iter(engine.stdout.readline, b""):
        note("<", raw.decode("utf-8", "replace"))
        try:
            out.write(raw)
            out.flush()
        except OSError:
            break
    status = engine.wait()
    note("#", "engine exited with status %d" % status)
    return status


if __name__ == "__main__":
    sys.exit(main())
