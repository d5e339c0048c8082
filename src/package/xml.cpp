#include "package/xml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace qv {

void free_xml(XmlNode* node) {
    // Walk the subtree iteratively so that deep documents cannot exhaust the stack.
    if (node == nullptr) return;
    XmlNode* pending = node;
    node->next_sibling = nullptr;
    while (pending != nullptr) {
        XmlNode* n = pending;
        if (n->first_child != nullptr) {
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

enum State : std::uint8_t {
    CONTENT,
    TAG_OPEN,
    ELEMENT_NAME,
    IN_TAG,
    ATTRIBUTE_NAME,
    AWAIT_QUOTE,
    ATTRIBUTE_VALUE,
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

constexpr bool is_tag_filler(unsigned char c) {
    return is_space(c) || c == '"' || c == '=' || c == '<' || c == '-';
}

// For each state, the bytes the main loop has to look at; every other byte is
// passed over in a tight scan. NUL and '/' (start of "/>") stop every state.
using StopTable = std::array<std::array<bool, 256>, STATE_COUNT>;

constexpr StopTable make_stop_table() {
    StopTable t{};
    for (int s = 0; s < STATE_COUNT; ++s) {
        for (int c = 0; c < 256; ++c) {
            const auto u = static_cast<unsigned char>(c);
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

XmlTree parse_xml(const char* text) {
    XmlTree tree(new XmlNode());
    if (text == nullptr) return tree;
    XmlNode* const root = tree.get();
    const auto* s = reinterpret_cast<const unsigned char*>(text);

    std::size_t pos = 0;
    std::size_t mark = 0;
    State state = CONTENT;
    Nesting nesting = NEST_OPEN;
    XmlNode* current = root;
    XmlNode* root_last = nullptr;  // last top-level element
    // The pairs of the start tag being read; they move into the element, in one
    // exact allocation, when the tag ends (or the text does).
    std::vector<XmlAttribute> pairs;
    auto take_pairs = [&]() {
        if (pairs.empty()) return;
        current->attributes.assign(std::make_move_iterator(pairs.begin()),
                                   std::make_move_iterator(pairs.end()));
        pairs.clear();
    };

    auto slice = [text](std::size_t from, std::size_t to) {
        return std::string(text + from, to - from);
    };
    auto start_element_content = [&]() {
        take_pairs();
        ++pos;  // the ">"
        nesting = NEST_OPEN;
        mark = pos;
        state = CONTENT;
    };

    for (;;) {
        const std::array<bool, 256>& stop = kStop[state];
        while (!stop[s[pos]]) ++pos;
        const unsigned char c = s[pos];
        if (c == 0) {
            take_pairs();
            return tree;
        }
        if (c == '/' && s[pos + 1] == '>') {
            if (state == ELEMENT_NAME) current->name = slice(mark, pos);
            take_pairs();
            pos += 2;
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
            if (s[pos + 1] == '/') {
                // Closing tag; its name is not compared with anything. At top level
                // it is ignored: the root has no text and no parent.
                if (current != root) {
                    if (nesting != NEST_OPEN) {
                        current = current->parent;
                    } else if (mark < pos) {
                        current->text = slice(mark, pos);
                    }
                    nesting = NEST_CLOSED;
                }
                pos += 2;
                state = SKIP_TO_CLOSE;
            } else if (s[pos + 1] == '?') {
                pos += 2;
                state = SKIP_TO_CLOSE;
            } else if (s[pos + 1] == '!') {
                ++pos;  // only the "<" is consumed
                if (s[pos + 1] == '-' && s[pos + 2] == '-') state = COMMENT;
            } else {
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
                    node->parent = current->parent;
                    current->next_sibling = node;
                    if (node->parent == root) root_last = node;
                } else {
                    node->parent = current;
                    current->first_child = node;
                }
                current = node;
                ++pos;
                state = TAG_OPEN;
            }
            break;

        case TAG_OPEN:
            if (c == '>') {
                start_element_content();
            } else if (c == '/') {
                ++pos;
            } else {
                mark = pos++;
                state = ELEMENT_NAME;
            }
            break;

        case ELEMENT_NAME:
            if (c == '>') {
                current->name = slice(mark, pos);
                start_element_content();
            } else if (is_space(c)) {
                current->name = slice(mark, pos);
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

        case ATTRIBUTE_NAME:
            if (c == '=') {
                pairs.push_back(XmlAttribute{slice(mark, pos), std::nullopt});
                ++pos;
                state = AWAIT_QUOTE;
            } else if (c == '>') {
                start_element_content();
            } else {
                ++pos;
            }
            break;

        case AWAIT_QUOTE:
            if (c == '"') {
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
                pairs.back().value = slice(mark, pos);
                ++pos;
                state = IN_TAG;
            } else if (c == '>') {
                start_element_content();
            } else {
                ++pos;
            }
            break;

        case SKIP_TO_CLOSE:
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
                ++pos;
            }
            break;

        default:
            take_pairs();
            return tree;
        }
    }
}

const char* xml_attribute(const XmlNode* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    for (const XmlAttribute& a : node->attributes) {
        if (a.name == name) return a.value ? a.value->c_str() : nullptr;
    }
    return nullptr;
}

void unescape_in_place(std::string& text) {
    std::size_t out = 0;
    const std::size_t n = text.size();
    for (std::size_t in = 0; in < n;) {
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
