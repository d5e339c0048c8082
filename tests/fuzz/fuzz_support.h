#pragma once
// What the fuzz targets share: a scratch file for readers that take a file,
// a silent log and the check of a mesh's arrays.
// Each target is one small file (fuzz_NAME.cpp) defining
// LLVMFuzzerTestOneInput; document_walk.h has the walk over whole documents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/mesh.h"

namespace qvfuzz {

// Routes the program log nowhere; call once per process (LLVMFuzzerInitialize).
void silence_log();

// A file of this process in the temporary directory, rewritten for every
// input and removed when the process ends.
class ScratchFile {
public:
    explicit ScratchFile(const char* stem);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Replaces the contents; false when the file cannot be written.
    bool write(const std::uint8_t* data, std::size_t size);
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Stops the process with a message: a broken promise of the code under test.
[[noreturn]] void fault(const char* what);

// Where the targets leave sums of what they read, so that the reads are kept.
extern volatile float value_sink;

// Reads every vertex every index names, through every array the mesh has, and
// checks that the indices stay below the vertex count.
void touch_mesh(const qv::Mesh& mesh);

}  // namespace qvfuzz
