#include "support/sanitizer_report.h"

#ifndef _WIN32
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace qvtest {
namespace {

// How far the loadable segments of an ELF file reach from its load address;
// 0 when the file cannot be read as 64-bit ELF.
std::uint64_t loaded_extent(const std::string& path) {
    static std::map<std::string, std::uint64_t> known;
    if (const auto it = known.find(path); it != known.end()) return it->second;
    std::uint64_t extent = 0;
    std::ifstream f(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (f.read(reinterpret_cast<char*>(&header), sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64) {
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment{};
            f.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t{i} * header.e_phentsize));
            if (!f.read(reinterpret_cast<char*>(&segment), sizeof segment)) break;
            if (segment.p_type == PT_LOAD) extent = std::max(extent, segment.p_vaddr + segment.p_memsz);
        }
    }
    known[path] = extent;
    return extent;
}

// Whether a frame "#N 0x... (/path/module+0xOFFSET)" names a place inside the
// module; an offset past the module's loaded extent is a stale name for an
// address of a library unloaded before the report was written.
bool frame_inside_its_module(const std::string& line) {
    const std::size_t open = line.rfind('(');
    const std::size_t plus = line.rfind("+0x");
    if (open == std::string::npos || plus == std::string::npos || plus < open) return true;
    const std::string module = line.substr(open + 1, plus - open - 1);
    const std::uint64_t offset = std::strtoull(line.c_str() + plus + 3, nullptr, 16);
    const std::uint64_t extent = loaded_extent(module);
    return extent == 0 || offset < extent;
}

// Leak reports of a sanitizer build, one block per leak. The GL driver is
// unloaded before the process ends, so leaks from inside it show no module, or
// a stale one, for any frame past the allocator; those are the driver's and
// tolerated. A block with any attributable frame is ours (suppressed libraries
// never print).
std::string unexplained_leaks(const std::string& report) {
    std::string result;
    std::istringstream in(report);
    std::string line, block;
    bool in_leak = false, attributable = false;
    auto flush = [&] {
        if (in_leak && attributable) result += block + "\n";
        in_leak = attributable = false;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (line.find("leak of") != std::string::npos &&
            (line.rfind("Direct", 0) == 0 || line.rfind("Indirect", 0) == 0)) {
            flush();
            in_leak = true;
        }
        if (!in_leak) continue;
        if (line.empty()) {
            flush();
            continue;
        }
        block += line + "\n";
        const auto hash = line.find('#');
        if (hash != std::string::npos && line.compare(hash, 3, "#0 ") != 0 &&
            line.find("<unknown module>") == std::string::npos &&
            line.find("/libasan.so") == std::string::npos &&
            line.find("/libubsan.so") == std::string::npos && frame_inside_its_module(line))
            attributable = true;
    }
    flush();
    return result;
}

}  // namespace

SanitizerVerdict judge_sanitizer_report(const std::string& report, const std::string& output) {
    SanitizerVerdict v;
    v.our_leaks = unexplained_leaks(report);
    v.error = report.find("ERROR: AddressSanitizer") != std::string::npos ||
              output.find("runtime error:") != std::string::npos;
    return v;
}

}  // namespace qvtest
#endif
