// Scripted sessions with the real kivo binary: the lines to send, with
// pauses and waits for output, and the lines its output must and must not
// hold.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace kivo_test {

// The waits of "@within" and "@until" are the engine's answer times with a
// margin; a ThreadSanitizer build runs the engine several times slower, and
// its waits are stretched to match (what it is run for is the races, not
// the answer times, which the other builds check as written).
#if defined(__SANITIZE_THREAD__)
constexpr int wait_scale = 4;
#else
constexpr int wait_scale = 1;
#endif

// A scripted session. Script lines are sent as they are, except
// "@wait N" (pause N ms), "@until PATTERN" (wait for such an output line),
// "@within N PATTERN" (the same, failing after N ms), "@absent N PATTERN"
// (no such line may come within N ms), "@ping" (a ping, waiting for its
// pong: the answers to every line before it have come, a search for the
// engine's own move having answered with its move first; the pong is left
// out of the checked output), "@sigint" and "@sigterm".
// Expected patterns must appear in this order; a pattern written
// "=PATTERN" must be the line right after the previous match ("=*" is any
// line), "!PATTERN" must match no line after it, and "$" means the end of
// the output. No line may match a forbidden pattern.
struct session {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::string> expected;
    std::vector<std::string> forbidden;
};

// The output after the start-up printout (the three banner lines and the
// personality, which ends with its resign line) is checked.
inline void check_output(const session& s, const std::vector<std::string>& output) {
    // a UCI session has no banner
    std::size_t banner = !output.empty() && output[0].rfind("id name", 0) == 0 ? 0 : 3;
    for (std::size_t i = 0; i < output.size(); ++i)
        if (output[i].rfind("resign in lost position", 0) == 0) banner = i + 1;
    ASSERT_GE(output.size(), banner) << s.name;
    const std::vector<std::string> lines(output.begin() + banner, output.end());
    std::size_t at = 0;  // first line not yet consumed by a match
    for (const std::string& e : s.expected) {
        if (e == "$") {
            EXPECT_EQ(at, lines.size()) << s.name << ": output goes on after the last expected line";
            continue;
        }
        if (!e.empty() && e[0] == '!') {
            for (std::size_t i = at; i < lines.size(); ++i)
                EXPECT_FALSE(matches(lines[i], e.substr(1))) << s.name << ": line \"" << lines[i] << "\"";
            continue;
        }
        const bool next = !e.empty() && e[0] == '=';
        const std::string pattern = next ? e.substr(1) : e;
        std::size_t i = at;
        while (i < lines.size() && !matches(lines[i], pattern) && !next) ++i;
        if (i >= lines.size() || !matches(lines[i], pattern)) {
            ADD_FAILURE() << s.name << ": missing " << (next ? "next " : "") << "line \"" << pattern << "\"";
            return;
        }
        at = i + 1;
    }
    for (const std::string& f : s.forbidden)
        for (const std::string& line : lines) EXPECT_FALSE(matches(line, f)) << s.name << ": line \"" << line << "\"";
}

// The token of the pongs that "@ping" waits for.
constexpr char sync_token[] = "session-sync-";

inline void run_session(const session& s) {
    engine e;
    std::size_t seen = 0;
    int pings = 0;
    for (const std::string& line : s.script) {
        if (line == "@ping") {
            const std::string token = sync_token + std::to_string(++pings);
            e.send("ping " + token);
            const int i = e.wait_line("pong " + token, seen, wait_scale * 20000);
            if (i < 0) {
                ADD_FAILURE() << s.name << ": no answer to ping " << token;
                return;
            }
            seen = static_cast<std::size_t>(i) + 1;
        } else if (line.rfind("@wait ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(line.c_str() + 6)));
        } else if (line.rfind("@until ", 0) == 0 || line.rfind("@within ", 0) == 0) {
            const bool timed = line[1] == 'w';
            const std::size_t start = line.find(' ') + 1;
            const std::size_t text = timed ? line.find(' ', start) + 1 : start;
            const int timeout = wait_scale * (timed ? std::atoi(line.c_str() + start) : 20000);
            const int i = e.wait_line(line.substr(text), seen, timeout);
            if (i < 0) {
                ADD_FAILURE() << s.name << ": no line \"" << line.substr(text) << "\" within " << timeout << " ms";
                return;
            }
            seen = static_cast<std::size_t>(i) + 1;
        } else if (line.rfind("@absent ", 0) == 0) {
            const std::size_t start = line.find(' ') + 1;
            const std::size_t text = line.find(' ', start) + 1;
            const int i = e.wait_line(line.substr(text), seen, std::atoi(line.c_str() + start));
            if (i >= 0) {
                ADD_FAILURE() << s.name << ": line \"" << e.lines()[static_cast<std::size_t>(i)] << "\" came too soon";
                return;
            }
        } else if (line == "@sigint") {
            e.interrupt();
        } else if (line == "@sigterm") {
            e.terminate();
        } else {
            e.send(line);
        }
    }
    e.close_input();  // the end of input ends the engine as quit does
    EXPECT_TRUE(e.finish(30000)) << s.name << ": the engine did not end at the end of its input";
    std::vector<std::string> output;
    for (const std::string& l : e.lines())
        if (!matches(l, std::string("pong ") + sync_token + "*")) output.push_back(l);
    check_output(s, output);
}

inline void run_sessions(const std::vector<session>& sessions) {
    for (const session& s : sessions) run_session(s);
}

}  // namespace kivo_test
