#!/usr/bin/python3
"""How fast `kivo-learn serve` answers: starts the server on a learn file,
follows random lines of the tree through its own /api/position answers to
collect positions, then asks for each of them again and again, by moves and
by FEN, and prints the median and spread of the answer times: the server's
own time (its Server-Timing header) and the round trip over loopback; and
the server's start-up (the walk of the tree that makes its summary and
its index of positions) and the index's size.

    tools/measure/explorer_timing.py [--positions N] [--rounds R] [--cpu C] [--seed S] [--plies P] [BUILD] FILE

The server runs on core C alone (default 0). A tree of a million records:

    (mkdir -p /tmp/tree && cd /tmp/tree && ../../path/to/build/kivo-random-tree make 17600 60 7)
    tools/measure/explorer_timing.py build /tmp/tree/learn.dat
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time
import urllib.parse
import http.client


def answer(conn, query):
    start = time.perf_counter()
    conn.request("GET", "/api/position?" + urllib.parse.urlencode(query))
    res = conn.getresponse()
    body = res.read()
    trip = (time.perf_counter() - start) * 1000
    server = float(res.getheader("Server-Timing", "answer;dur=0").split("dur=")[1])
    if res.status != 200:
        sys.exit(f"explorer timing: {query} answered {res.status}: {body[:200]}")
    return json.loads(body), server, trip


def spread(name, values):
    v = sorted(values)
    q = lambda p: v[min(len(v) - 1, int(p * len(v)))]
    print(f"{name:26s} n={len(v):5d}  median {statistics.median(v):6.2f} ms  "
          f"p10 {q(0.10):6.2f}  p90 {q(0.90):6.2f}  p99 {q(0.99):6.2f}  max {v[-1]:6.2f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("file")
    ap.add_argument("--positions", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cpu", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--plies", type=int, default=40, help="the longest line followed (default 40)")
    args = ap.parse_args()
    learn = os.path.join(args.build, "kivo-learn")
    started = time.perf_counter()
    server = subprocess.Popen(["taskset", "-c", str(args.cpu), learn, "serve", args.file, "--port", "0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        first = server.stdout.readline()
        startup = time.perf_counter() - started
        port = int(first.split("127.0.0.1:")[1].split("/")[0])
        conn = http.client.HTTPConnection("127.0.0.1", port)
        conn.request("GET", "/api/summary")
        summary = json.loads(conn.getresponse().read())
        print(f"start-up {startup:.2f} s; {summary['records']} records, {summary['nodes']} moves learned; "
              f"index: {summary.get('index_positions', 0)} positions, "
              f"{summary.get('index_bytes', 0) / 1e6:.1f} MB ({summary.get('index_bytes', 0) / summary['records']:.1f} "
              f"bytes a record)")
        rng = random.Random(args.seed)
        lines = []
        while len(lines) < args.positions:
            line, a = [], answer(conn, {"moves": ""})[0]
            for _ in range(rng.randrange(0, args.plies + 1)):
                moves = [m for m in a["moves"] if m["sound"]]
                if not moves:
                    break
                line.append(rng.choice(moves)["uci"])
                a = answer(conn, {"moves": " ".join(line)})[0]
            lines.append((" ".join(line), a["fen"], len(a["moves"])))
        print(f"{len(lines)} positions, plies 0 to {max(len(l[0].split()) for l in lines)}, "
              f"up to {max(l[2] for l in lines)} learned moves; {args.rounds} rounds; server on core {args.cpu}")
        by_moves, by_fen, trips, records, found, indexed = [], [], [], [], 0, 0
        for _ in range(args.rounds):
            for moves, fen, _n in lines:
                _a, s, t = answer(conn, {"moves": moves})
                by_moves.append(s)
                trips.append(t)
                a, s, t = answer(conn, {"fen": fen})
                by_fen.append(s)
                search = a.get("fen_search", {"found": True, "index": False, "records": 0})
                records.append(search["records"])
                found += search["found"]
                indexed += search.get("index", False)
        spread("by moves (server)", by_moves)
        spread("by moves (round trip)", trips)
        spread("by FEN (server)", by_fen)
        records.sort()
        print(f"by FEN: {found} of {len(records)} found, {indexed} through the index; "
              f"records read: median {records[len(records) // 2]}, "
              f"p90 {records[int(0.9 * len(records))]}, max {records[-1]}")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
