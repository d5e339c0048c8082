/*
 * Walks the marker segments of a JPEG in memory and reports the first structural problem with its
 * byte offset, without decoding any pixels. check_jpeg_structure cuts the data into segments,
 * passes the bodies of table, frame and scan segments to one Walk, and jumps over the compressed
 * data behind each scan. The Walk remembers which tables are defined, the frame's components and
 * which of them have been coded. Order therefore matters: a scan passes only after the frame and
 * the tables it uses, and the end marker only once each component is coded.
 */
#include "texture/jpeg_check.h"

#include <climits>
#include <cstring>

namespace qv {
namespace {

// These are the second bytes of markers; in the data an FF byte comes first.
constexpr std::uint8_t kSOF0 = 0xC0;  // baseline
constexpr std::uint8_t kSOF1 = 0xC1;  // extended sequential
constexpr std::uint8_t kSOF2 = 0xC2;  // progressive
constexpr std::uint8_t kDHT = 0xC4;
constexpr std::uint8_t kJPG = 0xC8;
constexpr std::uint8_t kDAC = 0xCC;
constexpr std::uint8_t kSOI = 0xD8;
constexpr std::uint8_t kEOI = 0xD9;
constexpr std::uint8_t kSOS = 0xDA;
constexpr std::uint8_t kDQT = 0xDB;
constexpr std::uint8_t kDRI = 0xDD;
// Like the restart markers, it stands alone with no length field, so it cannot be skipped as a
// segment.
constexpr std::uint8_t kTEM = 0x01;

// Restart markers sit inside entropy-coded data, where skip_entropy_coded passes over them;
// between segments they are refused.
bool is_rst(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// SOF0..SOF15 share C0..CF with DHT (C4), JPG (C8) and DAC (CC).
bool is_sof(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != kDHT && m != kJPG && m != kDAC; }

// JPEG stores numbers high byte first: 01 02 gives 258. The caller makes sure that two bytes are
// there.
unsigned be16(const std::uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// A view into the caller's buffer that owns nothing. For a segment body it leaves out the marker
// and the two length bytes.
struct Span {
    const std::uint8_t* data;
    std::size_t size;
};

// One component as the frame header declares it: sampling factors h and v from 1 to 4, and tq from
// 0 to 3 as an index into the quantisation tables.
struct Component {
    std::uint8_t id = 0;
    std::uint8_t h = 0;
    std::uint8_t v = 0;
    std::uint8_t tq = 0;
    bool coded = false;  // baseline: in a scan; progressive: had its first DC scan
};

// What the walk has seen so far.
class Walk {
public:
    JpegStatus huffman_tables(Span body);
    JpegStatus quant_tables(Span body);
    JpegStatus frame(std::uint8_t marker, Span body);
    JpegStatus scan(Span body);
    JpegStatus end() const;

private:
    bool huffman_defined_[2][4] = {};  // [class: 0 DC, 1 AC][id]
    bool quant_defined_[4] = {};
    bool has_frame_ = false;
    bool progressive_ = false;
    int component_count_ = 0;
    // Entries from component_count_ on hold no accepted data. Four is also the highest count that
    // frame() lets through.
    Component components_[4];
};

// One segment may carry several tables back to back, each made of a class and id byte, 16 code
// counts and then the values. A later table with the same class and id simply replaces the earlier
// one.
JpegStatus Walk::huffman_tables(Span body) {
    std::size_t i = 0;
    while (i < body.size) {
        // 17 is the id byte plus the 16 counts. Comparing what is left, instead of adding to i,
        // keeps the arithmetic from overflowing.
        if (body.size - i < 17) return JpegStatus::BadLength;
        const std::uint8_t* table = body.data + i;
        const int table_class = table[0] >> 4;
        const int id = table[0] & 15;
        if (table_class > 1 || id > 3) return JpegStatus::BadHuffmanTableId;
        unsigned total = 0;
        for (int len = 1; len <= 16; ++len) total += table[len];
        if (total > 256) return JpegStatus::TooManyHuffmanCodes;
        // Canonical codes: after the codes of length `len`, `next` is one past
        // the last of them, which must still fit in `len` bits.
        unsigned next = 0;
        // With one code of length 1 and three of length 2, `next` goes 1, doubles to 2, then
        // reaches 5, which exceeds the 4 codes that 2 bits allow. Two codes of length 1 fill the
        // space exactly and pass, provided no longer codes follow.
        for (int len = 1; len <= 16; ++len) {
            next += table[len];
            if (next > (1u << len)) return JpegStatus::HuffmanCodesOverflow;
            next <<= 1;
        }
        // The check above guarantees at least 17 bytes from i, so this subtraction cannot wrap.
        if (body.size - i - 17 < total) return JpegStatus::HuffmanValuesMissing;
        huffman_defined_[table_class][id] = true;
        i += 17 + total;
    }
    return JpegStatus::Sound;
}

// Like the Huffman segment, this may hold several tables. Each has one byte for precision and id,
// then 64 values of one byte (precision 0) or two bytes (precision 1).
JpegStatus Walk::quant_tables(Span body) {
    std::size_t i = 0;
    while (i < body.size) {
        const int precision = body.data[i] >> 4;
        const int id = body.data[i] & 15;
        if (precision > 1 || id > 3) return JpegStatus::BadQuantTable;
        const std::size_t values = precision == 0 ? 64 : 128;
        if (body.size - i - 1 < values) return JpegStatus::BadLength;
        quant_defined_[id] = true;
        i += 1 + values;
    }
    return JpegStatus::Sound;
}

// Body layout: precision, two bytes of height, two of width, component count, then three bytes per
// component. Nothing after the count is read until the exact length is confirmed.
JpegStatus Walk::frame(std::uint8_t marker, Span body) {
    if (marker != kSOF0 && marker != kSOF1 && marker != kSOF2) return JpegStatus::UnsupportedFrame;
    if (has_frame_) return JpegStatus::SecondFrame;
    if (body.size < 6) return JpegStatus::BadLength;
    const std::uint8_t* b = body.data;
    const unsigned height = be16(b + 1);
    const unsigned width = be16(b + 3);
    const int count = b[5];
    if (b[0] != 8) return JpegStatus::BadPrecision;
    if (width == 0 || height == 0) return JpegStatus::ZeroSize;
    if (count != 1 && count != 3 && count != 4) return JpegStatus::BadComponentCount;
    // The decoder's own limit on the decoded size.
    const std::uint64_t samples = static_cast<std::uint64_t>(width) * height * static_cast<unsigned>(count);
    // The product needs 64 bits: 65535 x 65535 with 3 components is 12884508675, far beyond a
    // 32-bit integer.
    if (samples > INT_MAX) return JpegStatus::TooLarge;
    // Three components need exactly 15 bytes. Extra bytes are refused as well as missing ones.
    if (body.size != 6 + 3 * static_cast<std::size_t>(count)) return JpegStatus::BadLength;
    int h_max = 1, v_max = 1;
    for (int c = 0; c < count; ++c) {
        const std::uint8_t* f = b + 6 + 3 * c;
        Component& comp = components_[c];
        comp.id = f[0];
        comp.h = static_cast<std::uint8_t>(f[1] >> 4);
        comp.v = static_cast<std::uint8_t>(f[1] & 15);
        comp.tq = f[2];
        if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return JpegStatus::BadSampling;
        if (comp.tq > 3) return JpegStatus::BadQuantSelector;
        // scan() finds components by id, so a repeated id would make that lookup ambiguous.
        for (int k = 0; k < c; ++k) {
            if (components_[k].id == comp.id) return JpegStatus::RepeatedComponentId;
        }
        if (comp.h > h_max) h_max = comp.h;
        if (comp.v > v_max) v_max = comp.v;
    }
    // The decoder upsamples by whole factors only.
    for (int c = 0; c < count; ++c) {
        // Horizontal factors 2, 1, 1 pass because 2 divides by each. Factors 3 and 2 fail, since 3
        // % 2 is 1.
        if (h_max % components_[c].h != 0 || v_max % components_[c].v != 0) return JpegStatus::BadSampling;
    }
    // Set after the last check, so scan() and end() work with a complete set of components.
    has_frame_ = true;
    progressive_ = marker == kSOF2;
    component_count_ = count;
    return JpegStatus::Sound;
}

// Body layout: component count, two bytes per component (id, then DC and AC table numbers in one
// byte), and three bytes for the spectral range and approximation. A scan of three components is
// thus 10 bytes long.
JpegStatus Walk::scan(Span body) {
    if (!has_frame_) return JpegStatus::ScanBeforeFrame;
    if (body.size < 1) return JpegStatus::BadLength;
    const std::uint8_t* b = body.data;
    const int count = b[0];
    if (count < 1 || count > component_count_) return JpegStatus::BadScanComponents;
    if (body.size != 1 + 2 * static_cast<std::size_t>(count) + 3) return JpegStatus::BadLength;
    const std::uint8_t* spectral = b + 1 + 2 * count;
    const int ss = spectral[0];
    const int se = spectral[1];
    const int ah = spectral[2] >> 4;
    const int al = spectral[2] & 15;
    if (progressive_) {
        // In progressive mode a scan starting at 0 holds DC coefficients alone, so its range must
        // be 0..0. A range such as 1..5 is an AC scan, which may cover one component only, as the
        // next line demands.
        if (se > 63 || ss > se || (ss == 0 && se != 0) || ah > 13 || al > 13) return JpegStatus::BadSpectralSelection;
        if (ss > 0 && count != 1) return JpegStatus::BadScanComponents;
    } else if (ss != 0 || se != 63 || ah != 0 || al != 0) {
        return JpegStatus::BadSpectralSelection;
    }
    // The Huffman tables the decoder reads for this kind of scan.
    const bool uses_dc = !progressive_ || (ss == 0 && ah == 0);
    // A DC refinement scan (ss 0, ah above 0) needs neither kind of table, because it consists of
    // plain bits.
    const bool uses_ac = !progressive_ || ss > 0;
    const bool first_dc = progressive_ && ss == 0 && ah == 0;

    // Maps each scan entry to its index in components_, for the duplicate test and for marking the
    // components as coded afterwards.
    int members[4] = {};
    for (int k = 0; k < count; ++k) {
        const int id = b[1 + 2 * k];
        const int dc = b[2 + 2 * k] >> 4;
        const int ac = b[2 + 2 * k] & 15;
        int which = 0;
        while (which < component_count_ && components_[which].id != id) ++which;
        if (which == component_count_) return JpegStatus::BadScanComponents;
        for (int j = 0; j < k; ++j) {
            if (members[j] == which) return JpegStatus::BadScanComponents;
        }
        members[k] = which;
        // Has to come before the lookups below, which index arrays of four. It applies even to a
        // selector the scan doesn't use.
        if (dc > 3 || ac > 3) return JpegStatus::BadScanTableId;
        if ((uses_dc && !huffman_defined_[0][dc]) || (uses_ac && !huffman_defined_[1][ac])) {
            return JpegStatus::UndefinedHuffmanTable;
        }
        // Tables may be defined after the frame header but must be known by the time a scan needs
        // them, so the check belongs here and not in frame().
        if (!quant_defined_[components_[which].tq]) return JpegStatus::UndefinedQuantTable;
        // Progressive refinement and AC scans add to the coefficients the first
        // DC scan of the component cleared.
        if (progressive_ && !first_dc && !components_[which].coded) return JpegStatus::ScanOrder;
    }
    // Progressive AC and refinement scans mark nothing: they got this far because their component
    // was already coded.
    if (!progressive_ || first_dc) {
        for (int k = 0; k < count; ++k) components_[members[k]].coded = true;
    }
    return JpegStatus::Sound;
}

// Called at the end marker. It catches streams that stop after a valid frame with some component
// left out of the scans.
JpegStatus Walk::end() const {
    if (!has_frame_) return JpegStatus::NoFrame;
    for (int c = 0; c < component_count_; ++c) {
        if (!components_[c].coded) return JpegStatus::ComponentNotCoded;
    }
    return JpegStatus::Sound;
}

// From just after an SOS segment: the offset of the FF that opens the marker
// ending the entropy-coded data, or `size` when the data ends first. Stuffed
// FF 00, restart markers and FF fill bytes belong to the data.
std::size_t skip_entropy_coded(const std::uint8_t* bytes, std::size_t size, std::size_t pos) {
    // In FF 00 12 FF D3 34 FF FF D9 the stuffed pair and the restart marker are stepped over, and
    // the result is 6, the first FF of the run before D9.
    while (pos < size) {
        const void* ff = std::memchr(bytes + pos, 0xFF, size - pos);
        if (ff == nullptr) return size;
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - bytes);
        std::size_t next = pos + 1;
        while (next < size && bytes[next] == 0xFF) ++next;
        // The data ends within a run of FF bytes, so no marker follows. The caller then reports
        // NoEndOfImage.
        if (next == size) return size;
        if (bytes[next] != 0x00 && !is_rst(bytes[next])) return pos;
        pos = next + 1;
    }
    return size;
}

JpegCheck refuse(JpegStatus status, std::size_t offset) { return JpegCheck{status, offset}; }

}  // namespace

// Accepts additional FF fill bytes before D8, so FF FF D8 counts as a start too. Null or too short
// input gives false.
bool starts_like_jpeg(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < 2 || bytes[0] != 0xFF) return false;
    std::size_t i = 1;
    while (i < size && bytes[i] == 0xFF) ++i;
    return i < size && bytes[i] == kSOI;
}

JpegCheck check_jpeg_structure(const std::uint8_t* bytes, std::size_t size) {
    if (!starts_like_jpeg(bytes, size)) return refuse(JpegStatus::NoStartOfImage, 0);
    // The loop needs no bound, because starts_like_jpeg has already found a D8 behind the FF
    // bytes.
    std::size_t pos = 1;
    while (bytes[pos] == 0xFF) ++pos;
    ++pos;  // past D8

    Walk walk;
    // Every pass consumes at least two bytes, and entropy-coded data is
    // skipped in one forward pass: the walk is linear in `size`.
    for (;;) {
        // Kept for reports: a problem inside a segment is given the offset of the FF that opens
        // it, not of the byte at fault.
        const std::size_t at = pos;
        if (pos >= size) return refuse(JpegStatus::NoEndOfImage, at);
        if (bytes[pos] != 0xFF) return refuse(JpegStatus::ExpectedMarker, at);
        while (pos < size && bytes[pos] == 0xFF) ++pos;
        if (pos >= size) return refuse(JpegStatus::NoEndOfImage, at);
        const std::uint8_t marker = bytes[pos++];
        // The walk ends here, so bytes after the end marker are not examined.
        if (marker == kEOI) {
            const JpegStatus status = walk.end();
            return status == JpegStatus::Sound ? JpegCheck{} : refuse(status, at);
        }
        // None of these opens a segment with a length, so reading the next two bytes as one would
        // lead the walk astray.
        if (marker == 0x00 || marker == kTEM || is_rst(marker) || marker == kSOI) {
            return refuse(JpegStatus::StrayMarker, at);
        }
        if (size - pos < 2) return refuse(JpegStatus::Truncated, at);
        const std::size_t length = be16(bytes + pos);
        // The length counts its own two bytes. A smaller value would make the subtraction for the
        // body size wrap around.
        if (length < 2) return refuse(JpegStatus::BadLength, at);
        if (length > size - pos) return refuse(JpegStatus::Truncated, at);
        const Span body{bytes + pos + 2, length - 2};
        // Moves past the segment before its body is examined, so that after a scan header `pos` is
        // already at the first byte of compressed data.
        pos += length;

        JpegStatus status = JpegStatus::Sound;
        if (marker == kDHT) {
            status = walk.huffman_tables(body);
        } else if (marker == kDQT) {
            status = walk.quant_tables(body);
        } else if (is_sof(marker)) {
            status = walk.frame(marker, body);
        } else if (marker == kDRI) {
            // Just the size of the restart interval is checked. Its value isn't needed, since
            // restart markers are skipped wherever they occur in the data.
            if (body.size != 2) status = JpegStatus::BadLength;
        } else if (marker == kSOS) {
            status = walk.scan(body);
            if (status == JpegStatus::Sound) pos = skip_entropy_coded(bytes, size, pos);
        }
        // APPn, COM and every other segment are skipped by their length.
        if (status != JpegStatus::Sound) return refuse(status, at);
    }
}

// The texts fit into the log line of decode_image. They are string literals, so callers need not
// free or copy them.
const char* jpeg_status_text(JpegStatus status) {
    switch (status) {
        case JpegStatus::Sound: return "sound";
        case JpegStatus::NoStartOfImage: return "no start-of-image marker";
        case JpegStatus::ExpectedMarker: return "stray bytes where a marker belongs";
        case JpegStatus::StrayMarker: return "marker out of place";
        case JpegStatus::Truncated: return "segment runs past the end of the data";
        case JpegStatus::BadLength: return "segment length does not fit its contents";
        case JpegStatus::NoEndOfImage: return "data ends before the end-of-image marker";
        case JpegStatus::BadHuffmanTableId: return "Huffman table class or id out of range";
        case JpegStatus::TooManyHuffmanCodes: return "Huffman table declares more than 256 codes";
        case JpegStatus::HuffmanValuesMissing: return "Huffman table values missing";
        case JpegStatus::HuffmanCodesOverflow: return "Huffman code lengths overflow";
        case JpegStatus::BadQuantTable: return "quantisation table id or precision out of range";
        case JpegStatus::UnsupportedFrame: return "frame kind not decoded";
        case JpegStatus::SecondFrame: return "second frame header";
        case JpegStatus::BadPrecision: return "sample precision is not 8 bits";
        case JpegStatus::ZeroSize: return "zero width or height";
        case JpegStatus::TooLarge: return "image too large";
        case JpegStatus::BadComponentCount: return "component count not 1, 3 or 4";
        case JpegStatus::BadSampling: return "bad sampling factors";
        case JpegStatus::BadQuantSelector: return "frame names a quantisation table above 3";
        case JpegStatus::RepeatedComponentId: return "component id repeated in the frame";
        case JpegStatus::ScanBeforeFrame: return "scan before the frame header";
        case JpegStatus::BadScanComponents: return "scan components do not match the frame";
        case JpegStatus::BadScanTableId: return "scan names a Huffman table above 3";
        case JpegStatus::BadSpectralSelection: return "scan spectral selection or approximation out of range";
        case JpegStatus::UndefinedHuffmanTable: return "scan uses an undefined Huffman table";
        case JpegStatus::UndefinedQuantTable: return "scan uses an undefined quantisation table";
        case JpegStatus::ScanOrder: return "refinement scan before the component's first DC scan";
        case JpegStatus::ComponentNotCoded: return "a frame component is never coded";
        case JpegStatus::NoFrame: return "no frame header";
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new status lacks its text.
    return "unknown fault";
}

}  // namespace qv
