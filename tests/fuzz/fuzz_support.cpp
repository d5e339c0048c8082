/*
 * Gives readers that need a file their input on disk, silences the program log and reads meshes
 * through their indices. A ScratchFile picks its name once and each write replaces the contents
 * under it, so its path stays the same between inputs. Set-up failures and bad mesh indices both
 * end in fault, which aborts.
 */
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
    // Creates the file and writes the chosen name over the X's in place, so pattern is the real
    // path afterwards.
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
    // Closing flushes and can itself fail, so it runs first, even after a short write.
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
        // Must come before the reads below, which use v unchecked.
        if (v >= mesh.vertex_count) fault("a mesh index names a vertex beyond the vertex count");
        sum += mesh.positions[3 * v] + mesh.positions[3 * v + 1] + mesh.positions[3 * v + 2];
        if (mesh.normals != nullptr) sum += mesh.normals[3 * v] + mesh.normals[3 * v + 2];
        for (int s = 0; s < mesh.texcoord_sets && s < 3; ++s) {
            if (mesh.texcoords[s] != nullptr) sum += mesh.texcoords[s][2 * v + 1];
        }
    }
    value_sink = sum;
}

}  // namespace qvfuzz
