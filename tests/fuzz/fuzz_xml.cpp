// The document parser: any bytes, cut at the first NUL as a document text is,
// parsed; every element, attribute and text of the tree is read. Names,
// values and texts are pieces of the text that do not overlap, and an
// attribute lookup finds the first attribute of that name.
#include <cstdint>
#include <string>
#include <vector>

#include "package/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const qv::XmlTree tree = qv::parse_xml(text.c_str());
    std::vector<const qv::XmlNode*> pending{tree.get()};
    std::size_t bytes = 0;
    while (!pending.empty()) {
        const qv::XmlNode* node = pending.back();
        pending.pop_back();
        if (const char* name = qv::xml_name(node)) bytes += std::string(name).size();
        for (const qv::XmlAttribute& a : node->attributes) {
            bytes += a.name.size() + (a.value ? a.value->size() : 0);
            const qv::XmlAttribute* first = &a;
            for (const qv::XmlAttribute& b : node->attributes) {
                if (b.name == a.name) {
                    first = &b;
                    break;
                }
            }
            const char* found = qv::xml_attribute(node, a.name.c_str());
            if (found != (first->value ? first->value->c_str() : nullptr)) __builtin_trap();
        }
        if (const char* t = qv::xml_text(node)) {
            std::string copy(t);
            qv::unescape_in_place(copy);
            bytes += copy.size();
        }
        for (const qv::XmlNode* c = node->first_child; c != nullptr; c = c->next_sibling) {
            if (c->parent != node) __builtin_trap();
            pending.push_back(c);
        }
    }
    if (bytes > std::string(text.c_str()).size()) __builtin_trap();
    return 0;
}
