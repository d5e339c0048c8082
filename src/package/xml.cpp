/*
 * Parses XML-like text into a tree in one forward pass that reports no failure: malformed text
 * still yields a tree. The parser is a state machine; a table tells which bytes matter in each
 * state, `mark` remembers where the current name, value or text began, and the current element
 * with a nesting flag decides where the next node attaches. When a source map is given, a recorder
 * notes spans and issues alongside without altering the tree. LineIndex turns such byte offsets
 * into lines and columns, while the other functions look up attributes, expand two escapes and
 * free nodes.
 */
#include "package/xml.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace qv {

// Frees the node and its whole subtree but none of its siblings. Links elsewhere that point to the
// node are not touched, so it must be unlinked before its surroundings are used again.
void free_xml(XmlNode* node) {
    // Walk the subtree iteratively so that deep documents cannot exhaust the stack.
    if (node == nullptr) return;
    XmlNode* pending = node;
    // Cuts the node off from its siblings, which the walk would otherwise free as well.
    node->next_sibling = nullptr;
    while (pending != nullptr) {
        XmlNode* n = pending;
        if (n->first_child != nullptr) {
            // The children are spliced in front of what is still pending, so the sibling links
            // serve as the work list and no memory is needed. With n = a(b, c) and d pending, c is
            // linked to d and the list becomes b, c, d.
            XmlNode* last = n->first_child;
            while (last->next_sibling != nullptr) last = last->next_sibling;
            last->next_sibling = n->next_sibling;
            pending = n->first_child;
        } else {
            pending = n->next_sibling;
        }
        delete n;
    }
}

namespace {

// The values index the rows of kStop, so STATE_COUNT has to stay last.
enum State : std::uint8_t {
    CONTENT,
    TAG_OPEN,
    ELEMENT_NAME,
    IN_TAG,
    ATTRIBUTE_NAME,
    // After the '=' of an attribute, before its opening double quote.
    AWAIT_QUOTE,
    ATTRIBUTE_VALUE,
    // Discards everything through the next '>'; used for closing tags and for "<?".
    SKIP_TO_CLOSE,
    COMMENT,
    STATE_COUNT
};

// What the last structural event was.
enum Nesting : std::uint8_t {
    NEST_OPEN,         // the current element's start tag ended; no child yet
    NEST_CLOSED,       // the current element's closing tag was seen
    NEST_SELF_CLOSED,  // the current element ended with "/>"
};

constexpr bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes passed over inside a tag while a name is awaited. Leftovers of a broken attribute, such as
// a stray quote or '=', therefore do not start a name themselves.
constexpr bool is_tag_filler(unsigned char c) {
    return is_space(c) || c == '"' || c == '=' || c == '<' || c == '-';
}

// For each state, the bytes the main loop has to look at; every other byte is
// passed over in a tight scan. NUL and '/' (start of "/>") stop every state.
using StopTable = std::array<std::array<bool, 256>, STATE_COUNT>;

// Evaluated at compile time, which leaves the scan one table lookup per byte.
constexpr StopTable make_stop_table() {
    StopTable t{};
    for (int s = 0; s < STATE_COUNT; ++s) {
        for (int c = 0; c < 256; ++c) {
            const auto u = static_cast<unsigned char>(c);
            // The scan has no length check; stopping at NUL in each state is what keeps it inside
            // the text.
            bool stop = u == 0 || u == '/';
            switch (s) {
            case CONTENT: stop = stop || u == '<'; break;
            case TAG_OPEN:
            case IN_TAG: stop = stop || !is_tag_filler(u); break;
            case ELEMENT_NAME: stop = stop || u == '>' || is_space(u); break;
            case ATTRIBUTE_NAME: stop = stop || u == '=' || u == '>'; break;
            case AWAIT_QUOTE:
            case ATTRIBUTE_VALUE: stop = stop || u == '"' || u == '>'; break;
            case SKIP_TO_CLOSE: stop = stop || u == '>'; break;
            case COMMENT: stop = stop || u == '-'; break;
            default: break;
            }
            t[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = stop;
        }
    }
    return t;
}

constexpr StopTable kStop = make_stop_table();

}  // namespace

namespace {

// What the parser tells the side table, when one was asked for. Every call is
// cheap to skip: the parser calls these only with a map present.
class SourceRecorder {
public:
    // Keeps references to the map and the text, so both have to outlive the recorder.
    SourceRecorder(XmlSourceMap& map, const unsigned char* text) : map_(map), text_(text) {
        map_.elements.clear();
        map_.issues.clear();
    }

    // Entries are keyed by node address and mean something only while the tree is alive.
    XmlElementSource& element(const XmlNode* node) { return map_.elements[node]; }

    // `at` is the offset of the '<'. Spans are half-open and start out empty: for a '<' at 10, tag
    // is 10 to 10 and name is 11 to 11. Later steps move the ends, and an element that never gets
    // a name keeps the empty span.
    void opened(const XmlNode* node, std::size_t at) {
        XmlElementSource& e = element(node);
        e.tag = {u32(at), u32(at)};
        e.name = {u32(at + 1), u32(at + 1)};
        order_.push_back(node);
    }

    void issue(XmlIssueKind kind, std::size_t at, std::string what) {
        map_.issues.push_back(XmlIssue{kind, u32(at), std::move(what)});
    }

    // Character data between `from` and `to` other than blanks and comments.
    bool has_character_data(std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; ++i) {
            const unsigned char c = text_[i];
            // The tests run left to right and stop at the first mismatch, so the look ahead never
            // passes the NUL.
            if (c == '<' && text_[i + 1] == '!' && text_[i + 2] == '-' && text_[i + 3] == '-') {
                std::size_t j = i + 4;
                while (j < to && !(text_[j] == '-' && text_[j + 1] == '-' && text_[j + 2] == '>')) ++j;
                // Lands on the '>' of "-->", and the loop's own step moves past it. For "<!--x-->"
                // at 0, j stops at 5, i becomes 7 and the scan goes on at 8.
                i = j + 2;
                continue;
            }
            if (!is_space(c)) return true;
        }
        return false;
    }

    // A nameless element gives an empty string, so messages can be put together without a test.
    std::string name_of(const XmlNode* node) const { return node->name ? *node->name : std::string(); }

    // At the end of the text: every element still open.
    void finish(bool inside_construct, std::size_t end) {
        if (inside_construct) {
            issue(XmlIssueKind::unterminated_construct, end, "the text ends inside a tag, a value or a comment");
        }
        // Goes through the elements in document order, so an outer unclosed element is reported
        // before the ones inside it.
        for (const XmlNode* node : order_) {
            const XmlElementSource& e = map_.elements[node];
            if (e.closed) continue;
            issue(XmlIssueKind::unclosed_element, e.tag.begin,
                  "element <" + name_of(node) + "> is not closed before the text ends");
        }
    }

    // Recorded offsets have 32 bits, so spans are exact only for texts below 4 GiB.
    static std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(v); }

private:
    static bool is_space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    XmlSourceMap& map_;
    const unsigned char* text_;
    std::vector<const XmlNode*> order_;  // elements in document order
};

}  // namespace

// The result always has a root node, which stands for no element of the text: top-level elements
// are its children. A null text gives the root alone.
XmlTree parse_xml(const char* text, XmlSourceMap* source) {
    XmlTree tree(new XmlNode());
    // Done before the null test so that a reused map does not keep the results of an earlier
    // parse.
    if (source != nullptr) {
        source->elements.clear();
        source->issues.clear();
    }
    if (text == nullptr) return tree;
    XmlNode* const root = tree.get();
    // The bytes index a 256-entry table; a signed char could give a negative index.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::optional<SourceRecorder> rec;
    if (source != nullptr) rec.emplace(*source, s);
    using Span = XmlSpan;
    auto u32 = [](std::size_t v) { return static_cast<std::uint32_t>(v); };

    std::size_t pos = 0;
    // Start of the piece being read: a name, a value or, in CONTENT, the character data since the
    // last tag.
    std::size_t mark = 0;
    std::size_t await_from = 0;  // where the search for a value's opening quote began
    State state = CONTENT;
    // After an element ends, current stays on it so that a sibling can be linked in one step, and
    // nesting tells that it is no longer open. In <a><b></b></a>, </b> leaves current at b with
    // NEST_CLOSED, and </a> then moves current up to a.
    Nesting nesting = NEST_OPEN;
    XmlNode* current = root;
    XmlNode* root_last = nullptr;  // last top-level element
    // The pairs of the start tag being read; they move into the element, in one
    // exact allocation, when the tag ends (or the text does).
    std::vector<XmlAttribute> pairs;
    // Filled only with a recorder present, and kept in step with pairs, index for index.
    std::vector<Span> pair_names, pair_values;
    auto take_pairs = [&]() {
        if (rec) {
            XmlElementSource& e = rec->element(current);
            e.attribute_names = std::move(pair_names);
            e.attribute_values = std::move(pair_values);
            // A moved-from vector has no promised content; clearing makes it empty for the next
            // tag.
            pair_names.clear();
            pair_values.clear();
        }
        // The call at the end of the text may find an element that already has its attributes;
        // assigning an empty list would erase them.
        if (pairs.empty()) return;
        current->attributes.assign(std::make_move_iterator(pairs.begin()),
                                   std::make_move_iterator(pairs.end()));
        pairs.clear();
    };

    // Copies the bytes, so the tree does not depend on the text after the parse.
    auto slice = [text](std::size_t from, std::size_t to) {
        return std::string(text + from, to - from);
    };
    // Runs with pos on the '>' that ends a start tag, from whichever tag state the parser is in.
    auto start_element_content = [&]() {
        if (rec && current != root) {
            XmlElementSource& e = rec->element(current);
            e.tag.end = u32(pos + 1);
            e.content = {u32(pos + 1), u32(pos + 1)};
            // state still tells where in the tag the '>' was met, and that picks the issue. It
            // must not be changed before this point.
            switch (state) {
            case TAG_OPEN:
                rec->issue(XmlIssueKind::nameless_element, e.tag.begin, "an element without a name");
                break;
            case ATTRIBUTE_NAME:
                rec->issue(XmlIssueKind::attribute_without_value, mark,
                           "attribute '" + slice(mark, pos) + "' has no '=' and no value: it is dropped");
                break;
            case AWAIT_QUOTE:
                rec->issue(XmlIssueKind::unquoted_value, await_from,
                           "the value of '" + pairs.back().name + "' is not in double quotes: it is not read");
                break;
            // In <a t="x>y"> the tag ends after x: t stays as an attribute without a value, and
            // y"> becomes character data.
            case ATTRIBUTE_VALUE:
                rec->issue(XmlIssueKind::tag_end_in_value, pos,
                           "'>' inside the value of '" + pairs.back().name +
                               "' ends the tag here: the value is lost and the rest becomes text");
                pair_values.back().end = u32(pos);
                break;
            default:
                break;
            }
        }
        // Has to follow the switch, which still reads the last pair.
        take_pairs();
        ++pos;  // the ">"
        nesting = NEST_OPEN;
        mark = pos;
        state = CONTENT;
    };

    // Each turn either returns or moves pos forward, so the loop ends at the NUL at the latest.
    for (;;) {
        const std::array<bool, 256>& stop = kStop[state];
        while (!stop[s[pos]]) ++pos;
        const unsigned char c = s[pos];
        // The end of the text closes nothing. An element cut off in its start tag keeps the
        // attributes read so far, and an open one gets no text, since only a closing tag stores
        // it.
        if (c == 0) {
            take_pairs();
            if (rec) {
                // The pending data is at top level when no element is open: current is the root,
                // or a finished child of it.
                const bool top = current == root || (nesting != NEST_OPEN && current->parent == root);
                if (state == CONTENT && top && rec->has_character_data(mark, pos)) {
                    rec->issue(XmlIssueKind::content_outside_document, mark,
                               "text outside the document element is ignored");
                }
                rec->finish(state != CONTENT, pos);
            }
            return tree;
        }
        // Tested before the states, so "/>" ends the current element wherever it stands, even in a
        // value, a comment or text. <a t="x/> gives a with t lacking a value. Reading one byte
        // ahead is fine because s[pos] is not the NUL.
        if (c == '/' && s[pos + 1] == '>') {
            // In <br/> the name runs straight into the slash and has to be saved here.
            if (state == ELEMENT_NAME) current->name = slice(mark, pos);
            if (rec && current != root) {
                XmlElementSource& e = rec->element(current);
                if (state == ELEMENT_NAME) e.name = {u32(mark), u32(pos)};
                if (state == ATTRIBUTE_VALUE || state == COMMENT || state == CONTENT ||
                    state == SKIP_TO_CLOSE) {
                    rec->issue(XmlIssueKind::slash_in_value, pos,
                               std::string("'/>' ") +
                                   (state == ATTRIBUTE_VALUE ? "inside a value"
                                    : state == COMMENT      ? "inside a comment"
                                                            : "in the text") +
                                   " ends element <" + rec->name_of(current) + "> here");
                    if (state == ATTRIBUTE_VALUE) pair_values.back().end = u32(pos);
                } else if (state == ATTRIBUTE_NAME) {
                    rec->issue(XmlIssueKind::attribute_without_value, mark,
                               "attribute '" + slice(mark, pos) + "' has no '=' and no value: it is dropped");
                } else if (state == AWAIT_QUOTE) {
                    rec->issue(XmlIssueKind::unquoted_value, await_from,
                               "the value of '" + pairs.back().name + "' is not in double quotes: it is not read");
                }
                // In the other three states the start tag ended earlier and its span is already
                // complete.
                if (state != CONTENT && state != COMMENT && state != SKIP_TO_CLOSE) e.tag.end = u32(pos + 2);
                e.content = {u32(pos + 2), u32(pos + 2)};
                e.closed = true;
            }
            take_pairs();
            pos += 2;
            // Character data before the "/>" is left behind here and does not become the element's
            // text.
            mark = pos;
            nesting = NEST_SELF_CLOSED;
            state = CONTENT;
            continue;
        }

        switch (state) {
        case CONTENT:
            if (c != '<') {
                ++pos;  // a lone '/': character data
                break;
            }
            // "<!" is left out because it does not end the run of data: mark stays, and the run is
            // judged when the next tag arrives.
            if (rec && s[pos + 1] != '!' && rec->has_character_data(mark, pos)) {
                // Character data that no element keeps: at top level, or next to
                // child elements.
                const bool top = current == root || (nesting != NEST_OPEN && current->parent == root);
                // Data is kept only if a closing tag follows and the element has no children. In
                // <a>x<b/></a> the x stands before "<b" and is dropped.
                const bool beside = nesting != NEST_OPEN || s[pos + 1] != '/';
                if (top) {
                    rec->issue(XmlIssueKind::content_outside_document, mark,
                               "text outside the document element is ignored");
                } else if (beside && s[pos + 1] != '?') {
                    // Once current has ended, the data after it belongs to its parent.
                    const XmlNode* holder = nesting != NEST_OPEN ? current->parent : current;
                    rec->issue(XmlIssueKind::text_beside_children, mark,
                               "text inside <" + rec->name_of(holder) +
                                   "> next to child elements is ignored");
                }
            }
            if (s[pos + 1] == '/') {
                // Closing tag; its name is not compared with anything. At top level
                // it is ignored: the root has no text and no parent.
                if (current != root) {
                    // If current has already ended, this tag closes its parent. Otherwise current
                    // is a leaf and the data since its start tag becomes its text; with no data
                    // the text stays unset rather than empty.
                    if (nesting != NEST_OPEN) {
                        current = current->parent;
                    } else if (mark < pos) {
                        current->text = slice(mark, pos);
                        if (rec) rec->element(current).text = {u32(mark), u32(pos)};
                    }
                    nesting = NEST_CLOSED;
                }
                if (rec) {
                    std::size_t end = pos + 2;
                    // The name ends at the first blank, '>' or NUL, so "</a >" still counts as a.
                    while (s[end] != 0 && s[end] != '>' && !(s[end] == ' ' || s[end] == '\t' || s[end] == '\n' ||
                                                             s[end] == '\r' || s[end] == '\v' || s[end] == '\f'))
                        ++end;
                    const std::string closing = slice(pos + 2, end);
                    // Also true when the step up has just reached the root: in <a></a></b>, </b>
                    // finds a ended and moves to the root.
                    if (current == root) {
                        rec->issue(XmlIssueKind::stray_closing_tag, pos,
                                   "closing tag </" + closing + "> closes no open element");
                    } else {
                        XmlElementSource& e = rec->element(current);
                        e.closed = true;
                        e.content.end = u32(pos);
                        const std::string open = rec->name_of(current);
                        // A different name is only reported; the element is closed all the same.
                        if (closing != open) {
                            rec->issue(XmlIssueKind::mismatched_closing_tag, pos,
                                       "closing tag </" + closing + "> closes element <" + open + ">");
                        }
                    }
                }
                pos += 2;
                state = SKIP_TO_CLOSE;
            } else if (s[pos + 1] == '?') {
                // Skipped through the next '>', after which mark is set anew, so data in front of
                // it is not kept.
                pos += 2;
                state = SKIP_TO_CLOSE;
            } else if (s[pos + 1] == '!') {
                // Anything but a comment, such as "<!x", thus stays in CONTENT as character data.
                // For a comment, scanning resumes at the '!', so "<!-->" already counts as a
                // complete one.
                ++pos;  // only the "<" is consumed
                if (s[pos + 1] == '-' && s[pos + 2] == '-') state = COMMENT;
            } else {
                // Linked into the tree in the branches below before anything else happens to it,
                // so the tree owns it from then on.
                auto* node = new XmlNode();
                if (current == root) {
                    // Every top-level element becomes the root's last child, also
                    // after stray closing tags have brought the walk back up here.
                    node->parent = root;
                    if (root_last != nullptr) {
                        root_last->next_sibling = node;
                    } else {
                        root->first_child = node;
                    }
                    root_last = node;
                } else if (nesting != NEST_OPEN) {
                    // current has ended, so the new element follows it under the same parent.
                    node->parent = current->parent;
                    current->next_sibling = node;
                    // Keeps root_last right for the case where the walk returns to the root
                    // itself.
                    if (node->parent == root) root_last = node;
                } else {
                    node->parent = current;
                    // current has no child yet, since a child would have become current itself;
                    // nothing is overwritten.
                    current->first_child = node;
                }
                if (rec) {
                    rec->opened(node, pos);
                    // Later top-level elements still enter the tree, but only the first is the
                    // document element.
                    if (node->parent == root && root->first_child != node) {
                        rec->issue(XmlIssueKind::content_outside_document, pos,
                                   "an element after the document element is outside the document");
                    }
                }
                current = node;
                ++pos;
                state = TAG_OPEN;
            }
            break;

        case TAG_OPEN:
            // "<>" makes an element whose name stays unset.
            if (c == '>') {
                start_element_content();
            } else if (c == '/') {
                ++pos;
            } else {
                // Filler between '<' and the name is tolerated: "< a>" still gives element a,
                // along with an issue.
                if (rec && pos != rec->element(current).tag.begin + 1) {
                    rec->issue(XmlIssueKind::nameless_element, rec->element(current).tag.begin,
                               "'<' must be followed directly by the element name");
                }
                // mark stays on the first character of the name while pos moves past it.
                mark = pos++;
                state = ELEMENT_NAME;
            }
            break;

        case ELEMENT_NAME:
            if (c == '>') {
                current->name = slice(mark, pos);
                if (rec) rec->element(current).name = {u32(mark), u32(pos)};
                start_element_content();
            } else if (is_space(c)) {
                current->name = slice(mark, pos);
                if (rec) rec->element(current).name = {u32(mark), u32(pos)};
                ++pos;
                state = IN_TAG;
            } else {
                ++pos;  // '/' without '>' is part of the name
            }
            break;

        case IN_TAG:
            if (c == '>') {
                start_element_content();
            } else if (c == '/') {
                ++pos;
            } else {
                mark = pos++;
                state = ATTRIBUTE_NAME;
            }
            break;

        // A name runs up to the '=' and may hold blanks: in <e a b="1"> the one attribute is named
        // "a b".
        case ATTRIBUTE_NAME:
            if (c == '=') {
                // Stored without a value at once, so the name is kept even if no quoted value
                // follows.
                pairs.push_back(XmlAttribute{slice(mark, pos), std::nullopt});
                if (rec) {
                    pair_names.push_back({u32(mark), u32(pos)});
                    pair_values.push_back({u32(pos + 1), u32(pos + 1)});
                    for (std::size_t i = mark; i < pos; ++i) {
                        if (is_space(s[i])) {
                            rec->issue(XmlIssueKind::blank_before_equals, i,
                                       "attribute name '" + pairs.back().name +
                                           "' holds a blank: the name ends where the blank starts, or "
                                           "a value is missing before it");
                            break;
                        }
                    }
                }
                ++pos;
                await_from = pos;
                state = AWAIT_QUOTE;
            } else if (c == '>') {
                // Without an '=' no pair was pushed, so the name is dropped.
                start_element_content();
            } else {
                ++pos;
            }
            break;

        case AWAIT_QUOTE:
            // Everything before the first double quote is skipped. In a='1' b="2" that includes
            // '1' b=, so a gets the value 2 and b does not appear.
            if (c == '"') {
                if (rec) {
                    for (std::size_t i = await_from; i < pos; ++i) {
                        if (!is_space(s[i])) {
                            rec->issue(XmlIssueKind::unquoted_value, i,
                                       "the value of '" + pairs.back().name +
                                           "' is not in double quotes: what stands before the quote is skipped");
                            break;
                        }
                    }
                }
                ++pos;
                mark = pos;
                state = ATTRIBUTE_VALUE;
            } else if (c == '>') {
                start_element_content();
            } else {
                ++pos;
            }
            break;

        case ATTRIBUTE_VALUE:
            if (c == '"') {
                // Stored as written; escapes are not expanded by the parser.
                pairs.back().value = slice(mark, pos);
                if (rec) pair_values.back() = {u32(mark), u32(pos)};
                ++pos;
                state = IN_TAG;
            } else if (c == '>') {
                start_element_content();
            } else {
                ++pos;
            }
            break;

        case SKIP_TO_CLOSE:
            // Steps over a lone '/' as well as the closing '>'.
            ++pos;
            if (c == '>') {
                mark = pos;
                state = CONTENT;
            }
            break;

        case COMMENT:
            if (c == '-' && s[pos + 1] == '-' && s[pos + 2] == '>') {
                pos += 3;  // the mark stays: a comment in a leaf's data joins its text
                state = CONTENT;
            } else {
                // Moves a single byte, so that "--->" is still recognised from its second dash.
                ++pos;
            }
            break;

        default:
            take_pairs();
            return tree;
        }
    }
}

// Holds the offset at which each line starts, the first being 0, so there is at least one line
// even for a null text. Only '\n' starts a new line; with "\r\n" the '\r' counts as the last byte
// of its line.
LineIndex::LineIndex(const char* text) {
    line_starts_.push_back(0);
    if (text == nullptr) return;
    for (std::uint32_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] == '\n') line_starts_.push_back(i + 1);
    }
}

TextPosition LineIndex::position(std::uint32_t offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto line = static_cast<std::uint32_t>(it - line_starts_.begin());
    return TextPosition{line, offset - line_starts_[line - 1] + 1};
}

// Null means that the attribute is missing or has no value. Among duplicates the first decides,
// even without a value. The pointer leads into the node and is good only while that attribute is
// unchanged and the tree lives.
const char* xml_attribute(const XmlNode* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    for (const XmlAttribute& a : node->attributes) {
        if (a.name == name) return a.value ? a.value->c_str() : nullptr;
    }
    return nullptr;
}

// Expands &lt; and &gt; and nothing else, so &amp; stays as it is. The write position never
// overtakes the read position, which makes one buffer enough: "a&lt;b" shrinks from 6 bytes to the
// 3 of "a<b".
void unescape_in_place(std::string& text) {
    std::size_t out = 0;
    const std::size_t n = text.size();
    for (std::size_t in = 0; in < n;) {
        // The length test comes before the look ahead, so an escape cut off at the end is copied
        // as plain text.
        if (text[in] == '&' && in + 3 < n && text[in + 3] == ';' && text[in + 2] == 't' &&
            (text[in + 1] == 'l' || text[in + 1] == 'g')) {
            text[out++] = text[in + 1] == 'l' ? '<' : '>';
            in += 4;
        } else {
            text[out++] = text[in++];
        }
    }
    text.resize(out);
}

}  // namespace qv
