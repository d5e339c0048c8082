/*
 * Builds the Markdown text of the format reference by walking the schema tables and setting two
 * hand-written blocks of prose around the result. format_reference appends to one string from top
 * to bottom; small functions turn a Value, a Slot or an Element into a phrase, and Writer recurses
 * through the children of an item. Headings and tables are plain appends, so the order of the
 * calls is the order of the document, and a block has to end with a blank line before the next
 * begins. Writer shares the output string with its caller and remembers, for one item, which
 * elements it has described.
 */
#include "tool/reference.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <string>

#include "render/text_objects.h"
#include "tool/schema.h"

namespace qv {
namespace {

using schema::Attribute;
using schema::Element;
using schema::Kind;
using schema::Match;
using schema::Slot;
using schema::Table;
using schema::Value;

// A bare bar would end a Markdown table cell, so the text a|b becomes a\|b. Line breaks pass
// through unchanged, which means that a meaning placed in a table has to be a single line.
std::string cell(const std::string& s) {
    std::string out;
    for (const char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// Codes have no kind of their own: codes() in the schema yields an integer with a list attached,
// and that list is what turns "integer, 8-bit unsigned" into "code (integer, 8-bit unsigned)". For
// a reference the stored width is left out of the text.
std::string type_of(const Value& v) {
    switch (v.kind) {
        case Kind::none: return "";
        case Kind::integer: {
            std::string t = std::string("integer, ") + std::to_string(v.bits) + "-bit " + (v.is_signed ? "signed" : "unsigned");
            if (!v.codes.empty()) t = "code (" + t + ")";
            return t;
        }
        case Kind::number: return "number";
        case Kind::text: return "text, at most " + std::to_string(v.max_length) + " bytes";
        case Kind::word: return "word";
        case Kind::reference: return std::string(schema::table_name(v.table)) + " (number or name)";
        case Kind::entry:
            switch (v.entry) {
                case schema::Entry::model: return "model entry name";
                case schema::Entry::image: return "image entry name";
                case schema::Entry::music: return "music file name";
                default: return "entry name";
            }
        case Kind::shader: return "GLSL text";
    }
    // Reached for a kind outside the cases above; the result then reads like Kind::none.
    return "";
}

// Lists what a value may hold, joined by semicolons, followed by its unit. A closed list such as
// kWrapModes gives "0: repeat; 1: clamp to the edge; nothing else". A value with no codes, words
// or unit gives the empty string, and the callers that add parentheses test for that first.
std::string values_of(const Value& v) {
    std::string out;
    if (!v.codes.empty()) {
        for (const schema::Code& c : v.codes) {
            out += (out.empty() ? "" : "; ") + std::to_string(c.value) + ": " + c.meaning;
        }
        // other is read only when open_codes is set: a closed list leaves it null, and a
        // std::string must not be built from a null pointer.
        out += v.open_codes ? "; other values: " + std::string(v.other) : "; nothing else";
    } else if (!v.words.empty()) {
        for (const schema::Word& w : v.words) out += (out.empty() ? "\"" : "; \"") + std::string(w.word) + "\": " + w.meaning;
        // Word lists have no closed form, so other must not be null here; words() in the schema
        // takes it as a parameter without a default.
        out += "; anything else: " + std::string(v.other);
    }
    if (v.unit != nullptr) out += (out.empty() ? "" : "; ") + std::string("in ") + v.unit;
    return out;
}

// Appends nothing for an element without attributes, so no header row is left standing alone. A
// pipe table needs a blank line before it, which the callers have written by the time they get
// here.
void attribute_table(std::string& out, const Element& e) {
    if (e.attributes.empty()) return;
    out += "| attribute | type | values | meaning |\n|---|---|---|---|\n";
    for (const Attribute& a : e.attributes) {
        std::string meaning = a.meaning;
        if (a.required) meaning += " (required)";
        // The type, values and meaning go through cell(), but the name is written as it is between
        // backticks, so an attribute name has to be free of bars.
        out += "| `" + std::string(a.name) + "` | " + cell(type_of(a.value)) + " | " + cell(values_of(a.value)) + " | " +
               cell(meaning) + " |\n";
    }
    out += "\n";
}

// Words the two opposite rules for the pair of type and value. Call it for dynamic elements only:
// whatever is not variable_when_dynamic gets the second text, so Dynamic::none would be described
// as an animatable setting.
std::string dynamic_rule(const Element& e) {
    std::string unit = e.unit != nullptr ? std::string(" (in ") + e.unit + ")" : "";
    if (e.dynamic == schema::Dynamic::variable_when_dynamic) {
        return "a dynamic value" + unit + ": `type=\"dynamic\"` makes `value` a Variable (number or name); "
               "`type=\"const\"` (or anything else) makes it a constant";
    }
    return "an animatable setting" + unit + ": `type=\"static\"` makes `value` a constant; anything else "
           "(\"dynamic\", a missing type) makes it a Variable (number or name)";
}

// Says how often a child may occur and how it is recognised. A position slot with min 1 and max 1
// starts with "one", min 0 and max 1 gives "optional", and the slot of the output links, 0 and
// 255, gives "0 to 255".
std::string match_words(const Slot& s) {
    std::string count;
    if (s.max == 1) {
        count = s.min == 1 ? "one" : "optional";
    } else {
        count = (s.min > 0 ? std::to_string(s.min) : std::string("0")) + " to " + std::to_string(s.max);
    }
    switch (s.match) {
        case Match::position: return count + ", by position (the name is a convention)";
        case Match::exact: return count + ", only children named exactly `" + std::string(s.element->name) + "`, together";
        case Match::filter: return count + ", every child named exactly `" + std::string(s.element->name) +
                                   "` (others are passed over)";
    }
    return count;
}

// Changes just an ASCII lower-case first letter, by arithmetic and without the locale. An empty
// text, a digit or the first byte of a multi-byte character comes back as it was.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// What a child is in one phrase, when it needs no section of its own.
std::string inline_description(const Element& c) {
    // Two attributes are taken to be the type and value pair that the phrase stands for. An
    // element with a third one falls through, and element() uses the same limit of two when it
    // decides about a table, so change both together.
    if (c.dynamic != schema::Dynamic::none && c.attributes.size() <= 2 && c.children.empty()) {
        std::string unit = c.unit != nullptr ? std::string(", in ") + c.unit : "";
        return c.dynamic == schema::Dynamic::variable_when_dynamic ? "a dynamic value" + unit
                                                                   : "an animatable setting" + unit;
    }
    // An element that is nothing but text is described by the type of that text: the p of a
    // segment gives "its text: number". The empty result further down tells children() that a
    // section may be needed and named_children() that the attributes must be spelled out.
    if (c.attributes.empty() && c.children.empty() && c.text.kind != Kind::none) {
        std::string values = values_of(c.text);
        return "its text: " + type_of(c.text) + (values.empty() ? "" : " (" + values + ")");
    }
    return "";
}

// Describes one item and, by recursion, the elements below it. The caller's string is held by
// reference and must outlive the Writer. Use a new Writer for each item: the stored paths begin
// with the item's name, so a shared one would send the reader from one item's text into another's.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Depth 0 is the item itself, whose heading and meaning format_reference has already written.
    // Below it a heading has depth + 3 marks: in Scene > object > modifier > manipulator the last
    // is at depth 3 and gets six, the deepest heading Markdown knows. One more level of nesting
    // would no longer be rendered as a heading.
    void element(const Element& e, int depth, const std::string& path) {
        if (depth > 0) {
            out_ += std::string(static_cast<std::size_t>(depth + 3), '#') + " `" + path + "`\n\n";
            out_ += capitalised(e.meaning) + ".\n\n";
        }
        if (e.dynamic != schema::Dynamic::none) out_ += "This is " + dynamic_rule(e) + ".\n\n";
        if (e.text.kind != Kind::none) {
            out_ += "The element's text: " + type_of(e.text);
            const std::string values = values_of(e.text);
            if (!values.empty()) out_ += " (" + values + ")";
            out_ += ".\n\n";
        }
        // dynamic_rule has just explained type and value, so a dynamic element gets a table only
        // when it has attributes beyond these two.
        if (e.dynamic == schema::Dynamic::none || e.attributes.size() > 2) attribute_table(out_, e);
        if (e.named_children) {
            named_children(e);
        } else {
            children(e, depth, path);
        }
    }

private:
    // Writes one table in place of sections, for elements such as Material whose children are
    // settings found by name. The match, min and max of the slots are not read here, so they can
    // stay at their defaults. Nothing below these children is written either, so a setting has to
    // be flat.
    void named_children(const Element& e) {
        out_ += "Children, in any order, each a setting (a later child of the same name wins):\n\n";
        out_ += "| child | attributes / text | meaning |\n|---|---|---|\n";
        for (const Slot& s : e.children) {
            const Element& c = *s.element;
            std::string what = inline_description(c);
            if (what.empty()) {
                // No phrase covers this child, so its attributes are run together in one cell,
                // separated by semicolons, with the list of allowed values in parentheses behind
                // the type.
                for (const Attribute& a : c.attributes) {
                    const std::string values = values_of(a.value);
                    what += (what.empty() ? "" : "; ") + std::string("`") + a.name + "`: " + type_of(a.value) +
                            (values.empty() ? "" : " (" + values + ")") + ", " + a.meaning;
                }
            }
            // cell() runs once, over the joined text; running it on the parts as well would put a
            // second backslash before a bar.
            out_ += "| `<" + std::string(c.name) + ">` | " + cell(what) + " | " + cell(c.meaning) + " |\n";
        }
        out_ += "\n";
    }

    // Works in two passes: first the complete list of slots, then the sections of the children
    // that need one. Recursing inside the first loop would put headings into the middle of the
    // list.
    void children(const Element& e, int depth, const std::string& path) {
        if (e.children.empty()) return;
        out_ += "Children, in this order:\n\n";
        int position = 1;
        for (const Slot& s : e.children) {
            const Element& c = *s.element;
            out_ += "- `<" + std::string(c.name) + ">`";
            // position counts the slots that hold a single child, so an object's x is child 1 and
            // its face_camera child 12. A slot with a larger max, such as the manipulators after
            // them, has no one number and does not advance the count, so numbered slots have to
            // stand before it.
            if (s.match == Match::position && s.max == 1) out_ += " (child " + std::to_string(position) + ")";
            out_ += " — " + std::string(c.meaning);
            const std::string what = inline_description(c);
            if (!what.empty()) out_ += "; " + what;
            out_ += "; " + match_words(s) + "\n";
            position += s.max == 1 ? 1 : 0;
        }
        out_ += "\n";
        for (const Slot& s : e.children) {
            const Element& c = *s.element;
            // Skips children whose phrase in the list was enough, and those with neither
            // attributes nor children, whose section would merely repeat the meaning.
            if (!inline_description(c).empty() || (c.attributes.empty() && c.children.empty())) continue;
            const std::string child_path = path + " > " + c.name;
            // The key is the element's address and not its content: one Element used in two slots
            // is described once and then referred to by path, while two equal but separate
            // Elements get a section each.
            if (const auto it = described_.find(&c); it != described_.end()) {
                out_ += "`" + child_path + "` is as `" + it->second + "`.\n\n";
                continue;
            }
            // Recorded before the recursion, so an element that contained itself would find its
            // own entry and get a reference line instead of recursing without end.
            described_.emplace(&c, child_path);
            element(c, depth + 1, child_path);
        }
    }

    std::string& out_;
    std::map<const Element*, std::string> described_;
};

// Runs the byte lookups of the text drawing backwards, trying bytes in rising order until one
// gives the wanted glyph; where several bytes share a glyph, the lowest is shown. The blank is
// spelled out because it could not be seen in a table cell.
std::string glyph_character(int glyph) {
    for (int b = 0; b < 256; ++b) {
        if (glyph_of_byte(static_cast<std::uint8_t>(b)) == glyph) return b == ' ' ? "space" : std::string(1, static_cast<char>(b));
    }
    // 0x80 to 0xBF is the range of UTF-8 continuation bytes. The lookup does not tell the lead
    // byte, so it is derived from the second: 0x91 gives C5 91, the letter ő, and 0xA9 gives C3
    // A9, the letter é. A further letter led by 0xC5 needs its second byte added to the condition.
    for (int b = 0x80; b < 0xC0; ++b) {
        if (glyph_of_second_byte(static_cast<std::uint8_t>(b)) != glyph) continue;
        // Two-byte UTF-8: the letters of Latin Extended-A (ő, ř, ű) lead with 0xC5.
        const bool extended = b == 0x90 || b == 0x91 || b == 0x98 || b == 0x99 || b == 0xB0 || b == 0xB1;
        return std::string{static_cast<char>(extended ? 0xC5 : 0xC3), static_cast<char>(b)};
    }
    // No byte leads to this glyph; a placeholder keeps the later characters of the row in their
    // places.
    return "?";
}

// Prose that is not derived from the schema, so figures such as the 24 tracks or the end at 72000
// must be changed by hand together with the code they describe. The raw literal ends at the first
// closing parenthesis followed by a double quote, a pair the text therefore cannot contain. Its
// last line is blank, so the heading appended next starts a block of its own.
constexpr const char* kIntroduction = R"(# The document format

This is the reference of the documents a demo is made of. It is written by
`qvtool reference` from the same table that `qvtool check` checks documents
against, and a test keeps this file equal to what the program writes.

## Documents, sections and items

A package holds two documents: `demo.xmlz`, the demo, and `loading.xmlz`, the
loading screen (both in the compressed entry form). In a source folder they are
`demo.xml` and `loading.xml`. A document is XML:

```xml
<Demo title="My demo">
  <Variables> ... items ... </Variables>
  <Music file="song.ogg" offset="0"/>
  <LoadingScreen file="loading.xmlz"/>
  <Textures> ... items ... </Textures>
  ...
</Demo>
```

- The document element's children are **sections**; a section's children are
  **items**. Section names are free, except two: a later section named
  exactly `Music` is read for its attributes (the music), and so is a
  `LoadingScreen` section that follows it. The **first section is always read
  for its items**, whatever its name: do not start with `Music`.
- Items are loaded one at a time, in document order; every item counts toward
  the loading percentage. Item names are exact and case-sensitive; an unknown
  item is skipped.
- Items of one kind are **numbered 1, 2, 3 ...** in document order, and every
  reference between items is such a number; 0 means none. In a source
  document (a source folder, or a plain document given to qvtool), a
  reference may instead hold the **name** of an item of the right kind (its
  `name` attribute; for a Model or Bitmap its file name, with or without the
  extension); `qvtool build` writes the number. A name that matches no item,
  or more than one, is an error. A name that is a whole number is a number.
- Some lookups happen while loading and need their targets earlier in the
  document: a Material reads its Lights and its QVTextures (for the shader
  it makes), an Effect2D evaluates its Variables at time 0 (its first image).
  Everything else may refer forward.

## Values

- **Integers** are decimal (a leading sign and blanks allowed) and are narrowed
  to their field: the low bits are kept. **Numbers** are decimal floating
  point, kept in single precision. The player reads up to the first character
  that does not fit (so "0,4" reads 0): `qvtool check` reports such values.
- A missing attribute reads as 0 or as the empty text.
- **Texts** are copied into fixed fields and cut at the field's size.
- **Time** is in **hundredths of a second** since the demo starts (time units);
  in the loading screen, time is the loading percentage, 0 to 100. The
  timeline ends at 72000 (12 minutes).
- **Angles** are in degrees (rotations, the field of view), except where a
  formula says radians. **Colours** are fractions, 0 to 1 per channel.
- A **dynamic value** is an element with `type` and `value`: `type="dynamic"`
  makes `value` a Variable (animated), anything else (write `const`) a
  constant. Materials use the reverse rule: `type="static"` is a constant, and
  anything else, even a missing type, makes `value` a Variable.

## Space and the camera

Right-handed coordinates with +Y up. A clip's camera sits at its position and
looks down -Z; its view is turned about Z by roll, then about X by pitch, then
about Y by yaw. The projection is perspective with the near plane at 0.1, or,
with `type="ortographic"` on the field of view, orthographic: x from 0 (left)
to 1 (right), y from 0 (top) to 1 (bottom). An object's model is scaled, then
turned about Z, Y and X, then moved. The picture is drawn into the largest
16:9 rectangle of the window (letterbox or pillarbox bars around it).

## The timeline

24 tracks are drawn in order, 1 to 24, each over the ones before. A track is
a list of clips one after the other: a clip starts `space_before` after the
previous one ends (the first after 0) and lasts `length`; it draws its scene
seen from its camera. The demo ends when no track has anything to show, or
when track 1 has no clips.

)";

// Also written by hand: the limits repeat maxima of the slots in the schema, for instance 25 for a
// Layer and 9 for a ProceduralTexture. The mesh offsets follow from the field sizes: with V = 3
// and S = 1, positions start at 4, texture coordinates at 40, normals at 4 + 20 x 3 = 64 and
// triangles at 4 + 32 x 3 = 100.
constexpr const char* kFormats = R"(## Model entries

A model entry holds one triangle mesh, in the compressed entry form. Inflated,
all numbers little-endian:

| offset | size | field |
|---|---|---|
| 0 | 2 | V: vertex count, 0 to 65535 |
| 2 | 1 | S: texture-coordinate sets, 1 to 3 |
| 3 | 1 | unused |
| 4 | 12 × V | positions: x, y, z per vertex (floats) |
| 4 + 12V | 8 × V per set | texture coordinates u, v per vertex, S sets one after the other |
| 4 + (8S + 12) × V | 12 × V | normals: x, y, z per vertex |
| 4 + (8S + 24) × V | to the end | triangles: three 16-bit vertex indices each |

Images are stored top row first, so a texture coordinate v of 0 is the top of
the image. In a source folder, `models/NAME.obj` (a Wavefront OBJ mesh:
positions, texture coordinates, normals, polygons as fans) becomes the model
entry `NAME.mdl`; the OBJ's v becomes 1 - v.

## Packages

A package file starts with the bytes `DP` 0x01; then 40-byte directory records
(a 32-byte name, NUL-padded; the big-endian offsets of the entry's first and
last byte) ended by an all-zero name; then the entries' bytes. Entry names are
at most 32 bytes. Documents and model entries are stored in the compressed
entry form: a little-endian 4-byte length, then a zlib stream. The player
plays the first file in its folder whose name ends in `dpk`, with the music
file beside it (or in `music/`).

## Source folders

`qvtool build SRC OUTDIR` makes `OUTDIR/NAME.dpk` and copies the music beside
it, from a folder holding:

| path | becomes |
|---|---|
| `demo.xml` | the entry `demo.xmlz` (required) |
| `loading.xml` | the entry `loading.xmlz` |
| `models/NAME.obj` | the entry `NAME.mdl` (a ready `models/NAME.mdl` is taken as it is) |
| `images/NAME` | the entry `NAME`, a PNG or JPEG image |
| `music/NAME.ogg` | `OUTDIR/NAME.ogg`, the music the `Music` section names |

Only the entries the documents name go into the package. `qvtool check SRC`
reports every problem as `FILE:LINE:COL: error|warning: message`.

## Shaders of materials

A material with `<enable_glsl value="1"/>` is drawn (in the shader path) with
its own `vertex_shader` and `fragment_shader` texts (write `&lt;` and `&gt;`
for `<` and `>`; no other entities are decoded). They talk to the player only
through these names; names a shader does not declare are skipped:

| name | kind | what |
|---|---|---|
| `Position`, `Normal` | attribute vec3 | the vertex position and normal |
| `TexCoordIn1`, `TexCoordIn2`, `TexCoordIn3` | attribute vec2 | texture coordinates of stages 1-3 |
| `Modelmatrix`, `Viewmatrix`, `Projection`, `Modelview` | uniform mat4 | the object's, the camera's, the projection, view × model |
| `NormalMatrix` | uniform mat3 | inverse transpose of the modelview's 3 × 3 |
| `TextureMatrix` | uniform mat4 | the texture transform of the last stage |
| `LightPosition1`, `LightPosition2` | uniform vec4 | the material's lights, in the scene's frame |
| `Texture0`, `Texture1`, `Texture2` | uniform sampler | stages 1-3 (texture units 0-2) |
| `u1` ... `u24` | uniform float | the Variables named in `glsl_uniforms` |

Shaders are written without a `#version` line (attribute / varying /
gl_FragColor). `qvtool check --gl` compiles them and places the driver's
messages at their lines in the document.

## Limits

| what | at most |
|---|---|
| items of one kind | 4096 |
| objects in a scene | 255 |
| clips on a track | 255 |
| tracks | 24 |
| manipulators of an object, parameters of a manipulator | 7, 16 |
| segments of a Variable, parameters of a segment | 16, 24 |
| parameters of a Layer, of a ProceduralTexture | 25, 9 |
| outputs of a ProceduralTexture | 255 |
| Variables of an Effect2D or a Genmesh | 32 |
| glyphs of a Font | 87 |
| names, entry names, texts of text objects | 32 bytes |
| the title | 64 bytes |
| vertices of a model | 65535 |
| time | below 72000 |
)";

}  // namespace

// Takes no input and reads only constant tables and lookups, so repeated calls give the same text.
// That matters because the result is meant to be compared with a stored copy: a changed word in
// the schema changes this output too.
std::string format_reference() {
    std::string out = kIntroduction;
    out += "## Sections\n\n";
    // These three get a heading and an attribute table without a Writer, so slots given to them in
    // the schema would not show up here. The sections of a document are described in the prose
    // instead.
    for (const Element* e : {&schema::music_section(), &schema::loading_screen_section(), &schema::document_element()}) {
        out += "### `<" + std::string(e->name) + ">`\n\n" + capitalised(e->meaning) + ".\n\n";
        attribute_table(out, *e);
    }
    out += "## Items\n\n";
    out += "| item | what |\n|---|---|\n";
    for (const schema::Item& item : schema::items()) {
        // The link target is the item's name with its case kept; the loop below writes an explicit
        // anchor with the same spelling, so the link does not depend on how a Markdown renderer
        // builds anchors from headings.
        out += "| [`" + std::string(item.name) + "`](#" + std::string(item.name) + ") | " + item.summary + " |\n";
    }
    out += "\n";
    for (const schema::Item& item : schema::items()) {
        out += "<a id=\"" + std::string(item.name) + "\"></a>\n\n### `" + std::string(item.name) + "`\n\n";
        out += capitalised(item.element->meaning) + ".\n\n";
        // Depth 0 keeps element() from writing a second heading. The temporary Writer lives until
        // the end of this statement, and its record of described elements goes with it.
        Writer(out).element(*item.element, 0, item.name);
        out += "Example:\n\n```xml\n" + std::string(item.example) + "\n```\n\n";
    }
    out += "## Glyph order of fonts\n\n";
    out += "A Font's `glyph` children are, in this order (text objects are UTF-8; characters not listed "
           "are passed over):\n\n";
    out += "| glyphs | characters |\n|---|---|\n";
    // Rows of eight glyphs, with the last one cut at the glyph count: for 87 glyphs it starts at
    // 80 and is labelled 80-86, because the smaller of 87 and 86 is taken.
    for (int g = 0; g < kFontGlyphs; g += 8) {
        std::string chars;
        for (int k = g; k < g + 8 && k < kFontGlyphs; ++k) chars += (chars.empty() ? "" : ", ") + glyph_character(k);
        out += "| " + std::to_string(g) + "-" + std::to_string(std::min(g + 7, kFontGlyphs - 1)) + " | " + chars + " |\n";
    }
    out += "\n";
    out += kFormats;
    return out;
}

}  // namespace qv
