#pragma once
// The marker-structure check that a JPEG image entry passes before the image
// decoder sees it: a bounded walk over the segments and scans that refuses the
// files whose tables or headers the decoder would read past, or read
// uninitialised. Needs: nothing (plain memory in, a verdict out).
#include <cstddef>
#include <cstdint>

namespace qv {

enum class JpegStatus : std::uint8_t {
    Sound,
    NoStartOfImage,         // does not begin with FF D8 (after FF fill bytes)
    ExpectedMarker,         // a byte other than FF where the next marker belongs
    StrayMarker,            // SOI, RSTn, TEM or FF 00 outside entropy-coded data
    Truncated,              // a segment's length field or body runs past the end of the data
    BadLength,              // a segment length below 2, or one that does not fit the segment's contents
    NoEndOfImage,           // the data ends before the EOI marker
    BadHuffmanTableId,      // DHT: class above 1 or id above 3
    TooManyHuffmanCodes,    // DHT: the 16 code-length counts sum to more than 256
    HuffmanValuesMissing,   // DHT: fewer value bytes than counted codes
    HuffmanCodesOverflow,   // DHT: more codes of some length than that length can hold
    BadQuantTable,          // DQT: precision above 1 or id above 3
    UnsupportedFrame,       // a frame kind other than baseline, extended or progressive Huffman
    SecondFrame,            // a second SOF
    BadPrecision,           // SOF: sample precision other than 8
    ZeroSize,               // SOF: width or height 0
    TooLarge,               // SOF: width * height * components above the decoder's limit
    BadComponentCount,      // SOF: not 1, 3 or 4 components
    BadSampling,            // SOF: a factor outside 1..4, or not dividing the largest factor
    BadQuantSelector,       // SOF: a component names quantisation table above 3
    RepeatedComponentId,    // SOF: two components share an id
    ScanBeforeFrame,        // SOS before any SOF
    BadScanComponents,      // SOS: 0 or too many components, an id not in the frame, a repeat,
                            // or a progressive AC scan with more than one component
    BadScanTableId,         // SOS: a DC or AC table id above 3
    BadSpectralSelection,   // SOS: Ss, Se, Ah or Al out of range for the frame kind
    UndefinedHuffmanTable,  // SOS: a table the scan decodes with was never defined by a DHT
    UndefinedQuantTable,    // SOS: a component's quantisation table was never defined by a DQT
    ScanOrder,              // SOS: a progressive refinement or AC scan before the component's first DC scan
    ComponentNotCoded,      // EOI: a frame component that no scan coded
    NoFrame,                // EOI: no SOF at all
};

// The verdict and, when refused, where: the offset of the marker (its first FF)
// whose segment is at fault, of the stray byte, or the size of the data when
// it ends too soon.
struct JpegCheck {
    JpegStatus status = JpegStatus::Sound;
    std::size_t offset = 0;

    bool sound() const { return status == JpegStatus::Sound; }
};

// True when the bytes open the way the image decoder recognises a JPEG: FF,
// any number of FF fill bytes, then D8 (SOI).
bool starts_like_jpeg(const std::uint8_t* bytes, std::size_t size);

// Walks SOI, the marker segments, every scan (skipping its entropy-coded data:
// stuffed FF 00, RST markers, FF fill bytes) up to EOI; bytes after EOI are not
// looked at. Linear in `size`; never reads outside [bytes, bytes + size).
JpegCheck check_jpeg_structure(const std::uint8_t* bytes, std::size_t size);

// A short lower-case phrase naming what is wrong, for the log.
const char* jpeg_status_text(JpegStatus status);

}  // namespace qv
