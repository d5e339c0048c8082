// "Scene" and "Track" items, and the per-second index of the tracks.
#include <cstring>

#include "package/doc_read.h"
#include "loader/item_readers.h"
#include "loader/track.h"

namespace qv {
namespace {

// A float attribute truncated toward zero, with values no integer can hold
// (and NaN) giving 0 rather than an undefined conversion.
std::int64_t attr_truncated(const XmlNode* node, const char* name) {
    const float f = attr_float(node, name);
    // The test is written as a negation because comparisons with NaN are false, which sends NaN to
    // the 0 as well. The limits lie just inside the 64-bit range.
    if (!(f > -9.2e18f && f < 9.2e18f)) return 0;
    return static_cast<std::int64_t>(f);
}

// The first child may be a "manipulator" element naming the object acted on; the children after it
// are parameters by position. Without that element the first child is already parameter 0.
void read_manipulator(Demo& demo, const XmlNode* element, Manipulator& m) {
    m.type = static_cast<std::uint8_t>(attr_int(element, "type"));
    const XmlNode* child = element->first_child;
    if (node_named(child, "manipulator")) {
        m.object_kind = static_cast<std::uint8_t>(attr_truncated(child, "type"));
        m.object = static_cast<std::uint16_t>(attr_truncated(child, "model"));
        // The kind picks the table that gets the reference; a kind other than 0 or 1 registers
        // none.
        if (m.object_kind == 0) {
            demo.models.add_reference(m.object);
        } else if (m.object_kind == 1) {
            demo.genmeshes.add_reference(m.object);
        }
        child = child->next_sibling;
    }
    for (int j = 0; child != nullptr && j < kManipulatorParams; child = child->next_sibling, ++j) {
        if (read_dynamic_value(child, demo.variables, m.params[j])) {
            // Bits run from the high end of each byte: parameter 10 sets 0x20 in byte 1, the bit
            // param_dynamic tests.
            m.dynamic_mask[j / 8] = static_cast<std::uint8_t>(m.dynamic_mask[j / 8] | (0x80u >> (j % 8)));
        }
    }
}

// Children are told apart by position alone: 1 to 9 are the transform, 10 the visibility, 11 the
// time offset, 12 the camera facing, and 13 onward the manipulators. A child left out or inserted
// shifts the meaning of all that follow.
void read_scene_object(Demo& demo, const XmlNode* element, SceneObject& o) {
    attr_field(o.name, element, "name");
    o.kind = static_cast<std::uint8_t>(attr_int(element, "type"));
    o.object = static_cast<std::uint16_t>(attr_int(element, "object"));
    if (o.kind == OBJECT_MODEL) {
        demo.models.add_reference(o.object);
    } else {
        demo.genmeshes.add_reference(o.object);
    }
    o.material = static_cast<std::uint16_t>(attr_int(element, "material"));
    demo.materials.add_reference(o.material);
    o.font = static_cast<std::uint16_t>(attr_int(element, "font"));
    demo.fonts.add_reference(o.font);
    attr_field(o.text, element, "text");

    int c = 1;
    for (const XmlNode* child = element->first_child; child != nullptr;
         child = child->next_sibling, ++c) {
        if (c <= kTransformValues) {
            if (read_dynamic_value(child, demo.variables, o.transform[c - 1])) {
                // Child 4, the rotation about X, sets bit 3. The nine values use bits 0 to 8,
                // leaving bit 9 free for kObjectFaceCamera.
                o.mask = static_cast<std::uint16_t>(o.mask | (1u << (c - 1)));
            }
        } else if (c == 10) {
            o.visibility = static_cast<std::uint16_t>(attr_int(child, "value"));
            demo.variables.add_reference(o.visibility);
        } else if (c == 11) {
            o.time_offset = attr_float(child, "value");
        } else if (c == 12) {
            if (attr_int(child, "value") == 1) o.mask |= kObjectFaceCamera;
        } else if (o.manipulator_count < kObjectManipulators) {
            read_manipulator(demo, child, o.manipulators[o.manipulator_count]);
            ++o.manipulator_count;
        } else {
            // Seven manipulators are kept, so reading stops at child 20.
            break;
        }
    }
}

void read_clip(Demo& demo, const XmlNode* element, Clip& clip) {
    clip.scene = static_cast<std::uint16_t>(attr_int(element, "id"));
    demo.scenes.add_reference(clip.scene);
    clip.space_before = attr_int(element, "space_before");
    clip.length = attr_int(element, "length");
    clip.offset = attr_int(element, "offset");
    clip.kind = static_cast<std::uint8_t>(attr_int(element, "type"));
    // Other kinds, such as CLIP_SCREEN, keep a render target of 0.
    if (clip.kind == CLIP_TEXTURE || clip.kind == CLIP_HALF_TEXTURE || clip.kind == CLIP_CUBEMAP ||
        clip.kind == CLIP_GRID) {
        clip.render_target = static_cast<std::uint16_t>(attr_int(element, "rtex"));
    }
    clip.clear_color = static_cast<std::uint16_t>(attr_int(element, "clearcolor"));
    demo.lights.add_reference(clip.clear_color);
    std::uint8_t flags = 0;
    // Just the lowest bit of each attribute counts: 3 sets the flag, 2 does not.
    if ((attr_int(element, "clearcolorbuffer") & 1) != 0) flags |= CLIP_CLEAR_COLOR;
    if ((attr_int(element, "clearzbuffer") & 1) != 0) flags |= CLIP_CLEAR_DEPTH;
    if ((attr_int(element, "allowfreemove") & 1) != 0) flags |= CLIP_FREE_MOVE;
    clip.clear_flags = flags;

    const XmlNode* child = element->first_child;
    for (int k = 0; k < kCameraValues && child != nullptr; ++k, child = child->next_sibling) {
        // Value 6 has no bit in the mask, so whether it is dynamic is recorded in projection_mode.
        // The type string must match exactly as spelled here; on a match the child's value is not
        // read and camera[6] keeps its default.
        if (k == 6) {
            const char* type = xml_attribute(child, "type");
            if (type != nullptr && std::strcmp(type, "ortographic") == 0) {
                clip.projection_mode = PROJECTION_ORTHOGRAPHIC;
            } else if (read_dynamic_value(child, demo.variables, clip.camera[k])) {
                clip.projection_mode = PROJECTION_DYNAMIC;
            } else {
                clip.projection_mode = PROJECTION_CONSTANT;
            }
        } else if (read_dynamic_value(child, demo.variables, clip.camera[k])) {
            // Values 0 to 5 use the bits from 0x80 down to 0x04, value 7 uses 0x02 and value 8
            // uses 0x01.
            clip.mask = static_cast<std::uint8_t>(clip.mask | clip_camera_bit(k));
        }
    }
}

}  // namespace

std::int32_t track_number(const char* name) {
    if (name == nullptr || std::strncmp(name, "Track", 5) != 0) return 0;
    return parse_int(name + 5);
}

void index_clip(Timeline& timeline, int track, int position, std::uint32_t start,
                std::uint32_t end) {
    if (track < 0 || track >= kTrackCount) return;
    Track& t = timeline.tracks[static_cast<std::size_t>(track)];
    if (end > t.end_time) t.end_time = end;
    // The table counts from 1 while position counts from 0.
    if (Clip* clip = t.clips.at(static_cast<std::size_t>(position) + 1)) clip->end_time = end;
    // Entries s with start <= 100 s <= end, i.e. ceil(start / 100) .. floor(end / 100).
    std::uint32_t first = start / 100u + (start % 100u != 0 ? 1u : 0u);
    const std::uint32_t last = end / 100u;
    // A clip from 250 to 730 fills entries 3 to 7. One from 210 to 290 spans no multiple of 100
    // and fills none; find_clip reaches it by scanning forward. Where two clips meet on a multiple
    // of 100, the one indexed later takes the entry.
    for (std::uint32_t s = first; s <= last && s < static_cast<std::uint32_t>(kTrackIndexEntries); ++s) {
        t.index[s] = static_cast<std::int16_t>(position);
    }
}

ClipAt find_clip(const Track& track, DemoTime t) {
    ClipAt found;
    const std::uint32_t s = t / 100u;
    if (s >= static_cast<std::uint32_t>(kTrackIndexEntries)) return found;
    // An entry that is still negative starts the scan at the first clip.
    std::size_t p = static_cast<std::size_t>(track.index[s] < 0 ? 0 : track.index[s]) + 1;
    const std::size_t count = track.clips.count();
    while (p <= count && t > track.clips.at(p)->end_time) ++p;
    if (p > count) return found;
    const Clip* clip = track.clips.at(p);
    // A clip stores its end but not its start, so the start is rebuilt from the previous clip's
    // end. With clips ending at 300 and 550 and a space_before of 50 on the second, time 320 falls
    // in the gap and gives nothing, while 360 gives position 2 with start 350.
    const std::uint32_t before = p == 1 ? 0u : track.clips.at(p - 1)->end_time;
    const std::uint32_t start = before + static_cast<std::uint32_t>(clip->space_before);
    if (t < start) return found;
    found.clip = clip;
    found.position = static_cast<int>(p);
    found.start = start;
    return found;
}

void read_scene(LoadContext& ctx, const XmlNode* item) {
    Demo& demo = ctx.demo;
    const std::uint16_t number = demo.scenes.add();
    if (number == 0) return;
    Scene& scene = *demo.scenes.at(number);
    attr_field(scene.name, item, "name");
    for (const XmlNode* child = item->first_child; child != nullptr; child = child->next_sibling) {
        const std::uint8_t slot = scene.objects.add();
        // When the table yields no slot, the remaining objects of the scene are dropped.
        if (slot == 0) break;
        read_scene_object(demo, child, *scene.objects.at(slot));
    }
}

// Clips are laid end to end in document order, and each is indexed before the next is read, since
// find_clip needs every earlier end time in place.
void read_track(LoadContext& ctx, const XmlNode* item) {
    const std::int32_t n = track_number(xml_name(item));
    if (n < 1 || n > kTrackCount) return;
    Timeline& timeline = *ctx.demo.timeline;
    Track& track = timeline.tracks[static_cast<std::size_t>(n - 1)];
    std::uint32_t start = 0;
    for (const XmlNode* child = item->first_child; child != nullptr; child = child->next_sibling) {
        const std::uint8_t slot = track.clips.add();
        if (slot == 0) break;
        Clip& clip = *track.clips.at(slot);
        read_clip(ctx.demo, child, clip);
        // The span handed to the index includes the gap before the clip, so entries inside the gap
        // lead to the clip that follows it. The clip's offset plays no part in its timing.
        const std::uint32_t end = start + static_cast<std::uint32_t>(clip.space_before) +
                                  static_cast<std::uint32_t>(clip.length);
        // The clip just added is the last in the table, so count minus 1 is its 0-based position.
        index_clip(timeline, n - 1, static_cast<int>(track.clips.count()) - 1, start, end);
        start = end;
    }
}

}  // namespace qv
