// The package reader: the input as a package file; its directory walked, and
// every entry read and inflated from the compressed entry form.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "package/package.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvfuzz::ScratchFile scratch("package");
    if (!scratch.write(data, size)) return 0;
    std::FILE* file = std::fopen(scratch.path(), "rb");
    if (file == nullptr) return 0;
    (void)qv::has_package_signature(file);
    // read_entry is given only the name, so when two records share one it cannot tell which of
    // them the loop has reached.
    for (const qv::PackageEntry& entry : qv::read_directory(file)) {
        const std::string name = entry.name_text();
        const auto bytes = qv::read_entry(file, name.c_str());
        if (!bytes) continue;
        // An entry's bytes are a piece of the file, so they cannot outnumber the input's. Records
        // with a negative size are left out of the check.
        if (entry.size() >= 0 && bytes->size() > static_cast<std::uint64_t>(size)) {
            qvfuzz::fault("an entry is larger than the package");
        }
        if (const auto inflated = qv::inflate_entry(bytes->data(), bytes->size())) {
            // A length of 5 must give 6 bytes, the last of them zero. The cast comes before the
            // addition, so that the sum is made in size_t.
            if (inflated->bytes.size() != static_cast<std::size_t>(inflated->length) + 1 ||
                inflated->bytes.back() != 0) {
                qvfuzz::fault("an inflated entry is not its length and a NUL");
            }
        }
    }
    (void)qv::read_compressed_entry(file, "demo.xmlz");
    std::fclose(file);
    return 0;
}
