#include "loader/model_entry.h"

#include <zlib.h>

#include "loader/entry_source.h"

namespace qv {

EntryInflate inflate_model_entry(const std::uint8_t* bytes, std::size_t size, ModelBlock& block) {
    block = ModelBlock{};
    if (bytes == nullptr || size < 4) return ENTRY_DAMAGED;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[0]) |
                                 (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(bytes[3]) << 24);
    // Deflate cannot expand by more than about 1032 to 1: a larger claim is a
    // damaged length, not a reason to allocate gigabytes.
    if (static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(size) * 1040u + 4096u)
        return ENTRY_DAMAGED;
    ModelBlock out = make_model_block(length);
    if (!out.words) return ENTRY_DAMAGED;

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return ENTRY_DAMAGED;
    zs.next_in = const_cast<Bytef*>(bytes + 4);
    zs.avail_in = static_cast<uInt>(size - 4);
    zs.next_out = out.bytes();
    zs.avail_out = static_cast<uInt>(length);
    const int rc = inflate(&zs, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && zs.total_out == length;
    inflateEnd(&zs);
    if (!whole) return ENTRY_DAMAGED;
    block = std::move(out);
    return ENTRY_OK;
}

EntryInflate read_model_entry(std::FILE* package_file, const char* name, ModelBlock& block) {
    block = ModelBlock{};
    if (package_file == nullptr || name == nullptr) return ENTRY_MISSING;
    auto raw = package_entry(package_file, name);
    if (!raw) return ENTRY_MISSING;
    return inflate_model_entry(raw->data(), raw->size(), block);
}

std::vector<std::uint8_t> compress_entry(const std::uint8_t* data, std::size_t size) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> out(4 + bound);
    const auto length = static_cast<std::uint32_t>(size);
    out[0] = static_cast<std::uint8_t>(length);
    out[1] = static_cast<std::uint8_t>(length >> 8);
    out[2] = static_cast<std::uint8_t>(length >> 16);
    out[3] = static_cast<std::uint8_t>(length >> 24);
    static const std::uint8_t kEmpty = 0;
    if (compress2(out.data() + 4, &bound, data != nullptr ? data : &kEmpty,
                  static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.resize(4 + bound);
    return out;
}

}  // namespace qv
