// kivo-learn serve: the explorer's page and its JSON interface over HTTP
// (Debian's cpp-httplib), for the learn file already open read-only. One
// thread answers the requests, one at a time, so the engine state the
// answers use has one owner.
#pragma once

#include <string>

namespace kivo {

// Serves until the process is stopped. `host` is the address to listen on
// (127.0.0.1 by default); port 0 lets the system choose one. Prints the
// address to open; returns 1 when it cannot listen.
int serve_explorer(const std::string& host, int port);

}  // namespace kivo
