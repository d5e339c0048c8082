/*
 * Checks a demo document's XML against the schema tables and reports, by line and column, what
 * would be misread, skipped or left without effect. A Checker parses the text, numbers the items
 * of each table in a first pass, then walks the document again to check every loaded item's
 * attributes, text and children, and last examines the graph of procedural textures gathered on
 * that walk. Both passes use the same walker, so table numbers and document order agree between
 * them. Names that resolve to one item are collected as substitutions, which substitute_names can
 * later write into the text as numbers. Messages go to the Diagnostics object, while the result
 * carries substitutions, entry names, the music file and the materials' own shaders.
 */
#include "tool/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/fields.h"
#include "loader/loader.h"
#include "package/doc_read.h"
#include "render/text_objects.h"

namespace qv {

// Returns the known word that `word` was probably meant to be. An empty result means either that
// the word is itself known or that nothing is near enough, so callers can use it directly to
// decide whether to add a hint.
std::string closest_word(const std::string& word, const std::vector<std::string>& known) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    };
    // Edits between the two: insertions, deletions, substitutions and swaps of
    // two neighbours, each counting one.
    auto distance = [](const std::string& a, const std::string& b) {
        const std::size_t n = a.size(), m = b.size();
        // d[i][j] is the cost of turning the first i letters of a into the first j letters of b,
        // so row 0 and column 0 are pure insertions and deletions. The extra step for neighbours
        // looks two rows and columns back: "tpye" against "type" costs 1 as a swap, where two
        // substitutions would cost 2.
        std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
        for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= n; ++i) {
            for (std::size_t j = 1; j <= m; ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
        return d[n][m];
    };
    std::string best;
    // Starting at 3 with a strict comparison caps a hint at two edits, and on a tie the earlier
    // known word stays. The second limit scales with length: a word of 5 letters may differ by
    // max(1, 5 / 3) = 1 edit, one of 6 letters by 2, and one of 12 letters still by 2 because of
    // the cap. Without it, short words would match almost anything.
    std::size_t best_distance = 3;
    for (const std::string& k : known) {
        if (k == word) return "";
        // A difference in case alone wins at once, whatever the number of edits: "MUSIC" gives
        // "Music" although four letters differ.
        if (lower(k) == lower(word)) return k;
        const std::size_t d = distance(word, k);
        if (d < best_distance && d <= std::max<std::size_t>(1, word.size() / 3)) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

// Replaces each span of the text by its number and copies the rest unchanged. The list is taken by
// value because it is sorted here. In <a m="cube"/> the span 6 to 10 with number 3 gives <a
// m="3"/>.
std::string substitute_names(const std::string& text, std::vector<NameSubstitution> substitutions) {
    // The copy below only moves forward through the text, so the spans must come in order of their
    // start. They need sorting because the checker records them in the order it examines values,
    // not in text order.
    std::sort(substitutions.begin(), substitutions.end(),
              [](const NameSubstitution& a, const NameSubstitution& b) { return a.span.begin < b.span.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const NameSubstitution& s : substitutions) {
        // `at` is the end of the last replaced span. A span that starts before it overlaps, or
        // repeats, one already written and is left out, as is one reaching past the end of the
        // text, so the spans must refer to exactly this text.
        if (s.span.begin < at || s.span.end > text.size()) continue;
        out.append(text, at, s.span.begin - at);
        out += std::to_string(s.number);
        at = s.span.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

namespace {

using schema::Attribute;
using schema::Element;
using schema::Kind;
using schema::Match;
using schema::Slot;
using schema::Table;
using schema::Value;

// table() uses the enumerator's value as an index, so font has to keep the highest value of all
// the tables. A table placed after it would index past the array unless this line changes too.
constexpr std::size_t kTables = static_cast<std::size_t>(Table::font) + 1;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string element_label(const XmlNode* node) {
    const char* name = xml_name(node);
    return std::string("<") + (name != nullptr ? name : "") + ">";
}

bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An empty string counts as blank, since all_of is true for an empty range. reference() relies on
// that to report an empty value as such and not as an unknown name.
bool is_blank(const std::string& s) { return std::all_of(s.begin(), s.end(), blank_char); }

// Stops at the terminating NUL because that is not a blank, so the string must be NUL-terminated.
const char* skip_blanks(const char* p) {
    while (blank_char(*p)) ++p;
    return p;
}

// A whole decimal integer with the loader's rules (blanks around allowed).
std::optional<long long> whole_integer(const std::string& s) {
    // The number must fill the whole text apart from blanks: " 12 " gives 12, while "12a", "1.5"
    // and "" give nothing. A value outside the range of long long also gives nothing, which is why
    // errno is cleared first and compared with ERANGE afterwards.
    const char* p = skip_blanks(s.c_str());
    if (*p == '\0') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || *skip_blanks(end) != '\0' || errno == ERANGE) return std::nullopt;
    return v;
}

bool whole_number(const std::string& s) {
    // Same shape as whole_integer, but with what strtod accepts, so exponents such as "1e3" count
    // as numbers too.
    const char* p = skip_blanks(s.c_str());
    if (*p == '\0') return false;
    char* end = nullptr;
    std::strtod(p, &end);
    return end != p && *skip_blanks(end) == '\0';
}

// What the loader reads from an integer text for a field of `bits`.
long long narrowed(std::int32_t v, std::uint8_t bits, bool is_signed) {
    // 32 bits are handled apart because shifting a 32-bit one by 32 is undefined. Here only the
    // reading of the sign differs: -1 in an unsigned field becomes 4294967295.
    if (bits >= 32) return is_signed ? v : static_cast<long long>(static_cast<std::uint32_t>(v));
    const std::uint32_t mask = (1u << bits) - 1u;
    const std::uint32_t low = static_cast<std::uint32_t>(v) & mask;
    if (!is_signed) return low;
    const std::uint32_t sign = 1u << (bits - 1);
    // Keeps the low bits and extends the sign by hand. With 8 bits, 200 leaves low = 200, and the
    // sign bit 128 is set, so a signed field reads 200 - 256 = -56. An unsigned 8-bit field given
    // 300 reads 300 - 256 = 44.
    return (low & sign) != 0 ? static_cast<long long>(low) - (1ll << bits) : static_cast<long long>(low);
}

// One item that has a number in a table. Its number is its index in the table plus one, which says
// nothing about items of other tables, so `order` exists to tell which of two items of different
// kinds comes first.
struct ItemRecord {
    const XmlNode* node = nullptr;
    std::uint32_t order = 0;  // position among all items of the document
    std::vector<std::string> names;
};

// One pass over one document. The object keeps references to the caller's file name, text,
// options, lookups and diagnostics, so these must outlive it, and it serves for a single run()
// because the result is moved out at the end.
class Checker {
public:
    Checker(const std::string& file, const std::string& text, const CheckOptions& options,
            const EntryLookup& entries, Diagnostics& out)
        : file_(file), text_(text), options_(options), entries_(entries), out_(out), lines_(text.c_str()) {}

    // The order matters. Indexing all items before the walk lets a reference point forward to an
    // item that has not been checked yet, and the graph check needs the nodes that the walk
    // collects. Errors of the parser do not end the run: as long as there is a document element,
    // its content is still checked.
    CheckResult run() {
        root_ = parse_xml(text_.c_str(), &source_);
        for (const XmlIssue& i : source_.issues) report(Severity::error, i.offset, i.what);
        const XmlNode* document = root_->first_child;
        if (document == nullptr) {
            report(Severity::error, 0, "the text holds no document element");
            return std::move(result_);
        }
        check_attributes(document, schema::document_element());
        index_items();
        walk();
        check_procedural_graph();
        return std::move(result_);
    }

private:
    // ---- Reporting --------------------------------------------------------------

    void report(Severity severity, std::uint32_t offset, std::string message) {
        // All messages of the checker pass through here, so the rest of the class works in byte
        // offsets into the text and only this place turns them into line and column.
        const TextPosition p = lines_.position(offset);
        out_.add(file_, p.line, p.column, severity, std::move(message));
    }

    std::uint32_t at_tag(const XmlNode* node) const {
        // A node unknown to the source map is reported at offset 0, the start of the text, so a
        // message is never lost for want of a position.
        const XmlElementSource* s = source_.find(node);
        return s != nullptr ? s->tag.begin : 0;
    }

    XmlSpan attribute_value_span(const XmlNode* node, const char* name) const {
        const XmlElementSource* s = source_.find(node);
        if (s == nullptr) return {};
        // The source map's spans run parallel to the node's attributes, by index. The first
        // attribute of the name is taken, in line with check_attributes, which checks only the
        // first of a repeated name. An attribute that is absent gives an empty span at the
        // element's tag, so a message still points at the element.
        for (std::size_t i = 0; i < node->attributes.size() && i < s->attribute_values.size(); ++i) {
            if (node->attributes[i].name == name) return s->attribute_values[i];
        }
        return {s->tag.begin, s->tag.begin};
    }

    XmlSpan text_span(const XmlNode* node) const {
        const XmlElementSource* s = source_.find(node);
        if (s == nullptr) return {};
        // Without text the span is empty and stands where the content would begin, so the report
        // of a missing text points into the element.
        if (node->text) return s->text;
        return {s->content.begin, s->content.begin};
    }

    // ---- Items and their names ----------------------------------------------------

    std::vector<ItemRecord>& table(Table t) { return tables_[static_cast<std::size_t>(t)]; }

    // Gives each item its number and its names before anything is checked. The count in `order`
    // must advance exactly as in walk(): once per item step, unknown items and tracks included,
    // and not for music or loading screen steps. If the two counts drifted apart, the tests of
    // what comes before a material or an Effect2D would compare unrelated positions.
    void index_items() {
        DocumentWalk w = start_walk(root_.get());
        const XmlNode* node = nullptr;
        std::uint32_t order = 0;
        for (WalkStep step = walk_next(w, node); step != WalkStep::end; step = walk_next(w, node)) {
            if (step != WalkStep::item) continue;
            ++order;
            const schema::Item* item = schema::find_item(xml_name(node));
            if (item == nullptr || item->table == Table::none) continue;
            ItemRecord r;
            r.node = node;
            r.order = order;
            auto add_name = [&r](const char* n) {
                if (n != nullptr && *n != '\0') r.names.emplace_back(n);
            };
            add_name(xml_attribute(node, "name"));
            if (item->table == Table::model || item->table == Table::bitmap) {
                const char* f = xml_attribute(node, "filename");
                add_name(f);
                if (f != nullptr) {
                    const char* dot = std::strrchr(f, '.');
                    // Models and bitmaps can also be named by their file, with or without its
                    // extension: "cube.obj" adds "cube.obj" and "cube". The last dot is the one
                    // cut at, and a dot in first place is left alone because it would give an
                    // empty name.
                    if (dot != nullptr && dot != f) r.names.emplace_back(f, static_cast<std::size_t>(dot - f));
                }
            }
            table(item->table).push_back(std::move(r));
            // Taken after the push, the size is the item's number counted from 1. The number 0
            // stays free to mean none.
            number_of_[node] = static_cast<std::uint32_t>(table(item->table).size());
        }
    }

    // The table a combined reference points into, from its element's other values.
    Table concrete_table(Table t, const XmlNode* node) const {
        // Some references mean different tables depending on the element's own "type", so the node
        // is needed as well as the schema's table. A result of Table::none says that this type
        // refers to nothing, and reference() then accepts the value without looking at it.
        switch (t) {
            case Table::model_or_genmesh:
                // The type is a float here and the whole range from 1 up to 2 selects the
                // generated meshes: 1.5 does so just like 1, while 0.9 and 2 select the models.
                return attr_float(node, "type") >= 1.0f && attr_float(node, "type") < 2.0f ? Table::genmesh
                                                                                             : Table::model;
            case Table::texture_record:
                switch (attr_int(node, "type")) {
                    case 0: return Table::procedural;
                    case 1: return Table::bitmap;
                    case 2: return Table::effect;
                    case 3: return Table::cubemap;
                    default: return Table::none;
                }
            case Table::render_target: {
                const int kind = attr_int(node, "type");
                if (kind == 3) return Table::cubemap;
                if (kind == 1 || kind == 2 || kind == 5) return Table::bitmap;
                return Table::none;
            }
            default:
                return t;
        }
    }

    // Checks a reference; returns the number it stands for (0: none) when it
    // resolves.
    std::optional<std::uint32_t> reference(Table t, const std::string& value, XmlSpan span, const Value& spec,
                                           const std::string& what) {
        // Two results must be kept apart: 0 is a valid reference to nothing, whereas nullopt means
        // the value did not resolve and has been reported. The rules that compare items run only
        // on a number, so a bad reference is not reported a second time by them.
        if (t == Table::none) return 0;
        const std::vector<ItemRecord>& records = table(t);
        const char* table_word = schema::table_name(t);
        // Digits are tried as a number before any name, so an item named "7" cannot be reached by
        // that name: the text 7 means the seventh item of the table.
        if (const std::optional<long long> n = whole_integer(value)) {
            // The largest number the field can hold, 255 for 8 bits. It is tested apart from the
            // table's size, so that a number too large for the field gets its own message even
            // where the table is long enough.
            const long long limit = spec.bits >= 32 ? 0xFFFFFFFFll : (1ll << spec.bits) - 1;
            if (*n < 0 || *n > limit) {
                report(Severity::error, span.begin,
                       what + ": " + value + " is not a " + table_word + " number (0 to " + std::to_string(limit) +
                           ")");
                return std::nullopt;
            }
            if (*n != 0 && static_cast<std::size_t>(*n) > records.size()) {
                report(Severity::error, span.begin,
                       what + ": " + value + " names no " + table_word + " (the document has " +
                           std::to_string(records.size()) + ")");
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(*n);
        }
        if (is_blank(value)) {
            report(Severity::error, span.begin, what + ": empty; the player reads 0 (none)");
            return std::nullopt;
        }
        if (!options_.names_allowed) {
            report(Severity::error, span.begin,
                   what + ": " + quoted(value) + " is not a number: the player reads 0 (names are resolved only "
                                               "by qvtool build, in source documents)");
            return std::nullopt;
        }
        std::vector<std::uint32_t> matches;
        std::vector<std::string> all;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // An item counts once even if several of its names fit, as with a model named "cube"
            // whose file is "cube.obj"; the break sees to that. It also leaves the item's later
            // names out of `all`, which does no harm because the list is used only when nothing
            // matched.
            for (const std::string& n : records[i].names) {
                all.push_back(n);
                if (n == value) {
                    matches.push_back(static_cast<std::uint32_t>(i + 1));
                    break;
                }
            }
        }
        // Only an unambiguous name becomes a substitution. With two matches the choice would be
        // arbitrary, so the message lists their numbers and the name stays unresolved.
        if (matches.size() == 1) {
            result_.substitutions.push_back(NameSubstitution{span, matches[0]});
            return matches[0];
        }
        if (matches.empty()) {
            const std::string hint = closest_word(value, all);
            report(Severity::error, span.begin,
                   what + ": no " + std::string(table_word) + " is named " + quoted(value) +
                       (hint.empty() ? "" : " (did you mean " + quoted(hint) + "?)"));
        } else {
            std::string numbers;
            for (std::uint32_t m : matches) numbers += (numbers.empty() ? "" : ", ") + std::to_string(m);
            report(Severity::error, span.begin,
                   what + ": " + std::to_string(matches.size()) + " " + table_word + " items are named " +
                       quoted(value) + " (" + numbers + "): use the number");
        }
        return std::nullopt;
    }

    // ---- Values -------------------------------------------------------------------

    // Checks one value; returns the number of a reference when it resolves.
    std::optional<std::uint32_t> value(const Value& spec, const XmlNode* node, const std::string& text, XmlSpan span,
                                       const std::string& what) {
        // Dispatches on the kind the schema gives. References and whole integers both come back as
        // a number, the integer cast to unsigned, so a caller that wants an item number also has
        // to consider the table of the spec, as after_value does. The other kinds return nothing
        // even when the value is good.
        switch (spec.kind) {
            case Kind::none:
            case Kind::shader:
                return std::nullopt;
            case Kind::integer: {
                const std::optional<long long> n = whole_integer(text);
                if (!n) {
                    report(Severity::error, span.begin,
                           what + ": " + quoted(text) + " is not a whole number; the player reads " +
                               std::to_string(parse_int(text.c_str())));
                    return std::nullopt;
                }
                // Rather than testing a range, the text is read the way the player reads it and
                // compared with what is written. For a signed 8-bit field "200" reads as -56,
                // which differs, so the message gives -128 to 127 as the range and -56 as the
                // effect.
                const long long read = narrowed(parse_int(text.c_str()), spec.bits, spec.is_signed);
                if (read != *n) {
                    const long long lo = spec.is_signed ? -(1ll << (spec.bits - 1)) : 0;
                    const long long hi = spec.is_signed ? (1ll << (spec.bits - 1)) - 1
                                                        : (spec.bits >= 32 ? 0xFFFFFFFFll : (1ll << spec.bits) - 1);
                    report(Severity::error, span.begin,
                           what + ": " + text + " does not fit in " + std::to_string(lo) + " to " + std::to_string(hi) +
                               "; the player reads " + std::to_string(read));
                    return std::nullopt;
                }
                // An unlisted code is an error unless the schema marks the list as open. The
                // number is still returned, because it is what the player will read.
                if (!spec.codes.empty() && !spec.open_codes) {
                    const bool listed = std::any_of(spec.codes.begin(), spec.codes.end(),
                                                    [&](const schema::Code& c) { return c.value == read; });
                    if (!listed) {
                        std::string list;
                        for (const schema::Code& c : spec.codes) list += (list.empty() ? "" : ", ") + std::to_string(c.value);
                        report(Severity::error, span.begin,
                               what + ": " + std::to_string(read) + " is not one of " + list);
                    }
                }
                return static_cast<std::uint32_t>(read);
            }
            case Kind::number:
                if (!whole_number(text)) {
                    report(Severity::error, span.begin,
                           what + ": " + quoted(text) + " is not a number; the player reads " +
                               format_float(parse_float(text.c_str())));
                }
                return std::nullopt;
            case Kind::text:
                if (text.size() > spec.max_length) {
                    report(Severity::warning, span.begin,
                           what + ": longer than " + std::to_string(spec.max_length) + " bytes; the rest is cut off");
                }
                return std::nullopt;
            case Kind::word: {
                // The comparison is exact, case included. An unlisted word is only a warning,
                // since it still has a defined effect, the one the schema gives in `other`.
                const bool listed = std::any_of(spec.words.begin(), spec.words.end(),
                                                [&](const schema::Word& w) { return text == w.word; });
                if (!listed) {
                    std::vector<std::string> known;
                    std::string list;
                    for (const schema::Word& w : spec.words) {
                        known.emplace_back(w.word);
                        list += (list.empty() ? "\"" : ", \"") + std::string(w.word) + "\"";
                    }
                    const std::string hint = closest_word(text, known);
                    report(Severity::warning, span.begin,
                           what + ": " + quoted(text) + " is not " + list + "; it means " + spec.other +
                               (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
                }
                return std::nullopt;
            }
            case Kind::reference:
                return reference(concrete_table(spec.table, node), text, span, spec, what);
            case Kind::entry: {
                if (text.empty()) {
                    report(Severity::error, span.begin, what + ": empty entry name");
                    return std::nullopt;
                }
                if (text.size() > 32) {
                    report(Severity::error, span.begin,
                           what + ": " + quoted(text) + " is longer than the 32 bytes an entry name may have");
                    return std::nullopt;
                }
                // Gathers each entry name once, in the order of first use, and before the lookup,
                // so names that are not found are included. Music is left out because the walk
                // records it in the result's own music field.
                if (spec.entry != schema::Entry::music &&
                    std::find(result_.entries.begin(), result_.entries.end(), text) == result_.entries.end()) {
                    result_.entries.push_back(text);
                }
                std::string looked;
                // Both lookups are optional. If `found` is not set, existence is not checked and
                // `problem` is asked straight away; if it is set, `problem` is asked only about
                // entries that exist, so a missing entry yields one message.
                if (entries_.found && !entries_.found(text, spec.entry, looked)) {
                    report(Severity::error, span.begin,
                           what + ": no " + entry_word(spec.entry) + " " + quoted(text) +
                               (looked.empty() ? "" : " (looked for " + looked + ")"));
                } else if (entries_.problem) {
                    const std::string problem = entries_.problem(text, spec.entry);
                    if (!problem.empty()) report(Severity::error, span.begin, what + ": " + quoted(text) + ": " + problem);
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    static const char* entry_word(schema::Entry e) {
        switch (e) {
            case schema::Entry::model: return "model entry";
            case schema::Entry::image: return "image entry";
            case schema::Entry::music: return "music file";
            default: return "entry";
        }
    }

    static std::string format_float(float f) {
        char buf[32];
        // Nine significant digits are enough to tell any two floats apart, so the message shows
        // the value really held: 0.1 is printed as 0.100000001.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        return buf;
    }

    // ---- Elements -----------------------------------------------------------------

    const Attribute* find_attribute(const Element& spec, const std::string& name) const {
        for (const Attribute& a : spec.attributes) {
            if (name == a.name) return &a;
        }
        return nullptr;
    }

    // Attributes: known names, each value, required ones present. Returns the
    // references that resolved, by attribute name.
    void check_attributes(const XmlNode* node, const Element& spec) {
        const XmlElementSource* src = source_.find(node);
        // Holds each name as soon as it occurs, before its value is looked at. A repeated
        // attribute is therefore skipped without checking its value, and a required attribute
        // whose value is broken is not reported as missing on top of the parser's own message.
        std::set<std::string> seen;
        for (std::size_t i = 0; i < node->attributes.size(); ++i) {
            const XmlAttribute& a = node->attributes[i];
            const std::uint32_t at = src != nullptr && i < src->attribute_names.size() ? src->attribute_names[i].begin
                                                                                       : at_tag(node);
            if (!seen.insert(a.name).second) {
                report(Severity::warning, at,
                       "attribute " + quoted(a.name) + " of " + element_label(node) + " is given again: the first is read");
                continue;
            }
            const Attribute* attr = find_attribute(spec, a.name);
            if (attr == nullptr) {
                // For an element with a dynamic value, "value" is a constant or a Variable
                // depending on "type", so no fixed spec can judge it here. check_dynamic does,
                // whether or not the schema lists the attribute, which is why it is passed over
                // both here and below.
                if (spec.dynamic != schema::Dynamic::none && a.name == "value") continue;
                std::vector<std::string> known;
                for (const Attribute& k : spec.attributes) known.emplace_back(k.name);
                const std::string hint = closest_word(a.name, known);
                report(Severity::error, at,
                       "unknown attribute " + quoted(a.name) + " of " + element_label(node) +
                           (hint.empty() ? ": it is not read" : " (did you mean " + quoted(hint) + "?)"));
                continue;
            }
            if (!a.value) continue;  // reported by the parser
            if (spec.dynamic != schema::Dynamic::none && a.name == std::string("value")) continue;
            const XmlSpan span = src != nullptr && i < src->attribute_values.size() ? src->attribute_values[i] : XmlSpan{};
            const std::optional<std::uint32_t> number =
                value(attr->value, node, *a.value, span, element_label(node) + " " + a.name);
            after_value(node, *attr, number, span);
        }
        for (const Attribute& attr : spec.attributes) {
            if (attr.required && !seen.count(attr.name)) {
                report(Severity::error, at_tag(node),
                       element_label(node) + " has no " + quoted(attr.name) + " (" + attr.meaning + ")");
            }
        }
    }

    // The dynamic value of an element: "type" and "value" by the element's rule.
    void check_dynamic(const XmlNode* node, const Element& spec) {
        // Decides from "type" whether "value" is a constant or the number of a Variable. The two
        // rules differ in what an unexpected type means: under variable_when_dynamic only
        // "dynamic" makes a Variable, under the other rule everything but "static" does. A type
        // such as "foo", or none at all, is thus read as a constant by the first and as a Variable
        // by the second.
        const char* type = xml_attribute(node, "type");
        const char* value_text = xml_attribute(node, "value");
        const XmlSpan type_span = attribute_value_span(node, "type");
        const XmlSpan value_span = attribute_value_span(node, "value");
        const std::string what = element_label(node) + " value";
        bool variable = false;
        const std::string t = type != nullptr ? type : "";
        if (spec.dynamic == schema::Dynamic::variable_when_dynamic) {
            variable = t == "dynamic";
            // A word of the document format, to be kept in this spelling. With it the value of a
            // fov element is neither a constant nor a Variable to check, so nothing more is done.
            if (t == "ortographic" && std::strcmp(spec.name, "fov") == 0) return;
            if (!variable && t != "const" && t != "static") {
                std::vector<std::string> known = {"const", "dynamic"};
                if (std::strcmp(spec.name, "fov") == 0) known.emplace_back("ortographic");
                const std::string hint = closest_word(t, known);
                report(Severity::error, type != nullptr ? type_span.begin : at_tag(node),
                       element_label(node) + " type " + quoted(t) + " is not \"const\" or \"dynamic\": the player reads "
                       "value as a constant" + (hint.empty() ? "" : " (did you mean \"" + hint + "\"?)"));
            }
        } else {
            variable = t != "static";
            if (t != "static" && t != "dynamic") {
                const std::string hint = closest_word(t, {"static", "dynamic"});
                report(Severity::error, type != nullptr ? type_span.begin : at_tag(node),
                       element_label(node) + " type " + quoted(t) +
                           ": in a material anything but \"static\" makes value a Variable number" +
                           (hint.empty() ? " (write type=\"static\" for a constant)" : " (did you mean \"" + hint + "\"?)"));
            }
        }
        if (value_text == nullptr) {
            report(Severity::warning, at_tag(node), element_label(node) + " has no value: it reads as 0");
            return;
        }
        if (variable) {
            // A spec made on the spot sends the value through the same path as an ordinary
            // reference, so names, hints and substitutions work here too. With 32 bits the field
            // limit hardly matters, and it is the size of the Variable table that catches a number
            // that is too high.
            Value ref;
            ref.kind = Kind::reference;
            ref.table = Table::variable;
            ref.bits = 32;
            ref.is_signed = false;
            value(ref, node, value_text, value_span, what);
        } else {
            Value num;
            num.kind = Kind::number;
            value(num, node, value_text, value_span, what);
        }
    }

    void check_element(const XmlNode* node, const Element& spec) {
        check_attributes(node, spec);
        if (spec.dynamic != schema::Dynamic::none) check_dynamic(node, spec);
        if (spec.text.kind != Kind::none) {
            // A missing text is checked as an empty one, so an element that needs a number or a
            // reference is reported when it has none.
            const std::string t = node->text ? *node->text : "";
            const std::optional<std::uint32_t> n =
                value(spec.text, node, t, text_span(node), element_label(node));
            after_text(node, spec, n);
        }
        if (spec.named_children) {
            check_named_children(node, spec);
        } else {
            check_slots(node, spec);
        }
    }

    void check_named_children(const XmlNode* node, const Element& spec) {
        std::vector<std::string> known;
        for (const Slot& s : spec.children) known.emplace_back(s.element->name);
        for (const XmlNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
            const char* name = xml_name(child);
            const Slot* slot = nullptr;
            // Settings are found by name, in any order, and a repeated one is checked each time.
            // Only names that fit no slot are reported, and their own children are not examined.
            for (const Slot& s : spec.children) {
                if (name != nullptr && std::strcmp(name, s.element->name) == 0) slot = &s;
            }
            if (slot == nullptr) {
                const std::string hint = closest_word(name != nullptr ? name : "", known);
                report(Severity::error, at_tag(child),
                       "unknown setting " + element_label(child) + " of " + element_label(node) +
                           (hint.empty() ? ": it is not read" : " (did you mean <" + hint + ">?)"));
                continue;
            }
            check_element(child, *slot->element);
        }
    }

    // The name a position slot's child is expected to carry, for finding
    // children that stand in the wrong place.
    const Slot* slot_named(const Element& spec, const char* name) const {
        // Finds out whether a child standing in the wrong place belongs to some other slot of the
        // same parent. That separates a child out of order from one whose name the schema does not
        // know.
        if (name == nullptr) return nullptr;
        for (const Slot& s : spec.children) {
            if (std::strcmp(s.element->name, name) == 0) return &s;
        }
        return nullptr;
    }

    void check_slots(const XmlNode* node, const Element& spec) {
        const XmlNode* child = node->first_child;
        // One pointer moves through the children while the slots take their share in turn, up to
        // `max` each. An exact slot stops at the first other name and leaves that child to the
        // next slot, a filter slot drops children of other names without counting them, and a
        // position slot takes whatever comes. With an exact slot A (max 2) followed by a position
        // slot B, the children A, A, A fill A twice, and the third is reported as standing where B
        // is read.
        for (const Slot& slot : spec.children) {
            std::uint16_t count = 0;
            while (child != nullptr && count < slot.max) {
                const char* name = xml_name(child);
                const bool named = name != nullptr && std::strcmp(name, slot.element->name) == 0;
                if (slot.match == Match::exact && !named) break;
                if (slot.match == Match::filter && !named) {
                    report(Severity::warning, at_tag(child),
                           element_label(child) + " in " + element_label(node) + " is passed over: only <" +
                               slot.element->name + "> children are read");
                    child = child->next_sibling;
                    continue;
                }
                if (slot.match == Match::position && !named) {
                    const Slot* other = slot_named(spec, name);
                    if (other != nullptr && other != &slot) {
                        report(Severity::error, at_tag(child),
                               element_label(child) + " stands where <" + slot.element->name + "> (" +
                                   slot.element->meaning + ") is read: children of " + element_label(node) +
                                   " are read in order");
                    } else if (other == nullptr) {
                        report(Severity::warning, at_tag(child),
                               element_label(child) + " is read as <" + slot.element->name + ">: children of " +
                                   element_label(node) + " are read by position, their names are not examined");
                    }
                }
                // A child under a wrong name is still checked as the slot's element, because that
                // is how it is read.
                check_element(child, *slot.element);
                ++count;
                child = child->next_sibling;
            }
            if (count < slot.min) {
                // Points to the child that stands where the missing one should be, or to the end
                // of the parent if no children are left.
                report(Severity::warning, child != nullptr ? at_tag(child) : closing_or_tag(node),
                       element_label(node) + " lacks <" + slot.element->name + "> (" + slot.element->meaning +
                           "): it reads as 0");
            }
        }
        // Whatever the slots did not take is never read. A leftover that belongs to an exact slot
        // is an error, since it usually follows a run of its kind that another child interrupted;
        // the rest is only a warning.
        for (; child != nullptr; child = child->next_sibling) {
            const Slot* other = slot_named(spec, xml_name(child));
            report(other != nullptr && other->match == Match::exact ? Severity::error : Severity::warning, at_tag(child),
                   element_label(child) + " in " + element_label(node) + " is not read" +
                       (other != nullptr && other->match == Match::exact
                            ? ": the <" + std::string(other->element->name) + "> children must come together, before the others"
                            : ": more children than are read"));
        }
    }

    std::uint32_t closing_or_tag(const XmlNode* node) const {
        const XmlElementSource* s = source_.find(node);
        if (s == nullptr) return 0;
        // Without content there is no closing position to point at, so the element's own tag is
        // used.
        return s->content.end > s->content.begin ? s->content.end : s->tag.begin;
    }

    // ---- Rules between values -----------------------------------------------------------

    void after_value(const XmlNode* node, const Attribute& attr, std::optional<std::uint32_t> number, XmlSpan span) {
        if (!number) return;
        const std::string element = xml_name(node) != nullptr ? *node->name : "";
        const std::string name = attr.name;
        // Materials read Lights and built-in textures while loading: they must come first.
        if (current_item_kind_ == "Material" && (attr.value.table == Table::light || attr.value.table == Table::qvtexture) &&
            *number != 0) {
            const std::vector<ItemRecord>& records = table(attr.value.table);
            // Numbers count from 1, hence the index minus one. The two orders are positions among
            // all items: if the material is item 3 and its Light is item 5, then 5 > 3 and the
            // Light comes too late, whatever its number in the Light table.
            if (*number <= records.size() && records[*number - 1].order > current_order_) {
                report(Severity::error, span.begin,
                       element_label(node) + " " + name + ": " + schema::table_name(attr.value.table) + " " +
                           std::to_string(*number) +
                           " comes after this material in the document; the shader made while loading does not "
                           "see it: move it before the material");
            }
        }
    }

    void after_text(const XmlNode* node, const Element& spec, std::optional<std::uint32_t> number) {
        // Works like the rule for materials, with current_item_kind_ and current_order_ naming the
        // item that the walk is in, so it also covers elements nested deep inside an Effect2D. It
        // is a warning because only the first image is affected.
        if (!number || current_item_kind_ != "Effect2D" || *number == 0) return;
        const std::vector<ItemRecord>& vars = table(Table::variable);
        if (*number <= vars.size() && vars[*number - 1].order > current_order_) {
            report(Severity::warning, text_span(node).begin,
                   element_label(node) + ": Variable " + std::to_string(*number) +
                       " comes after this Effect2D; its first image, made while loading, reads 0 for it");
        }
        (void)spec;
    }

    // ---- The walk ---------------------------------------------------------------

    void walk() {
        DocumentWalk w = start_walk(root_.get());
        const XmlNode* document = root_->first_child;
        if (w.section == nullptr) {
            report(Severity::warning, at_tag(document), element_label(document) + " has no sections: nothing is loaded");
            return;
        }
        if (node_named(w.section, "Music") || node_named(w.section, "LoadingScreen")) {
            report(Severity::warning, at_tag(w.section),
                   "the first section is always read for its items: this " + element_label(w.section) +
                       " section's attributes are not read");
        }
        for (const XmlNode* section = w.section->next_sibling; section != nullptr; section = section->next_sibling) {
            const char* name = xml_name(section);
            // closest_word gives an empty hint for an exact name as well as for an unrelated one.
            // So only near misses are reported, such as "music" for "Music", and sections with
            // names of their own remain free.
            const std::string hint = closest_word(name != nullptr ? name : "", {"Music", "LoadingScreen"});
            if (!hint.empty()) {
                report(Severity::error, at_tag(section),
                       "section " + element_label(section) + " is read for its items, not as <" + hint +
                           "> (did you mean <" + hint + ">?)");
            }
        }
        const XmlNode* node = nullptr;
        std::uint32_t order = 0;
        std::vector<std::string> item_names;
        for (const schema::Item& i : schema::items()) item_names.emplace_back(i.name);
        for (WalkStep step = walk_next(w, node); step != WalkStep::end; step = walk_next(w, node)) {
            if (step == WalkStep::music) {
                check_attributes(node, schema::music_section());
                if (const char* file = xml_attribute(node, "file")) result_.music = file;
                note_section_children(node);
                continue;
            }
            if (step == WalkStep::loading_screen) {
                check_attributes(node, schema::loading_screen_section());
                note_section_children(node);
                continue;
            }
            ++order;
            const char* name = xml_name(node);
            const schema::Item* item = schema::find_item(name);
            if (item == nullptr) {
                const std::string hint = closest_word(name != nullptr ? name : "", item_names);
                report(Severity::error, at_tag(node),
                       "unknown item " + element_label(node) + " is skipped" +
                           (hint.empty() ? "" : " (did you mean <" + hint + ">?)"));
                continue;
            }
            // Set before check_element, because after_value and after_text read both fields while
            // the item's elements are being checked. current_order_ has to be the same count that
            // index_items stored with the item.
            current_item_kind_ = item->table == Table::none ? "Track" : item->name;
            current_order_ = order;
            if (item->table == Table::none) {
                check_track_name(node);
            } else if (number_of_.count(node) != 0 && number_of_[node] > 4096) {
                report(Severity::error, at_tag(node),
                       "a table holds 4096 items: this " + element_label(node) + " is not stored");
            }
            check_element(node, *item->element);
            check_item_rules(*item, node);
        }
    }

    void note_section_children(const XmlNode* section) {
        if (section->first_child != nullptr) {
            report(Severity::warning, at_tag(section->first_child),
                   "items inside a " + element_label(section) + " section are not loaded");
        }
    }

    void check_track_name(const XmlNode* node) {
        const char* name = xml_name(node);
        // The digits begin after the five letters of "Track", so the name must have at least that
        // many: the schema's only item without a table has to be the track for this to hold.
        // "Track12" leaves "12" and passes, while "Track", "Track0" and "Track25" are reported.
        const std::string digits = name != nullptr ? std::string(name + 5) : "";
        const std::optional<long long> n = whole_integer(digits);
        if (!n || *n < 1 || *n > 24) {
            report(Severity::error, at_tag(node),
                   element_label(node) + " names no track: tracks are Track1 to Track24; the item is skipped");
        }
    }

    // ---- Rules of single item kinds ----------------------------------------------

    void check_item_rules(const schema::Item& item, const XmlNode* node) {
        const std::string kind = item.name;
        if (kind == "Scene") {
            for (const XmlNode* o = node->first_child; o != nullptr; o = o->next_sibling) check_object(o);
        } else if (kind == "Track") {
            for (const XmlNode* c = node->first_child; c != nullptr; c = c->next_sibling) check_clip(c);
        } else if (kind == "Material") {
            check_material(node);
        } else if (kind == "ProceduralTexture") {
            collect_procedural(node);
        }
    }

    void check_object(const XmlNode* o) {
        const int type = attr_int(o, "type");
        if (type == 0 || type == 1) {
            // A name is not an integer, so attr_int alone cannot tell it from 0. Adding has_name
            // keeps named references out of the warning, and a name that does not resolve has
            // already been reported by reference().
            if (attr_int(o, "material") == 0 && !has_name(o, "material")) {
                report(Severity::warning, at_tag(o), element_label(o) + " " + quoted(attr_text(o, "name")) +
                                                           " has no material: it is not drawn");
            }
            if (attr_int(o, "object") == 0 && !has_name(o, "object")) {
                report(Severity::warning, at_tag(o), element_label(o) + " " + quoted(attr_text(o, "name")) +
                                                           " names no object: it is not drawn");
            }
        } else if (type == 2) {
            check_text(o);
        }
    }

    bool has_name(const XmlNode* node, const char* attribute) const {
        const char* v = xml_attribute(node, attribute);
        return v != nullptr && !whole_integer(v);
    }

    static std::string attr_text(const XmlNode* node, const char* name) {
        const char* v = xml_attribute(node, name);
        return v != nullptr ? v : "";
    }

    // Every character of a text object needs a glyph with a model in its font.
    void check_text(const XmlNode* o) {
        const std::uint32_t font_number = resolved_number(o, "font", Table::font);
        const XmlSpan span = attribute_value_span(o, "text");
        if (font_number == 0) {
            report(Severity::warning, at_tag(o), element_label(o) + " is a text without a font: it is not drawn");
            return;
        }
        const std::vector<ItemRecord>& fonts = table(Table::font);
        // The number may be written out and higher than the number of fonts, in which case there
        // are no glyphs to look at.
        if (font_number > fonts.size()) return;
        std::array<std::uint32_t, kFontGlyphs> models{};
        int g = 0;
        // A glyph's number is its position among the font's children, so models[g] belongs to
        // child g whatever the child is called. Glyphs for which the font has no child keep 0,
        // which means no model.
        for (const XmlNode* c = fonts[font_number - 1].node->first_child; c != nullptr && g < kFontGlyphs;
             c = c->next_sibling, ++g) {
            models[static_cast<std::size_t>(g)] = reference_number(c, "model", Table::model);
        }
        const std::string text = attr_text(o, "text");
        TextField<kTextBytes> field;
        copy_field(field, text.c_str());
        std::size_t pos = 0;
        // The text is examined in a field of kTextBytes, so only characters that fit there are
        // judged. The loop tests the end of the field as well as the NUL and so does not depend on
        // a terminator being there.
        while (pos < kTextBytes && field[pos] != '\0') {
            const std::size_t start = pos;
            const auto byte = static_cast<std::uint8_t>(field[pos]);
            int glyph = glyph_of_byte(byte);
            ++pos;
            // A character takes one byte, or two when the first is the escape. `start` and `pos`
            // then enclose the whole character, so the message quotes both bytes and points at the
            // first.
            if (glyph == kGlyphEscape && pos < kTextBytes && field[pos] != '\0') {
                glyph = glyph_of_second_byte(static_cast<std::uint8_t>(field[pos]));
                ++pos;
            }
            const std::string character = text.substr(start, pos - start);
            if (glyph < 0) {
                report(Severity::error, span.begin + static_cast<std::uint32_t>(start),
                       "text character " + quoted(character) + " has no glyph in any font: it is passed over");
            } else if (models[static_cast<std::size_t>(glyph)] == 0 && glyph != 86) {
                report(Severity::error, span.begin + static_cast<std::uint32_t>(start),
                       "text character " + quoted(character) + " has no glyph model in Font " +
                           std::to_string(font_number));
            }
        }
    }

    // The number a reference attribute resolves to, quietly (0 when it does not).
    std::uint32_t reference_number(const XmlNode* node, const char* attribute, Table t) {
        const char* v = xml_attribute(node, attribute);
        if (v == nullptr) return 0;
        // A written number is returned as it stands, without comparing it with the size of the
        // table, so a caller that uses it as an index has to test the range first, as check_text
        // does. Negative numbers become 0.
        if (const std::optional<long long> n = whole_integer(v)) return *n > 0 ? static_cast<std::uint32_t>(*n) : 0;
        const std::vector<ItemRecord>& records = table(t);
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            for (const std::string& n : records[i].names) {
                if (n == v) {
                    if (found != 0) return 0;
                    found = static_cast<std::uint32_t>(i + 1);
                }
            }
        }
        return found;
    }

    std::uint32_t resolved_number(const XmlNode* node, const char* attribute, Table t) {
        return reference_number(node, attribute, t);
    }

    void check_clip(const XmlNode* c) {
        const int kind = attr_int(c, "type");
        const char* rtex = xml_attribute(c, "rtex");
        // These four types draw into a target, and whether that is a bitmap or a cube map follows
        // from the clip's own type, so concrete_table is asked before the name is looked up.
        if ((kind == 1 || kind == 2 || kind == 3 || kind == 5) && (rtex == nullptr || reference_number(c, "rtex",
                                                                                                       concrete_table(Table::render_target, c)) == 0)) {
            report(Severity::warning, at_tag(c),
                   element_label(c) + " of type " + std::to_string(kind) + " has no target (rtex): " +
                       (kind == 3 ? "its passes are skipped" : "it draws into the current destination"));
        }
        // A text that is not an integer counts as 1, so a name gives the warning as well. A
        // written 0 means no target and stays quiet.
        if (rtex != nullptr && kind != 1 && kind != 2 && kind != 3 && kind != 5 && whole_integer(rtex).value_or(1) != 0) {
            report(Severity::warning, attribute_value_span(c, "rtex").begin,
                   element_label(c) + " rtex is read only for clips of types 1, 2, 3 and 5");
        }
    }

    void check_material(const XmlNode* m) {
        auto child = [m](const char* name) -> const XmlNode* {
            const XmlNode* found = nullptr;
            for (const XmlNode* c = m->first_child; c != nullptr; c = c->next_sibling) {
                // No early exit: if a setting is given more than once, the last one counts for the
                // rules below.
                if (node_named(c, name)) found = c;
            }
            return found;
        };
        auto number_of = [&](const char* name, Table t) {
            const XmlNode* c = child(name);
            return c != nullptr ? reference_number(c, "value", t) : 0u;
        };
        // A setting that is absent counts as 0, the same as one that names nothing. In the reports
        // child() cannot be null, because a number other than 0 was just read from that same
        // child.
        if (number_of("light2", Table::light) != 0 && number_of("light1", Table::light) == 0) {
            report(Severity::warning, at_tag(child("light2")),
                   "light2 without light1: the material is drawn unlit");
        }
        if (number_of("texture2", Table::qvtexture) != 0 && number_of("texture1", Table::qvtexture) == 0) {
            report(Severity::warning, at_tag(child("texture2")), "texture2 without texture1 is not drawn");
        }
        if (number_of("texture3", Table::qvtexture) != 0 &&
            (number_of("texture1", Table::qvtexture) == 0 || number_of("texture2", Table::qvtexture) == 0)) {
            report(Severity::warning, at_tag(child("texture3")), "texture3 without texture1 and texture2 is not drawn");
        }
        const XmlNode* glsl = child("enable_glsl");
        const bool own = glsl != nullptr && attr_int(glsl, "value") != 0;
        const XmlNode* vs = child("vertex_shader");
        const XmlNode* fs = child("fragment_shader");
        if (own && (vs == nullptr || fs == nullptr || !vs->text || !fs->text)) {
            report(Severity::error, at_tag(glsl),
                   "enable_glsl asks for the material's own shaders, but a vertex_shader or fragment_shader text is missing");
        }
        if (!own && (vs != nullptr || fs != nullptr)) {
            report(Severity::warning, at_tag(vs != nullptr ? vs : fs),
                   "the material's own shaders are used only with <enable_glsl value=\"1\"/>");
        }
        // Only a complete pair is handed on, so whoever uses result_.shaders need not test for a
        // missing half. The texts are copied before unescape_in_place changes them, which leaves
        // the tree as parsed, and the two offsets give where each text starts in the document.
        if (own && vs != nullptr && fs != nullptr && vs->text && fs->text) {
            OwnShaders s;
            s.material = attr_text(m, "name");
            s.tag_offset = at_tag(m);
            s.vertex = *vs->text;
            unescape_in_place(s.vertex);
            s.fragment = *fs->text;
            unescape_in_place(s.fragment);
            s.vertex_offset = text_span(vs).begin;
            s.fragment_offset = text_span(fs).begin;
            result_.shaders.push_back(std::move(s));
        }
    }

    // ---- The procedural graph -------------------------------------------------

    struct GraphNode {
        const XmlNode* node = nullptr;
        int type = 0;
        std::uint32_t a = 0, b = 0;
        std::vector<std::uint32_t> outputs;
    };

    void collect_procedural(const XmlNode* node) {
        GraphNode g;
        g.node = node;
        g.type = attr_int(node, "type");
        const XmlNode* child = node->first_child;
        // Children are taken by position: the first is input A under any name, the second is input
        // B only if it is called input, and then follows an unbroken run of outputs. Type 255
        // stops after input A, so anything behind it is reported as not read.
        if (child != nullptr) {
            g.a = text_reference(child);
            child = child->next_sibling;
        }
        if (g.type != 255) {
            if (node_named(child, "input")) {
                g.b = text_reference(child);
                child = child->next_sibling;
            }
            for (; node_named(child, "output"); child = child->next_sibling) g.outputs.push_back(text_reference(child));
            // Types 101 to 200 are the operators that need a Layer, and the test covers both ends
            // of that range.
            if (g.type <= 200 && g.type >= 101 && reference_number(node, "layer_id", Table::layer) == 0) {
                report(Severity::error, at_tag(node),
                       element_label(node) + " " + quoted(attr_text(node, "name")) +
                           ": the layer operators read a Layer, and layer_id names none");
            }
        } else if (child != nullptr) {
            report(Severity::warning, at_tag(child), "an output node reads only its first child (input A)");
        }
        graph_.push_back(std::move(g));
    }

    std::uint32_t text_reference(const XmlNode* node) {
        // Stays silent about what it cannot resolve, since check_element has already gone through
        // the same item. Numbers are not compared with the number of nodes here;
        // check_procedural_graph passes over those that are too high.
        if (!node->text) return 0;
        if (const std::optional<long long> n = whole_integer(*node->text)) return *n > 0 ? static_cast<std::uint32_t>(*n) : 0;
        const std::vector<ItemRecord>& records = table(Table::procedural);
        for (std::size_t i = 0; i < records.size(); ++i) {
            for (const std::string& n : records[i].names) {
                if (n == *node->text) return static_cast<std::uint32_t>(i + 1);
            }
        }
        return 0;
    }

    void check_procedural_graph() {
        const std::size_t count = graph_.size();
        auto node_name = [this](std::uint32_t n) {
            const std::string name = attr_text(graph_[n - 1].node, "name");
            return std::to_string(n) + (name.empty() ? "" : " " + quoted(name));
        };
        for (std::uint32_t n = 1; n <= count; ++n) {
            const GraphNode& g = graph_[n - 1];
            for (const std::uint32_t input : {g.a, g.b}) {
                // Missing inputs and numbers beyond the last node have no graph entry to look at,
                // so both are skipped before indexing.
                if (input == 0 || input > count) continue;
                const GraphNode& source = graph_[input - 1];
                const bool listed = std::find(source.outputs.begin(), source.outputs.end(), n) != source.outputs.end();
                // Nodes are computed in document order unless a source lists the reader among its
                // outputs. If node 2 reads node 5 and node 5 does not list 2, the image is read
                // too early, which is an error. If node 5 reads node 2 without being listed, the
                // source still comes first, so a warning is enough.
                if (!listed && input > n) {
                    report(Severity::error, at_tag(g.node),
                           "ProceduralTexture " + node_name(n) + " reads node " + node_name(input) +
                               ", which comes later and does not list it among its outputs: it is read before it is "
                               "computed (add <output>" + std::to_string(n) + "</output> to node " +
                               std::to_string(input) + ")");
                } else if (!listed) {
                    report(Severity::warning, at_tag(g.node),
                           "ProceduralTexture " + node_name(n) + " reads node " + node_name(input) +
                               ", which does not list it among its outputs");
                }
            }
            // The opposite direction: an output listed here should be matched by an input over
            // there.
            for (const std::uint32_t out : g.outputs) {
                if (out == 0 || out > count) continue;
                const GraphNode& target = graph_[out - 1];
                if (target.a != n && target.b != n) {
                    report(Severity::warning, at_tag(g.node),
                           "ProceduralTexture " + node_name(n) + " lists node " + node_name(out) +
                               " as an output, but that node does not read it");
                }
            }
        }
        // Cycles through the inputs: such nodes are never computed.
        std::vector<std::uint8_t> state(count + 1, 0);  // 0 new, 1 on the path, 2 done
        // A depth-first search along the inputs, started from each node not yet visited. It keeps
        // its own stack, so a long chain of nodes does not deepen the call stack, and since
        // finished nodes are not entered again the work grows with the number of nodes.
        for (std::uint32_t start = 1; start <= count; ++start) {
            if (state[start] != 0) continue;
            std::vector<std::pair<std::uint32_t, int>> stack{{start, 0}};
            state[start] = 1;
            while (!stack.empty()) {
                // Both names refer into the top of the stack, and `next` counts the inputs already
                // followed, from 0 to 2. It has to be advanced before the emplace_back below,
                // because growing the vector may move its elements and leave these references
                // dangling; they must not be used after that call.
                auto& [n, next] = stack.back();
                const GraphNode& g = graph_[n - 1];
                const std::uint32_t inputs[2] = {g.a, g.b};
                if (next >= 2) {
                    state[n] = 2;
                    stack.pop_back();
                    continue;
                }
                const std::uint32_t in = inputs[next++];
                if (in == 0 || in > count) continue;
                // An input that is still on the path closes a cycle. If node 1 reads 2 and 2 reads
                // 1, the search goes from 1 to 2 and meets 1 again, which is reported once, at
                // node 1. A node reading itself is caught the same way.
                if (state[in] == 1) {
                    report(Severity::error, at_tag(graph_[in - 1].node),
                           "ProceduralTexture " + node_name(in) + " is part of a cycle of inputs: it is never computed");
                    continue;
                }
                if (state[in] == 0) {
                    state[in] = 1;
                    stack.emplace_back(in, 0);
                }
            }
        }
    }

    const std::string& file_;
    const std::string& text_;
    const CheckOptions& options_;
    const EntryLookup& entries_;
    Diagnostics& out_;
    LineIndex lines_;
    XmlSourceMap source_;
    // Owns the parsed tree. The tables, number_of_ and the graph hold plain pointers to its nodes,
    // so it must stay unchanged for as long as they are in use.
    XmlTree root_;
    std::array<std::vector<ItemRecord>, kTables> tables_;
    std::unordered_map<const XmlNode*, std::uint32_t> number_of_;  // an item's number in its table
    std::vector<GraphNode> graph_;
    // Empty until walk() reaches the first item, so the rules about order do nothing while the
    // attributes of the document element are checked.
    std::string current_item_kind_;
    std::uint32_t current_order_ = 0;
    CheckResult result_;
};

}  // namespace

CheckResult check_document(const std::string& file, const std::string& text, const CheckOptions& options,
                           const EntryLookup& entries, Diagnostics& out) {
    // A new checker for each call, so no numbering or graph carries over from one document to the
    // next. The result does not say whether errors were found; that has to be taken from `out`.
    Checker checker(file, text, options, entries, out);
    return checker.run();
}

}  // namespace qv
