// Loading and releasing the records of the procedural textures: Layer items
// (generated at once) and ProceduralTexture nodes (evaluated when the document
// is finished).
#include <GL/glew.h>

#include <cstring>

#include "package/doc_read.h"
#include "texture/procedural.h"
#include "texture/texture_items.h"
#include "texture/texture_upload.h"

namespace qv {

// Returns the new record's number, or 0 when the table has no room. The pixels are allocated
// before layer_generate runs.
std::uint32_t read_layer(SlotTable<Layer>& layers, const XmlNode* item) {
    const std::uint16_t number = layers.add();
    if (number == 0) return 0;
    Layer& layer = *layers.at(number);
    layer.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kLayerSize) * kLayerSize * 3);
    layer.type = static_cast<std::uint32_t>(attr_int(item, "type"));
    attr_field(layer.name, item, "name");
    // Parameters are taken by position, whatever the element names. Children past kLayerParams are
    // ignored, and missing ones leave their parameter as it was.
    int k = 0;
    for (const XmlNode* child = item != nullptr ? item->first_child : nullptr; child != nullptr && k < kLayerParams;
         child = child->next_sibling) {
        layer.params[k++] = text_float(child);
    }
    layer_generate(layer, kLayerSize);
    return number;
}

// Children are read strictly in order: the first is input_a whatever its name, then an optional
// "input", then the "output" run, then parameters. So first child 3, input 4, outputs 7 and 8,
// then 0.5 gives input_a 3, input_b 4, output_count 2 and params[0] 0.5.
std::uint32_t read_procedural_texture(SlotTable<ProceduralTexture>& nodes, const XmlNode* item,
                                      bool create_texture) {
    const std::uint16_t number = nodes.add();
    if (number == 0) return 0;
    ProceduralTexture& node = *nodes.at(number);
    // At most 34 characters; the last byte stays the terminator.
    const char* name = xml_attribute(item, "name");
    node.name.fill('\0');
    if (name != nullptr) {
        for (std::size_t i = 0; i < node.name.size() - 1 && name[i] != '\0'; ++i) node.name[i] = name[i];
    }
    node.type = static_cast<std::uint8_t>(attr_int(item, "type"));
    node.texture_format = static_cast<std::uint8_t>(attr_int(item, "texture_format"));
    node.texture_filter = static_cast<std::uint8_t>(attr_int(item, "texture_filter"));
    node.xpos = attr_int(item, "xpos");
    node.ypos = attr_int(item, "ypos");
    node.state = PROC_PENDING;
    node.pixels.reset();
    node.output_count = 0;
    node.outputs.fill(0);
    node.input_b = 0;

    const XmlNode* child = item != nullptr ? item->first_child : nullptr;
    node.input_a = static_cast<std::uint32_t>(text_int(child));
    // An output node has just the one input, so its remaining children are not read.
    if (node.type == PROC_OUTPUT) {
        node.layer_id = 0;
        if (create_texture) node.texture = create_output_texture(node.texture_format, node.texture_filter);
        return number;
    }
    // Types up to 200 may name a layer: type 103 keeps its layer_id, type 205 gets 0.
    node.layer_id = node.type <= 200 ? static_cast<std::uint32_t>(attr_int(item, "layer_id")) : 0;
    if (child == nullptr) return number;
    child = child->next_sibling;
    if (node_named(child, "input")) {
        node.input_b = static_cast<std::uint32_t>(text_int(child));
        child = child->next_sibling;
    }
    // Outputs beyond the capacity are passed over, not taken as parameters.
    for (; node_named(child, "output"); child = child->next_sibling) {
        if (node.output_count < kProceduralOutputs) {
            node.outputs[node.output_count++] = static_cast<std::uint32_t>(text_int(child));
        }
    }
    // Any element name is accepted here, so an "output" placed after a parameter would be read as
    // a parameter.
    for (int k = 0; child != nullptr && k < kProceduralParams; child = child->next_sibling) {
        node.params[k++] = text_float(child);
    }
    return number;
}

namespace {

// The texture is 0 when the node was read without create_texture; the graph is then still
// evaluated, only without uploading.
void upload_output(ProceduralTexture& node, int n) {
    if (node.texture != 0) procedural_upload_output(node, n);
}

}  // namespace

// Pixels are freed only after the whole graph is evaluated, because nodes read the images of
// layers and of other nodes.
void finish_textures(SlotTable<ProceduralTexture>& nodes, SlotTable<Layer>& layers, bool keep_pixels) {
    procedural_evaluate_all(nodes, layers, kLayerSize, &upload_output);
    if (keep_pixels) return;
    layers.for_each([](Layer& layer) { layer.pixels.reset(); });
    nodes.for_each([](ProceduralTexture& node) { node.pixels.reset(); });
}

void release_procedural_textures(SlotTable<ProceduralTexture>& nodes) {
    nodes.for_each([](ProceduralTexture& node) {
        if (node.type == PROC_OUTPUT && node.texture != 0) {
            const GLuint name = node.texture;
            glDeleteTextures(1, &name);
            // Clearing the name makes a second release harmless.
            node.texture = 0;
        }
        // Done for every node type, since pixels are still held here if finish_textures was told
        // to keep them.
        node.pixels.reset();
    });
}

}  // namespace qv
