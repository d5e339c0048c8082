#pragma once
// Problems found in an author's files, reported the way compilers do, so that
// editors jump to them: "FILE:LINE:COL: error: message". Needs: nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class Severity : std::uint8_t { error, warning };

struct Diagnostic {
    std::string file;
    std::uint32_t line = 0;    // 1-based; 0 for a problem of the whole file
    std::uint32_t column = 0;  // 1-based, in bytes
    Severity severity = Severity::error;
    std::string message;
};

class Diagnostics {
public:
    void add(Diagnostic d) { list_.push_back(std::move(d)); }
    void add(const std::string& file, std::uint32_t line, std::uint32_t column, Severity severity,
             std::string message) {
        list_.push_back(Diagnostic{file, line, column, severity, std::move(message)});
    }

    const std::vector<Diagnostic>& list() const { return list_; }
    std::size_t errors() const;
    std::size_t warnings() const;

    // In file order, then by position (stable for equal positions).
    void sort();

    // One line per diagnostic: "FILE:LINE:COL: error: message" (or "FILE: error:
    // message" without a line).
    std::string text() const;

    // A JSON array of objects with "file", "line", "column", "severity", "message".
    std::string json() const;

private:
    std::vector<Diagnostic> list_;
};

// How bytes above 0x7F go into a JSON string: passed through (the text is
// UTF-8), or each byte taken as the character with that code point.
enum class JsonBytes { utf8, latin1 };

// Appends the JSON string literal of `s` to `out`.
void append_json_string(std::string& out, const std::string& s, JsonBytes bytes);

}  // namespace qv
