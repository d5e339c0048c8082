// Whole documents inside a package, with the model and image entries they
// name. The input is split at every "\n%%" into parts:
//
//   part 0    the demo document's text, stored compressed as "demo.xmlz"
//   part k    a header line, then the entry's bytes: "zNAME" stores the bytes
//             in the compressed entry form (documents such as "loading.xmlz",
//             models), any other first character stores them as they are
//             (images) under the name that follows it
//
// The package is written to a scratch file and loaded as qvtool loads it
// (see fuzz_document.cpp for what happens then).
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "document_walk.h"
#include "fuzz_support.h"
#include "package/package.h"
#include "tool/package_writer.h"

namespace {

struct Entry {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
};

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> compressed(std::string_view bytes) {
    auto out = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

std::vector<Entry> split_entries(std::string_view input) {
    static constexpr std::string_view kSeparator = "\n%%";
    std::vector<Entry> entries;
    std::size_t at = input.find(kSeparator);
    entries.push_back({"demo.xmlz", compressed(input.substr(0, at))});
    while (at != std::string_view::npos) {
        const std::size_t from = at + kSeparator.size();
        at = input.find(kSeparator, from);
        const std::string_view part = input.substr(from, at == std::string_view::npos ? at : at - from);
        const std::size_t line_end = part.find('\n');
        const std::string_view header = part.substr(0, line_end);
        const std::string_view body =
            line_end == std::string_view::npos ? std::string_view{} : part.substr(line_end + 1);
        if (header.empty()) continue;
        const std::string_view name = header.substr(1, qv::kPackageNameSize);
        if (header[0] == 'z') {
            entries.push_back({name, compressed(body)});
        } else {
            entries.push_back({name, std::vector<std::uint8_t>(body.begin(), body.end())});
        }
    }
    return entries;
}

// The package bytes: signature, one record per entry, the terminator, the data.
std::vector<std::uint8_t> package_bytes(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out(qv::kPackageSignature.begin(), qv::kPackageSignature.end());
    std::uint32_t offset =
        static_cast<std::uint32_t>(qv::kPackageDirectoryOffset + (entries.size() + 1) * qv::kPackageRecordSize);
    for (const Entry& e : entries) {
        const std::size_t name_at = out.size();
        out.resize(name_at + qv::kPackageNameSize, 0);
        std::memcpy(out.data() + name_at, e.name.data(), e.name.size());
        put_be32(out, offset);
        offset += static_cast<std::uint32_t>(e.bytes.size());
        put_be32(out, offset - 1);
    }
    out.resize(out.size() + qv::kPackageRecordSize, 0);
    for (const Entry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvfuzz::ScratchFile scratch("document.dpk");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::uint8_t> package = package_bytes(split_entries(input));
    if (!scratch.write(package.data(), package.size())) return 0;
    qvfuzz::load_and_exercise(scratch.path());
    return 0;
}
