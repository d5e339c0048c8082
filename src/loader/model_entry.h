#pragma once
// Reading and writing the compressed entry form of model entries: a 4-byte
// little-endian length followed by a zlib stream inflating to that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "loader/model.h"

namespace qv {

enum EntryInflate : int {
    ENTRY_OK = 0,
    ENTRY_MISSING,  // no such entry (or no package)
    ENTRY_DAMAGED,  // the stream does not inflate to exactly its length
};

// Inflates the compressed entry form into a new block.
EntryInflate inflate_model_entry(const std::uint8_t* bytes, std::size_t size, ModelBlock& block);

// Reads the named entry of the package and inflates it.
EntryInflate read_model_entry(std::FILE* package_file, const char* name, ModelBlock& block);

// The compressed entry form of `size` bytes.
std::vector<std::uint8_t> compress_entry(const std::uint8_t* data, std::size_t size);

}  // namespace qv
