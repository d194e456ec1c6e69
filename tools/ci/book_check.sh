#!/usr/bin/env bash
# Kivo's learned tree as an opening book in the real readers: a line of
# unusual moves is merged into a fresh learn file by the engine's own merge,
# exported by kivo-learn as a Polyglot book, read by polyglot's info-book
# and dump-book, and played by xboard as its GUI book in a short game of
# fairymax against itself on a virtual display. Exits nonzero when a reader
# refuses the book or xboard does not play the book's line. About half a
# minute.
#
# usage: tools/ci/book_check.sh [BUILD_DIR]   (default build; holds kivo and kivo-learn)
#
# Needs the Debian packages polyglot, xboard, xvfb and fairymax. The work
# directory is BUILD_DIR/book-check (book.bin, game.pgn, xboard.debug).
set -euo pipefail
source "$(dirname "$0")/../lib/headless.sh"

build=$(cd "${1:-build}" && pwd)
out=$build/book-check
die() { echo "book_check: $*" >&2; exit 2; }
find_program() { command -v "$1" 2>/dev/null || { [ -x "/usr/games/$1" ] && echo "/usr/games/$1"; } || true; }

kivo=$build/kivo
learn_tool=$build/kivo-learn
[ -x "$kivo" ] && [ -x "$learn_tool" ] || die "build kivo and kivo-learn first ($build)"
polyglot=$(find_program polyglot)
fairymax=$(find_program fairymax)
[ -n "$polyglot" ] || die "polyglot is not installed"
[ -n "$fairymax" ] || die "fairymax is not installed"
xboard_require

rm -rf "$out"
mkdir -p "$out/first" "$out/second"
cd "$out"

# Twelve plies no engine would choose by itself.
line="h4 a5 Rh3 Ra6 Rg3 Rh6 a4 g6 Raa3 Bg7 Rab3 Nf6"
cat >line.pgn <<'PGN'
[Event "book check"]
[Site "?"]
[Date "????.??.??"]
[Round "1"]
[White "?"]
[Black "?"]
[Result "1/2-1/2"]

1. h4 a5 2. Rh3 Ra6 3. Rg3 Rh6 4. a4 g6 5. Raa3 Bg7 6. Rab3 Nf6 1/2-1/2

PGN

# The engine drops what it reads before its start-up wait for a GUI ends.
(sleep 1; printf 'merge line.pgn\nquit\n') | "$kivo" >merge.out 2>&1
"$learn_tool" check learn.dat
"$learn_tool" export learn.dat book.bin
status=0
fail() { echo "FAIL: $*"; status=1; }

# Polyglot's own reader: one line for each colour, the whole line.
"$polyglot" info-book -bin book.bin >info.txt 2>&1 || fail "polyglot info-book refused the book: $(cat info.txt)"
grep -Eq "Lines for white +: +1$" info.txt || fail "info-book finds no single line for white: $(cat info.txt)"
"$polyglot" dump-book -bin book.bin -color white -out white.txt >/dev/null 2>&1 || fail "polyglot dump-book failed"
grep -q "1. h4{100%} a5 2. Rh3{100%} Ra6 3. Rg3{100%} Rh6 4. a4{100%} g6 5. Raa3{100%} Bg7 6. Rab3{100%}" white.txt ||
    fail "dump-book does not show the line: $(cat white.txt)"

# xboard plays the book for both engines, then fairymax plays on at depth
# 1 until xboard adjudicates a draw.
headless_traps
xvfb_start "$out"
xboard_match_args "$out" -fcp "$fairymax" -fd "$out/first" -scp "$fairymax" -sd "$out/second" \
    -usePolyglotBook true -polyglotBook "$out/book.bin" -bookDepth 12 -bookVariation 50 \
    -firstHasOwnBookUCI false -secondHasOwnBookUCI false -matchGames 1 \
    -timeControl 1:00 -timeIncrement 0 -searchDepth 1 -testClaims false -repeatsToDraw 3 -adjudicateDrawMoves 20 \
    -saveGameFile "$out/game.pgn"
xboard_start "$out" xboard.out
xboard_wait 120 || fail "xboard did not finish the game within 120 s"

# The game's first twelve plies are the book's line, and none of them
# carries the score comment xboard writes after an engine's own move.
[ -s game.pgn ] || fail "xboard saved no game"
played=$(sed '1,/^$/d' game.pgn | tr '\n' ' ' | sed -E 's/\{[^}]*\}/{}/g; s/[0-9]+\.+//g' |
    awk '{ for (i = 1; i <= 12 && i <= NF; ++i) printf "%s%s", (i > 1 ? " " : ""), $i }')
echo "book line:       $line"
echo "xboard played:   $played"
[ "$played" = "$line" ] || fail "xboard did not play the book's line"
[ $status = 0 ] && echo "book check: PASS" || echo "book check: FAIL"
exit $status
