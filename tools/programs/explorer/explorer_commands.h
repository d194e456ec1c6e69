// kivo-learn's explorer commands: serve (the page and its JSON interface
// over HTTP) and html (one self-contained page of the tree's first plies).
// Both open the learn file read-only and never write it.
#pragma once

namespace kivo {

// kivo-learn serve [FILE] [--port N] [--host ADDR]; the arguments after
// "serve". A build without cpp-httplib says so and returns 1.
int command_serve(int argc, char** argv);

// kivo-learn html FILE -o OUT.html [--plies N] [--min-games G]; the
// arguments after "html".
int command_html(int argc, char** argv);

extern const char explorer_usage[];

}  // namespace kivo
