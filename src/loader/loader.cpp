/*
 * Parses a document into a tree, then turns its items into Demo records one call at a time.
 * load_document sets up the walk and a fresh Demo; each step_loader call asks walk_next for the
 * next item and passes it to its reader; finish_document is for after the last step. The walk
 * holds bare pointers into the tree that root owns, so the tree must outlive the stepping.
 * find_package_in opens a package and prepares both of its documents, and close_package releases
 * them.
 */
#include "loader/loader.h"

#include <cstring>
#include <string>

#include "display/gl_check.h"
#include "loader/item_readers.h"
#include "package/doc_read.h"
#include "package/package.h"
#include "texture/texture_items.h"

namespace qv {
namespace {

// Fills the Demo's opening fields from the document element, the root's first child. Without a
// tree the Demo still exists, with combiners on and the title "demo", so callers can use
// loader.demo either way.
void start_demo(DemoLoader& loader) {
    loader.demo = create_demo();
    copy_field(loader.demo->music_file, "");
    loader.demo->music_offset = 0;
    const XmlNode* document = loader.root ? loader.root->first_child : nullptr;
    if (loader.root) {
        loader.demo->enable_texture_combiners =
            static_cast<std::uint8_t>(attr_int(document, "enable_texture_combiners"));
        attr_field(loader.demo->title, document, "title");
    } else {
        loader.demo->enable_texture_combiners = 1;
        copy_field(loader.demo->title, "demo");
    }
}

// Names the item just read, for the GL error check: its number in the
// document, its element and its name (or file name).
void check_gl_after_item(const DemoLoader& loader, const XmlNode* item) {
    const char* name = xml_attribute(item, "name");
    if (name == nullptr) name = xml_attribute(item, "filename");
    const std::string title(field_view(loader.demo->title));
    gl_check("after loading item %d of \"%s\": %s \"%s\"", loader.done + 1, title.c_str(), xml_name(item),
             name != nullptr ? name : "");
}

}  // namespace

// Descends from the root through the document element to the first section and its first item. The
// first section's name is not tested, so even one called "Music" gives its children as items.
DocumentWalk start_walk(const XmlNode* root) {
    DocumentWalk walk;
    const XmlNode* document = root != nullptr ? root->first_child : nullptr;
    walk.section = document != nullptr ? document->first_child : nullptr;
    walk.item = walk.section != nullptr ? walk.section->first_child : nullptr;
    return walk;
}

namespace {
enum WalkPhase : std::uint8_t { WALK_ITEMS = 0, WALK_AFTER_MUSIC = 1, WALK_AFTER_LOADING_SCREEN = 2 };
}  // namespace

// Sections A (two items), Music, LoadingScreen, Music give item, item, music, loading_screen, and
// then the last section's children as items, since neither name is tested after a LoadingScreen. A
// Music or LoadingScreen section is returned before the walk moves off it; phase makes the next
// call do that move.
WalkStep walk_next(DocumentWalk& w, const XmlNode*& node) {
    node = nullptr;
    for (;;) {
        if (w.section == nullptr) return WalkStep::end;
        bool test_music = true;
        bool test_loading_screen = true;
        if (w.phase == WALK_AFTER_MUSIC || w.phase == WALK_AFTER_LOADING_SCREEN) {
            test_music = false;
            test_loading_screen = w.phase == WALK_AFTER_MUSIC;
            w.phase = WALK_ITEMS;
            w.section = w.section->next_sibling;
            if (w.section == nullptr) return WalkStep::end;
        } else if (w.item != nullptr) {
            node = w.item;
            w.item = w.item->next_sibling;
            return WalkStep::item;
        } else {
            w.section = w.section->next_sibling;
            if (w.section == nullptr) return WalkStep::end;
        }
        if (test_music && node_named(w.section, "Music")) {
            node = w.section;
            w.phase = WALK_AFTER_MUSIC;
            return WalkStep::music;
        }
        if (test_loading_screen && node_named(w.section, "LoadingScreen")) {
            node = w.section;
            w.phase = WALK_AFTER_LOADING_SCREEN;
            return WalkStep::loading_screen;
        }
        w.item = w.section->first_child;
    }
}

void load_document(DemoLoader& loader, const char* text) {
    loader.root.reset();
    loader.total = 0;
    loader.done = 0;
    // The old walk pointed into the tree freed above, so it must not survive it, even when text is
    // null.
    loader.walk = DocumentWalk{};
    if (text != nullptr) {
        loader.root = parse_xml(text);
        loader.walk = start_walk(loader.root.get());
        std::int32_t total = 0;
        for (const XmlNode* s = loader.walk.section; s != nullptr; s = s->next_sibling) {
            for (const XmlNode* i = s->first_child; i != nullptr; i = i->next_sibling) ++total;
        }
        loader.total = total;
    }
    // Comes last because it reads the new root.
    start_demo(loader);
}

void read_document(std::FILE* package_file, const char* entry_name, DemoLoader& loader) {
    const auto entry = package_file != nullptr && entry_name != nullptr
                           ? read_compressed_entry(package_file, entry_name)
                           : std::nullopt;
    load_document(loader, entry ? entry->text() : nullptr);
}

// Music and LoadingScreen sections are absorbed in the loop without costing a step; the call ends
// after one item. An item whose name has no reader still counts as done.
int step_loader(DemoLoader& loader, std::FILE* package_file, const GlCaps& caps,
                const LoadOptions& options) {
    if (loader.walk.section == nullptr || !loader.demo) return 100;
    Demo& demo = *loader.demo;
    const XmlNode* node = nullptr;
    for (;;) {
        const WalkStep step = walk_next(loader.walk, node);
        if (step == WalkStep::end) return 100;
        if (step == WalkStep::item) break;
        if (step == WalkStep::music) {
            // A missing attribute keeps the earlier value, so a later Music section overrides just
            // what it names.
            if (const char* file = xml_attribute(node, "file")) copy_field(demo.music_file, file);
            if (const char* offset = xml_attribute(node, "offset")) demo.music_offset = parse_int(offset);
        } else if (const char* file = xml_attribute(node, "file")) {
            copy_field(demo.loading_screen_file, file);
        }
    }

    if (ItemReader read = item_reader_for(xml_name(node))) {
        LoadContext ctx{demo, package_file, caps, options};
        read(ctx, node);
    }
    if (gl_check_on()) check_gl_after_item(loader, node);
    ++loader.done;
    if (loader.total <= 0) return 99;
    const float percent =
        static_cast<float>(loader.done) / static_cast<float>(loader.total) * 100.0f;
    const int p = static_cast<int>(percent);
    // Capped at 99, so 100 comes only when the walk is at its end: three items give 33, 66 and 99,
    // and the fourth call gives 100.
    return p < 99 ? p : 99;
}

void finish_document(DemoLoader& loader, const LoadOptions& options) {
    if (!loader.demo) return;
    finish_textures(loader.demo->procedural_textures, loader.demo->layers, options.keep_pixels != 0);
    if (gl_check_on()) {
        const std::string title(field_view(loader.demo->title));
        gl_check("after evaluating the procedural textures of \"%s\"", title.c_str());
    }
}

int find_package_in(Package& package, const char* directory, bool glsl_mode, bool keep_pixels,
                    bool active_path_only) {
    package.file_name.clear();
    package.state.reset();
    OpenedPackage found = open_first_package(directory);
    package.file_name = found.file_name;
    // file_name takes what the search reported in either case. Past this line a state exists even
    // when the file could not be opened, then with a null file and empty loaders.
    if (found.status == PACKAGE_NOT_FOUND) return PACKAGE_NOT_FOUND;
    package.state = std::make_unique<PackageLoaderState>();
    LoadOptions& options = package.state->options;
    options.glsl_mode = glsl_mode ? 1 : 0;
    options.keep_pixels = keep_pixels ? 1 : 0;
    options.active_path_only = active_path_only ? 1 : 0;
    if (found.status != PACKAGE_FOUND) return found.status;
    package.state->file = found.file;
    read_document(found.file, "loading.xmlz", package.state->loading);
    read_document(found.file, "demo.xmlz", package.state->demo);
    return PACKAGE_FOUND;
}

int find_package(Package& package, bool glsl_mode, bool keep_pixels, bool active_path_only) {
    return find_package_in(package, ".", glsl_mode, keep_pixels, active_path_only);
}

void close_package(Package& package, const GlCaps& caps) {
    package.file_name.clear();
    if (!package.state) return;
    if (package.state->file != nullptr) std::fclose(package.state->file);
    package.state->file = nullptr;
    destroy_document(package.state->loading, caps);
    destroy_document(package.state->demo, caps);
    package.state.reset();
}

}  // namespace qv
