// The xboard protocol's own commands: the handshake (protover, xboard),
// the engine dialog's options (option, which the console may set too),
// pings and the pings a search defers until the engine's move, and the
// information an interface sends that needs no answer.
#pragma once

namespace kivo {

// A ping that arrived during the engine's own search: answered after the
// move, in the order of arrival.
void defer_ping();
// Answers the pings that waited for the engine's move.
void answer_deferred_pings();

}  // namespace kivo
