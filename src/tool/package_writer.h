#pragma once
// Writing packages and the compressed entry form; the reading side is
// package/package.h. Needs: nothing (zlib).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/package.h"

namespace qv {

// Produces the compressed entry form of `size` bytes. Nothing when the input
// is too large for a 32-bit length.
std::optional<std::vector<std::uint8_t>> compress_entry(const std::uint8_t* bytes, std::size_t size);

// The pairs (entry name, source directory) a package is written from, in order.
struct PackageSource {
    std::string entry_name;  // at most 32 bytes
    std::string directory;   // prefix of the source path; ends with its separator
};

class PackageSourceList {
public:
    PackageSourceList();
    // Appends a pair. Refused (false, list unchanged) when the entry name is
    // empty or longer than 32 bytes, or equals a name already in the list
    // (compared over 32 bytes).
    bool add(const std::string& entry_name, const std::string& directory);
    const std::vector<PackageSource>& sources() const { return sources_; }
    std::size_t size() const { return sources_.size(); }

private:
    std::vector<PackageSource> sources_;
};

// Writes a package: the signature, one record per pair and the terminator,
// then each entry's data in list order, read from directory + entry name. A
// source that cannot be opened is reported with "Error: cannot open %s!" on
// standard output and stored as the two bytes '0' NUL. Returns false when the
// output cannot be written or the data would pass the 32-bit offset range. A
// new file gets the usual permissions (0666 less the umask).
bool write_package(const PackageSourceList& list, const char* path);

// One entry held in memory.
struct PackageEntryData {
    std::string name;  // at most 32 bytes
    std::vector<std::uint8_t> bytes;
};

// The same from entries in memory, in the order given.
bool write_package_entries(const std::vector<PackageEntryData>& entries, const char* path);

}  // namespace qv
