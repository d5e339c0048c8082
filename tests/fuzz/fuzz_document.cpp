// Whole documents without GL: the input as a plain document file, loaded as
// qvtool loads it (item by item, then finished: layers and procedural
// textures), then every Variable, generated mesh and dynamic texture
// evaluated at a few times, and everything torn down.
#include <cstdint>

#include "document_walk.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qvfuzz::ScratchFile scratch("document.xml");
    if (!scratch.write(data, size)) return 0;
    qvfuzz::load_and_exercise(scratch.path());
    return 0;
}
