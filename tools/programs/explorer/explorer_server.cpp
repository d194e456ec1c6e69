#include "tools/programs/explorer/explorer_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "tools/programs/explorer/explorer_page.h"
#include "tree/explorer_api.h"

namespace kivo {

namespace {

bool loopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "::1"; }

std::string address_text(const std::string& host, int port) {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return h + ":" + std::to_string(port);
}

void json_error(httplib::Response& res, int status, const std::string& message) {
    std::string body = "{\"error\":\"";
    for (const char c : message) body += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    res.status = status;
    res.set_content(body + "\"}", "application/json");
}

}  // namespace

int serve_explorer(const std::string& host, int port) {
    httplib::Server server;
    // One thread answers: the answers use the engine's position and the
    // learn file's state, which belong to one thread.
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    server.set_payload_max_length(4096);
    // an answer's header and body leave at once, not held back for the
    // acknowledgement of the header
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    int bound = 0;
    // On loopback only a request naming this host is answered: a page from
    // elsewhere whose name was pointed at 127.0.0.1 is refused.
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        if (req.method != "GET" && req.method != "HEAD") {
            json_error(res, 405, "only GET is answered");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (loopback(host)) {
            const std::string name = req.get_header_value("Host");
            const std::string p = std::string(1, ':').append(std::to_string(bound));
            bool known = false;
            for (const char* h : {"127.0.0.1", "localhost", "[::1]"}) known |= name == std::string(h).append(p);
            if (!known) {
                json_error(res, 400, std::string("this server answers requests for 127.0.0.1").append(p));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string page = explorer_page();
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; "
                                                  "style-src 'unsafe-inline'; img-src data:; connect-src 'self'");
        res.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/api/.*", [](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        const explorer_params params(req.params.begin(), req.params.end());
        const explorer_reply r = explorer_get(req.path, params);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        // the answer's own time, as browsers' developer tools show it
        char timing[48];
        std::snprintf(timing, sizeof timing, "answer;dur=%.3f", spent.count());
        res.set_header("Server-Timing", timing);
        res.status = r.status;
        res.set_content(r.body, "application/json");
    });
    // The library's own refusals (an unknown path, a request line or
    // header past its limits) get a JSON message as well; a request too
    // long to read is a bad request.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 404)
            json_error(res, 404, "no such page: the explorer is at / and its interface at /api/position and /api/summary");
        else if (res.status == 414 || res.status == 413 || res.status == 431)
            json_error(res, 400, "the request is too long");
        else
            json_error(res, res.status, "the request was refused (" + req.method + ")");
    });
    if (port == 0) {
        bound = server.bind_to_any_port(host);
    } else if (server.bind_to_port(host, port)) {
        bound = port;
    }
    if (bound <= 0) {
        std::fprintf(stderr, "kivo-learn: serve: cannot listen on %s (in use? try another --port, or --port 0 to let the system choose)\n",
                     address_text(host, port).c_str());
        return 1;
    }
    std::printf("Kivo's learned tree: open http://%s/ in a browser (Ctrl-C stops the server)\n",
                address_text(host, bound).c_str());
    if (!loopback(host))
        std::printf("Listening on %s: other machines that reach it can read the tree (never write it).\n", host.c_str());
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}

}  // namespace kivo
