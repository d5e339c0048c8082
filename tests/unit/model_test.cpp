// Model entries: the block layout, bad entries, and reading through a package.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "loader/item_readers.h"
#include "loader/loader.h"
#include "loader/model.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "support/process.h"

namespace qv {
namespace {

// A block with V vertices and T sets: position component c of vertex i is
// 1000 + 10 i + c, set s coordinate c is 100 s + 10 i + c, normal component c
// is -(10 i + c); then the given indices.
std::vector<std::uint8_t> model_bytes(unsigned v, unsigned t, const std::vector<std::uint16_t>& indices,
                                      unsigned extra_bytes = 0) {
    // The header takes 4 bytes, each vertex 12 for its position, 8 for each set and 12 for its
    // normal, and each index 2. Extra bytes are zeros at the end, where they fall among the
    // indices.
    std::vector<std::uint8_t> b(4 + (8 * t + 24) * v + 2 * indices.size() + extra_bytes, 0);
    // The vertex count is stored low byte first, as the indices are further down.
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
    b[2] = static_cast<std::uint8_t>(t);
    // A value other than 0 shows that the parser accepts whatever stands here.
    b[3] = 0xAB;  // reserved
    auto put = [&](std::size_t off, float f) { std::memcpy(&b[off], &f, 4); };
    for (unsigned i = 0; i < v; ++i) {
        // The arrays follow one another whole and are not interleaved. With three vertices, y of
        // vertex 2 lies at 4 + 24 + 4 = 32 and holds 1021.
        for (unsigned c = 0; c < 3; ++c) put(4 + 12 * i + 4 * c, 1000.0f + 10.0f * i + c);
        // Each set fills 8 * v bytes before the next begins, so set s starts 12 + 8 * s bytes for
        // each vertex after the header.
        for (unsigned s = 0; s < t; ++s)
            for (unsigned c = 0; c < 2; ++c) put(4 + (12 + 8 * s) * v + 8 * i + 4 * c, 100.0f * s + 10.0f * i + c);
        // The negative sign keeps normals apart from positions and coordinates, so a pointer into
        // the wrong array gives a visibly wrong value.
        for (unsigned c = 0; c < 3; ++c) put(4 + (8 * t + 12) * v + 12 * i + 4 * c, -(10.0f * i + c));
    }
    for (std::size_t k = 0; k < indices.size(); ++k) {
        b[4 + (8 * t + 24) * v + 2 * k] = static_cast<std::uint8_t>(indices[k]);
        b[4 + (8 * t + 24) * v + 2 * k + 1] = static_cast<std::uint8_t>(indices[k] >> 8);
    }
    return b;
}

ModelBlock block_of(const std::vector<std::uint8_t>& bytes) {
    ModelBlock block = make_model_block(bytes.size());
    // An empty vector may give a null data(), which memcpy must not be handed even for a length of
    // 0.
    if (!bytes.empty()) std::memcpy(block.storage.data(), bytes.data(), bytes.size());
    return block;
}

// Works only because the mesh points into the block and has no arrays of its own; the block must
// therefore outlive the mesh.
std::ptrdiff_t offset_of(const ModelBlock& block, const void* p) {
    return static_cast<const std::uint8_t*>(p) - block.bytes();
}

TEST(ModelEntry, LayoutWithOneSet) {
    const auto bytes = model_bytes(3, 1, {0, 1, 2});
    // 4 + 32 * 3 + 2 * 3 = 106.
    ASSERT_EQ(bytes.size(), 106u);
    const ModelBlock block = block_of(bytes);
    Mesh mesh;
    // A failed parse leaves null pointers, so the test has to stop before it reads through them.
    ASSERT_EQ(parse_model_block(block, mesh), MODEL_OK);
    EXPECT_EQ(mesh.vertex_count, 3);
    EXPECT_EQ(mesh.index_count, 3u);
    EXPECT_EQ(mesh.texcoord_sets, 1);
    EXPECT_EQ(offset_of(block, mesh.positions), 4);
    // Three positions take 36 bytes, so the set starts at 4 + 36 = 40. The normals follow after 24
    // more at 64, and the indices after another 36 at 100.
    EXPECT_EQ(offset_of(block, mesh.texcoords[0]), 40);
    EXPECT_EQ(mesh.texcoords[1], nullptr);
    EXPECT_EQ(mesh.texcoords[2], nullptr);
    EXPECT_EQ(offset_of(block, mesh.normals), 64);
    EXPECT_EQ(offset_of(block, mesh.indices), 100);
    EXPECT_EQ(mesh.positions[3 * 2 + 1], 1021.0f);
    EXPECT_EQ(mesh.texcoords[0][2 * 1 + 1], 11.0f);
    EXPECT_EQ(mesh.normals[3 * 2 + 2], -22.0f);
    EXPECT_EQ(mesh.indices[2], 2);
    // Parsing alone makes no buffer objects; the names stay 0.
    for (std::uint32_t b : mesh.buffers) EXPECT_EQ(b, 0u);
}

TEST(ModelEntry, LayoutWithTwoAndThreeSets) {
    const unsigned v = 5;
    const auto two = model_bytes(v, 2, {0, 1, 4, 4, 3, 2});
    const ModelBlock b2 = block_of(two);
    Mesh m2;
    ASSERT_EQ(parse_model_block(b2, m2), MODEL_OK);
    EXPECT_EQ(m2.texcoord_sets, 2);
    EXPECT_EQ(offset_of(b2, m2.texcoords[0]), 4 + 12 * v);
    EXPECT_EQ(offset_of(b2, m2.texcoords[1]), 4 + 20 * v);
    EXPECT_EQ(m2.texcoords[2], nullptr);
    EXPECT_EQ(offset_of(b2, m2.normals), 4 + 28 * v);
    EXPECT_EQ(offset_of(b2, m2.indices), 4 + 40 * v);
    EXPECT_EQ(m2.index_count, 6u);
    // Set 1, vertex 3, coordinate 0 is 100 + 30 + 0 = 130, which neither the first set nor another
    // vertex could give.
    EXPECT_EQ(m2.texcoords[1][2 * 3], 130.0f);
    EXPECT_EQ(m2.normals[3 * 4], -40.0f);

    const auto three = model_bytes(v, 3, {0, 1, 2});
    const ModelBlock b3 = block_of(three);
    Mesh m3;
    ASSERT_EQ(parse_model_block(b3, m3), MODEL_OK);
    EXPECT_EQ(offset_of(b3, m3.texcoords[2]), 4 + 28 * v);
    EXPECT_EQ(offset_of(b3, m3.normals), 4 + 36 * v);
    EXPECT_EQ(offset_of(b3, m3.indices), 4 + 48 * v);
    EXPECT_EQ(m3.texcoords[2][2 * 4 + 1], 241.0f);
}

// 65535 is the most a 16-bit count can hold, so the highest valid index is 65534. The number is
// also divisible by three, which the index check needs.
TEST(ModelEntry, LargestVertexCount) {
    std::vector<std::uint16_t> indices;
    for (unsigned i = 0; i < 65535; ++i) indices.push_back(static_cast<std::uint16_t>(i));
    const ModelBlock block = block_of(model_bytes(65535, 1, indices));
    Mesh mesh;
    ASSERT_EQ(parse_model_block(block, mesh), MODEL_OK);
    EXPECT_EQ(mesh.vertex_count, 65535);
    EXPECT_EQ(mesh.index_count, 65535u);
    EXPECT_EQ(mesh.indices[65534], 65534);
}

TEST(ModelEntry, BadEntriesLeaveTheMeshEmpty) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ModelEntryStatus status;
    };
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Changes the count alone and leaves the data as it was. Three vertices with three sets and
    // three indices make 154 bytes, while four sets would need 172 before any index, yet the set
    // count is what gets reported: it is checked before the length.
    auto with_sets = [](std::vector<std::uint8_t> b, std::uint8_t t) {
        b[2] = t;
        return b;
    };
    // Each row breaks one rule. Cutting one byte leaves 99 where three vertices with one set need
    // 100; one extra byte makes 7 index bytes, which is not a whole number of indices; two indices
    // are whole but form no triangle. With no vertices even index 0 is out of range.
    const Case cases[] = {
        {"empty block", {}, MODEL_TOO_SHORT},
        {"header only partly there", {3, 0, 1}, MODEL_TOO_SHORT},
        {"arrays longer than the block", cut(model_bytes(3, 1, {}), 1), MODEL_TOO_SHORT},
        {"no texture sets", with_sets(model_bytes(3, 1, {0, 1, 2}), 0), MODEL_BAD_SET_COUNT},
        {"four texture sets", with_sets(model_bytes(3, 3, {0, 1, 2}), 4), MODEL_BAD_SET_COUNT},
        {"odd index bytes", model_bytes(3, 1, {0, 1, 2}, 1), MODEL_BAD_INDEX_BYTES},
        {"two indices", model_bytes(3, 1, {0, 1}), MODEL_BAD_INDEX_BYTES},
        {"index equal to the vertex count", model_bytes(3, 1, {0, 1, 3}), MODEL_INDEX_RANGE},
        {"index far beyond", model_bytes(3, 1, {0, 1, 2, 65535, 0, 1}), MODEL_INDEX_RANGE},
        {"indices without vertices", model_bytes(0, 1, {0, 0, 0}), MODEL_INDEX_RANGE},
    };
    for (const Case& c : cases) {
        const ModelBlock block = block_of(c.bytes);
        Mesh mesh;
        // A stale value shows that a failed parse resets the mesh and does not merely leave it
        // alone.
        mesh.vertex_count = 9;  // must be cleared
        EXPECT_EQ(parse_model_block(block, mesh), c.status) << c.what;
        EXPECT_EQ(mesh.vertex_count, 0) << c.what;
        EXPECT_EQ(mesh.index_count, 0u) << c.what;
        EXPECT_EQ(mesh.positions, nullptr) << c.what;
        EXPECT_EQ(mesh.indices, nullptr) << c.what;
    }
    // No vertices and no indices is an empty, sound model.
    Mesh empty;
    // The block is a temporary and is gone after this statement, so only counts may be read from
    // the mesh afterwards, not its pointers.
    EXPECT_EQ(parse_model_block(block_of(model_bytes(0, 1, {})), empty), MODEL_OK);
    EXPECT_EQ(empty.index_count, 0u);
}

// Collects log lines while it lives. The sink is given this object's address, so the object must
// stay where it is, and the destructor has to take the sink away before the address goes stale. A
// second capture would replace the first.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        set_log_sink([](const char* line, void* user) {
            static_cast<LogCapture*>(user)->lines.emplace_back(line);
        }, this);
    }
    ~LogCapture() { set_log_sink(nullptr, nullptr); }
};

TEST(ModelEntry, ReadThroughAPackage) {
    qvtest::TempDir dir;
    const auto good = model_bytes(3, 2, {0, 1, 2});
    const auto good_entry = compress_entry(good.data(), good.size());
    const auto bad = model_bytes(3, 1, {0, 1, 7});
    const auto bad_entry = compress_entry(bad.data(), bad.size());
    // Both entries are read through below, so neither may be missing.
    ASSERT_TRUE(good_entry && bad_entry);
    std::string damaged(good_entry->begin(), good_entry->end());
    // The bits are flipped before the package is written, so the package itself is well formed and
    // only unpacking this entry fails.
    damaged[damaged.size() / 2] ^= 0x55;
    damaged[damaged.size() - 1] ^= 0x55;
    qvtest::write_file(dir.file("good.mdl"), std::string(good_entry->begin(), good_entry->end()));
    qvtest::write_file(dir.file("bad.mdl"), std::string(bad_entry->begin(), bad_entry->end()));
    qvtest::write_file(dir.file("damaged.mdl"), damaged);
    PackageSourceList list;
    // absent.mdl is left out here but named in the document, which gives the case of a missing
    // entry.
    for (const char* name : {"good.mdl", "bad.mdl", "damaged.mdl"}) list.add(name, dir.path() + "/");
    const std::string pkg = dir.file("test.dpk");
    ASSERT_TRUE(write_package(list, pkg.c_str()));

    std::FILE* f = std::fopen(pkg.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    DemoLoader loader;
    // Five Model elements give the numbers 1 to 5: a good one, a missing one, one with a bad
    // index, a damaged one and one without a filename.
    load_document(loader,
                  "<d><s><Model filename=\"good.mdl\"/><Model filename=\"absent.mdl\"/>"
                  "<Model filename=\"bad.mdl\"/><Model filename=\"damaged.mdl\"/><Model/></s></d>");
    GlCaps caps;  // no buffer objects: no GL needed
    LoadOptions options;
    // Declared before the stepping starts, because that is when the entries are read and the bad
    // ones reported.
    LogCapture log;
    // Each call does part of the work and returns less than 100 while some is left. The file has
    // to stay open until the loop ends.
    while (step_loader(loader, f, caps, options) < 100) {
    }
    std::fclose(f);
    Demo& demo = *loader.demo;
    ASSERT_EQ(demo.models.count(), 5u);  // every item keeps its number
    const Model& m = *demo.models.at(1);
    EXPECT_EQ(field_view(m.name), "good.mdl");
    EXPECT_EQ(m.mesh.vertex_count, 3);
    EXPECT_EQ(m.mesh.texcoord_sets, 2);
    EXPECT_EQ(m.mesh.index_count, 3u);
    EXPECT_EQ(m.mesh.positions[0], 1000.0f);
    EXPECT_EQ(field_view(demo.models.at(2)->name), "absent.mdl");
    // Missing, broken and unnamed entries all end up the same, with an empty mesh and no block
    // storage kept.
    for (std::size_t n = 2; n <= 5; ++n) {
        EXPECT_EQ(demo.models.at(n)->mesh.vertex_count, 0) << n;
        EXPECT_EQ(demo.models.at(n)->mesh.positions, nullptr) << n;
        EXPECT_TRUE(demo.models.at(n)->block.storage.empty()) << n;
    }
    // One line for each broken entry; a missing entry is not an error.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Bad model entry bad.mdl: index beyond the vertex count; loaded empty.");
    EXPECT_EQ(log.lines[1], "Bad model entry damaged.mdl: damaged compressed data; loaded empty.");

    // Releases the demo, so the references demo and m must not be used from here on.
    destroy_document(loader, caps);
    EXPECT_FALSE(loader.demo);
    destroy_document(loader, caps);  // a second call does nothing
}

TEST(ModelEntry, WithoutAPackageModelsAreEmpty) {
    DemoLoader loader;
    load_document(loader, "<d><s><Model filename=\"x\"/></s></d>");
    GlCaps caps;
    LoadOptions options;
    // With a null file the loader still has to reach 100, or this loop would not end.
    while (step_loader(loader, nullptr, caps, options) < 100) {
    }
    ASSERT_EQ(loader.demo->models.count(), 1u);
    EXPECT_EQ(loader.demo->models.at(1)->mesh.vertex_count, 0);
    destroy_document(loader, caps);
}

TEST(Teardown, UnreadLoaderAndPackageWithoutState) {
    // No document was ever loaded, so there is no demo to release and the call has to cope with
    // that.
    DemoLoader never_read;
    GlCaps caps;
    destroy_document(never_read, caps);
    EXPECT_FALSE(never_read.demo);

    Package nothing;
    close_package(nothing, caps);
    close_package(nothing, caps);
    EXPECT_FALSE(nothing.state);

    Package no_file;
    // The state exists but no file was opened in this test; closing has to drop the state and
    // clear the name all the same.
    no_file.file_name = "x.dpk";
    no_file.state = std::make_unique<PackageLoaderState>();
    close_package(no_file, caps);
    EXPECT_FALSE(no_file.state);
    EXPECT_TRUE(no_file.file_name.empty());
}

}  // namespace
}  // namespace qv
