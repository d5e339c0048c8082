#pragma once
// The document format as data: every item kind, its attributes and children
// with their types, ranges, units and meaning. `qvtool check` validates
// documents against it and `qvtool reference` writes docs/FORMAT.md from it,
// so the checks and the reference cannot drift apart. It describes what the
// loader reads (src/loader/loader_items.cpp and the readers it calls); a test
// ties its item names to the loader's item table. Needs: nothing.
#include <cstdint>
#include <span>

namespace qv::schema {

// The object tables a reference points into.
enum class Table : std::uint8_t {
    none,
    scene,
    material,
    light,
    layer,
    procedural,
    variable,
    effect,
    model,
    bitmap,
    genmesh,
    qvtexture,
    cubemap,
    font,
    model_or_genmesh,  // a Model, or a Genmesh when the element's "type" says so
    texture_record,    // the table a QVTexture's "type" names
    render_target,     // a Bitmap (clip kinds 1, 2, 5) or a Cubemap (kind 3)
};

// The word for a table in messages and in the reference ("Material").
const char* table_name(Table table);

// Package entries a value names.
enum class Entry : std::uint8_t { none, model, image, music };

enum class Kind : std::uint8_t {
    none,
    integer,     // decimal integer, narrowed to the field (bits, signed)
    number,      // decimal floating point, single precision
    text,        // copied into a field of max_length bytes
    word,        // one of `words`; anything else means `other`
    reference,   // 1-based number into `table` (0: none); a source document may give a name
    entry,       // a package entry name
    shader,      // GLSL source; "&lt;" and "&gt;" decoded
};

struct Code {
    std::int64_t value;
    const char* meaning;
};

struct Word {
    const char* word;
    const char* meaning;
};

struct Value {
    Kind kind = Kind::none;
    std::uint8_t bits = 32;   // integer and reference fields
    bool is_signed = true;
    std::span<const Code> codes{};  // integer: the values that mean something
    bool open_codes = false;        // other values are allowed (they do what `other` says)
    const char* other = nullptr;    // what an unlisted code or word does
    std::span<const Word> words{};
    Table table = Table::none;
    Entry entry = Entry::none;
    std::uint16_t max_length = 0;   // text: the field size in bytes
    const char* unit = nullptr;     // "hundredths of a second", "degrees", ...
};

struct Attribute {
    const char* name;
    Value value;
    const char* meaning;
    bool required = false;  // missing reads as 0 or empty, which is never what is meant
};

// How a child slot takes children.
enum class Match : std::uint8_t {
    position,  // the next child whatever its name (the name is only a convention)
    exact,     // the next child only when it has exactly this name; otherwise the slot ends
    filter,    // every child with exactly this name; other children are passed over
};

struct Element;

struct Slot {
    const Element* element;
    Match match = Match::position;
    std::uint16_t min = 0;
    std::uint16_t max = 1;
};

// A dynamic value: an element with "type" and "value". The two rules.
enum class Dynamic : std::uint8_t {
    none,
    variable_when_dynamic,  // "dynamic": value is a Variable number; anything else: a constant
    constant_when_static,   // materials: "static": value is a constant; anything else: a Variable
};

struct Element {
    const char* name;  // for position slots the conventional name
    const char* meaning;
    std::span<const Attribute> attributes{};
    Value text{};               // the element's text, when it has one
    Dynamic dynamic = Dynamic::none;
    const char* unit = nullptr;  // of a dynamic value
    bool named_children = false;  // children in any order, chosen by name (materials)
    std::span<const Slot> children{};
};

struct Item {
    const char* name;  // the element name; "Track" stands for Track1 .. Track24
    Table table;       // the table it adds to (none for tracks)
    const Element* element;
    const char* summary;
    const char* example;  // a short document fragment
};

// Every item kind, in the order the reference presents them.
std::span<const Item> items();

// The item a name stands for ("Track7" is the track item), or nullptr.
const Item* find_item(const char* name);

// The item kind of a table (nullptr for none and the combined tables).
const Item* item_of_table(Table table);

// The document element, and the two sections the loader interprets.
const Element& document_element();
const Element& music_section();
const Element& loading_screen_section();

}  // namespace qv::schema
