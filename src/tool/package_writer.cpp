// Writing packages and compressed entries (qvtool only: the player reads).
#include "tool/package_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/file_read.h"

namespace qv {
namespace {

void write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> compress_entry(const std::uint8_t* bytes,
                                                        std::size_t size) {
    if (size > 0xFFFFFFFFu || (size > 0 && bytes == nullptr)) return std::nullopt;
    static const std::uint8_t kNothing = 0;
    if (size == 0) bytes = &kNothing;
    try {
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
        return std::nullopt;
    }
}

PackageSourceList::PackageSourceList() { sources_.reserve(32); }

bool PackageSourceList::add(const std::string& entry_name, const std::string& directory) {
    if (entry_name.empty() || entry_name.size() > kPackageNameSize) return false;
    if (entry_name.find('\0') != std::string::npos) return false;
    for (const PackageSource& s : sources_) {
        if (std::strncmp(s.entry_name.c_str(), entry_name.c_str(), kPackageNameSize) == 0) {
            return false;
        }
    }
    if (sources_.size() == sources_.capacity()) sources_.reserve(sources_.capacity() * 2);
    sources_.push_back(PackageSource{entry_name, directory});
    return true;
}

bool write_package(const PackageSourceList& list, const char* path) {
    if (path == nullptr) return false;
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    if (!existed) {
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ec);
    }

    const std::vector<PackageSource>& sources = list.sources();
    const std::uint64_t directory_end =
        kPackageDirectoryOffset + kPackageRecordSize * (static_cast<std::uint64_t>(sources.size()) + 1);
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_end), 0);
    std::memcpy(directory.data(), kPackageSignature.data(), kPackageSignature.size());
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();

    std::uint64_t data_offset = directory_end;
    std::vector<std::uint8_t> content;
    for (std::size_t i = 0; ok && i < sources.size(); ++i) {
        const std::string source_path = sources[i].directory + sources[i].entry_name;
        if (!read_whole_file(source_path.c_str(), content)) {
            std::printf("Error: cannot open %s!\n", source_path.c_str());
            std::fflush(stdout);
            content.assign({0x30, 0x00});
        }
        const std::uint64_t end = data_offset + content.size();  // one past the last byte
        if (end - 1 > 0xFFFFFFFFu || data_offset > 0xFFFFFFFFu) {
            ok = false;
            break;
        }
        std::uint8_t* record = directory.data() + kPackageDirectoryOffset + kPackageRecordSize * i;
        std::memcpy(record, sources[i].entry_name.data(), sources[i].entry_name.size());
        write_be32(record + 32, static_cast<std::uint32_t>(data_offset));
        write_be32(record + 36, static_cast<std::uint32_t>(end - 1));
        if (!content.empty()) {
            ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
        }
        data_offset = end;
    }
    if (ok) ok = std::fseek(out, 0, SEEK_SET) == 0;
    if (ok) ok = std::fwrite(directory.data(), 1, directory.size(), out) == directory.size();
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace qv
