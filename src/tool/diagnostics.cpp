/*
 * Counts, orders and prints a list of diagnostics, as compiler-style lines or as a JSON array, and
 * writes JSON string literals. Neither output sorts: both follow the list as it stands, so sort()
 * has to come first where position order is wanted. The JSON array passes file names and messages
 * through append_json_string() with high bytes left as they are.
 */
#include "tool/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::size_t Diagnostics::errors() const {
    return static_cast<std::size_t>(std::count_if(list_.begin(), list_.end(),
                                                  [](const Diagnostic& d) { return d.severity == Severity::error; }));
}

// Counts whatever is not an error, so a third Severity value would land here too.
std::size_t Diagnostics::warnings() const { return list_.size() - errors(); }

void Diagnostics::sort() {
    std::stable_sort(list_.begin(), list_.end(), [](const Diagnostic& a, const Diagnostic& b) {
        if (a.file != b.file) return a.file < b.file;
        if (a.line != b.line) return a.line < b.line;
        return a.column < b.column;
    });
}

std::string Diagnostics::text() const {
    std::string out;
    for (const Diagnostic& d : list_) {
        out += d.file;
        if (d.line != 0) out += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
        out += d.severity == Severity::error ? ": error: " : ": warning: ";
        out += d.message;
        out += '\n';
    }
    return out;
}

void append_json_string(std::string& out, const std::string& s, JsonBytes bytes) {
    out += '"';
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast and pass
        // for control characters.
        const auto v = static_cast<unsigned char>(ch);
        switch (v) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (v < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", v);
                    out += buf;
                } else if (v < 0x80 || bytes == JsonBytes::utf8) {
                    out += ch;
                } else {
                    // Two-byte UTF-8 for U+0080 to U+00FF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
                    // 0x29 = 0xA9.
                    out += static_cast<char>(0xC0 | (v >> 6));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                }
        }
    }
    out += '"';
}

namespace {

std::string json_quote(const std::string& s) {
    std::string out;
    append_json_string(out, s, JsonBytes::utf8);
    return out;
}

}  // namespace

std::string Diagnostics::json() const {
    std::string out = "[";
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const Diagnostic& d = list_[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"file\": " + json_quote(d.file) + ", \"line\": " + std::to_string(d.line) +
               ", \"column\": " + std::to_string(d.column) + ", \"severity\": \"" +
               (d.severity == Severity::error ? "error" : "warning") + "\", \"message\": " + json_quote(d.message) +
               "}";
    }
    out += list_.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace qv
