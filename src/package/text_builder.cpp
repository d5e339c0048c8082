#include "package/text_builder.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

GrowingText::GrowingText(std::uint32_t initial_capacity)
    : buffer_(new char[initial_capacity > 0 ? initial_capacity : 1]),
      capacity_(initial_capacity > 0 ? initial_capacity : 1) {
    buffer_[0] = '\0';
}

void GrowingText::append(const char* bytes, std::uint32_t size) {
    const std::uint64_t needed = static_cast<std::uint64_t>(length_) + size + 3;
    if (needed > 0xFFFFFFFFu) return;  // past what a 32-bit length can describe
    if (needed > capacity_) {
        std::uint64_t grown = capacity_;
        while (needed > grown) grown *= 2;
        if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
        std::unique_ptr<char[]> bigger(new char[static_cast<std::size_t>(grown)]);
        std::memcpy(bigger.get(), buffer_.get(), static_cast<std::size_t>(length_) + 1);
        buffer_ = std::move(bigger);
        capacity_ = static_cast<std::uint32_t>(grown);
    }
    if (size > 0) std::memcpy(buffer_.get() + length_, bytes, size);
    length_ += size;
    buffer_[length_] = '\0';
}

void append_vformat(GrowingText& text, const char* format, va_list args) {
    // The scratch lives on the stack, so appending is reentrant and thread-safe.
    char scratch[kFormatScratchSize];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::uint32_t>(n) < kFormatScratchSize) {
        text.append(scratch, static_cast<std::uint32_t>(n));
    } else {
        std::vector<char> block(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(block.data(), block.size(), format, again);
        text.append(block.data(), static_cast<std::uint32_t>(n));
    }
    va_end(again);
}

void append_format(GrowingText& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    append_vformat(text, format, args);
    va_end(args);
}

namespace {

void write_indent(GrowingText& out, std::size_t level) {
    static const char kBlanks[] = "                                ";  // 32
    std::size_t count = level * 2;
    while (count > 0) {
        const std::size_t piece = count < 32 ? count : 32;
        out.append(kBlanks, static_cast<std::uint32_t>(piece));
        count -= piece;
    }
}

void write_string(GrowingText& out, const std::string& s) {
    out.append(s.data(), static_cast<std::uint32_t>(s.size()));
}

bool writes_children(const XmlNode* node) {
    return node->first_child != nullptr && !node->text;
}

// The start of a node's lines: the whole node when no children are written,
// else the start tag and its line end.
void write_start(GrowingText& out, const XmlNode* node, std::size_t level) {
    write_indent(out, level);
    append_format(out, "<%s", node->name ? node->name->c_str() : "");
    for (const XmlAttribute& a : node->attributes) {
        append_format(out, " %s=", a.name.c_str());
        out.append("\"", 1);
        if (a.value) write_string(out, *a.value);
        out.append("\"", 1);
    }
    if (node->text) {
        out.append(">", 1);
        write_string(out, *node->text);
        append_format(out, "</%s>\n", node->name ? node->name->c_str() : "");
    } else if (node->first_child != nullptr) {
        append_format(out, ">\n");
    } else {
        append_format(out, "/>\n");
    }
}

void write_end(GrowingText& out, const XmlNode* node, std::size_t level) {
    write_indent(out, level);
    append_format(out, "</%s>\n", node->name ? node->name->c_str() : "");
}

}  // namespace

std::string xml_to_text(const XmlNode* node) {
    GrowingText out(16384);
    if (node == nullptr) return std::string();
    write_start(out, node, 0);
    if (!writes_children(node)) return out.str();

    // Depth-first without recursion; `open` holds the elements whose end tags
    // are still to come.
    std::vector<const XmlNode*> open{node};
    const XmlNode* n = node->first_child;
    for (;;) {
        write_start(out, n, open.size());
        if (writes_children(n)) {
            open.push_back(n);
            n = n->first_child;
            continue;
        }
        while (n->next_sibling == nullptr) {
            n = open.back();
            open.pop_back();
            write_end(out, n, open.size());
            if (open.empty()) return out.str();
        }
        n = n->next_sibling;
    }
}

}  // namespace qv
