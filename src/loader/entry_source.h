#pragma once
// The package entries the loader reads: raw entries (models) and documents.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace qv {

// The bytes of the named entry, or nothing when it is absent (or there is no file).
std::optional<std::vector<std::uint8_t>> package_entry(std::FILE* package_file, const char* name);

// The inflated text of a compressed document entry, NUL-terminated; nothing when
// the entry is absent or does not inflate.
std::optional<std::vector<char>> package_document(std::FILE* package_file, const char* name);

}  // namespace qv
