/*
 * Compiles and links the shader pairs that the document check collected, and turns the driver's
 * logs into diagnostics with document positions. Each shader text carries its offset in the
 * document; a line index turns that into a start position, to which the row and column of a log
 * line are added. Compile messages land inside the shader text, link failures at the material's
 * tag.
 */
#include "tool/shader_check.h"

#include <cstdio>

#include "material/material.h"
#include "package/xml.h"

namespace qv {
namespace {

// The driver's messages about a shader text, placed in the document: lines of
// the form "0:LINE(COLUMN): error: ..." (or "ERROR: 0:LINE: ...") count from
// the start of the text.
void place_shader_log(const std::string& log, const std::string& file, const LineIndex& lines,
                      std::uint32_t text_offset, const char* what, Diagnostics& out) {
    const TextPosition start = lines.position(text_offset);
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
        if (line.empty()) continue;
        unsigned source = 0, row = 0, column = 0;
        int used = 0;
        std::uint32_t doc_line = start.line, doc_column = start.column;
        std::string message = line;
        // %n is not counted in sscanf's result, so used > 0 is what proves the text after the last
        // number matched too. "0:12(5): error: x" gives row 12, column 5 and the message "error:
        // x".
        if (std::sscanf(line.c_str(), "%u:%u(%u): %n", &source, &row, &column, &used) == 3 && used > 0) {
            message = line.substr(static_cast<std::size_t>(used));
        } else if (std::sscanf(line.c_str(), "ERROR: %u:%u: %n", &source, &row, &used) == 2 && used > 0) {
            message = "error: " + line.substr(static_cast<std::size_t>(used));
            column = 1;
        } else {
            // A partial match may have left a number in row; zero keeps the message at the start
            // of the shader text.
            row = 0;
        }
        if (row > 0) {
            doc_line = start.line + row - 1;
            doc_column = row == 1 ? start.column + (column > 0 ? column - 1 : 0) : (column > 0 ? column : 1);
        }
        // The severity has to be read before the prefixes that carry it are cut off.
        const bool warning = message.rfind("warning", 0) == 0;
        if (message.rfind("error: ", 0) == 0) message = message.substr(7);
        if (message.rfind("warning: ", 0) == 0) message = message.substr(9);
        out.add(file, doc_line, doc_column, warning ? Severity::warning : Severity::error,
                std::string(what) + ": " + message);
    }
}

}  // namespace

void check_own_shaders(const std::string& file, const std::string& text, const std::vector<OwnShaders>& shaders,
                       Diagnostics& out) {
    if (shaders.empty()) return;
    const LineIndex lines(text.c_str());
    for (const OwnShaders& s : shaders) {
        const ShaderBuild b = build_shader_texts(s.vertex, s.fragment);
        // A log can hold warnings although the compile succeeded, so it is placed in that case
        // too.
        if (!b.vertex_ok || !b.vertex_log.empty())
            place_shader_log(b.vertex_log, file, lines, s.vertex_offset, "vertex shader", out);
        if (!b.fragment_ok || !b.fragment_log.empty())
            place_shader_log(b.fragment_log, file, lines, s.fragment_offset, "fragment shader", out);
        // A failed compile is handled above, so linking is reported only when both halves
        // compiled.
        if (b.vertex_ok && b.fragment_ok && !b.linked) {
            const TextPosition p = lines.position(s.tag_offset);
            out.add(file, p.line, p.column, Severity::error,
                    "material \"" + s.material + "\": the shaders do not link: " + b.link_log);
        }
    }
}

}  // namespace qv
