// A small JSON reader for the tests of the explorer's answers: a value
// tree (null, boolean, number, string, array, object) read from text, with
// failures to read reported as a null value and the read's `ok` false.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kivo_test {

// Parses JSON text by recursive descent into a tree of nodes, where kind tells which of the other
// members holds the value. Parsing goes on from one shared position and clears a flag at the first
// error, and callers then walk the tree with the two subscript operators.
struct json {
    enum kind_t { null_v, bool_v, number_v, string_v, array_v, object_v } kind = null_v;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<json> items;
    std::map<std::string, json> fields;

    // A missing key gives a shared null node rather than an insertion or an exception, so a chain
    // such as v["a"]["b"][0] is valid at every step; has() tells an absent key from a stored null.
    const json& operator[](const std::string& k) const {
        static const json none;
        const auto at = fields.find(k);
        return at == fields.end() ? none : at->second;
    }
    const json& operator[](std::size_t i) const {
        static const json none;
        return i < items.size() ? items[i] : none;
    }
    bool has(const std::string& k) const { return fields.count(k) != 0; }
    // Truncates toward zero, 2.9 to 2 and -2.9 to -2; n must fit in a long long.
    long long i() const { return static_cast<long long>(n); }
};

class json_reader {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit json_reader(const std::string& text) : t_(text) {}

    json read() {
        json v = value();
        space();
        // Anything but blanks after the value is an error: "1 x" stops at the x. The value read is
        // still returned, so callers must look at ok.
        if (at_ != t_.size()) ok = false;
        return v;
    }
    bool ok = true;

private:
    void space() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\t' || t_[at_] == '\r')) ++at_;
    }
    bool eat(char c) {
        space();
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Needs at_ within the text, since compare throws beyond its end; value() checks that first.
    bool word(const char* w) {
        const std::string s(w);
        if (t_.compare(at_, s.size(), s) != 0) return false;
        at_ += s.size();
        return true;
    }
    std::string text() {
        std::string out;
        if (!eat('"')) {
            ok = false;
            return out;
        }
        while (at_ < t_.size() && t_[at_] != '"') {
            char c = t_[at_++];
            // Taking the escaped character here keeps \" from ending the loop.
            if (c == '\\' && at_ < t_.size()) {
                c = t_[at_++];
                if (c == 'n') c = '\n';
                else if (c == 't') c = '\t';
                else if (c == 'u' && at_ + 4 <= t_.size()) {
                    c = static_cast<char>(std::strtol(t_.substr(at_, 4).c_str(), nullptr, 16));
                    at_ += 4;
                }
            }
            out += c;
        }
        if (at_ >= t_.size()) ok = false;
        ++at_;
        return out;
    }
    json value() {
        json v;
        space();
        if (at_ >= t_.size()) {
            ok = false;
            return v;
        }
        const char c = t_[at_];
        if (c == '{') {
            ++at_;
            v.kind = json::object_v;
            // The loop below demands a member, so the empty object is handled first.
            if (eat('}')) return v;
            do {
                const std::string k = text();
                if (!eat(':')) ok = false;
                // A repeated key keeps its last value.
                v.fields[k] = value();
            } while (ok && eat(','));
            if (!eat('}')) ok = false;
        } else if (c == '[') {
            ++at_;
            v.kind = json::array_v;
            if (eat(']')) return v;
            // In "[1,]" the second value() finds no number at the bracket and clears ok, which
            // ends the loop.
            do v.items.push_back(value());
            while (ok && eat(','));
            if (!eat(']')) ok = false;
        } else if (c == '"') {
            v.kind = json::string_v;
            v.s = text();
        } else if (word("true")) {
            v.kind = json::bool_v;
            v.b = true;
        } else if (word("false")) {
            v.kind = json::bool_v;
        } else if (word("null")) {
        } else {
            char* end = nullptr;
            v.n = std::strtod(t_.c_str() + at_, &end);
            // strtod leaves end at the start when it reads no number.
            if (end == t_.c_str() + at_) ok = false;
            v.kind = json::number_v;
            at_ = static_cast<std::size_t>(end - t_.c_str());
        }
        return v;
    }
    const std::string& t_;
    std::size_t at_ = 0;
};

inline json parse_json(const std::string& text, bool& ok) {
    json_reader r(text);
    json v = r.read();
    ok = r.ok;
    return v;
}

}  // namespace kivo_test
