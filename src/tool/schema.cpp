/*
 * Holds the document format as constant data: the elements, their attributes, what a value may be,
 * the order of children and the words that describe them. The tables are built from the bottom up,
 * because an Element refers to its attribute array and slots and a Slot points to its child, so a
 * definition stands before its first use. Small builder functions fill a Value or an Element and
 * leave the other fields at their defaults. kItems joins the item elements with names, tables and
 * examples, and the functions at the end hand out references and pointers into this static data.
 */
#include "tool/schema.h"

#include <cstring>
#include <iterator>

namespace qv::schema {
namespace {

// Units are printed after the word "in", so they are worded to follow it. The note on the loading
// screen is needed because the same elements serve both documents, and there time runs from 0 to
// 100.
constexpr const char* kTime = "time units (hundredths of a second; the loading percentage in a loading screen)";
constexpr const char* kDegrees = "degrees";

// ---- Value shapes ------------------------------------------------------------

constexpr Value integer(std::uint8_t bits, bool is_signed, const char* unit = nullptr) {
    // The lists stay empty, and that matters: the reference calls an integer a code as soon as it
    // has a list.
    Value v;
    v.kind = Kind::integer;
    v.bits = bits;
    v.is_signed = is_signed;
    v.unit = unit;
    return v;
}

// Also used for the value attribute of dynamic elements, although that may hold a Variable's name;
// which reading applies is decided by the element's dynamic rule and not by this Value.
constexpr Value number(const char* unit = nullptr) {
    Value v;
    v.kind = Kind::number;
    v.unit = unit;
    return v;
}

// The length is counted in bytes, so a two-byte UTF-8 letter uses up two of them.
constexpr Value text(std::uint16_t max_length) {
    Value v;
    v.kind = Kind::text;
    v.max_length = max_length;
    return v;
}

// An unsigned integer with a list of meanings. Leaving out the last argument closes the list;
// passing a phrase opens it and says what an unlisted number does. open_codes and other are set
// together here, so that a reader who checks the flag first does not meet a null phrase.
constexpr Value codes(std::uint8_t bits, std::span<const Code> list, const char* other = nullptr) {
    Value v;
    v.kind = Kind::integer;
    v.bits = bits;
    v.is_signed = false;
    v.codes = list;
    v.open_codes = other != nullptr;
    v.other = other;
    return v;
}

// A word list has a fallback in every case, so the phrase for other words is a required argument;
// the reference text builds a string from it without testing for null.
constexpr Value words(std::span<const Word> list, const char* other) {
    Value v;
    v.kind = Kind::word;
    v.words = list;
    v.other = other;
    return v;
}

// A number or name that points into the given table. The width is 16 bits unless the caller passes
// 32, and differs between attributes that name the same table: a glyph's material takes the
// default, its bitmap 32.
constexpr Value reference(Table table, std::uint8_t bits = 16) {
    Value v;
    v.kind = Kind::reference;
    v.table = table;
    v.bits = bits;
    v.is_signed = false;
    return v;
}

// The 32 bytes match the name field of a package's directory record: 32 for the name and two
// 4-byte offsets make the 40 bytes of a record.
constexpr Value entry(Entry e) {
    Value v;
    v.kind = Kind::entry;
    v.entry = e;
    v.max_length = 32;
    return v;
}

constexpr Value shader() {
    Value v;
    v.kind = Kind::shader;
    return v;
}

// ---- Code lists ----------------------------------------------------------------

constexpr Code kTextureFormats[] = {
    {0, "RGB"},
    {1, "RGBA"},
    {2, "luminance"},
    {3, "luminance and alpha"},
    {4, "compressed RGB"},
    {5, "compressed RGBA"},
    {6, "compressed luminance"},
    {7, "compressed luminance and alpha"},
};
// Value 2 has its own entry here. The other textures use kNearestOrLinear, where 2 is an unlisted
// number whose effect depends on the element.
constexpr Code kBitmapFilters[] = {
    {0, "nearest"},
    {1, "linear"},
    {2, "linear, with mipmaps built from the image"},
};
// The list stays the same while the caller supplies the phrase for other numbers: a 2 means
// mipmaps on a ProceduralTexture, plain linear on a Cubemap and nothing on an Effect2D.
constexpr Code kNearestOrLinear[] = {{0, "nearest"}, {1, "linear"}};
// p0, p1 and so on are the positions of the layer's child texts, so a parameter in the middle
// cannot be left out. For cells, p3 is an exponent: 5 gives cells of 32 pixels, eight of them
// across the 256-pixel image.
constexpr Code kLayerTypes[] = {
    {0, "solid: p0-p2 colour (0-1 each)"},
    {1, "sine: p0-p2 colour factors; p3 horizontal and p4 vertical frequency (periods across the image)"},
    {2, "radial: p0-p2 centre colour; p3-p5 outer colour; p6 scale; p7 inner radius in pixels (0-127)"},
    {3, "cells: p0-p2 colour; p3 cell size exponent (cells of 2^p3 pixels, 1-7); p4 random seed; p5 coverage (0-1)"},
    {4, "bricks: p0-p2 brick colour; p3-p5 mortar colour; p6 brick rows; p7 bricks per row; p8 horizontal and "
        "p9 vertical mortar thickness in pixels; p10 shift of every second row in pixels"},
    {5, "noise: p0-p2 colour; p3 random seed"},
};
// The number tells which inputs count: 101-104 combine A with a layer, 201-206 work on A alone,
// 207-210 combine A and B, and 255 makes the result a texture. For 207 with p0 and p1 both 0.5,
// bytes 100 and 200 give 50 + 100 = 150.
constexpr Code kOperators[] = {
    {101, "layer add: A x p0 + layer x p1"},
    {102, "layer multiply: layer x A x p0"},
    {103, "layer max: max(layer x p1, A x p0)"},
    {104, "layer min: min(layer x p1, A x p0)"},
    {201, "invert: 255 - A"},
    {202, "scale: A x p0"},
    {203, "offset: A moved by p0, p1 (fractions of the size), wrapping"},
    {204, "wave: rows and columns of A shifted by cosines; p0, p1 amplitudes (fractions of the size), p2, p3 waves "
          "across"},
    {205, "blur: 3 x 3 box blur of A"},
    {206, "emboss: directional relief of A; p0 direction 1-4"},
    {207, "add: A x p0 + B x p1"},
    {208, "multiply: A x B x p0 (in 0-1 per byte)"},
    {209, "max: max(A x p0, B x p1)"},
    {210, "min: min(A x p0, B x p1)"},
    {255, "output: A becomes the node's GL texture (256 x 256), the texture materials use"},
};
// u0 and u1 are the values of the first and second p child. Most generators here read u0 alone, so
// the order of the children decides which Variable drives the picture.
constexpr Code kEffectTypes[] = {
    {0, "ramps: u0 and u1 offsets of red and green ramps"},
    {1, "plasma: u0 phase"},
    {2, "spreading dots: u0 step (a new step when its whole part changes)"},
    {3, "rotating plasma: u0 phase"},
    {4, "cosine bands: u0 phase (24 bits only)"},
};
// The cone's angle is in radians, unlike the rotations elsewhere in the format: a half-opening of
// 45 degrees is written as about 0.785. The parameters come from Variables, so even a fixed value
// needs a Variable with a constant segment.
constexpr Code kGenmeshTypes[] = {
    {0, "water surface: 30 x 30 grid, a wave simulation stepped by p0"},
    {1, "radial ripple: 30 x 30 grid, circular waves of phase p0"},
    {2, "spiral fan: 256 vertices, shape from p0 and p1"},
    {3, "cone: p0 rim segments, side length p1, half-opening angle p2 (radians)"},
    {4, "winding band: blocks through a tunnel, visible from p0 to p1 (fractions of the track), layout seed p2 "
        "(1-3: the three fixed layouts), thickness p3"},
};
// With loop_begin 100 and loop_end 400, time 500 lies 100 past the end: repeating takes it to 200,
// and running back and forth takes it to 300.
constexpr Code kLoopTypes[] = {
    {0, "no loop"},
    {1, "repeat: times after loop_end start again at loop_begin"},
    {2, "ping-pong: times after loop_end run back and forth between loop_begin and loop_end"},
};
// x starts again at 0 in each segment, so a formula does not depend on where the segment lies in
// the curve. Parabola with x = 3, p0 = 2, p1 = 1 and p2 = 5: (3 - 1)^2 x 2 + 5 = 13. The spline
// needs the most parameters, 12 keys of two numbers, which is where the 24 in kSegmentChildren
// comes from.
constexpr Code kSegmentKinds[] = {
    {0, "constant: p0"},
    {1, "linear: x * p0 + p1"},
    {2, "parabola: (x - p1)^2 * p0 + p2"},
    {3, "sine: sin(x * p1 - p2) * p0 + p3 (radians)"},
    {4, "spline through up to 12 keys (p0, p1), (p2, p3), ... (time within the segment, value)"},
    {5, "growing sine: sin(x * p1 - p2) * (x * p0 + p4) + p3"},
};
// For a source of 0.8 with alpha 0.25 over a destination of 0.4: alpha gives 0.2 + 0.3 = 0.5,
// premultiplied alpha 0.8 + 0.3 = 1.1 before clamping, and reverse subtract 0.4 - 0.2 = 0.2. Code
// 0 is alpha blending, so that is what a material without this setting gets.
constexpr Code kBlendFunctions[] = {
    {0, "alpha: source x alpha + destination x (1 - alpha)"},
    {1, "add: source + destination"},
    {2, "replace: source"},
    {3, "premultiplied alpha: source + destination x (1 - alpha)"},
    {4, "reverse subtract: destination - source x alpha"},
};
// Codes 1 and 2 differ only in the quality hint; kFogValue adds that other numbers still mean fog,
// so 0 alone turns it off.
constexpr Code kFogTypes[] = {{0, "no fog"}, {1, "linear fog, fastest hint"}, {2, "linear fog, nicest hint"}};
constexpr Code kWrapModes[] = {{0, "repeat"}, {1, "clamp to the edge"}};
constexpr Code kCoordGen[] = {
    {0, "the mesh's texture coordinates"},
    {1, "sphere map"},
    {2, "reflection vector (for cube maps)"},
};
// The part before the semicolon is the colour, the part after it the alpha. The three stages have
// separate lists because one number means different things in them: 1 is base colour x texture
// here, but previous x texture in stage 2.
constexpr Code kStage1Functions[] = {
    {0, "base colour x texture; base alpha x texture alpha"},
    {1, "base colour x texture; texture alpha"},
    {2, "texture; texture alpha"},
    {3, "base colour + texture; base alpha + texture alpha"},
};
// Code 2 treats colours as packed vectors: (c - 0.5) x 2 takes 0, 0.5 and 1 to -1, 0 and 1. Codes
// 3 and 4 are blends: with a base value of 0.25 the result is a quarter of the texture and three
// quarters of the previous stage.
constexpr Code kStage2Functions[] = {
    {0, "previous + texture"},
    {1, "previous x texture"},
    {2, "dot product of (previous - 0.5) x 2 and (texture - 0.5) x 2"},
    {3, "texture x base colour + previous x (1 - base colour)"},
    {4, "texture x base alpha + previous x (1 - base alpha)"},
    {5, "previous + texture, keeping the previous alpha"},
};
// Closed with a single entry, so a number that is valid for stage 1 or 2 is outside this list.
constexpr Code kStage3Functions[] = {{0, "previous + texture x base colour"}};
// The code also selects the table in which a QVTexture's id is looked up, so the same id 1 is a
// different texture for each type.
constexpr Code kQVTextureTypes[] = {
    {0, "a ProceduralTexture (its output node)"},
    {1, "a Bitmap"},
    {2, "an Effect2D, brought up to date for the object's time"},
    {3, "a Cubemap"},
};
// The type decides which of the object's attributes count: object and material for 0 and 1, font
// and text for 2.
constexpr Code kObjectTypes[] = {
    {0, "a Model drawn with a Material"},
    {1, "a Genmesh drawn with a Material"},
    {2, "a text drawn with a Font"},
};
// The parameters are the p children after the optional mesh child. Type 0 uses the most, p0 to
// p11, which fits the 16 that kManipulatorChildren allows; type 3 takes its vertices from the mesh
// child.
constexpr Code kManipulatorTypes[] = {
    {0, "grid: p0-p2 counts along x, y, z; p3-p5 steps of the translation, p6-p8 of the rotation (degrees), "
        "p9-p11 of the scale"},
    {1, "line: p0 count; p1-p9 steps of the nine transform values"},
    {2, "wave: the mesh deformed by a wave; p0 phase, p1 amplitude, p2 frequency (radians)"},
    {3, "placement: a copy on every vertex of the manipulator's mesh; p0-p8 that mesh's transform, p9-p11 an "
        "extra turn per vertex (degrees)"},
    {4, "centroid push: copies pushed p0 along the direction from the mesh's centroid"},
};
// Models and Genmeshes are numbered separately, so the number alone does not say which mesh is
// meant.
constexpr Code kManipulatorObjects[] = {{0, "the object number is a Model"}, {1, "the object number is a Genmesh"}};
// The list is closed and has no 4, so 4 counts as an unlisted kind just as 6 does. The kind also
// decides how rtex is read: as a Bitmap for 1, 2 and 5, as a Cubemap for 3.
constexpr Code kClipKinds[] = {
    {0, "the screen"},
    {1, "a Bitmap as a texture target"},
    {2, "a Bitmap as a half-screen texture target"},
    {3, "the six faces of a Cubemap"},
    {5, "six views in a 3 x 2 grid of the current texture target"},
};
// The callers give different phrases for other numbers: a 2 counts as on for the flags of a
// material but as off for face_camera.
constexpr Code kOnOff[] = {{0, "off"}, {1, "on"}};

// The fallback is larger than the listed sizes, so a misspelled or missing word gives a 512 x 512
// texture and not a small one.
constexpr Word kResolutions[] = {{"64x64", "64 x 64"}, {"128x128", "128 x 128"}, {"256x256", "256 x 256"}};
// These are compared as words although they look like numbers, so the list holds "8" and "24" as
// texts.
constexpr Word kBitsPerPixel[] = {{"8", "8 bits: luminance"}, {"24", "24 bits: RGB"}};
// The next two lists have opposite fallbacks and are easy to mix up. An unknown word means a
// constant under this one and a Variable under kAnimatableWords, so writing "const" on a
// material's red makes its value the number of a Variable.
constexpr Word kDynamicWords[] = {{"const", "value is a constant"}, {"dynamic", "value is a Variable"}};
constexpr Word kAnimatableWords[] = {{"static", "value is a constant"}, {"dynamic", "value is a Variable"}};
// The spelling "ortographic" is the word of the format itself, used in the reference's prose too.
// Changing it here would make documents that use it fall under "anything else is a constant".
constexpr Word kProjectionWords[] = {{"const", "value is the field of view in degrees"},
                                     {"dynamic", "value is a Variable giving it"},
                                     {"ortographic", "an orthographic projection (x 0-1 left to right, y 0-1 top to "
                                                     "bottom); value is not read"}};

// ---- Shared elements -----------------------------------------------------------

// A dynamic value in the general rule, with the meaning of its slot.
constexpr Attribute kDynamicAttributes[] = {
    {"type", words(kDynamicWords, "anything else is a constant too"), "\"dynamic\": value names a Variable"},
    {"value", number(), "the constant, or the Variable (number or name)"},
};
// Has the same two attributes as kDynamicAttributes, but with the third word for an orthographic
// projection and with degrees as the unit of the constant.
constexpr Attribute kProjectionAttributes[] = {
    {"type", words(kProjectionWords, "anything else is a constant"), "how the field of view is given"},
    {"value", number(kDegrees), "the constant, or the Variable (number or name)"},
};
// The counterpart of kDynamicAttributes for materials, with the reverse rule: a missing type reads
// as the empty text, which is not "static", so value then names a Variable.
constexpr Attribute kAnimatableAttributes[] = {
    {"type", words(kAnimatableWords, "anything else names a Variable too"),
     "\"static\": value is a constant; anything else makes value a Variable"},
    {"value", number(), "the constant, or the Variable (number or name)"},
};

// Makes a child with the pair type and value. The attribute array is shared by the elements built
// here, and the unit goes on the element, since the shared value attribute has none. The pointers
// are stored and not copied, so pass string literals or other static text.
constexpr Element dynamic_value(const char* name, const char* meaning, const char* unit = nullptr) {
    Element e{name, meaning};
    e.attributes = kDynamicAttributes;
    e.dynamic = Dynamic::variable_when_dynamic;
    e.unit = unit;
    return e;
}

constexpr Attribute kValueInteger[] = {{"value", integer(32, true), "read as an integer"}};

// ---- Variable --------------------------------------------------------------------

constexpr Element kParameterText{"p", "one parameter, as the element's text", {}, number()};

// The 24 are the spline's 12 keys of two numbers each; the other formulas read at most the first
// five, p0 to p4.
constexpr Slot kSegmentChildren[] = {{&kParameterText, Match::position, 0, 24}};
// type is explicitly not required: a missing attribute reads as 0, which is a valid kind, the
// constant.
constexpr Attribute kSegmentAttributes[] = {
    {"type", codes(8, kSegmentKinds), "the segment's formula; x is the time within the segment", false},
    {"length", integer(32, true, kTime), "how long the segment lasts"},
};
// The initialisers follow the field order of Element: attributes, text, dynamic rule, unit,
// named_children, children. The run of {}, none, null and false says "no text, not dynamic, no
// unit, children not found by name" and is there to reach the last field; the same run appears in
// the elements below.
constexpr Element kSegment{"segment", "one piece of the curve; the pieces follow each other in time",
                           kSegmentAttributes, {}, Dynamic::none, nullptr, false, kSegmentChildren};
constexpr Slot kVariableChildren[] = {{&kSegment, Match::position, 0, 16}};
// The loop limits are times on the whole curve, counted from its start and not from a segment.
constexpr Attribute kVariableAttributes[] = {
    {"name", text(32), "the Variable's name (references may use it in source documents)"},
    {"type", integer(8, false), "stored only"},
    {"loop_type", codes(8, kLoopTypes), "whether and how the curve repeats"},
    {"loop_begin", number(kTime), "start of the repeated span"},
    {"loop_end", number(kTime), "end of the repeated span"},
};
// With segments of length 100 and 50, time 120 falls into the second at x = 20, and time 500 keeps
// that segment's value at its end. The value 1 for a Variable without segments means that an
// object whose visible names it is drawn.
constexpr Element kVariable{"Variable",
                            "an animated value: up to 16 segments laid end to end, evaluated at a time; the value "
                            "after the last segment is the last segment's value at its end; a Variable without "
                            "segments is 1",
                            kVariableAttributes, {}, Dynamic::none, nullptr, false, kVariableChildren};

// ---- Light -------------------------------------------------------------------------

constexpr Element kRed = dynamic_value("r", "red, 0-1");
constexpr Element kGreen = dynamic_value("g", "green, 0-1");
constexpr Element kBlue = dynamic_value("b", "blue, 0-1");
constexpr Element kX = dynamic_value("x", "x");
constexpr Element kY = dynamic_value("y", "y");
constexpr Element kZ = dynamic_value("z", "z");
// Matched by position, so the first child is red whatever its name; writing b before r swaps the
// two colours without an unknown name to show for it. kPointChildren and the transform of an
// object work the same way.
constexpr Slot kColourChildren[] = {{&kRed, Match::position, 1, 1},
                                    {&kGreen, Match::position, 1, 1},
                                    {&kBlue, Match::position, 1, 1}};
constexpr Slot kPointChildren[] = {{&kX, Match::position, 1, 1},
                                   {&kY, Match::position, 1, 1},
                                   {&kZ, Match::position, 1, 1}};
constexpr Element kAmbient{"ambient", "the ambient colour", {}, {}, Dynamic::none, nullptr, false, kColourChildren};
// A Light doubles as a named colour: clips and fog read just this child, and the ambient colour
// and position still have to be there because the slots are positional.
constexpr Element kDiffuse{"diffuse", "the diffuse colour; also the clear colour of clips and the colour of fog",
                           {}, {}, Dynamic::none, nullptr, false, kColourChildren};
// w = 1 makes it a point in space and not a direction, so moving an object past the light changes
// how it is lit.
constexpr Element kPosition{"position", "where the light is (w = 1), in the scene's frame", {}, {},
                            Dynamic::none, nullptr, false, kPointChildren};
constexpr Slot kLightChildren[] = {{&kAmbient, Match::position, 1, 1},
                                   {&kDiffuse, Match::position, 1, 1},
                                   {&kPosition, Match::position, 1, 1}};
// Shared by Light, Font, Material and Scene, so a change to the length or wording affects these
// four. Bitmap and Model have no name attribute and are referred to by their file names.
constexpr Attribute kNameAttribute[] = {{"name", text(32), "the item's name (references may use it in source "
                                                           "documents)"}};
constexpr Element kLight{"Light", "a light for materials, a clear colour for clips, a fog colour",
                         kNameAttribute, {}, Dynamic::none, nullptr, false, kLightChildren};

// ---- Textures ----------------------------------------------------------------------

constexpr Slot kLayerChildren[] = {{&kParameterText, Match::position, 0, 25}};
// The type is stored in 32 bits here, while most types in this table have 8. An absent type reads
// as 0, the solid colour, and is therefore not marked as required.
constexpr Attribute kLayerAttributes[] = {
    {"type", codes(32, kLayerTypes), "the generator", false},
    {"name", text(32), "the layer's name (references may use it in source documents)"},
};
constexpr Element kLayer{"Layer", "a 256 x 256 RGB image made by a generator; the parameters p0 ... p24 are its "
                                  "children's texts in order",
                         kLayerAttributes, {}, Dynamic::none, nullptr, false, kLayerChildren};

// This child is taken by position, which makes it input A even when it is called "input". A node
// without an input A still has to write it, with 0, or its first output link would be read in its
// place.
constexpr Element kInputA{"input_a", "the node read as A (number or name; 0: none), whatever this child is called",
                          {}, reference(Table::procedural, 32)};
// Recognised by its exact name in second place. A node that needs no B simply leaves it out, and
// the child after input A is then tried as an output link.
constexpr Element kInputB{"input", "the node read as B", {}, reference(Table::procedural, 32)};
// Links point from a node to its readers, and the reader names the node again as its input. Both
// ends are needed: the evaluation follows the outputs, while the inputs say whether the image
// arrives as A or B.
constexpr Element kOutput{"output", "a node that reads this one (as A or B); the evaluation follows these links",
                          {}, reference(Table::procedural, 32)};
constexpr Element kOperatorParameter{"p", "an operator parameter, as the element's text", {}, number()};
// The order of the slots is the order of reading. The two exact slots in the middle may be empty,
// so their names decide where the links end and the parameters begin; a parameter called "output"
// would be taken as a link.
constexpr Slot kProceduralChildren[] = {{&kInputA, Match::position, 1, 1},
                                        {&kInputB, Match::exact, 0, 1},
                                        {&kOutput, Match::exact, 0, 255},
                                        {&kOperatorParameter, Match::position, 0, 9}};
// Several attributes count for some operators only: layer_id for 101-104, texture_format and
// texture_filter for 255. None of them is marked as required, since that depends on the type.
constexpr Attribute kProceduralAttributes[] = {
    {"name", text(34), "the node's name (references may use it in source documents)"},
    {"type", codes(8, kOperators), "the operator", true},
    {"layer_id", reference(Table::layer, 32), "the Layer read by the layer operators (101-104)"},
    {"texture_format", codes(8, kTextureFormats), "output nodes: the texture's internal format"},
    {"texture_filter", codes(8, kNearestOrLinear, "linear, with mipmaps"), "output nodes: the texture's filter"},
    {"xpos", integer(32, true), "position in an editor's graph; stored only"},
    {"ypos", integer(32, true), "position in an editor's graph; stored only"},
};
constexpr Element kProcedural{"ProceduralTexture",
                              "a node of the image graph: an operator applied to input images (A, B) and a layer; "
                              "output nodes become textures. Children in this order: input A, an optional "
                              "\"input\" (B), the \"output\" links, then up to 9 parameters. The graph is "
                              "evaluated when the document is finished",
                              kProceduralAttributes, {}, Dynamic::none, nullptr, false, kProceduralChildren};

// The text is a reference and not a number, unlike the p of a segment or a Layer: 5 here means
// Variable 5, not the value 5. Effect2D and Genmesh share this element but match it differently.
constexpr Element kVariableParameter{"p", "a Variable (number or name) whose value feeds the next parameter", {},
                                     reference(Table::variable)};
// Match::exact takes the unbroken run of p children at the start. For p, x, p an Effect2D gets one
// Variable, while the filter slot of a Genmesh passes over x and gets both.
constexpr Slot kEffectChildren[] = {{&kVariableParameter, Match::exact, 0, 32}};
// resolution and bpp are words with a fallback, so leaving them out gives 512 x 512 at 24 bits.
// texture_filter stays in the list although it has no effect, so that it counts as a known
// attribute.
constexpr Attribute kEffectAttributes[] = {
    {"name", text(32), "the item's name (references may use it in source documents)"},
    {"type", codes(8, kEffectTypes), "the generator; u0, u1 are the values of its \"p\" Variables", true},
    {"texture_format", codes(8, kTextureFormats), "the texture's internal format"},
    {"texture_filter", codes(8, kNearestOrLinear, "ignored"), "ignored: dynamic textures are always linear"},
    {"resolution", words(kResolutions, "512 x 512"), "the texture's size"},
    {"bpp", words(kBitsPerPixel, "24 bits"), "bits per pixel"},
};
constexpr Element kEffect{"Effect2D",
                          "a texture whose pixels a generator computes from animated values, again whenever a "
                          "material draws it at a new time; its leading children named \"p\" are the Variables",
                          kEffectAttributes, {}, Dynamic::none, nullptr, false, kEffectChildren};

// There is no name attribute: in source documents a Bitmap is referred to by its file name, with
// or without the extension, so two Bitmaps of the same file cannot be told apart by name.
constexpr Attribute kBitmapAttributes[] = {
    {"filename", entry(Entry::image), "the PNG or JPEG entry (in a source folder: images/NAME)", true},
    {"texture_format", codes(8, kTextureFormats), "the texture's internal format"},
    {"texture_filter", codes(8, kBitmapFilters), "the texture's filters"},
};
constexpr Element kBitmap{"Bitmap", "a texture from an image; also a render target for clips of kinds 1, 2 and 5",
                          kBitmapAttributes};

// All six faces are marked as required. Their sizes and channel counts must agree as well, which
// cannot be expressed by the attributes and is therefore said in the element's meaning.
constexpr Attribute kCubemapAttributes[] = {
    {"name", text(32), "the item's name (references may use it in source documents)"},
    {"texture_format", codes(8, kTextureFormats), "the texture's internal format"},
    {"texture_filter", codes(8, kNearestOrLinear, "linear"), "the texture's filter"},
    {"xp", entry(Entry::image), "the +X face", true},
    {"xn", entry(Entry::image), "the -X face", true},
    {"yp", entry(Entry::image), "the +Y face", true},
    {"yn", entry(Entry::image), "the -Y face", true},
    {"zp", entry(Entry::image), "the +Z face", true},
    {"zn", entry(Entry::image), "the -Z face", true},
};
constexpr Element kCubemap{"Cubemap",
                           "a cube-map texture from six images of one size and channel count (faces that "
                           "disagree leave it empty); also a render target for clips of kind 3",
                           kCubemapAttributes};

// The table of id depends on type, which is why it uses Table::texture_record instead of a fixed
// table. With type 1 the id is looked up among the Bitmaps, with type 0 among the
// ProceduralTextures.
constexpr Attribute kQVTextureAttributes[] = {
    {"type", codes(8, kQVTextureTypes), "the kind of texture", true},
    {"id", reference(Table::texture_record, 32), "the record in that kind's table (number or name)", true},
    {"name", text(32), "a name for references in source documents; the player does not read it"},
};
// The step between materials and textures: a texture stage holds one number, and this record adds
// the kind that the number alone could not tell.
constexpr Element kQVTexture{"QVTexture", "a texture as materials name it: a kind and a record of that kind",
                             kQVTextureAttributes};

// ---- Models, generated meshes, fonts -------------------------------------------------

constexpr Attribute kModelAttributes[] = {
    {"filename", entry(Entry::model), "the model entry (in a source folder: models/NAME.obj becomes NAME.mdl)",
     true},
};
constexpr Element kModel{"Model", "a triangle mesh from a model entry of the package", kModelAttributes};

// Match::filter accepts p children anywhere among others. The slot allows 32, while the listed
// generators read p0 to p3 at most.
constexpr Slot kGenmeshChildren[] = {{&kVariableParameter, Match::filter, 0, 32}};
constexpr Attribute kGenmeshAttributes[] = {
    {"name", text(32), "the item's name (references may use it in source documents)"},
    {"type", codes(8, kGenmeshTypes), "the generator; p0 ... p3 are the values of its \"p\" Variables", true},
};
constexpr Element kGenmesh{"Genmesh",
                           "a mesh computed from up to four animated values at the object's time; children not "
                           "named \"p\" are passed over",
                           kGenmeshAttributes, {}, Dynamic::none, nullptr, false, kGenmeshChildren};

// model 0 is how a blank is made: nothing is drawn, and width still moves the cursor. offset and
// width are separate, so a glyph can be shifted left without changing where the next one starts.
constexpr Attribute kGlyphAttributes[] = {
    {"model", reference(Table::model), "the glyph's Model (0: no glyph; the cursor still advances)"},
    {"material", reference(Table::material), "the glyph's Material"},
    {"bitmap", reference(Table::bitmap, 32), "a Bitmap bound to unit 0 while the glyph is drawn (0: none)"},
    {"offset", number(), "moved left before the glyph, along the text's x axis"},
    {"width", number(), "the advance after the glyph"},
};
constexpr Element kGlyph{"glyph", "one glyph; the children are the 87 glyphs in the glyph order",
                         kGlyphAttributes};
// The position of a glyph child is its glyph number plus one, so a character that is not wanted
// still needs its element. The 87 has to agree with kFontGlyphs, from which the reference prints
// the glyph order.
constexpr Slot kFontChildren[] = {{&kGlyph, Match::position, 1, 87}};
constexpr Element kFont{"Font", "the glyphs of text objects: a Model, Material and Bitmap per character",
                        kNameAttribute, {}, Dynamic::none, nullptr, false, kFontChildren};

// ---- Material ------------------------------------------------------------------------

constexpr Attribute kFlagValue[] = {{"value", codes(8, kOnOff, "on"), "0 off, anything else on"}};
constexpr Attribute kBlendValue[] = {{"value", codes(8, kBlendFunctions), "the blend function"}};
// The open phrase matters because numbers above 2 do not turn the fog off; they merely leave out
// the hint.
constexpr Attribute kFogValue[] = {{"value", codes(8, kFogTypes, "linear fog without a hint"), "the fog"}};
// Used by light1, light2 and fogcolor. What 0 leads to differs: no light for the first two, white
// fog for the last.
constexpr Attribute kLightValue[] = {{"value", reference(Table::light, 32), "a Light (number or name), 0 none"}};

// The twin of dynamic_value for materials. It differs in the attribute array and the dynamic rule,
// and the two must be changed together: the array says which word is expected, the rule says what
// other words mean.
constexpr Element animatable(const char* name, const char* meaning, const char* unit = nullptr) {
    Element e{name, meaning};
    e.attributes = kAnimatableAttributes;
    e.dynamic = Dynamic::constant_when_static;
    e.unit = unit;
    return e;
}

// The arrays of the three stages are equal except for the list and wording of function, so a
// change to wrapmode, cgenmode or rotation has to be made three times.
constexpr Attribute stage_attributes_1[] = {
    {"value", reference(Table::qvtexture, 32), "a QVTexture (number or name), 0 none"},
    {"wrapmode", codes(8, kWrapModes), "how coordinates outside 0-1 are taken"},
    {"cgenmode", codes(8, kCoordGen), "where the texture coordinates come from"},
    {"rotation", codes(8, kOnOff, "on"), "non-zero: the generated coordinates turn with the camera"},
    {"function", codes(8, kStage1Functions), "how the texture combines with the base colour"},
};
constexpr Attribute stage_attributes_2[] = {
    {"value", reference(Table::qvtexture, 32), "a QVTexture (number or name), 0 none"},
    {"wrapmode", codes(8, kWrapModes), "how coordinates outside 0-1 are taken"},
    {"cgenmode", codes(8, kCoordGen), "where the texture coordinates come from"},
    {"rotation", codes(8, kOnOff, "on"), "non-zero: the generated coordinates turn with the camera"},
    {"function", codes(8, kStage2Functions), "how the texture combines with stage 1's result"},
};
constexpr Attribute stage_attributes_3[] = {
    {"value", reference(Table::qvtexture, 32), "a QVTexture (number or name), 0 none"},
    {"wrapmode", codes(8, kWrapModes), "how coordinates outside 0-1 are taken"},
    {"cgenmode", codes(8, kCoordGen), "where the texture coordinates come from"},
    {"rotation", codes(8, kOnOff, "on"), "non-zero: the generated coordinates turn with the camera"},
    {"function", codes(8, kStage3Functions), "how the texture combines with stage 2's result"},
};

// The names are written out because each is an attribute of its own in the document. Their number
// has to match the uniforms u1 to u24 in the reference's prose; an attribute left out reads as 0,
// no Variable.
constexpr Attribute kUniformAttributes[] = {
    {"u1", reference(Table::variable, 32), "the Variable fed to uniform u1"},
    {"u2", reference(Table::variable, 32), "u2"},   {"u3", reference(Table::variable, 32), "u3"},
    {"u4", reference(Table::variable, 32), "u4"},   {"u5", reference(Table::variable, 32), "u5"},
    {"u6", reference(Table::variable, 32), "u6"},   {"u7", reference(Table::variable, 32), "u7"},
    {"u8", reference(Table::variable, 32), "u8"},   {"u9", reference(Table::variable, 32), "u9"},
    {"u10", reference(Table::variable, 32), "u10"}, {"u11", reference(Table::variable, 32), "u11"},
    {"u12", reference(Table::variable, 32), "u12"}, {"u13", reference(Table::variable, 32), "u13"},
    {"u14", reference(Table::variable, 32), "u14"}, {"u15", reference(Table::variable, 32), "u15"},
    {"u16", reference(Table::variable, 32), "u16"}, {"u17", reference(Table::variable, 32), "u17"},
    {"u18", reference(Table::variable, 32), "u18"}, {"u19", reference(Table::variable, 32), "u19"},
    {"u20", reference(Table::variable, 32), "u20"}, {"u21", reference(Table::variable, 32), "u21"},
    {"u22", reference(Table::variable, 32), "u22"}, {"u23", reference(Table::variable, 32), "u23"},
    {"u24", reference(Table::variable, 32), "u24"},
};

constexpr Element kBackfaceCulling{"backface_culling", "cull back faces", kFlagValue};
constexpr Element kDepthTest{"depth_test", "test and write depth", kFlagValue};
constexpr Element kNormalization{"normalization", "renormalise normals", kFlagValue};
constexpr Element kWireframe{"wireframe", "draw the triangles' edges only", kFlagValue};
constexpr Element kBlendFunction{"blend_function", "how the drawn colour meets the picture", kBlendValue};
constexpr Element kFogType{"fogtype", "linear fog", kFogValue};
constexpr Element kMaterialRed = animatable("red", "base colour, red (0-1)");
constexpr Element kMaterialGreen = animatable("green", "base colour, green (0-1)");
constexpr Element kMaterialBlue = animatable("blue", "base colour, blue (0-1)");
constexpr Element kMaterialAlpha = animatable("alpha", "base colour, alpha (0-1)");
// The unit becomes part of the phrase in the reference: "an animatable setting, in pixels".
constexpr Element kLineWidth = animatable("linewidth", "line width of wireframe drawing", "pixels");
constexpr Element kFogStart = animatable("fogstart", "distance where the fog starts");
constexpr Element kFogEnd = animatable("fogend", "distance where the fog is complete");
// The order rule exists because a Material looks up its Lights while it is loaded; a Light further
// down the document would not be there yet. The fog colour has no such note.
constexpr Element kLight1{"light1", "the first light (must come before the material in the document)",
                          kLightValue};
constexpr Element kLight2{"light2", "the second light; lights only together with light1", kLightValue};
constexpr Element kFogColor{"fogcolor", "the Light whose diffuse colour is the fog colour (0: white)",
                            kLightValue};
// The stages build on each other: the function of stage 2 starts from the result of stage 1 and
// that of stage 3 from stage 2, so a stage cannot be used while an earlier one is empty.
constexpr Element kTexture1{"texture1", "texture stage 1", stage_attributes_1};
constexpr Element kTexture2{"texture2", "texture stage 2 (needs stage 1)", stage_attributes_2};
constexpr Element kTexture3{"texture3", "texture stage 3 (needs stages 1 and 2)", stage_attributes_3};
// The shader text sits in the element itself, so < and > must be written as entities there. The
// text has no effect while enable_glsl is 0.
constexpr Element kVertexShader{"vertex_shader", "the material's own vertex shader (with enable_glsl)", {},
                                shader()};
constexpr Element kFragmentShader{"fragment_shader", "the material's own fragment shader (with enable_glsl)", {},
                                  shader()};
constexpr Element kGlslUniforms{"glsl_uniforms", "the Variables behind the own shaders' uniforms u1 ... u24",
                                kUniformAttributes};
constexpr Element kEnableGlsl{"enable_glsl", "in the shader path, draw with the material's own shaders",
                              kFlagValue};
// The slots name just their element and keep the default match and counts, because the children of
// a Material are found by name. The order here decides nothing but the order of the rows in the
// reference. A new setting must be added here as well as defined above.
constexpr Slot kMaterialChildren[] = {
    {&kBackfaceCulling}, {&kDepthTest},   {&kNormalization}, {&kWireframe},     {&kBlendFunction},
    {&kFogType},         {&kMaterialRed}, {&kMaterialGreen}, {&kMaterialBlue},  {&kMaterialAlpha},
    {&kLineWidth},       {&kFogStart},    {&kFogEnd},        {&kLight1},        {&kLight2},
    {&kFogColor},        {&kTexture1},    {&kTexture2},      {&kTexture3},      {&kVertexShader},
    {&kFragmentShader},  {&kGlslUniforms}, {&kEnableGlsl},
};
// The true marks children that are found by name. Zero as the default has a visible effect: an
// untextured material without alpha and blend_function uses alpha blending with alpha 0, and
// source x 0 + destination x 1 leaves the picture as it was.
constexpr Element kMaterial{"Material",
                            "how a mesh is drawn; one child per setting, in any order (a later child of the same "
                            "name wins); settings left out are 0: no culling, no depth test, colour (0, 0, 0, 0)",
                            kNameAttribute, {}, Dynamic::none, nullptr, true, kMaterialChildren};

// ---- Scene ------------------------------------------------------------------------------

constexpr Attribute kManipulatorObjectAttributes[] = {
    {"model", reference(Table::model_or_genmesh), "the Model or Genmesh (number or name)"},
    {"type", codes(8, kManipulatorObjects), "what the number names"},
};
// Mind the names: this child is called "manipulator", while the manipulator that contains it is
// the element "modifier".
constexpr Element kManipulatorObject{"manipulator", "the placement manipulator's mesh",
                                     kManipulatorObjectAttributes};
// The parameters are dynamic values, so counts and steps can be animated; a plain number has to be
// written with type "const" and not as the element's text.
constexpr Element kManipulatorParameter = dynamic_value("p", "a parameter of the manipulator");
// The mesh child is recognised by name and has to come first. The parameter slot after it goes by
// position, so a mesh child written later would be counted as a parameter.
constexpr Slot kManipulatorChildren[] = {{&kManipulatorObject, Match::exact, 0, 1},
                                         {&kManipulatorParameter, Match::position, 0, 16}};
constexpr Attribute kManipulatorAttributes[] = {
    {"type", codes(8, kManipulatorTypes), "what it does", true},
};
// The order matters, since each works on the copies so far: a line of 3 followed by a line of 4
// gives 12 copies.
constexpr Element kManipulator{"modifier",
                               "turns the object into copies or deforms it; manipulators run in order, each on the "
                               "copies the one before made",
                               kManipulatorAttributes, {}, Dynamic::none, nullptr, false, kManipulatorChildren};

constexpr Element kTx = dynamic_value("x", "translation x");
constexpr Element kTy = dynamic_value("y", "translation y");
constexpr Element kTz = dynamic_value("z", "translation z");
constexpr Element kRx = dynamic_value("rx", "rotation about X", kDegrees);
constexpr Element kRy = dynamic_value("ry", "rotation about Y", kDegrees);
constexpr Element kRz = dynamic_value("rz", "rotation about Z", kDegrees);
constexpr Element kSx = dynamic_value("sx", "scale x");
constexpr Element kSy = dynamic_value("sy", "scale y");
constexpr Element kSz = dynamic_value("sz", "scale z");
// There is no type attribute, so the value cannot be a constant: 1 does not mean "on" but Variable
// number 1. To show an object throughout, write 0.
constexpr Attribute kVisibleAttributes[] = {
    {"value", reference(Table::variable), "a Variable (number or name); 0: always drawn"}};
constexpr Element kVisible{"visible", "the object is drawn while this Variable is at least 1", kVisibleAttributes};
// A constant that is added, so with an offset of -50 an object takes its values of time 250 at
// clip time 300. It shifts the object against others in the same Scene.
constexpr Attribute kTimeOffsetAttributes[] = {{"value", number(kTime), "added to the clip time"}};
constexpr Element kTimeOffset{"time_offset", "the object's values are taken at clip time + this",
                              kTimeOffsetAttributes};
// Here numbers other than 1 count as off, the reverse of the flags of a material.
constexpr Attribute kFaceCameraAttributes[] = {
    {"value", codes(32, kOnOff, "off"), "1: turned to face the camera"}};
constexpr Element kFaceCamera{"face_camera", "turn the object to face the camera", kFaceCameraAttributes};
// Twelve places come before the manipulators, and they are read by position. The last three have
// min 0, but they can be left out from the end only: without time_offset, face_camera would be
// read as the time offset, and a manipulator needs all twelve before it.
constexpr Slot kObjectChildren[] = {
    {&kTx, Match::position, 1, 1},         {&kTy, Match::position, 1, 1},          {&kTz, Match::position, 1, 1},
    {&kRx, Match::position, 1, 1},         {&kRy, Match::position, 1, 1},          {&kRz, Match::position, 1, 1},
    {&kSx, Match::position, 1, 1},         {&kSy, Match::position, 1, 1},          {&kSz, Match::position, 1, 1},
    {&kVisible, Match::position, 0, 1},    {&kTimeOffset, Match::position, 0, 1},  {&kFaceCamera, Match::position, 0, 1},
    {&kManipulator, Match::position, 0, 7},
};
// object and material belong to types 0 and 1, font and text to type 2. The table of object covers
// Models and Genmeshes together because the type, not the attribute, decides between them.
constexpr Attribute kObjectAttributes[] = {
    {"name", text(32), "informational"},
    {"type", codes(8, kObjectTypes), "what is drawn"},
    {"object", reference(Table::model_or_genmesh), "the Model (type 0) or Genmesh (type 1), number or name"},
    {"material", reference(Table::material), "the Material (types 0 and 1)"},
    {"font", reference(Table::font), "the Font (type 2)"},
    {"text", text(32), "the text (type 2), UTF-8; every character needs a glyph in the font"},
};
constexpr Element kObject{"object",
                          "one thing drawn: the model is scaled, turned about Z, then Y, then X, and moved; "
                          "children 1-9 are the transform, then visibility, time offset, face-camera, then up to 7 "
                          "manipulators (children are read by position: their names are a convention)",
                          kObjectAttributes, {}, Dynamic::none, nullptr, false, kObjectChildren};
// The objects are drawn in this order, which matters for blended materials and for those without a
// depth test.
constexpr Slot kSceneChildren[] = {{&kObject, Match::position, 0, 255}};
constexpr Element kScene{"Scene", "the objects a clip draws, in order", kNameAttribute, {}, Dynamic::none,
                         nullptr, false, kSceneChildren};

// ---- Track ------------------------------------------------------------------------------

constexpr Element kCamX = dynamic_value("x", "camera position x");
constexpr Element kCamY = dynamic_value("y", "camera position y");
constexpr Element kCamZ = dynamic_value("z", "camera position z");
constexpr Element kPitch = dynamic_value("pitch", "camera turn about X", kDegrees);
constexpr Element kYaw = dynamic_value("yaw", "camera turn about Y", kDegrees);
constexpr Element kRoll = dynamic_value("roll", "camera turn about Z", kDegrees);
// Written out instead of made by dynamic_value, because it has its own attribute array with the
// third word. It keeps the usual dynamic rule, so words other than the listed ones still give a
// constant.
constexpr Element kFov{"fov", "vertical field of view", kProjectionAttributes, {}, Dynamic::variable_when_dynamic,
                       kDegrees};
constexpr Element kFar = dynamic_value("far", "far plane distance (the near plane is at 0.1)");
// 16 / 9 = 1.777778. It is given by the clip and not taken from the target, so a clip that draws
// into a square texture can use 1.
constexpr Element kAspect = dynamic_value("aspect", "width / height of the projection (16:9 is 1.777778)");
// All nine are required and go by position. Even an orthographic clip, whose field of view value
// is not read, keeps the fov element, so that far and aspect stay the eighth and ninth child.
constexpr Slot kClipChildren[] = {
    {&kCamX, Match::position, 1, 1},  {&kCamY, Match::position, 1, 1}, {&kCamZ, Match::position, 1, 1},
    {&kPitch, Match::position, 1, 1}, {&kYaw, Match::position, 1, 1},  {&kRoll, Match::position, 1, 1},
    {&kFov, Match::position, 1, 1},   {&kFar, Match::position, 1, 1},  {&kAspect, Match::position, 1, 1},
};
// Times are relative: a first clip of length 1000 with no gap, then one with space_before 50 and
// length 200, which runs from 1050 to 1250. With offset 10, its clip time at 1100 is 50 + 10 = 60.
// For the clear flags only the lowest bit counts, so 2 is off and 3 is on.
constexpr Attribute kClipAttributes[] = {
    {"id", reference(Table::scene), "the Scene drawn (number or name; 0: nothing drawn)"},
    {"space_before", integer(32, true, kTime), "the gap after the previous clip's end"},
    {"length", integer(32, true, kTime), "how long the clip lasts", true},
    {"offset", integer(32, true, kTime), "added to the time within the clip: the clip time"},
    {"type", codes(8, kClipKinds), "where the clip draws"},
    {"rtex", reference(Table::render_target), "the Bitmap (kinds 1, 2, 5) or Cubemap (kind 3) drawn into"},
    {"clearcolor", reference(Table::light), "the Light whose diffuse colour clears (0: black)"},
    {"clearcolorbuffer", integer(32, true), "lowest bit: clear the colour"},
    {"clearzbuffer", integer(32, true), "lowest bit: clear the depth"},
    {"allowfreemove", integer(32, true), "lowest bit: free camera offsets apply (none in the player)"},
};
constexpr Element kClip{"clip",
                        "one stretch of the track: a Scene seen from a camera; the camera is turned about Z "
                        "(roll), then X (pitch), then Y (yaw) and looks down -Z with +Y up",
                        kClipAttributes, {}, Dynamic::none, nullptr, false, kClipChildren};
constexpr Slot kTrackChildren[] = {{&kClip, Match::position, 0, 255}};
// In documents the element carries its number, Track1 to Track24; find_item maps these names to
// this one description.
constexpr Element kTrack{"Track", "the clips of one of the 24 tracks, one after the other in time; tracks are "
                                  "drawn in order 1 to 24, later ones over earlier ones",
                         {}, {}, Dynamic::none, nullptr, false, kTrackChildren};

// ---- Document and sections ------------------------------------------------------------------

constexpr Attribute kDocumentAttributes[] = {
    {"title", text(64), "the demo's title"},
    {"enable_texture_combiners", integer(8, false), "stored only"},
};
// It declares no slots: the names of sections are free, so there is no list of children to check
// by name or place. The sections with a meaning of their own follow as separate elements.
constexpr Element kDocument{"Demo", "the document element (its name is not examined); its children are sections",
                            kDocumentAttributes};
// The offset is in milliseconds, while the times of clips and segments are in hundredths of a
// second: 1500 here is 1.5 seconds, or 150 on the timeline.
constexpr Attribute kMusicAttributes[] = {
    {"file", entry(Entry::music), "the OGG Vorbis file beside the package or in music/", true},
    {"offset", integer(32, true, "milliseconds"), "when the music starts on the demo clock"},
};
constexpr Element kMusic{"Music", "the music section (not the first section)", kMusicAttributes};
// Changing this name does not select another loading screen, since the entry name is fixed.
constexpr Attribute kLoadingScreenAttributes[] = {
    {"file", text(32), "stored only: the loading screen is always the entry loading.xmlz"},
};
constexpr Element kLoadingScreen{"LoadingScreen", "the loading-screen section", kLoadingScreenAttributes};

// The order is the order of the reference, and Track must stay last, because find_item takes the
// last entry for it. The examples use each other's names, so rename them together. They also fit
// in their numbers: "spin" reaches 400 x 0.9 = 360 degrees when it loops, so the turning object
// does not jump, and the bricks are 256 / 4 = 64 pixels wide with every second row moved by 32,
// half a brick.
constexpr Item kItems[] = {
    {"Variable", Table::variable, &kVariable, "an animated value",
     "<Variable name=\"spin\" loop_type=\"1\" loop_begin=\"0\" loop_end=\"400\">\n"
     "  <segment type=\"1\" length=\"400\"><p>0.9</p><p>0</p></segment>\n"
     "</Variable>"},
    {"Light", Table::light, &kLight, "a light, a clear colour, a fog colour",
     "<Light name=\"sun\">\n"
     "  <ambient><r type=\"const\" value=\"0.2\"/><g type=\"const\" value=\"0.2\"/><b type=\"const\" "
     "value=\"0.25\"/></ambient>\n"
     "  <diffuse><r type=\"const\" value=\"1\"/><g type=\"const\" value=\"0.9\"/><b type=\"const\" "
     "value=\"0.8\"/></diffuse>\n"
     "  <position><x type=\"const\" value=\"10\"/><y type=\"const\" value=\"20\"/><z type=\"const\" "
     "value=\"10\"/></position>\n"
     "</Light>"},
    {"Layer", Table::layer, &kLayer, "a generated image for procedural textures",
     "<Layer type=\"4\" name=\"bricks\">\n"
     "  <p>0.6</p><p>0.3</p><p>0.2</p><p>0.8</p><p>0.8</p><p>0.8</p><p>8</p><p>4</p><p>3</p><p>3</p><p>32</p>\n"
     "</Layer>"},
    {"ProceduralTexture", Table::procedural, &kProcedural, "a node of the image graph",
     "<ProceduralTexture name=\"wall\" type=\"101\" layer_id=\"bricks\">\n"
     "  <input_a>0</input_a><output>wall_out</output><p>0</p><p>1</p>\n"
     "</ProceduralTexture>\n"
     "<ProceduralTexture name=\"wall_out\" type=\"255\" texture_format=\"0\" texture_filter=\"2\">\n"
     "  <input_a>wall</input_a>\n"
     "</ProceduralTexture>"},
    {"Effect2D", Table::effect, &kEffect, "a texture generated while the demo plays",
     "<Effect2D name=\"plasma\" type=\"1\" resolution=\"256x256\" bpp=\"24\"><p>spin</p></Effect2D>"},
    {"Bitmap", Table::bitmap, &kBitmap, "a texture from an image",
     "<Bitmap filename=\"stone.png\" texture_format=\"0\" texture_filter=\"2\"/>"},
    {"Cubemap", Table::cubemap, &kCubemap, "a cube-map texture from six images",
     "<Cubemap name=\"sky\" texture_filter=\"1\" xp=\"sky_xp.png\" xn=\"sky_xn.png\" yp=\"sky_yp.png\" "
     "yn=\"sky_yn.png\" zp=\"sky_zp.png\" zn=\"sky_zn.png\"/>"},
    {"QVTexture", Table::qvtexture, &kQVTexture, "a texture as materials name it",
     "<QVTexture name=\"wall_texture\" type=\"0\" id=\"wall_out\"/>"},
    {"Model", Table::model, &kModel, "a mesh from the package", "<Model filename=\"knot.mdl\"/>"},
    {"Genmesh", Table::genmesh, &kGenmesh, "a mesh computed while the demo plays",
     "<Genmesh name=\"pond\" type=\"1\"><p>spin</p></Genmesh>"},
    {"Font", Table::font, &kFont, "the glyphs of text objects",
     "<Font name=\"title\">\n"
     "  <glyph model=\"glyph_a\" material=\"gold\" bitmap=\"0\" offset=\"0\" width=\"1.2\"/>\n"
     "  <!-- ... 87 glyph elements in the glyph order ... -->\n"
     "</Font>"},
    {"Material", Table::material, &kMaterial, "how a mesh is drawn",
     "<Material name=\"gold\">\n"
     "  <depth_test value=\"1\"/><backface_culling value=\"1\"/><blend_function value=\"2\"/>\n"
     "  <red type=\"static\" value=\"1\"/><green type=\"static\" value=\"0.8\"/><blue type=\"static\" "
     "value=\"0.3\"/><alpha type=\"static\" value=\"1\"/>\n"
     "  <light1 value=\"sun\"/>\n"
     "  <texture1 value=\"wall_texture\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>\n"
     "</Material>"},
    {"Scene", Table::scene, &kScene, "the objects a clip draws",
     "<Scene name=\"hall\">\n"
     "  <object name=\"knot\" type=\"0\" object=\"knot.mdl\" material=\"gold\">\n"
     "    <x type=\"const\" value=\"0\"/><y type=\"const\" value=\"0\"/><z type=\"const\" value=\"0\"/>\n"
     "    <rx type=\"const\" value=\"0\"/><ry type=\"dynamic\" value=\"spin\"/><rz type=\"const\" value=\"0\"/>\n"
     "    <sx type=\"const\" value=\"1\"/><sy type=\"const\" value=\"1\"/><sz type=\"const\" value=\"1\"/>\n"
     "    <visible value=\"0\"/><time_offset value=\"0\"/><face_camera value=\"0\"/>\n"
     "  </object>\n"
     "</Scene>"},
    {"Track", Table::none, &kTrack, "the clips of one track (Track1 ... Track24)",
     "<Track1>\n"
     "  <clip id=\"hall\" space_before=\"0\" length=\"1000\" offset=\"0\" type=\"0\" clearcolor=\"0\" "
     "clearcolorbuffer=\"1\" clearzbuffer=\"1\">\n"
     "    <x type=\"const\" value=\"0\"/><y type=\"const\" value=\"2\"/><z type=\"const\" value=\"8\"/>\n"
     "    <pitch type=\"const\" value=\"10\"/><yaw type=\"const\" value=\"0\"/><roll type=\"const\" value=\"0\"/>\n"
     "    <fov type=\"const\" value=\"60\"/><far type=\"const\" value=\"100\"/><aspect type=\"const\" "
     "value=\"1.777778\"/>\n"
     "  </clip>\n"
     "</Track1>"},
};

}  // namespace

// Gives the words for a table as they appear in the reference. The last three cases are not tables
// of items but stand for a choice that another attribute makes, so their text names the
// alternatives.
const char* table_name(Table table) {
    switch (table) {
        case Table::none: return "nothing";
        case Table::scene: return "Scene";
        case Table::material: return "Material";
        case Table::light: return "Light";
        case Table::layer: return "Layer";
        case Table::procedural: return "ProceduralTexture";
        case Table::variable: return "Variable";
        case Table::effect: return "Effect2D";
        case Table::model: return "Model";
        case Table::bitmap: return "Bitmap";
        case Table::genmesh: return "Genmesh";
        case Table::qvtexture: return "QVTexture";
        case Table::cubemap: return "Cubemap";
        case Table::font: return "Font";
        case Table::model_or_genmesh: return "Model or Genmesh";
        case Table::texture_record: return "texture of the kind \"type\" gives";
        case Table::render_target: return "Bitmap or Cubemap";
    }
    // For a value outside the enumerators; the answer is the same as for Table::none.
    return "nothing";
}

// A view of the static array, in reference order; it stays valid for the whole run.
std::span<const Item> items() { return kItems; }

// Finds the description of an element name in a document and returns null for an unknown one. The
// comparison is exact, so "light" does not find Light. The pointer refers to static data and is
// not to be freed.
const Item* find_item(const char* name) {
    // strcmp and strncmp must not be given a null pointer, so a missing name is answered here.
    if (name == nullptr) return nullptr;
    for (const Item& i : kItems) {
        // Track is left out of this comparison by its Table::none and handled by the test below.
        if (std::strcmp(i.name, name) == 0 && i.table != Table::none) return &i;
    }
    // Compares the first five characters, so Track1 and Track24 both give the last entry of
    // kItems. The rest of the name is not examined here, so the number has to be checked by
    // whoever needs it.
    if (std::strncmp(name, "Track", 5) == 0) return &kItems[std::size(kItems) - 1];
    return nullptr;
}

// The way back from a reference to the item it points to. The combined tables, model_or_genmesh,
// texture_record and render_target, have no entry of their own and give null, so the caller has to
// settle on one real table first. Table::none gives null too, although Track carries it.
const Item* item_of_table(Table table) {
    for (const Item& i : kItems) {
        if (i.table == table && table != Table::none) return &i;
    }
    return nullptr;
}

// The sections are kept out of kItems because they are not numbered items, so they are reached
// through functions of their own.
const Element& document_element() { return kDocument; }
const Element& music_section() { return kMusic; }
const Element& loading_screen_section() { return kLoadingScreen; }

}  // namespace qv::schema
