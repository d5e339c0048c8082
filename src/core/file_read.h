#pragma once
// Reading a whole file into memory.
#include <cstdio>

namespace qv {

// Replaces `out` (a std::string or a vector of bytes) with the file's
// contents. False when the file cannot be opened or a read fails.
template <class Bytes>
bool read_whole_file(const char* path, Bytes& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    out.clear();
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace qv
