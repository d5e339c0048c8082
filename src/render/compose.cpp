/*
 * Composes a frame by taking the timeline's tracks in order, finding the clip that is active on
 * each and drawing its scene to the screen, a 2D target, a cube map or a grid of views. For a
 * clip, the destination is chosen first, then the projection, then the clears, and last the view
 * matrix and scene of each pass. The shared CompositionState carries the open target from one
 * track to the next, so track order decides what lands where.
 */
#include "render/compose.h"

#include <GL/glew.h>

#include <array>
#include <string>

#include "display/gl_check.h"
#include "loader/track.h"
#include "render/draw_scene.h"
#include "display/matrix.h"
#include "render/render_target.h"
#include "core/variable.h"

namespace qv {

CompositionState& composition_state() {
    // One instance lives as long as the process; compose_frame overwrites every field before its
    // track loop, so nothing carries over between frames.
    static CompositionState state;
    return state;
}

namespace {

constexpr std::uint32_t kIndexSpan = 100 * kTrackIndexEntries;

// Camera values 0..8 of a clip at clip time clip_time; value 6 is left to the
// projection, which knows its mode.
std::array<float, 9> camera_values(const Clip& clip, Demo& demo, DemoTime clip_time) {
    std::array<float, 9> v{};
    // Index 6 is skipped and stays 0 in the result; set_projection reads clip.camera[6] itself.
    for (int k : {0, 1, 2, 3, 4, 5, 7, 8}) {
        v[static_cast<std::size_t>(k)] = dynamic_value_at(
            clip.camera[static_cast<std::size_t>(k)], clip.camera_dynamic(k), demo.variables, clip_time);
    }
    // Free movement shifts values 0 to 4 only, so value 5 and the projection values 7 and 8 stay
    // as the clip has them.
    if (clip.clear_flags & CLIP_FREE_MOVE) {
        for (std::size_t k = 0; k < 5; ++k) v[k] = v[k] + demo.free_move_offset[k];
    }
    return v;
}

// The clear colour is a light's number, and values 3 to 5 of that light are the red, green and
// blue. For green, i = 1 gives k = 4, tested with mask bit 0x10. Number 0 or an unknown light
// gives opaque black.
void set_clear_color(const Clip& clip, Demo& demo, DemoTime clip_time) {
    const Light* light = clip.clear_color != 0 ? demo.lights.at(clip.clear_color) : nullptr;
    if (light == nullptr) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int k = 3 + i;
        rgb[i] = dynamic_value_at(light->values[static_cast<std::size_t>(k)],
                                  (light->dynamic_mask & (1u << k)) != 0, demo.variables, clip_time);
    }
    glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
}

void set_projection(const Clip& clip, Demo& demo, DemoTime clip_time, const std::array<float, 9>& v) {
    if (clip.projection_mode == PROJECTION_ORTHOGRAPHIC) {
        orthographic(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
        return;
    }
    // In constant mode value 6 is a plain number; otherwise it names a variable that is evaluated
    // at clip time.
    const float fov = clip.projection_mode == PROJECTION_CONSTANT
                          ? clip.camera[6].constant()
                          : variable_value_at(demo.variables, clip.camera[6].variable(), clip_time);
    perspective(fov, v[8], 0.1f, v[7]);
}

// Names the clip just drawn, for the GL error check.
void check_gl_after_clip(const Demo& demo, DemoTime time, int track, const ClipAt& active) {
    const Clip& clip = *active.clip;
    const Scene* scene = clip.scene != 0 ? demo.scenes.at(clip.scene) : nullptr;
    // The copy gives the name a terminating NUL for the %s below, and it must outlive the call
    // that reads c_str().
    const std::string scene_name = scene != nullptr ? std::string(field_view(scene->name)) : std::string();
    gl_check("in the frame at time %u, track %d, clip %d (kind %u, scene %u \"%s\")", time, track,
             active.position, clip.kind, clip.scene, scene_name.c_str());
}

// With neither flag set the earlier picture stays, which lets a track draw over the ones before
// it.
void clear_buffers(std::uint8_t clear_flags) {
    if (clear_flags & CLIP_CLEAR_COLOR) glClear(GL_COLOR_BUFFER_BIT);
    if (clear_flags & CLIP_CLEAR_DEPTH) glClear(GL_DEPTH_BUFFER_BIT);
}

}  // namespace

int compose_frame(Demo& demo, DemoTime time, std::uint32_t width, std::uint32_t height,
                  const ViewRect& view, const GlCaps& caps, bool glsl) {
    Timeline& timeline = *demo.timeline;
    if (timeline.tracks[0].clips.count() == 0) return 0;
    // The per-second index covers the first 72000 units; the timeline ends there.
    if (time >= kIndexSpan) return 0;

    CompositionState& cs = composition_state();
    cs.screen_width = static_cast<std::uint16_t>(width);
    cs.screen_height = static_cast<std::uint16_t>(height);
    cs.half_width = static_cast<std::uint16_t>(cs.screen_width / 2);
    cs.half_height = static_cast<std::uint16_t>(cs.screen_height / 2);
    cs.glsl = glsl;
    cs.use_fbo = caps.fbo != 0;
    cs.npot = caps.npot != 0;
    cs.target_active = false;
    cs.current_target = 0;
    cs.view = view;

    int drawn = 0;
    int track_number = 0;
    for (Track& track : timeline.tracks) {
        ++track_number;
        const ClipAt active = find_clip(track, time);
        if (active.clip == nullptr) continue;
        const Clip& clip = *active.clip;
        // Unsigned arithmetic: time 500, start 300 and offset 50 give 250. A negative offset works
        // by wraparound, so -50 gives 150.
        const DemoTime clip_time = (time - active.start) + static_cast<std::uint32_t>(clip.offset);

        std::array<float, 9> v = camera_values(clip, demo, clip_time);
        set_clear_color(clip, demo, clip_time);

        bool restore_scissor = false;
        if (clip.kind == CLIP_SCREEN) {
            // A target stays open across tracks until a screen clip comes or the frame ends, so
            // the viewport has to be put back here.
            if (cs.target_active) {
                finish_target(demo);
                glViewport(view.x, view.y, view.width, view.height);
                cs.target_active = false;
                cs.current_target = 0;
                restore_scissor = true;
            }
        } else if (clip.kind == CLIP_TEXTURE || clip.kind == CLIP_HALF_TEXTURE ||
                   clip.kind == CLIP_GRID) {
            begin_target(demo, clip.kind, clip.render_target);
        }

        set_projection(clip, demo, clip_time, v);
        // With shaders, draw_shader uploads the projection as a uniform, so this load is needed
        // only without them.
        if (!glsl) load_matrix(1);

        int passes = 1;
        Cubemap* cube = nullptr;
        if (clip.kind == CLIP_CUBEMAP) {
            cube = clip.render_target != 0 ? demo.cubemaps.at(clip.render_target) : nullptr;
            // A cube clip without a cube map has no destination: its passes are skipped.
            passes = cube != nullptr ? 6 : 0;
            if (cube != nullptr) cube_setup(*cube);
        } else if (clip.kind == CLIP_GRID) {
            // Likewise a grid clip with no 2D target to draw its views into.
            passes = cs.target_active && demo.bitmaps.at(cs.current_target) != nullptr ? 6 : 0;
        }

        clear_buffers(clip.clear_flags);
        // glClear obeys the scissor test, so the test is switched back on only after the clear.
        if (restore_scissor) glEnable(GL_SCISSOR_TEST);

        // The view moves the world opposite to the camera: a camera at x = 5 translates by -5.
        // This stays outside the pass loop, since negating again would flip the sign on every
        // second pass.
        v[0] = -v[0];
        v[1] = -v[1];
        v[2] = -v[2];

        Scene* scene = clip.scene != 0 ? demo.scenes.at(clip.scene) : nullptr;
        bool track_drawn = false;
        for (int pass = 0; pass < passes; ++pass) {
            if (cube != nullptr) {
                cube_face(*cube, pass, clip.clear_flags, v[3], v[4], v[5]);
            } else if (clip.kind == CLIP_GRID) {
                grid_view(*demo.bitmaps.at(cs.current_target), pass, v[3], v[4], v[5]);
            }
            matrix(MATRIX_VIEW) = identity_matrix();
            rotate_z(MATRIX_VIEW, v[5]);
            rotate_x(MATRIX_VIEW, v[3]);
            rotate_y(MATRIX_VIEW, v[4]);
            translate(MATRIX_VIEW, v[0], v[1], v[2]);
            if (scene != nullptr) {
                // The arguments go in as yaw, roll, pitch, which is v[4], v[5], v[3]; all are
                // floats, so a swap would compile unnoticed.
                draw_scene(*scene, demo, v[4], v[5], v[3], clip_time, caps, glsl);
                track_drawn = true;
            }
        }
        if (cube != nullptr) cube_finish(demo, *cube);
        // Six passes of one clip still count as one track.
        if (track_drawn) ++drawn;
        if (gl_check_on()) check_gl_after_clip(demo, time, track_number, active);
    }
    end_frame_destination(demo);
    gl_check("at the end of the frame at time %u", time);
    return drawn;
}

}  // namespace qv
