#pragma once
// Checking a document the way the loader reads it, against the format's
// schema (tool/schema.h), and reporting every problem with its place:
// malformed XML, unknown names, children out of order, numbers that do not
// read whole or do not fit, codes out of range, references that name
// nothing, procedural links that cannot work, missing entries, characters
// without a glyph. Source documents may name items where numbers are
// expected; the check resolves the names and says which number each one
// stands for, so that qvtool build can write the numbers. Needs: nothing
// (compiling the own shaders of materials is done by the caller, with GL).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/xml.h"
#include "tool/diagnostics.h"
#include "tool/schema.h"

namespace qv {

// Where the entries a document names are looked for: a package's directory,
// or a source folder's files. `found` answers whether the entry exists; when
// it does not, it fills `looked_for` with where it looked (for the message).
// `problem` (optional) reports a problem with an entry that does exist (a
// damaged model entry, an image the player cannot decode) or "" when it is
// sound.
struct EntryLookup {
    std::function<bool(const std::string& name, schema::Entry kind, std::string& looked_for)> found;
    std::function<std::string(const std::string& name, schema::Entry kind)> problem;
};

struct CheckOptions {
    // References may name items (source documents); otherwise a name is an
    // error, since the player reads it as 0.
    bool names_allowed = true;
};

// A name in a reference and the number it resolves to.
struct NameSubstitution {
    XmlSpan span;  // the name's bytes in the text
    std::uint32_t number = 0;
};

// A material's own shaders, for compiling with a GL context.
struct OwnShaders {
    std::string material;        // the material's name
    std::uint32_t tag_offset = 0;  // where the material starts
    std::string vertex, fragment;  // decoded texts
    std::uint32_t vertex_offset = 0, fragment_offset = 0;  // where the texts start
};

struct CheckResult {
    std::vector<NameSubstitution> substitutions;
    std::vector<OwnShaders> shaders;
    std::vector<std::string> entries;  // every entry name the document uses, in order of first use
    std::string music;                 // the music file named, if any
};

// Checks one document. `file` labels the diagnostics; `text` is the document.
CheckResult check_document(const std::string& file, const std::string& text, const CheckOptions& options,
                           const EntryLookup& entries, Diagnostics& out);

// The text with every substituted name replaced by its number.
std::string substitute_names(const std::string& text, std::vector<NameSubstitution> substitutions);

// The known word closest to `word` (a typing slip: a case difference or an
// edit distance of at most 2), or "".
std::string closest_word(const std::string& word, const std::vector<std::string>& known);

}  // namespace qv
