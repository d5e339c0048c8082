#include "loader/demo.h"

namespace qv {

std::unique_ptr<Demo> create_demo() {
    auto demo = std::make_unique<Demo>();
    copy_field(demo->music_file, "no_music");
    demo->music_offset = 0;
    copy_field(demo->loading_screen_file, "no_loading_screen");
    demo->timeline = std::make_unique<Timeline>();
    return demo;
}

}  // namespace qv
