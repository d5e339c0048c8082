#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>

#include "core/log.h"

namespace qvfuzz {
namespace {

void drop_line(const char*, void*) {}


}  // namespace

volatile float value_sink = 0.0f;

void silence_log() { qv::set_log_sink(&drop_line, nullptr); }

ScratchFile::ScratchFile(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/qvfuzz-" + stem + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) fault("cannot create a scratch file");
    close(fd);
    path_ = pattern;
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

bool ScratchFile::write(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void fault(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

void touch_mesh(const qv::Mesh& mesh) {
    if (mesh.indices == nullptr || mesh.positions == nullptr) return;
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < mesh.index_count; ++i) {
        const std::size_t v = mesh.indices[i];
        if (v >= mesh.vertex_count) fault("a mesh index names a vertex beyond the vertex count");
        sum += mesh.positions[3 * v] + mesh.positions[3 * v + 1] + mesh.positions[3 * v + 2];
        if (mesh.normals != nullptr) sum += mesh.normals[3 * v] + mesh.normals[3 * v + 2];
        for (int s = 0; s < mesh.texcoord_sets && s < 3; ++s) {
            if (mesh.texcoords[s] != nullptr) sum += mesh.texcoords[s][2 * v + 1];
        }
    }
    value_sink = sum;
}

bool has_oversized_jpeg_huffman_table(const std::uint8_t* data, std::size_t size) {
    // Bytes past the end read as 0, as the decoder reads them.
    auto byte = [data, size](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0u; };
    for (std::size_t at = 0; at + 1 < size; ++at) {
        if (data[at] != 0xFF || data[at + 1] != 0xC4) continue;
        // The segment's tables, read as the decoder reads them: one class and
        // number byte, 16 counts, then as many symbols, while length remains.
        std::int64_t left = static_cast<std::int64_t>((byte(at + 2) << 8) | byte(at + 3)) - 2;
        std::size_t p = at + 4;
        while (left > 0 && p < size) {
            std::uint32_t codes = 0;
            for (std::size_t i = 1; i <= 16; ++i) codes += byte(p + i);
            if (codes > 256) return true;
            p += 17 + codes;
            left -= 17 + static_cast<std::int64_t>(codes);
        }
    }
    return false;
}

bool skip_known_jpeg_fault(const std::uint8_t* data, std::size_t size) {
    static const bool skipping = [] {
        const char* v = std::getenv("QV_FUZZ_SKIP_OVERSIZED_JPEG_HUFFMAN");
        return v != nullptr && std::string(v) == "1";
    }();
    return skipping && has_oversized_jpeg_huffman_table(data, size);
}

}  // namespace qvfuzz
