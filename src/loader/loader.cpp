#include "loader/loader.h"

namespace qv {

void read_document(std::FILE* /*package_file*/, const char* /*entry_name*/, DemoLoader& loader) {
    loader.root.reset();
    loader.total = 0;
    loader.done = 0;
    loader.section = nullptr;
    loader.item = nullptr;
    loader.demo = create_demo();
    copy_field(loader.demo->music_file, "");
    loader.demo->music_offset = 0;
    loader.demo->enable_texture_combiners = 1;
    copy_field(loader.demo->title, "demo");
}

int step_loader(DemoLoader& loader, std::FILE* /*package_file*/, const GlCaps& /*caps*/,
                const LoadOptions& /*options*/) {
    if (loader.section == nullptr) return 100;
    return 100;
}

void finish_document(DemoLoader& /*loader*/, const LoadOptions& /*options*/) {}

}  // namespace qv
