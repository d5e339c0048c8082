// The JPEG marker-structure check: valid files pass and decode exactly as
// before, crafted faults are refused with the fault they carry, and a refused
// image entry decodes to nothing with one log line.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/file_read.h"
#include "texture/image_decode.h"
#include "texture/jpeg_check.h"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Small valid files, made with ImageMagick's convert (-strip) and `xxd -i`.
// Baseline 16x16, three components, chroma sampled 2x2, each table in its own
// DQT or DHT segment, two stuffed FF 00 in the scan
// (`-size 16x16 -seed 8 plasma: +noise Random -sampling-factor 2x2 -quality 90`).
const std::uint8_t kBaseline[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
  0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
  0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
  0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d,
  0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10,
  0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14,
  0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x04,
  0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d,
  0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
  0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
  0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
  0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
  0x14, 0x14, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
  0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
  0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x02, 0x06, 0xff, 0xc4, 0x00,
  0x21, 0x10, 0x00, 0x02, 0x02, 0x02, 0x03, 0x01, 0x00, 0x03, 0x01, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x01, 0x04, 0x05, 0x11,
  0x06, 0x12, 0x13, 0x14, 0x00, 0x21, 0x22, 0x23, 0xff, 0xc4, 0x00, 0x15,
  0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x04, 0xff, 0xc4, 0x00, 0x1e, 0x11,
  0x00, 0x03, 0x00, 0x03, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x11, 0x03, 0x12, 0x21, 0x00, 0x04,
  0x05, 0x31, 0x32, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11,
  0x03, 0x11, 0x00, 0x3f, 0x00, 0x9e, 0x59, 0xf2, 0xa7, 0x2f, 0x52, 0x8d,
  0x7c, 0xae, 0x33, 0x24, 0x9c, 0xf0, 0x6a, 0x85, 0x3c, 0x73, 0x86, 0x9b,
  0x52, 0xef, 0xa5, 0x6a, 0xf1, 0xd2, 0xc2, 0x34, 0xa5, 0xc2, 0xf4, 0x52,
  0x30, 0x33, 0x01, 0x4d, 0x5b, 0x28, 0xfd, 0x7e, 0x2d, 0x5b, 0x96, 0xe7,
  0xb0, 0x63, 0x19, 0x5c, 0x99, 0x3d, 0x55, 0x4e, 0x9a, 0xa2, 0x95, 0x26,
  0x56, 0x2a, 0x4d, 0x7b, 0x43, 0xcc, 0x10, 0xc9, 0xeb, 0x0c, 0x6b, 0xc7,
  0x52, 0xc8, 0x95, 0x0c, 0x33, 0x63, 0xdf, 0xb0, 0xc4, 0x7f, 0x47, 0x90,
  0xce, 0xd5, 0xbf, 0xc1, 0x78, 0x87, 0x25, 0x43, 0x2f, 0xa3, 0x27, 0x0d,
  0xc6, 0xa2, 0xb4, 0x56, 0xab, 0x92, 0x91, 0x5a, 0xab, 0x03, 0xce, 0xbc,
  0x3d, 0xea, 0x28, 0xf5, 0x95, 0x7d, 0x44, 0x6a, 0xf3, 0xe8, 0xa9, 0x15,
  0xb2, 0x17, 0x1a, 0x98, 0x99, 0x87, 0x57, 0x92, 0xad, 0x98, 0xbf, 0xf2,
  0x97, 0x3b, 0xc7, 0x56, 0x15, 0xb2, 0x49, 0x38, 0xcc, 0x38, 0x31, 0x75,
  0xa8, 0x35, 0x73, 0xb1, 0xf2, 0xff, 0x00, 0x49, 0xd0, 0x1f, 0x79, 0xdb,
  0x14, 0x3d, 0x94, 0x4c, 0x81, 0x20, 0x5f, 0x89, 0x80, 0x3f, 0xb4, 0xd8,
  0x06, 0x20, 0x59, 0x01, 0xc7, 0xf9, 0x30, 0x03, 0xd1, 0xa7, 0x0e, 0x84,
  0xc6, 0x1c, 0xe9, 0x55, 0xda, 0x91, 0x49, 0x20, 0x79, 0x07, 0xa3, 0xf1,
  0x79, 0x13, 0x06, 0x48, 0xc4, 0x10, 0xf5, 0x28, 0xac, 0xcc, 0x40, 0x26,
  0x85, 0x4a, 0xb6, 0xc5, 0x61, 0xf5, 0x2e, 0xf1, 0x56, 0xff, 0x00, 0xff,
  0xd9
};

// Baseline 16x16, one component, two stuffed FF 00
// (`-size 16x16 xc:gray -seed 1 +noise Random -sampling-factor 2x2 -quality 90`).
const std::uint8_t kGrey[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
  0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
  0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
  0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d,
  0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10,
  0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14,
  0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10,
  0x00, 0x10, 0x01, 0x01, 0x22, 0x00, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01,
  0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x06, 0x04, 0x05, 0xff, 0xc4, 0x00, 0x21, 0x10, 0x00,
  0x02, 0x03, 0x01, 0x00, 0x01, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x02, 0x03, 0x01, 0x04, 0x05, 0x06, 0x12, 0x07, 0x11,
  0x13, 0x14, 0x15, 0x21, 0x22, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00,
  0x00, 0x3f, 0x00, 0x87, 0xd3, 0x2c, 0x76, 0x65, 0xdf, 0xa1, 0x6e, 0xcf,
  0x41, 0xd1, 0x5d, 0xe4, 0x7f, 0x4c, 0x51, 0x53, 0x5a, 0x58, 0xbb, 0x4a,
  0xd4, 0x40, 0xaa, 0x06, 0x9d, 0x58, 0xb7, 0x5a, 0x6c, 0x3a, 0xbb, 0x7c,
  0xa2, 0xd0, 0xb0, 0x2a, 0x84, 0x44, 0x45, 0xa8, 0x3f, 0x3f, 0xf2, 0x23,
  0x18, 0x1c, 0xfd, 0x0e, 0x8f, 0x8d, 0xe4, 0x77, 0x6b, 0x56, 0x91, 0xe7,
  0x8c, 0xf3, 0x58, 0x36, 0x69, 0x57, 0x62, 0xab, 0xe6, 0xf9, 0xb0, 0xae,
  0xa9, 0xf5, 0x9e, 0x83, 0x54, 0x95, 0x92, 0xae, 0x4e, 0x63, 0x5b, 0xf1,
  0x89, 0xc4, 0xac, 0x7e, 0x31, 0x81, 0x65, 0x41, 0x38, 0x63, 0x86, 0x7b,
  0x1d, 0x18, 0x85, 0x4c, 0x6e, 0xba, 0x8d, 0xce, 0x52, 0xa3, 0xc6, 0x85,
  0x3c, 0xff, 0x00, 0xaa, 0xbc, 0xda, 0xf9, 0x94, 0xca, 0xe3, 0x22, 0xed,
  0x96, 0x7c, 0x41, 0x5c, 0x25, 0x60, 0x1f, 0xc3, 0x81, 0x86, 0xac, 0xa5,
  0x26, 0x1e, 0x64, 0xdf, 0x32, 0x49, 0xbe, 0x6c, 0xf5, 0xb5, 0xf4, 0xaf,
  0x6c, 0xe7, 0xfa, 0x86, 0xc0, 0xef, 0x75, 0x98, 0xe4, 0x7e, 0xde, 0xb6,
  0x71, 0xd4, 0xb2, 0x90, 0x75, 0x66, 0x15, 0x68, 0x42, 0x28, 0xbe, 0x5b,
  0x32, 0xd8, 0x28, 0xb5, 0x30, 0xf8, 0xfa, 0xc0, 0x7e, 0xf3, 0xec, 0x6e,
  0x53, 0x60, 0xff, 0x00, 0xff, 0xd9
};

// Progressive 16x16, three components: ten scans, Huffman tables defined
// between scans, a DC refinement scan (`-size 16x16 plasma: -interlace JPEG`).
const std::uint8_t kProgressive[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
  0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02, 0x02, 0x03,
  0x03, 0x03, 0x03, 0x04, 0x06, 0x04, 0x04, 0x04, 0x04, 0x04, 0x08, 0x06,
  0x06, 0x05, 0x06, 0x09, 0x08, 0x0a, 0x0a, 0x09, 0x08, 0x09, 0x09, 0x0a,
  0x0c, 0x0f, 0x0c, 0x0a, 0x0b, 0x0e, 0x0b, 0x09, 0x09, 0x0d, 0x11, 0x0d,
  0x0e, 0x0f, 0x10, 0x10, 0x11, 0x10, 0x0a, 0x0c, 0x12, 0x13, 0x12, 0x10,
  0x13, 0x0f, 0x10, 0x10, 0x10, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x03,
  0x03, 0x04, 0x03, 0x04, 0x08, 0x04, 0x04, 0x08, 0x10, 0x0b, 0x09, 0x0b,
  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
  0x10, 0x10, 0xff, 0xc2, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
  0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
  0x17, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x05, 0x07, 0x08, 0xff, 0xc4,
  0x00, 0x17, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x04, 0x05, 0xff,
  0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10, 0x00, 0x00,
  0x01, 0xa3, 0x29, 0x2c, 0x59, 0x46, 0x51, 0x10, 0x95, 0xda, 0x1f, 0xff,
  0xc4, 0x00, 0x1b, 0x10, 0x00, 0x01, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x04,
  0x05, 0x06, 0x16, 0x22, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01,
  0x05, 0x02, 0x2d, 0xdb, 0x56, 0x4b, 0xaf, 0x23, 0x90, 0x7b, 0x07, 0x66,
  0xc8, 0x91, 0x63, 0x7f, 0xff, 0xc4, 0x00, 0x1e, 0x11, 0x00, 0x01, 0x04,
  0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x03, 0x00, 0x01, 0x02, 0x04, 0x12, 0x11, 0x13, 0x21, 0x31, 0x51,
  0xff, 0xda, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3f, 0x01, 0xaf, 0x6b,
  0x60, 0xee, 0x02, 0x72, 0xac, 0xc2, 0xb3, 0xcf, 0x21, 0x4b, 0x47, 0x52,
  0xaa, 0xec, 0x7c, 0xfb, 0x55, 0xe0, 0x31, 0x4f, 0x2f, 0x59, 0x7f, 0xff,
  0xc4, 0x00, 0x1c, 0x11, 0x00, 0x02, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x02,
  0x11, 0x51, 0x12, 0x21, 0x22, 0xff, 0xda, 0x00, 0x08, 0x01, 0x02, 0x01,
  0x01, 0x3f, 0x01, 0xa8, 0xe0, 0x31, 0x53, 0x83, 0x14, 0xce, 0x88, 0xd4,
  0x4b, 0x2d, 0x4f, 0x5b, 0x8b, 0x7a, 0xd4, 0xd3, 0x7c, 0x4f, 0xff, 0xc4,
  0x00, 0x1d, 0x10, 0x00, 0x02, 0x02, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x11, 0x03,
  0x13, 0x12, 0x21, 0x41, 0x51, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00,
  0x06, 0x3f, 0x02, 0xd8, 0x8e, 0x08, 0x1d, 0xdc, 0xe4, 0xdd, 0x37, 0xd0,
  0x63, 0xae, 0x43, 0xe5, 0x8a, 0x33, 0x5a, 0xe5, 0xa2, 0x3c, 0x26, 0x7f,
  0xff, 0xc4, 0x00, 0x1e, 0x10, 0x00, 0x02, 0x02, 0x01, 0x05, 0x01, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x00,
  0x21, 0x31, 0x41, 0x51, 0x61, 0x71, 0xa1, 0xf0, 0xff, 0xda, 0x00, 0x08,
  0x01, 0x01, 0x00, 0x01, 0x3f, 0x21, 0x24, 0x5c, 0x91, 0x83, 0xa7, 0x70,
  0x2e, 0xa7, 0x14, 0x1c, 0x02, 0xb6, 0x05, 0x87, 0x04, 0xf7, 0xfb, 0xc8,
  0x7c, 0x5d, 0x80, 0x09, 0x6f, 0x99, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01,
  0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0xa0, 0x1f, 0xff, 0xc4,
  0x00, 0x1c, 0x11, 0x00, 0x03, 0x01, 0x00, 0x03, 0x01, 0x01, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x21, 0x31, 0x00,
  0x41, 0x61, 0x91, 0x51, 0xff, 0xda, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01,
  0x3f, 0x10, 0x58, 0x48, 0x81, 0x11, 0x12, 0x7a, 0xde, 0x5f, 0xce, 0x97,
  0x0e, 0xe0, 0x42, 0xdc, 0xd4, 0x90, 0x47, 0x26, 0x36, 0x0d, 0x0b, 0x8e,
  0xd1, 0x3a, 0x41, 0x3d, 0x0e, 0xfe, 0x22, 0x23, 0x5e, 0xf2, 0xd2, 0xcf,
  0x64, 0x49, 0xc4, 0x7e, 0x68, 0x84, 0xcb, 0xcf, 0xff, 0xc4, 0x00, 0x20,
  0x11, 0x01, 0x00, 0x02, 0x02, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x21, 0x31, 0x51, 0x00, 0x41,
  0x61, 0x71, 0x81, 0x91, 0xb1, 0xc1, 0xff, 0xda, 0x00, 0x08, 0x01, 0x02,
  0x01, 0x01, 0x3f, 0x10, 0x68, 0x0c, 0x89, 0x09, 0x8e, 0xeb, 0xa8, 0xc5,
  0xbf, 0x67, 0x17, 0x62, 0xc5, 0x76, 0xe4, 0xf1, 0xea, 0xef, 0xae, 0x2a,
  0x2d, 0x26, 0x4b, 0x32, 0x8c, 0x5e, 0xdc, 0x5c, 0xce, 0xf8, 0xa1, 0x92,
  0xc6, 0x3d, 0xcf, 0xcc, 0xb6, 0x7c, 0x73, 0xff, 0xc4, 0x00, 0x1b, 0x10,
  0x01, 0x01, 0x01, 0x00, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x21, 0x00, 0x31, 0x61, 0x51, 0x41,
  0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x40, 0x91,
  0x58, 0x53, 0x6a, 0x26, 0xae, 0x61, 0xef, 0xef, 0x23, 0xe3, 0x9a, 0x32,
  0x3d, 0x0d, 0xb7, 0xed, 0xcc, 0xfb, 0xcc, 0x63, 0x28, 0xe1, 0x4a, 0x94,
  0x0e, 0x05, 0xf2, 0x75, 0xc1, 0xf3, 0x45, 0x88, 0x15, 0x85, 0x5a, 0x5b,
  0x3a, 0x67, 0xbc, 0xff, 0xd9
};

// Built once and shared by the tests, hence const. A test that damages the file must copy it into
// its own `Bytes` first, or it would have nothing intact to compare with.
const Bytes& baseline() {
    static const Bytes bytes(std::begin(kBaseline), std::end(kBaseline));
    return bytes;
}

const Bytes& progressive() {
    static const Bytes bytes(std::begin(kProgressive), std::end(kProgressive));
    return bytes;
}

constexpr std::uint8_t SOF0 = 0xC0, DHT = 0xC4, SOS = 0xDA, DQT = 0xDB, APP0 = 0xE0, EOI = 0xD9;

// A top-level segment of a well-formed file: the offset of its FF and one past
// its end (for SOS, past the entropy-coded data). Knows only what the fixtures need.
struct Segment {
    std::uint8_t marker;
    std::size_t offset;
    std::size_t end;
};

// Walks from one length field to the next, starting at 2 to skip SOI. It stops after EOI, or
// quietly at the first byte that is not FF, so on a damaged file the list may be short. It does
// not know about fill bytes, so callers should collect offsets before inserting any.
std::vector<Segment> segments(const Bytes& b) {
    std::vector<Segment> out;
    std::size_t pos = 2;
    while (pos + 1 < b.size() && b[pos] == 0xFF) {
        const std::uint8_t marker = b[pos + 1];
        if (marker == EOI) {
            out.push_back({marker, pos, pos + 2});
            break;
        }
        // The length counts its own two bytes but not the FF and the marker, hence the extra 2. In
        // the baseline file APP0 starts at 2 with length 16, so it ends at 2 + 2 + 16 = 20, where
        // the first DQT begins.
        std::size_t end = pos + 2 + (static_cast<std::size_t>(b[pos + 2]) << 8 | b[pos + 3]);
        // The SOS length covers only the scan header, so the end is moved on over the coded data.
        // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers; the mask 0xF8 folds
        // those eight into 0xD0. D9 masks to D8, so EOI ends the scan.
        if (marker == SOS) {
            while (end + 1 < b.size() && !(b[end] == 0xFF && b[end + 1] != 0 && (b[end + 1] & 0xF8) != 0xD0)) ++end;
        }
        out.push_back({marker, pos, end});
        pos = end;
    }
    return out;
}

// The n-th segment with `marker`.
Segment find(const Bytes& b, std::uint8_t marker, int n = 0) {
    for (const Segment& s : segments(b)) {
        // `n` counts from 0 and goes down only on a matching marker, because `&&` skips the
        // decrement otherwise. `find(b, SOS, 1)` is therefore the second scan.
        if (s.marker == marker && n-- == 0) return s;
    }
    // Marks the test as failed but lets the caller go on with an empty segment at offset 0. The
    // fault test checks for such a failure right after the mutation, so a case that missed its
    // target is not taken for a real fault.
    ADD_FAILURE() << "no segment " << std::hex << int{marker};
    return {marker, 0, 0};
}

// Offset of the n-th `marker` segment's first body byte (after the length).
std::size_t body(const Bytes& b, std::uint8_t marker, int n = 0) { return find(b, marker, n).offset + 4; }

void set(Bytes& b, std::size_t at, const Bytes& values) {
    // Overwrites in place, so the offsets of other segments stay valid. `b.at` throws if a write
    // would run past the end.
    for (std::uint8_t v : values) b.at(at++) = v;
}

void set_length(Bytes& b, std::uint8_t marker, unsigned length) {
    set(b, find(b, marker).offset + 2, {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
}

// Changes the declared length and leaves the bytes where they are, so declaration and content
// disagree by `delta`. The first baseline DHT declares 22; with -1 it declares 21 and its last
// value falls outside the segment.
void add_length(Bytes& b, std::uint8_t marker, int delta) {
    const std::size_t at = find(b, marker).offset + 2;
    set_length(b, marker, static_cast<unsigned>((b[at] << 8 | b[at + 1]) + delta));
}

Bytes::iterator at(Bytes& b, std::size_t offset) { return b.begin() + static_cast<std::ptrdiff_t>(offset); }

// Bytes from `offset` on move back, so offsets taken earlier for that part are stale. Callers look
// segments up again afterwards or work from the end of the file to the front.
void insert(Bytes& b, std::size_t offset, const Bytes& bytes) { b.insert(at(b, offset), bytes.begin(), bytes.end()); }

// Bytes [from, to) of `b`.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes slice(const Bytes& b, const Segment& s) { return slice(b, s.offset, s.end); }

void erase(Bytes& b, std::size_t from, std::size_t to) { b.erase(at(b, from), at(b, to)); }

void erase(Bytes& b, const Segment& s) { erase(b, s.offset, s.end); }

// A marker segment: FF, marker, length, body.
Bytes segment(std::uint8_t marker, const Bytes& content) {
    // The length field counts itself, so empty content gives 2, the smallest legal value. It has
    // 16 bits, which limits content to 65533 bytes.
    const std::size_t length = content.size() + 2;
    Bytes out{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// A DHT segment with one table: `counts` codes of lengths 1..16 and as many values.
Bytes huffman_segment(std::uint8_t class_and_id, const std::vector<int>& counts) {
    Bytes content{class_and_id};
    int total = 0;
    for (int c : counts) {
        content.push_back(static_cast<std::uint8_t>(c));
        total += c;
    }
    // A table always carries 16 counts after its id byte, so a short list is filled up with zeros.
    // `{1, 2}` means one 1-bit code and two 2-bit codes; its content is 17 + 3 = 20 bytes.
    content.resize(17, 0);
    // Values wrap after 255, so a table with 257 codes repeats the value 0. The values have no
    // part in the fault; only their number matters.
    for (int i = 0; i < total; ++i) content.push_back(static_cast<std::uint8_t>(i));
    return segment(DHT, content);
}

// Code-length counts of 257 codes that would fit their lengths (two of 15
// bits, 255 of 16): only the count is wrong.
const std::vector<int> k257Codes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255};

JpegStatus status_of(const Bytes& b) { return check_jpeg_structure(b.data(), b.size()).status; }

// Joins each run of adjacent DQT or DHT segments into one segment holding all
// their tables.
void merge_adjacent_tables(Bytes& b) {
    const std::vector<Segment> list = segments(b);
    // Starts with the bytes before the first segment, which is SOI. Everything after that is
    // copied segment by segment, so bytes behind the last listed segment would be dropped.
    Bytes out = slice(b, 0, list.front().offset);
    for (std::size_t i = 0; i < list.size();) {
        std::size_t j = i;
        Bytes tables;
        const bool tables_segment = list[i].marker == DHT || list[i].marker == DQT;
        // `j` runs to the first segment of another kind. For a segment that holds no tables it
        // stays at `i`, and the plain copy below takes over.
        while (tables_segment && j < list.size() && list[j].marker == list[i].marker) {
            // Drops the four header bytes, as the merged segment gets one new header. Each table
            // starts with its own id byte, so tables can simply follow one another.
            const Bytes content = slice(b, list[j].offset + 4, list[j].end);
            tables.insert(tables.end(), content.begin(), content.end());
            ++j;
        }
        // Only a run of two or more is rebuilt. The baseline file has two DQT and four DHT
        // segments in a row, so its ten segments become six.
        if (j > i + 1) {
            const Bytes merged = segment(list[i].marker, tables);
            out.insert(out.end(), merged.begin(), merged.end());
            i = j;
            continue;
        }
        // For a scan this takes the coded data along, because `end` lies behind it.
        const Bytes kept = slice(b, list[i]);
        out.insert(out.end(), kept.begin(), kept.end());
        ++i;
    }
    b = out;
}

// Pixels as the decoder gives them with no check in front.
struct Pixels {
    int width = 0, height = 0, channels = 0;
    Bytes bytes;
};

// Gives the reference the checked path is compared with. Empty `bytes` means that the decoder
// refused the input. The final 0 asks for the channels the file has, so a grey image stays at one
// channel and `channels` matches the buffer.
Pixels decode_directly(const Bytes& b) {
    Pixels out;
    stbi_uc* pixels =
        stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &out.width, &out.height, &out.channels, 0);
    if (pixels == nullptr) return out;
    // The cast comes first, so the whole product is computed as `size_t` rather than `int`.
    out.bytes.assign(pixels, pixels + static_cast<std::size_t>(out.width) * out.height * out.channels);
    stbi_image_free(pixels);
    return out;
}

// The image decode_image gives must be the decoder's, bit for bit.
void expect_decodes_as_decoder(const Bytes& b, const Pixels& expected) {
    // A reference that failed to decode would leave nothing to compare. The assertion leaves this
    // helper only; the calling test goes on to its next file.
    ASSERT_FALSE(expected.bytes.empty());
    const DecodedImage image = decode_image(b.data(), b.size());
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, static_cast<unsigned>(expected.width));
    EXPECT_EQ(image.height, static_cast<unsigned>(expected.height));
    EXPECT_EQ(image.channels, static_cast<unsigned>(expected.channels));
    EXPECT_EQ(std::memcmp(image.pixels.get(), expected.bytes.data(), expected.bytes.size()), 0);
}

// Collects log lines from construction to destruction. The destructor also runs when an assertion
// leaves the test early, so the sink does not keep a pointer to a dead object. It sets the sink to
// null instead of bringing an earlier one back, so two captures must not overlap.
class LogCapture {
public:
    LogCapture() {
        // The lambda captures nothing, so it converts to a plain function pointer; the object
        // reaches it through `user`. The sink holds this address, so the object must stay where it
        // was built.
        set_log_sink(
            [](const char* line, void* user) { static_cast<LogCapture*>(user)->lines.emplace_back(line); }, this);
    }
    ~LogCapture() { set_log_sink(nullptr, nullptr); }
    std::vector<std::string> lines;
};

// ---------------------------------------------------------------------------
// Valid files

TEST(JpegCheckValid, FixturesAndRepositoryImagesPassAndDecodeAsBefore) {
    std::vector<std::pair<std::string, Bytes>> files = {
        {"baseline", baseline()},
        {"grey", Bytes(std::begin(kGrey), std::end(kGrey))},
        {"progressive", progressive()},
    };
    int from_disk = 0;
    for (const char* folder : {"/demo/images", "/src/launcher/art"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG" && ext != ".JPEG") continue;
            Bytes bytes;
            ASSERT_TRUE(read_whole_file(entry.path().string().c_str(), bytes));
            files.emplace_back(entry.path().string(), bytes);
            ++from_disk;
        }
    }
    // Without this count, moved or empty folders would leave the loop with the three built-in
    // files and the test would still pass.
    EXPECT_GE(from_disk, 1);  // the launcher background at least
    LogCapture log;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const JpegCheck check = check_jpeg_structure(bytes.data(), bytes.size());
        EXPECT_TRUE(check.sound()) << jpeg_status_text(check.status) << " at " << check.offset;
        // The reference comes from the same bytes without the check in front, so a difference can
        // only come from what `decode_image` adds.
        expect_decodes_as_decoder(bytes, decode_directly(bytes));
    }
    // One capture spans the whole loop, so a single line logged for any of the sound files fails
    // the test.
    EXPECT_TRUE(log.lines.empty());
}

// Legal variations the decoder reads the same way: the check must not refuse
// them, and the pixels must not change.
TEST(JpegCheckValid, LegalVariationsPassAndDecodeTheSame) {
    struct Variation {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    const std::vector<Variation> variations = {
        {"fill bytes before every marker",
         [](Bytes& b) {
             // The list is taken before anything is inserted and then used from last to first.
             // Each insertion moves only what lies behind it, so the offsets still to come stay
             // right. SOI is not in the list and has its own case.
             const auto list = segments(b);
             for (auto s = list.rbegin(); s != list.rend(); ++s) insert(b, s->offset, {0xFF, 0xFF});
         }},
        {"fill bytes before SOI", [](Bytes& b) { insert(b, 0, {0xFF, 0xFF}); }},
        {"bytes after EOI", [](Bytes& b) { b.insert(b.end(), {0x00, 0xFF, 0xC4, 0xFF, 0xFF, 0x12}); }},
        {"comment holding marker bytes",
         [](Bytes& b) { insert(b, 2, segment(0xFE, {'a', 0xFF, 0xD9, 0xFF, 0xC4, 0x00, 0x01, 'b'})); }},
        {"empty APP15", [](Bytes& b) { insert(b, 2, segment(0xEF, {})); }},
        {"restart interval 0", [](Bytes& b) { insert(b, find(b, SOS).offset, segment(0xDD, {0, 0})); }},
        {"unused table with 256 codes",
         [](Bytes& b) { insert(b, 2, huffman_segment(0x13, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 255})); }},
        {"adjacent tables in one segment",
         [](Bytes& b) {
             // Counting before and after proves that the merge joined something. Otherwise the
             // case would only test an unchanged file.
             const std::size_t before = segments(b).size();
             merge_adjacent_tables(b);
             EXPECT_LT(segments(b).size(), before);
         }},
        {"unused tables filling their code space",
         [](Bytes& b) {
             // Two 1-bit codes take 2 * 1/2 = 1, the whole code space. The check must accept a
             // full table, all-ones code included, and refuse only one that goes over. DC table 3
             // is named by no scan, so the pixels cannot change.
             insert(b, 2, huffman_segment(0x03, {2}));        // codes 0 and 1
             // 1/2 + 2 * 1/4 = 1, so this AC table is full as well, this time with codes of two
             // lengths.
             insert(b, 2, huffman_segment(0x12, {1, 2}));     // 0, 10, 11
         }},
    };
    for (const Bytes* base : {&baseline(), &progressive()}) {
        // Decoded once from the untouched file. Each variation then works on a fresh copy, so the
        // changes do not add up.
        const Pixels expected = decode_directly(*base);
        for (const Variation& v : variations) {
            SCOPED_TRACE(v.name);
            Bytes b = *base;
            v.apply(b);
            const JpegCheck check = check_jpeg_structure(b.data(), b.size());
            EXPECT_TRUE(check.sound()) << jpeg_status_text(check.status) << " at " << check.offset;
            expect_decodes_as_decoder(b, expected);
        }
    }
}

// A progressive DC refinement scan decodes no Huffman codes, so the table ids
// it names need not be defined.
TEST(JpegCheckValid, DcRefinementScanNeedsNoTables) {
    Bytes b = progressive();
    // Index 6 is the seventh scan. With three components its header is one count byte and three
    // pairs, so the spectral and refinement bytes start at 1 + 3 * 2 = 7.
    const std::size_t scan = body(b, SOS, 6);
    ASSERT_EQ(slice(b, scan + 7, scan + 10), Bytes({0, 0, 0x10}));  // Ss 0, Se 0, Ah 1, Al 0
    // The table byte of component k is at 2 + 2 * k, that is at 2, 4 and 6. The ids between them
    // stay as they are, so the scan still names components of the frame.
    for (int k = 0; k < 3; ++k) b[scan + 2 + 2 * k] = 0x33;  // DC table 3, AC table 3: never defined
    EXPECT_EQ(status_of(b), JpegStatus::Sound);
    // The reference is the original file, which shows that the table ids had no effect on the
    // pixels.
    expect_decodes_as_decoder(b, decode_directly(progressive()));
}

// ---------------------------------------------------------------------------
// Faults, each refused for what it is

enum class Base { Baseline, Progressive };

// One way to damage a sound file. `mutate` gets a private copy of the chosen base and should
// introduce a single fault, because the test expects one definite status. `name` becomes part of
// the test's name, so it must be unique and use only letters, digits and underscores.
struct FaultCase {
    const char* name;
    Base base;
    std::function<void(Bytes&)> mutate;
    JpegStatus expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FaultCase>& fault_cases() {
    using S = JpegStatus;
    // Short names keep each case on a line or two. They are copied into the table, so the static
    // list does not refer to these locals.
    const Base B = Base::Baseline, P = Base::Progressive;
    static const std::vector<FaultCase> cases = {
        // Segment framing
        {"length_below_2", B, [](Bytes& b) { set_length(b, APP0, 1); }, S::BadLength},
        {"length_0", B, [](Bytes& b) { set_length(b, APP0, 0); }, S::BadLength},
        {"length_past_end", B, [](Bytes& b) { set_length(b, APP0, 0xFFFF); }, S::Truncated},
        {"length_field_cut", B, [](Bytes& b) { b.resize(find(b, DQT).offset + 3); }, S::Truncated},
        {"junk_between_segments", B, [](Bytes& b) { insert(b, find(b, DQT).offset, {0x00}); }, S::ExpectedMarker},
        {"restart_marker_between_segments", B, [](Bytes& b) { insert(b, find(b, DQT).offset, {0xFF, 0xD3}); },
         S::StrayMarker},
        {"second_soi", B, [](Bytes& b) { insert(b, find(b, DQT).offset, {0xFF, 0xD8}); }, S::StrayMarker},
        {"no_eoi", B, [](Bytes& b) { b.resize(b.size() - 2); }, S::NoEndOfImage},
        {"ends_in_entropy_data", B, [](Bytes& b) { b.resize(find(b, SOS).end - 3); }, S::NoEndOfImage},
        {"eoi_before_frame", B, [](Bytes& b) { insert(b, find(b, DQT).offset, {0xFF, EOI}); }, S::NoFrame},
        {"restart_interval_length_3", B, [](Bytes& b) { insert(b, find(b, SOS).offset, {0xFF, 0xDD, 0, 3, 0}); },
         S::BadLength},

        // DHT
        {"dht_257_codes", B, [](Bytes& b) { insert(b, 2, huffman_segment(0x00, k257Codes)); },
         S::TooManyHuffmanCodes},
        {"dht_class_2", B, [](Bytes& b) { b[body(b, DHT)] = 0x20; }, S::BadHuffmanTableId},
        {"dht_id_4", B, [](Bytes& b) { b[body(b, DHT)] = 0x04; }, S::BadHuffmanTableId},
        {"dht_values_missing", B, [](Bytes& b) { add_length(b, DHT, -1); }, S::HuffmanValuesMissing},
        {"dht_counts_cut", B, [](Bytes& b) { insert(b, 2, segment(DHT, {0x00, 1, 1, 1})); }, S::BadLength},
        {"dht_three_1bit_codes", B, [](Bytes& b) { b[body(b, DHT) + 1] = 3; }, S::HuffmanCodesOverflow},
        {"dht_five_2bit_codes", B, [](Bytes& b) { insert(b, 2, huffman_segment(0x13, {1, 3})); },
         S::HuffmanCodesOverflow},

        // DQT
        {"dqt_id_4", B, [](Bytes& b) { b[body(b, DQT)] = 0x04; }, S::BadQuantTable},
        {"dqt_precision_2", B, [](Bytes& b) { b[body(b, DQT)] = 0x20; }, S::BadQuantTable},
        {"dqt_length_short", B, [](Bytes& b) { add_length(b, DQT, -1); }, S::BadLength},

        // SOF
        {"sof_precision_12", B, [](Bytes& b) { b[body(b, SOF0)] = 12; }, S::BadPrecision},
        {"sof_height_0", B, [](Bytes& b) { set(b, body(b, SOF0) + 1, {0, 0}); }, S::ZeroSize},
        {"sof_width_0", B, [](Bytes& b) { set(b, body(b, SOF0) + 3, {0, 0}); }, S::ZeroSize},
        {"sof_too_large", B, [](Bytes& b) { set(b, body(b, SOF0) + 1, {0xFF, 0xFF, 0xFF, 0xFF}); }, S::TooLarge},
        {"sof_2_components", B, [](Bytes& b) { b[body(b, SOF0) + 5] = 2; }, S::BadComponentCount},
        {"sof_5_components", B, [](Bytes& b) { b[body(b, SOF0) + 5] = 5; }, S::BadComponentCount},
        {"sof_length_long", B, [](Bytes& b) { add_length(b, SOF0, 3); }, S::BadLength},
        {"sof_sampling_5", B, [](Bytes& b) { b[body(b, SOF0) + 7] = 0x51; }, S::BadSampling},
        {"sof_sampling_0", B, [](Bytes& b) { b[body(b, SOF0) + 7] = 0x10; }, S::BadSampling},
        {"sof_sampling_3_to_2", B,
         [](Bytes& b) {
             // Each factor is legal alone, as both lie in 1 to 4. The fault is in the pair: the
             // first component samples 3 across and the second 2, and 3 is not a multiple of 2.
             // Positions 7 and 10 are the sampling bytes of those components.
             b[body(b, SOF0) + 7] = 0x31;
             b[body(b, SOF0) + 10] = 0x21;
         },
         S::BadSampling},
        {"sof_quant_table_4", B, [](Bytes& b) { b[body(b, SOF0) + 8] = 4; }, S::BadQuantSelector},
        {"sof_repeated_component_id", B, [](Bytes& b) { b[body(b, SOF0) + 9] = b[body(b, SOF0) + 6]; },
         S::RepeatedComponentId},
        {"sof3_lossless", B, [](Bytes& b) { b[find(b, SOF0).offset + 1] = 0xC3; }, S::UnsupportedFrame},
        {"sof9_arithmetic", B, [](Bytes& b) { b[find(b, SOF0).offset + 1] = 0xC9; }, S::UnsupportedFrame},
        {"second_sof", B,
         [](Bytes& b) {
             // The copy goes directly behind the original and is identical to it, so the
             // repetition is the one thing wrong.
             const Segment s = find(b, SOF0);
             insert(b, s.end, slice(b, s));
         },
         S::SecondFrame},

        // SOS
        {"sos_before_sof", B,
         [](Bytes& b) {
             // The frame header is moved, not removed, so the file still has one. It goes in front
             // of the final two bytes, which are EOI; the size is read after the erase, so the
             // position is right for the shortened file.
             const Segment s = find(b, SOF0);
             const Bytes frame = slice(b, s);
             erase(b, s);
             insert(b, b.size() - 2, frame);
         },
         S::ScanBeforeFrame},
        {"sos_0_components", B, [](Bytes& b) { b[body(b, SOS)] = 0; }, S::BadScanComponents},
        {"sos_more_components_than_frame", B, [](Bytes& b) { b[body(b, SOS)] = 4; }, S::BadScanComponents},
        {"sos_component_not_in_frame", B, [](Bytes& b) { b[body(b, SOS) + 1] = 9; }, S::BadScanComponents},
        {"sos_component_twice", B, [](Bytes& b) { b[body(b, SOS) + 3] = b[body(b, SOS) + 1]; }, S::BadScanComponents},
        {"sos_length_long", B, [](Bytes& b) { add_length(b, SOS, 1); }, S::BadLength},
        {"sos_dc_table_4", B, [](Bytes& b) { b[body(b, SOS) + 2] = 0x40; }, S::BadScanTableId},
        {"sos_ac_table_4", B, [](Bytes& b) { b[body(b, SOS) + 2] = 0x04; }, S::BadScanTableId},
        {"sos_undefined_dc_table", B, [](Bytes& b) { b[body(b, SOS) + 2] = 0x20; }, S::UndefinedHuffmanTable},
        {"sos_undefined_ac_table", B, [](Bytes& b) { b[body(b, SOS) + 2] = 0x03; }, S::UndefinedHuffmanTable},
        {"sos_undefined_quant_table", B, [](Bytes& b) { b[body(b, SOF0) + 8] = 2; }, S::UndefinedQuantTable},
        {"baseline_ss_1", B, [](Bytes& b) { b[body(b, SOS) + 7] = 1; }, S::BadSpectralSelection},
        {"baseline_se_0", B, [](Bytes& b) { b[body(b, SOS) + 8] = 0; }, S::BadSpectralSelection},
        {"baseline_al_1", B, [](Bytes& b) { b[body(b, SOS) + 9] = 0x01; }, S::BadSpectralSelection},
        {"frame_without_scan", B,
         [](Bytes& b) {
             // The segment includes its coded data, so the erase leaves the tables followed by
             // EOI. The frame then declares three components that no scan fills.
             const Segment s = find(b, SOS);
             erase(b, s);
         },
         S::ComponentNotCoded},

        // Progressive scans (scan 0: DC first of all three components; scan 1:
        // AC 1..5 of component 1 with AC table 0)
        {"prog_undefined_ac_table", P, [](Bytes& b) { b[body(b, SOS, 1) + 2] = 0x03; }, S::UndefinedHuffmanTable},
        {"prog_ac_table_defined_after_use", P,
         [](Bytes& b) {
             const Segment s = find(b, DHT, 2);  // the AC table 0 the second scan uses
             // Pins the fixture's layout: 0x10 is AC table 0. The assertion leaves the lambda
             // only, and the test body notices the failure after the call.
             ASSERT_EQ(b[s.offset + 4], 0x10);
             const Bytes table = slice(b, s);
             erase(b, s);
             // The second scan is looked up again because the erase moved it. Putting the table
             // behind the end of that scan keeps it in the file but too late, which shows that
             // definitions are judged at the point of use and not for the file as a whole.
             insert(b, find(b, SOS, 1).end, table);
         },
         S::UndefinedHuffmanTable},
        {"prog_undefined_dc_table", P, [](Bytes& b) { b[body(b, SOS) + 4] = 0x30; }, S::UndefinedHuffmanTable},
        {"prog_dc_scan_with_ac_band", P, [](Bytes& b) { b[body(b, SOS) + 8] = 5; }, S::BadSpectralSelection},
        {"prog_interleaved_ac_scan", P, [](Bytes& b) { set(b, body(b, SOS) + 7, {1, 5}); }, S::BadScanComponents},
        {"prog_ss_above_se", P, [](Bytes& b) { b[body(b, SOS, 1) + 3] = 6; }, S::BadSpectralSelection},
        {"prog_se_64", P, [](Bytes& b) { b[body(b, SOS, 1) + 4] = 64; }, S::BadSpectralSelection},
        {"prog_ah_14", P, [](Bytes& b) { b[body(b, SOS, 1) + 5] = 0xE0; }, S::BadSpectralSelection},
        {"prog_al_14", P, [](Bytes& b) { b[body(b, SOS, 1) + 5] = 0x0E; }, S::BadSpectralSelection},
        {"prog_ac_scan_before_dc_scan", P,
         [](Bytes& b) {
             // Removes the first DC scan with its data and keeps the tables in front of it. The
             // next scan codes AC 1..5 of component 1, whose DC part has not been seen yet.
             const Segment s = find(b, SOS);
             erase(b, s);
         },
         S::ScanOrder},
    };
    return cases;
}

class JpegCheckFault : public testing::TestWithParam<FaultCase> {};

TEST_P(JpegCheckFault, IsRefusedAndDecodesToNothing) {
    const FaultCase& c = GetParam();
    Bytes b = c.base == Base::Baseline ? baseline() : progressive();
    c.mutate(b);
    // Stops if the mutation itself reported a failure, such as a segment that was not found.
    // Otherwise an undamaged or wrongly damaged file would be judged below.
    ASSERT_FALSE(testing::Test::HasFailure());
    const JpegCheck check = check_jpeg_structure(b.data(), b.size());
    EXPECT_EQ(check.status, c.expected) << jpeg_status_text(check.status) << " at " << check.offset;
    // The offset may equal the size, as when the file ends where a marker should stand, but it
    // must not lie beyond it.
    EXPECT_LE(check.offset, b.size());
    // The capture starts after the direct check, so the count covers `decode_image` alone.
    LogCapture log;
    EXPECT_EQ(decode_image(b.data(), b.size()).pixels, nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Each case becomes a test of its own, named after `name`, so one failing fault does not hide the
// others and can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(JpegCheck, JpegCheckFault, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The fault offset points at the segment that carries the fault.
TEST(JpegCheckFaults, OffsetNamesTheFaultySegment) {
    Bytes b = baseline();
    // 0x24 breaks both halves of the byte: class 2 and id 4. Only a value changes, no length, so
    // `find` still locates the segment in the damaged file.
    b[body(b, DHT)] = 0x24;
    EXPECT_EQ(check_jpeg_structure(b.data(), b.size()).offset, find(b, DHT).offset);
    b = progressive();
    // The second scan has one component, so its table byte is at 2. The value 3 names AC table 3,
    // which the file does not define. The offset must be that of this scan and not of the first.
    b[body(b, SOS, 1) + 2] = 0x03;
    EXPECT_EQ(check_jpeg_structure(b.data(), b.size()).offset, find(b, SOS, 1).offset);
}

// Every proper prefix is refused and never read past; a cut where a marker
// belongs is a missing EOI.
TEST(JpegCheckFaults, EveryTruncationIsRefused) {
    for (const Bytes* base : {&baseline(), &progressive()}) {
        std::vector<std::size_t> boundaries;
        // Segment starts are the places where a marker belongs. The first is 2, a prefix of SOI
        // alone; the last is the EOI, a prefix that lacks only its final two bytes.
        for (const Segment& s : segments(*base)) boundaries.push_back(s.offset);
        ASSERT_GE(boundaries.size(), 6u);
        // Starts at 0, so empty input is covered, and stops one byte short of the whole file,
        // which would be sound.
        for (std::size_t size = 0; size < base->size(); ++size) {
            // A copy of exactly `size` bytes, so the sanitizer sees any read past it.
            const Bytes prefix = slice(*base, 0, size);
            const JpegCheck check = check_jpeg_structure(prefix.data(), prefix.size());
            EXPECT_FALSE(check.sound()) << "cut at " << size;
            // At other cuts the status depends on what was split, so only the refusal is required
            // there. At a boundary the preceding segments are whole, and the status can be just
            // one.
            if (std::find(boundaries.begin(), boundaries.end(), size) != boundaries.end()) {
                EXPECT_EQ(check.status, JpegStatus::NoEndOfImage) << "cut at " << size;
            }
        }
    }
}

// Stuffed bytes, restart markers and fill bytes inside a scan belong to its
// data; the first other marker ends it.
TEST(JpegCheckFaults, EntropyCodedDataEndsAtTheFirstMarker) {
    const auto with_scan_data = [](const Bytes& data) {
        Bytes b = baseline();
        const Segment s = find(b, SOS);
        // Four bytes of marker and length, then the scan header: 1 + 3 * 2 + 3 = 10 for the three
        // components. The coded data begins after that. The erase stops at `s.end`, so EOI stays
        // behind the new data.
        const std::size_t start = s.offset + 4 + 10;
        erase(b, start, s.end);
        insert(b, start, data);
        return b;
    };
    // The check looks at structure and does not decode, so these bytes need not form valid codes.
    // Each group has an FF that a simple search for markers would stop at; `Sound` means that all
    // were passed over and the walk reached EOI.
    const Bytes skipped = {0x12, 0xFF, 0x00,               // stuffed
                           0x34, 0xFF, 0xD0, 0xFF, 0xD7,   // restart markers
                           0xFF, 0xFF, 0x00,               // fill, then stuffed
                           0xFF, 0xFF, 0xFF, 0xD3, 0x56};  // fill, then a restart marker
    EXPECT_EQ(status_of(with_scan_data(skipped)), JpegStatus::Sound);
    // A DHT after the data is a segment, and a faulty one is refused.
    Bytes with_table = skipped;
    // This table is whole, and its fault shows only when its counts are added up. Getting that
    // status proves that the walk left the scan at FF C4 and read the table as a segment.
    const Bytes bad_table = huffman_segment(0x00, k257Codes);
    with_table.insert(with_table.end(), bad_table.begin(), bad_table.end());
    EXPECT_EQ(status_of(with_scan_data(with_table)), JpegStatus::TooManyHuffmanCodes);
    // A marker that cannot end a scan is refused after it.
    EXPECT_EQ(status_of(with_scan_data({0x12, 0xFF, 0x01, 0x34})), JpegStatus::StrayMarker);
}

// Runs of fill bytes and stuffing, inside and outside a scan, cost one pass:
// the walk ends for any input.
TEST(JpegCheckFaults, LongFillRunsAreWalkedInOnePass) {
    Bytes b = baseline();
    const std::size_t data_start = find(b, SOS).offset + 4 + 10;
    b.resize(data_start);
    // 2^22 is about 4.2 million bytes, long enough to expose a walk that starts over at each FF.
    // Going through the rest of the run from every byte would take about 2^43 steps, and the test
    // would not end in any useful time.
    b.resize(data_start + (std::size_t{1} << 22), 0xFF);
    EXPECT_EQ(status_of(b), JpegStatus::NoEndOfImage);
    // Turns the run into FF 00 pairs, so the same length is now stuffed data and takes the other
    // path through the walk.
    for (std::size_t i = data_start; i + 1 < b.size(); i += 2) b[i + 1] = 0x00;
    EXPECT_EQ(status_of(b), JpegStatus::NoEndOfImage);
    // The same run with no scan around it: after SOI there is only fill, and the search for the
    // next marker has to stop at the end of the input.
    Bytes fills = {0xFF, 0xD8};
    fills.resize(std::size_t{1} << 22, 0xFF);
    EXPECT_EQ(status_of(fills), JpegStatus::NoEndOfImage);
}

// ---------------------------------------------------------------------------
// decode_image

// The two reproduced faults: a DHT with more than 256 codes, and a progressive
// scan decoding with an AC table no DHT defined. Both decode to nothing with
// one log line (and, in the sanitizer build, without a fault).
TEST(JpegCheckDecode, CrashReproducersDecodeToNothingWithOneLogLine) {
    Bytes many_codes = baseline();
    // Sixteen counts of 255 declare 4080 codes, and the helper supplies as many values. The
    // segment is therefore framed correctly, and its length gives no earlier reason to refuse it.
    insert(many_codes, 2, huffman_segment(0x00, std::vector<int>(16, 255)));
    Bytes led_by_fill = many_codes;
    // The two bytes put fill in front of SOI. A test for FF D8 at offset 0 would miss this file
    // and let it reach the decoder unchecked.
    insert(led_by_fill, 0, {0xFF, 0xFF});  // still read as a JPEG by the decoder
    Bytes undefined_ac = progressive();
    undefined_ac[body(undefined_ac, SOS, 1) + 2] = 0x03;
    for (const Bytes* b : {&many_codes, &led_by_fill, &undefined_ac}) {
        LogCapture log;
        const DecodedImage image = decode_image(b->data(), b->size());
        EXPECT_EQ(image.pixels, nullptr);
        // A refused entry must come back empty in all its fields, so a caller that looks at the
        // size before the pixels also finds nothing there.
        EXPECT_EQ(image.width, 0u);
        EXPECT_EQ(image.height, 0u);
        EXPECT_EQ(image.channels, 0u);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("not a sound JPEG"), std::string::npos) << log.lines[0];
        // The sink receives the text without a line break, so a newline here would break the
        // one-line promise.
        EXPECT_EQ(log.lines[0].find('\n'), std::string::npos);
    }
}

// A sound structure whose scan data runs out in the middle of a coefficient:
// one 16-bit DC code, one 16-bit AC code asking for 15 more bits, then EOI.
// The decoder's bit count goes below zero and its refill shifts by more than
// 31; the picture is the decoder's own (no check refuses it), and the
// sanitizer build decodes it without a fault.
TEST(JpegCheckDecode, ScanDataEndingInsideACoefficientDecodes) {
    // Fifteen zeros and a one: a single code of 16 bits, and canonical numbering makes it sixteen
    // zero bits. Each symbol then uses up two zero bytes of the scan.
    const Bytes one_16_bit_code = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const auto table = [&](std::uint8_t class_and_id, std::uint8_t value) {
        Bytes content{class_and_id};
        content.insert(content.end(), one_16_bit_code.begin(), one_16_bit_code.end());
        content.push_back(value);
        return segment(DHT, content);
    };
    Bytes b = {0xFF, 0xD8};
    const auto append = [&](const Bytes& part) { b.insert(b.end(), part.begin(), part.end()); };
    // One id byte, 0 for table 0 with 8-bit entries, and 64 entries of 1. The vector fills all 65
    // with 1, so the id is set afterwards.
    Bytes quant(65, 1);
    quant[0] = 0;
    append(segment(DQT, quant));
    // Precision 8, height 8, width 8, one component with id 1, sampling 1 x 1 and quant table 0.
    // This is the smallest frame that gives exactly one 8 x 8 block, so the scan holds one DC code
    // and then AC codes.
    append(segment(SOF0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}));
    append(table(0x00, 0x00));  // DC: category 0
    append(table(0x10, 0x0F));  // AC: run 0, 15 magnitude bits
    append(segment(SOS, {1, 1, 0x00, 0, 63, 0}));
    // 32 zero bits: 16 for the DC code, which asks for no more bits, and 16 for the AC code. The
    // 15 magnitude bits would have to come next, but EOI stands there.
    append({0x00, 0x00, 0x00, 0x00, 0xFF, EOI});
    // If the check refused the file, the decoder would not see it and the test would show nothing
    // about the short scan.
    ASSERT_EQ(status_of(b), JpegStatus::Sound);
    LogCapture log;
    const DecodedImage image = decode_image(b.data(), b.size());
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(JpegCheckDecode, LogLineNamesTheFault) {
    Bytes b = baseline();
    insert(b, 2, huffman_segment(0x00, k257Codes));
    LogCapture log;
    decode_image(b.data(), b.size());
    ASSERT_EQ(log.lines.size(), 1u);
    // Compares with the text function instead of a fixed string, so the wording of the status can
    // change without breaking this test.
    EXPECT_NE(log.lines[0].find(jpeg_status_text(JpegStatus::TooManyHuffmanCodes)), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("read as missing"), std::string::npos) << log.lines[0];
}

// Bytes that do not open like a JPEG go to the decoder as before: no check, no log line.
TEST(JpegCheckDecode, OtherBytesAreNotChecked) {
    LogCapture log;
    // Opens with the first four bytes of the PNG signature but not all eight, so it counts as
    // neither format and the PNG check must stay silent too.
    const std::string garbage = "\x89PNG but not really";
    EXPECT_EQ(decode_image(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()).pixels, nullptr);
    // Fill bytes lead to D9, not D8. The FF D8 behind it must not count: only the first marker
    // after the fill decides whether the bytes open like a JPEG.
    const Bytes almost = {0xFF, 0xFF, 0xD9, 0xFF, 0xD8};
    EXPECT_FALSE(starts_like_jpeg(almost.data(), almost.size()));
    EXPECT_EQ(check_jpeg_structure(almost.data(), almost.size()).status, JpegStatus::NoStartOfImage);
    EXPECT_EQ(decode_image(almost.data(), almost.size()).pixels, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace qv
