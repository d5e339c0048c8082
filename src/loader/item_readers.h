#pragma once
// The item table: which reader a document item goes to, by element name, and
// the readers of the items the loader owns itself. Each reader appends one
// record (or, for tracks, the clips of one track) to its table and raises the
// reference counts of what it names. Needs: a GL context while loading for the
// items that create GL objects.
#include <cstdio>

#include "display/gl_caps.h"
#include "loader/demo.h"
#include "package/xml.h"

namespace qv {

struct LoadOptions;

// What a reader may use while loading one item.
struct LoadContext {
    Demo& demo;
    std::FILE* package_file;  // may be null (documents read outside a package)
    const GlCaps& caps;
    const LoadOptions& options;
};

using ItemReader = void (*)(LoadContext&, const XmlNode*);

struct ItemType {
    const char* name;  // the element name, exactly
    ItemReader read;
};

// The item types, in the order names are tested. Any other name beginning with
// "Track" is a track (read_track).
extern const ItemType kItemTypes[13];

// The reader of an item name, or nullptr for a name no reader takes.
ItemReader item_reader_for(const char* name);

// Items of the loader's own records.
void read_variable(LoadContext& ctx, const XmlNode* item);
void read_model(LoadContext& ctx, const XmlNode* item);
void read_font(LoadContext& ctx, const XmlNode* item);
void read_scene(LoadContext& ctx, const XmlNode* item);
void read_track(LoadContext& ctx, const XmlNode* item);

// The glyph table of a Font item; raises the counts of the models and bitmaps it names.
void read_font_fields(Font& font, SlotTable<Model>& models, SlotTable<Bitmap>& bitmaps, const XmlNode* item);

// Releases every model's mesh arrays and, when vertex buffers are in use, its buffers.
void release_models(SlotTable<Model>& models, bool vbo_in_use);

}  // namespace qv
