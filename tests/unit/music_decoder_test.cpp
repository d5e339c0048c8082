// The music's decoding half: an OGG Vorbis stream opened over a file and
// decoded for the ring, and damaged streams, which are refused without a
// crash, a stray free or a leak (the sanitizer build checks the last two).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/music_decoder.h"
#include "support/ogg.h"
#include "support/process.h"

namespace qv {
namespace {

const std::string kTone = std::string(QV_SOURCE_DIR) + "/tests/data/music/tone.ogg";
constexpr int kOutOfMemory = 3;  // the decoder's VORBIS_outofmem

std::uint32_t le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

void put_le32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Offsets in tone.ogg's comment packet (the first packet of the second page):
// its vendor length and comment count.
struct CommentFields {
    std::size_t vendor_length = 0;
    std::size_t count = 0;
};

CommentFields comment_fields(const std::string& ogg) {
    auto page_size = [&ogg](std::size_t at) {
        const std::size_t segments = static_cast<unsigned char>(ogg[at + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(ogg[at + 27 + i]);
        return 27 + segments + body;
    };
    const std::size_t second = page_size(0);
    const std::size_t packet = second + 27 + static_cast<unsigned char>(ogg[second + 26]);
    CommentFields f;
    f.vendor_length = packet + 7;  // after the type byte and "vorbis"
    f.count = f.vendor_length + 4 + le32(ogg, f.vendor_length);
    return f;
}

MusicStream open_bytes(const qvtest::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("music.ogg");
    qvtest::write_file(path, bytes);
    return open_music_stream(std::fopen(path.c_str(), "rb"));
}

// Decodes the whole stream as the decoder thread fills the ring.
std::string decode_all(MusicStream& stream) {
    std::string bytes;
    std::vector<std::int16_t> chunk(2048);
    for (;;) {
        const int got = decode_music(stream.decoder, chunk.data(), static_cast<int>(chunk.size()));
        for (int i = 0; i < got; ++i) {
            const auto s = static_cast<std::uint16_t>(chunk[static_cast<std::size_t>(i)]);
            bytes.push_back(static_cast<char>(s & 0xff));
            bytes.push_back(static_cast<char>(s >> 8));
        }
        if (got < static_cast<int>(chunk.size())) return bytes;
    }
}

TEST(MusicDecoder, DecodesTheFileAsTheReferenceDecoderDoes) {
    qvtest::TempDir dir;
    MusicStream stream = open_bytes(dir, qvtest::read_file(kTone));
    ASSERT_EQ(stream.status, MusicStreamStatus::ok);
    ASSERT_NE(stream.memory, nullptr);
    EXPECT_GT(stream.memory->bytes, 0u);
    EXPECT_LE(stream.memory->bytes, kMusicMemoryBudget);
    const std::string samples = decode_all(stream);
    close_music_stream(stream);
    EXPECT_EQ(stream.decoder, nullptr);
    EXPECT_EQ(samples, qvtest::decode_ogg_stereo16(kTone));
    EXPECT_GT(samples.size(), 100000u);
}

TEST(MusicDecoder, RefusesFilesThatAreNotOgg) {
    qvtest::TempDir dir;
    for (const std::string& bytes : {std::string(), std::string("Og"), std::string("RIFF....WAVEfmt ")}) {
        SCOPED_TRACE(bytes);
        MusicStream stream = open_bytes(dir, bytes);
        EXPECT_EQ(stream.status, MusicStreamStatus::not_ogg);
        EXPECT_EQ(stream.decoder, nullptr);
    }
    EXPECT_EQ(open_music_stream(nullptr).status, MusicStreamStatus::not_ogg);
}

// Damaged setup headers: sizes that no memory holds, or a comment count
// whose table size wraps to zero (the decoder's teardown used to read through
// the comment table it had not allocated), a comment table whose first
// comment runs past its packet (the teardown used to free the table's
// unfilled second entry), a setup packet cut short in a sparse codebook (the
// decoder used to return without freeing its lengths).
TEST(MusicDecoder, DamagedSetupHeadersAreRefusedCleanly) {
    const std::string tone = qvtest::read_file(kTone);
    const CommentFields f = comment_fields(tone);
    ASSERT_EQ(tone.substr(f.vendor_length - 7, 7), std::string("\x03vorbis"));
    ASSERT_EQ(le32(tone, f.count), 0u);

    struct Case {
        const char* name;
        std::string bytes;
        int error;
    };
    std::vector<Case> cases;
    {
        std::string s = tone;
        put_le32(s, f.count, 0x7FFFFFFFu);
        cases.push_back({"comment count beyond any memory", s, kOutOfMemory});
    }
    {
        std::string s = tone;
        put_le32(s, f.count, 0x20000000u);
        cases.push_back({"comment count whose table size wraps to 0", s, kOutOfMemory});
    }
    {
        std::string s = tone;
        put_le32(s, f.vendor_length, 0x7FFFFFF0u);
        cases.push_back({"vendor length beyond any memory", s, kOutOfMemory});
    }
    {
        std::string s = tone;
        put_le32(s, f.count, 2);
        cases.push_back({"two comments in a packet that ends after the count", s, kOutOfMemory});
    }
    cases.push_back({"setup packet cut short",
                     qvtest::read_file(std::string(QV_SOURCE_DIR) + "/tests/data/music/damaged/setup_cut_short.ogg"),
                     -1});

    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicStream stream = open_bytes(dir, c.bytes);
        EXPECT_EQ(stream.status, MusicStreamStatus::not_vorbis);
        EXPECT_EQ(stream.decoder, nullptr);
        EXPECT_EQ(stream.memory, nullptr);
        if (c.error >= 0) {
            EXPECT_EQ(stream.error, c.error);
        }
        close_music_stream(stream);
    }
}

}  // namespace
}  // namespace qv
