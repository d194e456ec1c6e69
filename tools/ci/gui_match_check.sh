#!/usr/bin/env bash
# Checks the output of tools/ci/gui_match.sh and prints a one-line summary;
# exits nonzero on any failure.
#
# usage: tools/ci/gui_match_check.sh DIR GAMES [LEARN_TOOL [NAME [LEARNED]]]
#
#   DIR         the match directory (match.pgn, xboard.debug, kivo/learn.dat)
#   GAMES       the number of games the match was to play
#   LEARN_TOOL  the kivo-learn binary, whose check walks the learn file
#               (default build/kivo-learn)
#   NAME        the name xboard gives Kivo in the PGN (default kivo)
#   LEARNED     the fewest games the learn tree must hold (default GAMES:
#               every game; a UCI match through polyglot gives 1, since
#               Kivo learns a UCI game only from the board's or its own
#               searches' result, not from an adjudication)
#
# Every game must be in the PGN and have ended by a mate, a resignation, a
# draw claim xboard verified or xboard's own mate or draw adjudication, with
# the result the ending implies. No game may end by a false claim, an
# illegal or invalid move, a time forfeit, a crash or a lost engine. The
# debug log must hold no illegal-move line and no error line from Kivo
# other than its answer to the protocol commands it does not implement.
# Kivo's learn.dat must have been written by the match, walk clean and
# hold every game.
set -uo pipefail

[ $# -ge 2 ] || { sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
dir=$1
games=$2
learn_tool=${3:-build/kivo-learn}
name=${4:-kivo}
learned_min=${5:-$games}
pgn=$dir/match.pgn
debug=$dir/xboard.debug
learn=$dir/kivo/learn.dat

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# ---- the games

# One line per game: round, Kivo's colour, result, and the ending comment
# (the last comment before the result that ends the move text).
games_file=$(mktemp)
trap 'rm -f "$games_file"' EXIT
if [ -s "$pgn" ]; then
    awk -v name="$name" '
        function finish() {
            if (!in_game) return
            text = moves
            sub(/[ \t]+$/, "", text)
            token = text
            sub(/.*[ \t]/, "", token)
            ending = ""
            if (token != "" && match(text, /\{[^{}]*\}[ \t]*[^ \t]*$/)) {
                ending = substr(text, RSTART + 1)
                sub(/\}.*/, "", ending)
            }
            colour = tolower(white) == tolower(name) ? "white" : tolower(black) == tolower(name) ? "black" : "none"
            printf "%s\037%s\037%s\037%s\037%s\n", round, colour, result, token, ending
            in_game = 0
        }
        /^\[Event / { finish(); in_game = 1; moves = ""; round = white = black = result = "?"; next }
        /^\[Round "/ { round = $0; gsub(/^\[Round "|"\]$/, "", round); next }
        /^\[White "/ { white = $0; gsub(/^\[White "|"\]$/, "", white); next }
        /^\[Black "/ { black = $0; gsub(/^\[Black "|"\]$/, "", black); next }
        /^\[Result "/ { result = $0; gsub(/^\[Result "|"\]$/, "", result); next }
        /^\[/ { next }
        { moves = moves " " $0 }
        END { finish() }
    ' "$pgn" >"$games_file"
else
    fail "no games in $pgn"
fi

played=$(wc -l <"$games_file")
[ "$played" -eq "$games" ] || fail "$played games in the PGN, $games wanted"

wins=0 draws=0 losses=0 as_white=0
while IFS=$'\037' read -r round colour result token ending; do
    game="game $round ($result, {$ending})"
    [ "$colour" = none ] && { fail "$game: $name plays neither colour"; continue; }
    [ "$colour" = white ] && as_white=$((as_white + 1))
    [ "$token" = "$result" ] || fail "$game: the move text ends with '$token', not the result"
    case $ending in
        *"False win claim"* | *"False draw claim"* | *"False illegal-move claim"*) fail "$game: false claim" ;;
        *[Ff]orfeit* | *[Ii]llegal* | *"invalid move"*) fail "$game: illegal or invalid move" ;;
        *"on time"* | *[Tt]ime\ forfeit*) fail "$game: lost on time" ;;
        *exit* | *"lost connection"* | *crash* | *[Dd]isconnect* | *killed* | *terminated*)
            fail "$game: an engine went away" ;;
    esac
    # The ending must be one of the normal ones and agree with the result.
    wanted=
    case $ending in
        "Xboard adjudication: Checkmate") wanted=decisive ;;
        "White mates" | *"says, White mates" | "Black resigns") wanted=1-0 ;;
        "Black mates" | *"says, Black mates" | "White resigns") wanted=0-1 ;;
        "Xboard adjudication: Stalemate" | "Xboard adjudication: Insufficient mating material" | \
            "Xboard adjudication: Trivial draw" | "Xboard adjudication: 50-move rule" | \
            "Xboard adjudication: repetition" | "XBoard adjudication: repetition draw" | \
            *[Dd]raw* | *[Ss]talemate* | *[Rr]epetition* | *50* | *[Ff]ifty* | *material* | *ammo*)
            wanted=1/2-1/2 ;;
    esac
    case $wanted in
        "") fail "$game: not a normal game end" ;;
        decisive) [ "$result" = 1-0 ] || [ "$result" = 0-1 ] || fail "$game: a mate with result $result" ;;
        *) [ "$result" = "$wanted" ] || fail "$game: the ending gives $wanted" ;;
    esac
    case $colour:$result in
        white:1-0 | black:0-1) wins=$((wins + 1)) ;;
        white:0-1 | black:1-0) losses=$((losses + 1)) ;;
        *:1/2-1/2) draws=$((draws + 1)) ;;
    esac
done <"$games_file"
[ "$as_white" -eq $((played / 2)) ] || fail "Kivo had white in $as_white of $played games"

# ---- the protocol log

# Commands xboard sends in a match that Kivo does not implement; it answers
# them with the protocol's unknown-command error, which xboard ignores.
unimplemented="accepted|rejected|random|post|nopost|computer|white|black|name|rating|ics|draw|hint|bk"
lowest_clock="?"
if [ -s "$debug" ]; then
    # an opponent that answers a command it does not know as an illegal
    # move (Phalanx does so to `computer`) has made no illegal move
    illegal=$(grep -n "Illegal move" "$debug" | grep -vE "<second: Illegal move: ($unimplemented)$" | head -5)
    [ -z "$illegal" ] || fail "illegal-move lines in the debug log:"$'\n'"$illegal"
    errors=$(grep -nE "^[0-9]+ <first : " "$debug" |
        grep -E "[Ee]rror|runtime error|Sanitizer|terminate called|Assertion|Segmentation|Aborted" |
        grep -vE "<first : Error \(unknown command\): ($unimplemented)$" | head -5)
    [ -z "$errors" ] || fail "error lines from Kivo in the debug log:"$'\n'"$errors"
    # A game lost on time before its first move is not saved in the PGN;
    # xboard's log of every game end has it.
    flags=$(grep -nE "^GameEnds\([0-9]+, (White|Black) wins on time" "$debug" | head -3)
    [ -z "$flags" ] || fail "time losses in the debug log:"$'\n'"$flags"
    gone=$(grep -nE "exited unexpectedly|lost connection|[Cc]rash" "$debug" "$dir/xboard.out" 2>/dev/null | head -5)
    [ -z "$gone" ] || fail "an engine went away:"$'\n'"$gone"
    # Kivo's lowest clock when it was told to move, from the time commands
    # (centiseconds) xboard sends it.
    lowest_clock=$(awk '/^[0-9]+ >first : time [0-9-]+$/ { t = $NF; if (min == "" || t < min) min = t }
                        END { if (min == "") print "?"; else printf "%.1f s", min / 100 }' "$debug")
else
    fail "no debug log $debug"
fi

# ---- the learn file

learned="no learn.dat"
if [ ! -f "$learn" ]; then
    fail "Kivo wrote no $learn"
else
    [ "$(stat -c %s "$learn")" -ge 280000 ] || fail "$learn is smaller than a new learn file"
    [ ! -e "$dir/.start" ] || [ "$learn" -nt "$dir/.start" ] || fail "$learn was not written during the match"
    walk=$("$learn_tool" check "$learn")
    walk_rc=$?
    case $walk_rc in
        0) ;;
        3) fail "the learn tree holds mate scores wrapped to the wrong sign:"$'\n'"$walk" ;;
        *) fail "the learn tree does not walk clean:"$'\n'"$walk" ;;
    esac
    learned=$(echo "$walk" | sed -n '1s/.*: records [0-9]*, //p')
    tree_games=$(echo "$walk" | sed -n '1s/.*games \([0-9]*\)$/\1/p')
    if [ "$learned_min" = "$games" ]; then
        [ "${tree_games:-0}" -eq "$played" ] || fail "the learn tree holds ${tree_games:-no} games, the match $played"
    else
        [ "${tree_games:-0}" -ge "$learned_min" ] && [ "${tree_games:-0}" -le "$played" ] ||
            fail "the learn tree holds ${tree_games:-no} games, at least $learned_min and at most $played wanted"
    fi
fi

seconds=$(cat "$dir/seconds" 2>/dev/null || echo "?")
verdict=PASS
[ "$failures" -eq 0 ] || verdict="FAIL ($failures)"
echo "gui match: $played games in $seconds s, Kivo $wins-$draws-$losses (W-D-L), lowest clock $lowest_clock; learn.dat: $learned: $verdict"
[ "$failures" -eq 0 ]
