#pragma once
// The package: one file holding the two documents and the entries they name.
// Reading only; qvtool writes packages (tool/package_writer.h). Needs: nothing.
//
// Layout (directory numbers big-endian):
//   bytes 0-2   signature "DP" 0x01
//   bytes 3...  40-byte directory records: 32-byte NUL-padded name (a 32-byte
//               name has no terminator), start offset, offset of the last byte
//               (inclusive); the directory ends at a record whose name is 32
//               zero bytes, or at the end of the file
//   then        the entries' bytes at the offsets the records give
//
// Compressed entry form: a 4-byte little-endian length L followed by a zlib
// stream that inflates to exactly L bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qv {

constexpr std::size_t kPackageNameSize = 32;
constexpr std::size_t kPackageRecordSize = 40;
constexpr std::uint32_t kPackageDirectoryOffset = 3;
constexpr std::array<std::uint8_t, 3> kPackageSignature = {0x44, 0x50, 0x01};

enum PackageStatus : int {
    PACKAGE_FOUND = 0,
    PACKAGE_NOT_FOUND = 1,
    PACKAGE_CANNOT_OPEN = 2,
};

// Whether a directory entry name qualifies as the package: at least 5 bytes
// long and ending in exactly "dpk" (no dot required, case-sensitive).
bool is_package_file_name(const std::string& name);

// The first file in `directory` whose name qualifies and that starts with the
// signature, opened for reading. A file whose name qualifies but that does not
// start with the signature is not a package: it is skipped with one log line
// and the search goes on. A qualifying file that cannot be opened ends the
// search with PACKAGE_CANNOT_OPEN.
struct OpenedPackage {
    int status = PACKAGE_NOT_FOUND;  // PackageStatus
    std::string file_name;           // the bare directory entry name
    std::FILE* file = nullptr;       // open when PACKAGE_FOUND; the caller closes it
};
OpenedPackage open_first_package(const char* directory);

// Whether bytes start with the 3 signature bytes.
bool has_package_signature(const std::uint8_t* bytes, std::size_t size);
// Whether the file starts with them (reads from offset 0).
bool has_package_signature(std::FILE* file);

// One directory record as stored: the name field may lack a terminator.
struct PackageEntry {
    std::array<char, kPackageNameSize> name{};
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    std::string name_text() const;  // up to the first NUL, at most 32 bytes
    // end - start + 1; 0 for an empty entry (end == start - 1), negative when
    // the record is broken.
    std::int64_t size() const {
        return static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start) + 1;
    }
};

// All complete directory records from offset 3 up to the terminator or the end
// of the file, in directory order. Does not look at the signature.
std::vector<PackageEntry> read_directory(std::FILE* file);

// Looks `name` up in the directory (first matching record wins; names compare
// as NUL-terminated texts bounded to 32 bytes) and returns a copy of the
// entry's bytes (possibly empty). Nothing when the name is not present, when
// the record's start or end lies outside the file or end < start - 1, or when
// the bytes cannot be read. The file position is left anywhere.
std::optional<std::vector<std::uint8_t>> read_entry(std::FILE* file, const char* name);

// An inflated compressed entry. `bytes` holds the L inflated bytes followed by
// one NUL byte (bytes.size() == L + 1), so a document can be parsed in place as
// a NUL-terminated text; `length` is L.
struct InflatedEntry {
    std::vector<std::uint8_t> bytes;
    std::uint32_t length = 0;

    const char* text() const { return reinterpret_cast<const char*>(bytes.data()); }
    std::uint8_t* data() { return bytes.data(); }
};

// read_entry followed by inflation of the compressed entry form. Nothing when
// the entry is missing or unreadable, shorter than its 4-byte length prefix,
// claims a length no zlib stream of its size can produce, or when its zlib
// stream is damaged or does not inflate to exactly L bytes: a broken
// compressed entry reads as a missing one.
std::optional<InflatedEntry> read_compressed_entry(std::FILE* file, const char* name);

// Inflates bytes in the compressed entry form (same rules as above).
std::optional<InflatedEntry> inflate_entry(const std::uint8_t* bytes, std::size_t size);

}  // namespace qv
