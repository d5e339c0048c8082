#pragma once
// A demo drawn the way the player draws it, in a window of qvtool's: the demo
// window with its GL state, the loaded documents, and frames drawn at any
// time through the player's own frame composition (compose_frame). render,
// capture and preview all draw through it. Needs: SDL video started
// (tool_video_init); everything else it sets up itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/gl_caps.h"
#include "display/run_options.h"
#include "tool/document.h"

namespace qv {

struct SessionOptions {
    std::uint32_t width = 640;
    std::uint32_t height = 360;
    float aspect = 0.0f;  // 0: width / height
    bool glsl = true;
    bool vbo = true;
    bool force_pbo = false;
    bool hidden = true;
    bool verbose = false;  // log the capability decisions
};

class DemoSession {
public:
    DemoSession() = default;
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;
    // Destroys the documents while the GL context still exists, then closes the window.
    ~DemoSession();

    // Opens the demo window with its context and sets the GL defaults.
    bool open_window(const SessionOptions& options, std::string& error);

    // Starts SDL's video, opens the window and loads DOC: what every command
    // that draws does first.
    bool start(const SessionOptions& options, const std::string& doc, DocPart part, std::string& error);

    // Loads DOC (a package, a document or a source folder) as the player would,
    // replacing what was loaded only when it succeeds.
    bool load(const std::string& doc, DocPart part, std::string& error);

    // Loads the same document again from the start (a source folder is not
    // built again): everything that depends on the frames drawn before starts
    // over, as in a fresh render.
    bool restart(std::string& error);

    // Clears the whole window, colour and depth, to black, as a fresh window
    // starts.
    void clear() const;

    // Draws the shown document at `time` into the back buffer; returns how many
    // tracks drew a scene.
    int draw(DemoTime time);

    // The view rectangle's pixels, rows top to bottom, RGB.
    void read_view(std::vector<std::uint8_t>& rgb) const;

    void swap() const;

    Demo& demo() { return document_->demo(); }
    bool loaded() const { return document_ != nullptr; }
    const ViewRect& view() const { return view_; }
    const RunOptions& run_options() const { return options_; }
    const GlCaps& caps() const { return caps_; }
    std::string music_path() const { return document_ != nullptr ? document_->music_path() : std::string(); }

private:
    // Loads `next` (opened) in place of the current document.
    void replace(std::unique_ptr<ToolDocument> next);

    std::unique_ptr<ToolDocument> document_;
    RunOptions options_;
    GlCaps caps_{};
    ViewRect view_;
    bool window_ = false;
};

}  // namespace qv
