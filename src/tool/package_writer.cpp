// Writing packages and compressed entries (qvtool only: the player reads).
#include "tool/package_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "core/file_read.h"

namespace qv {
namespace {

// Directory numbers are stored high byte first, unlike the length in front of a compressed entry:
// 0x1234 becomes 00 00 12 34.
void write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

// The result is the uncompressed length in 4 bytes, low byte first, then a zlib stream. For 300
// input bytes the prefix is 2C 01 00 00.
std::optional<std::vector<std::uint8_t>> compress_entry(const std::uint8_t* bytes,
                                                        std::size_t size) {
    if (size > 0xFFFFFFFFu || (size > 0 && bytes == nullptr)) return std::nullopt;
    static const std::uint8_t kNothing = 0;
    // Empty input may come with a null pointer; zlib gets a valid address to read nothing from.
    if (size == 0) bytes = &kNothing;
    try {
        // bound goes into compress2 as the room available and comes back as the size used, which
        // the final resize relies on.
        uLongf bound = compressBound(static_cast<uLong>(size));
        std::vector<std::uint8_t> out(4 + static_cast<std::size_t>(bound));
        const auto length = static_cast<std::uint32_t>(size);
        out[0] = static_cast<std::uint8_t>(length);
        out[1] = static_cast<std::uint8_t>(length >> 8);
        out[2] = static_cast<std::uint8_t>(length >> 16);
        out[3] = static_cast<std::uint8_t>(length >> 24);
        if (compress2(out.data() + 4, &bound, bytes, static_cast<uLong>(size), Z_BEST_COMPRESSION) !=
            Z_OK) {
            return std::nullopt;
        }
        out.resize(4 + static_cast<std::size_t>(bound));
        return out;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like any other failure, as no value.
        return std::nullopt;
    }
}

PackageSourceList::PackageSourceList() { sources_.reserve(32); }

bool PackageSourceList::add(const std::string& entry_name, const std::string& directory) {
    if (entry_name.empty() || entry_name.size() > kPackageNameSize) return false;
    // A NUL inside the name would end the comparison below early, so two different names could
    // pass for the same one.
    if (entry_name.find('\0') != std::string::npos) return false;
    for (const PackageSource& s : sources_) {
        if (std::strncmp(s.entry_name.c_str(), entry_name.c_str(), kPackageNameSize) == 0) {
            return false;
        }
    }
    // Capacity doubles from the 32 reserved in the constructor. References taken from sources() do
    // not survive such a growth.
    if (sources_.size() == sources_.capacity()) sources_.reserve(sources_.capacity() * 2);
    sources_.push_back(PackageSource{entry_name, directory});
    return true;
}

namespace {

// The one writer: the signature, one record per entry and the terminator, then
// each entry's bytes in order, as `content` gives them one at a time. A new
// file gets the usual permissions (0666 less the umask).
bool write_package_with(const char* path, std::size_t count, const std::function<const std::string&(std::size_t)>& name,
                        const std::function<void(std::size_t, std::vector<std::uint8_t>&)>& content) {
    if (path == nullptr) return false;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;

    // One record more than there are entries: 2 entries take 3 records, and the last stays zero as
    // the terminator.
    const std::uint64_t directory_end =
        kPackageDirectoryOffset + kPackageRecordSize * (static_cast<std::uint64_t>(count) + 1);
    // The zero fill matters, since only the name's own bytes are copied into a record and the rest
    // of its name field must be padding.
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_end), 0);
    std::memcpy(directory.data(), kPackageSignature.data(), kPackageSignature.size());
    // This first write only reserves the space. Offsets are known once the contents have been
    // produced, so the directory is filled in memory and written again at the end.
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();

    std::uint64_t data_offset = directory_end;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; ok && i < count; ++i) {
        const std::string& entry_name = name(i);
        // PackageSourceList::add has checked its names already, but entries from memory arrive
        // here unchecked, and a longer name would run into the offset fields.
        if (entry_name.size() > kPackageNameSize) {
            ok = false;
            break;
        }
        // The same buffer serves all entries, so content must replace what it holds, not append to
        // it.
        content(i, bytes);
        const std::uint64_t end = data_offset + bytes.size();  // one past the last byte
        // The last byte may sit exactly at 0xFFFFFFFF. The second test is for an empty entry after
        // that point, whose end - 1 would still fit although its start does not.
        if (end - 1 > 0xFFFFFFFFu || data_offset > 0xFFFFFFFFu) {
            ok = false;
            break;
        }
        std::uint8_t* record = directory.data() + kPackageDirectoryOffset + kPackageRecordSize * i;
        std::memcpy(record, entry_name.data(), entry_name.size());
        write_be32(record + 32, static_cast<std::uint32_t>(data_offset));
        // The end offset is inclusive: 50 bytes at 200 are recorded as 200 and 249. An empty entry
        // there gets 199, one below its start.
        write_be32(record + 36, static_cast<std::uint32_t>(end - 1));
        if (!bytes.empty()) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        }
        data_offset = end;
    }
    if (ok) ok = std::fseek(out, 0, SEEK_SET) == 0;
    if (ok) ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();
    // The file is closed on failure too, and buffered data may fail to reach the disk only now, so
    // the result counts. A partly written file is left in place.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace

bool write_package(const PackageSourceList& list, const char* path) {
    const std::vector<PackageSource>& sources = list.sources();
    return write_package_with(
        path, sources.size(), [&sources](std::size_t i) -> const std::string& { return sources[i].entry_name; },
        [&sources](std::size_t i, std::vector<std::uint8_t>& content) {
            const std::string source_path = sources[i].directory + sources[i].entry_name;
            if (!read_whole_file(source_path.c_str(), content)) {
                std::printf("Error: cannot open %s!\n", source_path.c_str());
                std::fflush(stdout);
                // The callback has no way to report a failure, so the package is completed with
                // this content and write_package can still return true.
                content.assign({0x30, 0x00});
            }
        });
}

// Names are not compared with each other here, as PackageSourceList::add does, so keeping them
// distinct is up to the caller.
bool write_package_entries(const std::vector<PackageEntryData>& entries, const char* path) {
    return write_package_with(
        path, entries.size(), [&entries](std::size_t i) -> const std::string& { return entries[i].name; },
        [&entries](std::size_t i, std::vector<std::uint8_t>& content) { content = entries[i].bytes; });
}

}  // namespace qv
