// The kivo binary driven through pipes, as an interface drives it: lines
// sent to its standard input, its output collected line by line, and its
// exit status at the end.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kivo_test {

using clock_type = std::chrono::steady_clock;

// A pattern ending in '*' matches every line that starts with the rest;
// any other pattern matches only the line equal to it.
inline bool matches(const std::string& line, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*') return line.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return line == pattern;
}

// The kivo binary on both ends of two pipes, run in a fresh temporary
// directory (the engine keeps files in its working directory).
class engine {
public:
    // files: (name, text) pairs written into the directory before start-up
    // in_dir: run in that directory, which stays (by default a fresh one,
    // removed at the end)
    // args: the command line after the program's name
    // env: (name, value) pairs set for the engine; KIVO_DIR is unset
    // unless named here
    explicit engine(const std::vector<std::pair<std::string, std::string>>& files = {}, const std::string& in_dir = {},
                    const std::vector<std::string>& args = {},
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
        std::signal(SIGPIPE, SIG_IGN);
        char tmpl[] = "/tmp/kivo_shell_XXXXXX";
        keep_dir_ = !in_dir.empty();
        dir_ = keep_dir_ ? in_dir : std::string(mkdtemp(tmpl));
        for (const auto& [name, text] : files) {
            FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
            if (!f) std::abort();
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            unsetenv("KIVO_DIR");
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>("kivo")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KIVO_BINARY, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~engine() {
        close_input();
        if (from_ >= 0) close(from_);
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!keep_dir_) std::filesystem::remove_all(dir_);
    }
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (to_ >= 0 && write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) close_input();
    }
    void interrupt() { kill(pid_, SIGINT); }
    void terminate() { kill(pid_, SIGTERM); }
    void close_input() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }

    // Index of the first complete line from `from` on that matches the
    // pattern, waiting for output up to timeout_ms; -1 if none came.
    int wait_line(const std::string& pattern, std::size_t from, int timeout_ms) {
        return wait_any({pattern}, from, timeout_ms);
    }
    int wait_any(const std::vector<std::string>& patterns, std::size_t from, int timeout_ms) {
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        for (std::size_t i = from;; ++i) {
            while (i >= lines_.size()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
                if (left <= 0 || !pump(static_cast<int>(left))) return -1;
            }
            for (const std::string& p : patterns)
                if (matches(lines_[i], p)) return static_cast<int>(i);
        }
    }

    // Reads until the engine closes its output; true if it also exited by
    // itself with status 0 within the time.
    bool finish(int timeout_ms) {
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
            if (left <= 0) return false;
            if (!pump(static_cast<int>(left))) break;
        }
        if (!partial_.empty()) lines_.push_back(partial_), partial_.clear();
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            rusage usage{};
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                reaped_ = true;
                cpu_ms_ = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    const std::vector<std::string>& lines() const { return lines_; }
    // Processor time the engine used, known once finish() saw it exit.
    long cpu_ms() const { return cpu_ms_; }

private:
    // Waits for output; false at its end or when the time ran out.
    bool pump(int timeout_ms) {
        if (eof_) return false;
        pollfd p{from_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(from_, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                lines_.push_back(partial_);
                partial_.clear();
            } else {
                partial_ += buf[i];
            }
        }
        return true;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    bool eof_ = false, reaped_ = false, keep_dir_ = false;
    long cpu_ms_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

}  // namespace kivo_test
