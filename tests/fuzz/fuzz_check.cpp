// The document checker of qvtool check and build: any bytes as a source
// document (names allowed where numbers are expected), checked against an
// entry lookup that finds every other name; every diagnostic must point into
// the text (its line exists, its column lies on that line or just after it).
// When names were resolved, the text with the numbers written in is checked
// again as a package's document.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tool/check.h"

namespace {

// The length of each line of `text`, lines split at '\n'.
std::vector<std::size_t> line_lengths(const std::string& text) {
    std::vector<std::size_t> lengths{0};
    for (const char c : text) {
        if (c == '\n') {
            lengths.push_back(0);
        } else {
            ++lengths.back();
        }
    }
    return lengths;
}

void check_places(const qv::Diagnostics& out, const std::string& text) {
    const std::vector<std::size_t> lengths = line_lengths(text);
    for (const qv::Diagnostic& d : out.list()) {
        if (d.line == 0) continue;  // the whole file
        if (d.line > lengths.size()) qvfuzz::fault("a diagnostic names a line beyond the text");
        if (d.column == 0 || d.column > lengths[d.line - 1] + 1) qvfuzz::fault("a diagnostic's column is off its line");
        if (d.message.empty()) qvfuzz::fault("a diagnostic without a message");
    }
    (void)out.text();
    (void)out.json();
}

qv::CheckResult check(const std::string& text, bool names_allowed, qv::Diagnostics& out) {
    qv::EntryLookup entries;
    entries.found = [](const std::string& name, qv::schema::Entry, std::string& looked_for) {
        looked_for = "the fuzz input";
        return name.size() % 2 == 0;
    };
    entries.problem = [](const std::string& name, qv::schema::Entry) {
        return name.size() % 4 == 2 ? std::string("damaged") : std::string();
    };
    qv::CheckOptions options;
    options.names_allowed = names_allowed;
    qv::CheckResult result = qv::check_document("fuzz.xml", text, options, entries, out);
    out.sort();
    check_places(out, text);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv::Diagnostics source;
    qv::CheckResult result = check(text, true, source);
    if (source.errors() == 0 && !result.substitutions.empty()) {
        const std::string numbered = qv::substitute_names(text, std::move(result.substitutions));
        qv::Diagnostics package;
        check(numbered, false, package);
    }
    return 0;
}
