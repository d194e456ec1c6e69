/*
 * Works throughout on the engine's one global position, so each entry point overwrites what an
 * earlier call left there. long_game builds a game ply by ply: it shuffles the generated moves and
 * plays the first one, in order of class, that acceptable passes after trying it on the board.
 * game_fault replays a finished list with its own counts of repetitions and of plies since a
 * reset, and names the first fault. Generated moves may leave the king capturable, so legality is
 * established by making a move and generating the replies.
 */
#include "long_game.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/make_move.h"
#include "movegen/generate.h"
#include "play.h"
#include "game/adjudicate.h"
#include "shell/shell.h"
#include "support.h"

namespace kivo_test {

namespace {

using namespace kivo;

// The placement and the side to move: the position as the walk tells
// positions apart (stricter than the rules, which also weigh castling and
// en-passant rights).
std::string placement() {
    // Indexed by piece type. Types 0 to 6 all give P and 15 to 21 all give p, so placements that
    // differ just in a pawn's type compare equal; 30 gives the dot.
    static const char letters[] = "PPPPPPPNBRQK???pppppppnbrqk???.";
    std::string s;
    for (int sq = 0; sq < 64; ++sq) s += letters[worker.piece_list[worker.board[sq]].type];
    s += worker.white_to_move ? 'w' : 'b';
    return s;
}

// The side letter that ends the text is w or b, so it cannot pass for a pawn.
bool has_pawns(const std::string& p) { return p.find_first_of("Pp") != std::string::npos; }

// Returns a copy, because callers make moves and generate again while they go through the list.
std::vector<move_rec> listed_moves() {
    generate_targets();
    expand_targets(worker.cur_ply->list_start);
    return {worker.cur_ply->list_start, (worker.cur_ply + 1)->list_start};
}

bool has_legal_move() {
    for (const move_rec& m : listed_moves()) {
        make_move(m);
        const bool legal = generate_targets() != king_capturable;
        take_back();
        if (legal) return true;
    }
    return false;
}

// Reads the from square, so it must be asked before the move is made.
bool is_pawn_move(const move_rec& m) { return worker.piece_list[worker.board[m.from]].kind % 6 == 0; }

bool is_capture(const move_rec& m) {
    // A pawn that changes file onto an empty square takes en passant: from 36 to 43 goes from file
    // 4 to file 3.
    return worker.board[m.to] != empty_index || (is_pawn_move(m) && (m.from & 7) != (m.to & 7));
}

bool is_promotion(const move_rec& m) { return is_pawn_move(m) && (m.to < 8 || m.to >= 56); }

// What a move of the walk is; the walk chooses among them in an order.
enum move_class { quiet, pawn_step, capture, class_count };

// Captures are tested first, so a pawn that takes is a capture and not a pawn_step.
move_class classify(const move_rec& m) {
    if (is_capture(m)) return capture;
    return is_pawn_move(m) ? pawn_step : quiet;
}

// Legal, no check, a position not seen before, a legal reply, pawns left.
bool acceptable(const move_rec& m, const std::set<std::string>& seen) {
    if (is_promotion(m)) return false;
    make_move(m);
    // After make_move the opponent is to move: the first test rejects a mover who left his king
    // capturable, the second a move that gives check.
    bool ok = generate_targets() != king_capturable && !in_check(worker.white_to_move);
    if (ok) {
        const std::string p = placement();
        ok = !seen.contains(p) && has_pawns(p) && has_legal_move();
    }
    take_back();
    return ok;
}

}  // namespace

std::vector<std::string> long_game(int plies, unsigned seed, int reset_from) {
    init_engine();
    new_game();
    std::mt19937 random(seed);
    std::set<std::string> seen = {placement()};
    std::vector<std::string> game;
    while (static_cast<int>(game.size()) < plies) {
        std::vector<move_rec> moves = listed_moves();
        std::shuffle(moves.begin(), moves.end(), random);
        static const move_class usual[] = {quiet, pawn_step, capture};
        static const move_class resetting[] = {pawn_step, capture, quiet};
        // Quiet moves normally come first, which saves the limited supply of pawn moves and
        // captures until the count reaches reset_from.
        const move_class* order = worker.cur_ply->fifty >= reset_from ? resetting : usual;
        const move_rec* chosen = nullptr;
        for (int c = 0; c < class_count && !chosen; ++c)
            for (const move_rec& m : moves)
                if (classify(m) == order[c] && acceptable(m, seen)) {
                    chosen = &m;
                    break;
                }
        if (!chosen) break;
        game.push_back(coordinate_text(*chosen));
        make_move(*chosen);
        generate_targets();  // as the shell's legality test does after every move
        seen.insert(placement());
    }
    return game;
}

std::string game_fault(const std::vector<std::string>& moves) {
    init_engine();
    new_game();
    record_game_start();
    // The starting position counts as one occurrence, so knights going out and back twice reach
    // the third at ply 8.
    std::map<std::string, int> occurrences = {{placement(), 1}};
    int since_reset = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const std::string at = "ply " + std::to_string(i + 1) + ", " + moves[i] + ": ";
        const move_rec m = find_move(moves[i]);
        if (m.type == 255) return at + "not generated";
        // Must be worked out before make_move, while the board still shows the moving piece and
        // its target.
        const bool resets = is_pawn_move(m) || is_capture(m);
        make_move(m);
        if (generate_targets() == king_capturable) return at + "leaves the king capturable";
        since_reset = resets ? 0 : since_reset + 1;
        if (since_reset >= 100) return at + "100 plies without a pawn move or capture";
        const std::string p = placement();
        if (++occurrences[p] >= 3) return at + "third occurrence of a position";
        if (!has_pawns(p)) return at + "no pawn left";
        if (!has_legal_move()) return at + "no legal reply";
        // Asked last, so that a fault found by the checks above is reported under its own name.
        if (adjudicate()) return at + "the engine claims the end of the game";
    }
    return "";
}

// An n beyond the end replays the whole game. The moves must be playable, since the result of
// find_move is made unchecked.
void replay(const std::vector<std::string>& moves, std::size_t n) {
    init_engine();
    new_game();
    for (std::size_t i = 0; i < n && i < moves.size(); ++i) {
        make_move(find_move(moves[i]));
        generate_targets();
    }
}

// Empty when the side to move is mated or stalemated; each trial move is taken back, so the
// position stays.
std::vector<std::string> legal_moves_here() {
    std::vector<std::string> texts;
    for (const move_rec& m : listed_moves()) {
        make_move(m);
        const bool legal = generate_targets() != king_capturable;
        take_back();
        if (legal) texts.push_back(coordinate_text(m));
    }
    return texts;
}

}  // namespace kivo_test
