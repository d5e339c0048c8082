// Opening the music and playing it through SDL's disk audio driver, which
// writes what reaches the device to a file in real time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "music/music.h"
#include "support/ogg.h"
#include "support/process.h"

namespace qv {
namespace {

using qvtest::read_file;
using qvtest::TempDir;
using qvtest::write_file;

const std::string kFixture = std::string(QV_SOURCE_DIR) + "/tests/data/music/tone.ogg";

// Runs the test inside `dir` with the log captured and the audio driver chosen.
class MusicScope {
public:
    MusicScope(const std::string& dir, const std::string& driver, const std::string& disk_file = "") {
        old_dir_ = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        save("SDL_AUDIODRIVER");
        save("SDL_DISKAUDIOFILE");
        qvtest::set_env("SDL_AUDIODRIVER", driver);
        if (!disk_file.empty()) qvtest::set_env("SDL_DISKAUDIOFILE", disk_file);
        set_log_sink(&MusicScope::sink, this);
    }
    ~MusicScope() {
        music_stop();
        SDL_Quit();
        set_log_sink(nullptr, nullptr);
        for (const auto& [name, value] : saved_) {
            if (value.has_value) qvtest::set_env(name, value.text);
            else qvtest::unset_env(name);
        }
        std::filesystem::current_path(old_dir_);
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    struct Saved {
        bool has_value = false;
        std::string text;
    };
    static void sink(const char* line, void* user) {
        static_cast<MusicScope*>(user)->lines_.emplace_back(line);
    }
    void save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, Saved{v != nullptr, v != nullptr ? v : ""});
    }
    std::string old_dir_;
    std::vector<std::pair<std::string, Saved>> saved_;
    std::vector<std::string> lines_;
};

template <typename Pred>
bool wait_for(Pred pred, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::uintmax_t file_size(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

std::string decode_fixture() { return qvtest::decode_ogg_stereo16(kFixture); }

TEST(Music, EmptyNameFailsSilently) {
    TempDir dir;
    MusicScope scope(dir.path(), "dummy");
    EXPECT_EQ(music_open(""), 1);
    EXPECT_EQ(music_open(nullptr), 1);
    EXPECT_TRUE(scope.lines().empty());
}

// A name may not leave the folder it is looked up in; '/' and '\' both
// separate components, whatever the system.
TEST(Music, NameRuleRefusesOnlyWhatLeavesTheFolder) {
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"tone.ogg", true},
        {"Song 01.ogg", true},
        {"song..ogg", true},  // ".." inside a component is only dots
        {"..ogg", true},
        {"...", true},
        {"sub/x.ogg", true},
        {"sub\\x.ogg", true},
        {"./x.ogg", true},
        {"a/b/c.ogg", true},
        {"sub/..ogg", true},
        {"song:1.ogg", true},  // a colon after the first letter is no drive
        {"sub/C:x.ogg", true},
        {"1:x.ogg", true},
        {"", false},
        {"..", false},
        {"../tone.ogg", false},
        {"..\\tone.ogg", false},
        {"sub/../x.ogg", false},  // a ".." component, even one that would come back
        {"sub\\..\\..\\x.ogg", false},
        {"sub/..\\x.ogg", false},
        {"x.ogg/..", false},
        {"/tmp/x.ogg", false},
        {"\\x.ogg", false},
        {"\\\\server\\share\\x.ogg", false},
        {"//server/share/x.ogg", false},
        {"C:tone.ogg", false},
        {"c:\\x.ogg", false},
        {"Z:/x.ogg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(music_name_allowed(c.name), c.allowed) << '"' << c.name << '"';
    EXPECT_FALSE(music_name_allowed(nullptr));
}

TEST(Music, NamesOutsideTheTwoFoldersAreRefusedUnopened) {
    TempDir dir;
    const std::string ogg = read_file(kFixture);
    std::filesystem::create_directories(dir.file("play/music"));
    write_file(dir.file("tone.ogg"), ogg);             // reachable as "../tone.ogg"
    write_file(dir.file("play/music/tone.ogg"), ogg);  // reachable as "music/../../tone.ogg"
    MusicScope scope(dir.file("play"), "dummy");
    const std::string abs = dir.file("tone.ogg");
    const std::string refused[] = {"../tone.ogg", "music/../../tone.ogg", "..\\tone.ogg", abs};
    for (const std::string& name : refused) EXPECT_EQ(music_open(name.c_str()), 1) << name;
    ASSERT_EQ(scope.lines().size(), std::size(refused));
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(scope.lines()[i], "Error: refusing music file name " + refused[i] +
                                        " (only a file in the working directory or in music/ can "
                                        "be played).");
    }
    EXPECT_EQ(music_buffered_bytes(), 0u);
}

// Names the old rule refused although they stay inside: dots in a file name,
// folder parts under the working directory or under "music/".
TEST(Music, NamesInsideTheFoldersOpen) {
    TempDir dir;
    const std::string ogg = read_file(kFixture);
    std::filesystem::create_directories(dir.file("sub"));
    std::filesystem::create_directories(dir.file("music/deep"));
    write_file(dir.file("song..ogg"), ogg);
    write_file(dir.file("sub/tone.ogg"), ogg);
    write_file(dir.file("music/deep/tone.ogg"), ogg);
    for (const char* name : {"song..ogg", "sub/tone.ogg", "deep/tone.ogg", "./sub/tone.ogg"}) {
        MusicScope scope(dir.path(), "dummy");
        EXPECT_EQ(music_open(name), 0) << name;
        EXPECT_TRUE(scope.lines().empty()) << name << ": " << scope.lines().front();
    }
}

TEST(Music, MissingFileIsLoggedByItsStoredName) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    MusicScope scope(dir.path(), "dummy");
    EXPECT_EQ(music_open("nothing.ogg"), 1);
    EXPECT_EQ(scope.lines(), std::vector<std::string>{"Error: cannot open nothing.ogg!"});
}

TEST(Music, FilesThatAreNotOggVorbisAreRefused) {
    TempDir dir;
    write_file(dir.file("song.wav"), "RIFF\x10\0\0\0WAVEfmt " + std::string(64, '\x01'));
    write_file(dir.file("short.ogg"), "Og");
    write_file(dir.file("broken.ogg"), "OggS" + std::string(4000, '\x5a'));
    MusicScope scope(dir.path(), "dummy");
    EXPECT_EQ(music_open("song.wav"), 1);
    EXPECT_EQ(music_open("short.ogg"), 1);
    EXPECT_EQ(music_open("broken.ogg"), 1);
    const std::vector<std::string>& lines = scope.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Error: cannot open song.wav!");
    EXPECT_EQ(lines[1], "song.wav is not an OGG Vorbis file.");
    EXPECT_EQ(lines[2], "Error: cannot open short.ogg!");
    EXPECT_EQ(lines[3], "short.ogg is not an OGG Vorbis file.");
    EXPECT_EQ(lines[4], "Error: cannot open broken.ogg!");
    EXPECT_EQ(lines[5].rfind("broken.ogg is not a readable OGG Vorbis stream", 0), 0u) << lines[5];
    EXPECT_EQ(music_buffered_bytes(), 0u);
}

TEST(Music, NoAudioDeviceMeansNoMusic) {
    TempDir dir;
    write_file(dir.file("tone.ogg"), read_file(kFixture));
    {
        MusicScope scope(dir.path(), "no-such-driver");
        EXPECT_EQ(music_open("tone.ogg"), 1);
        EXPECT_EQ(music_buffered_bytes(), 0u);
        music_stop();  // nothing open: nothing happens
    }
    // The failed attempt left nothing behind: the next one works.
    MusicScope scope(dir.path(), "dummy");
    EXPECT_EQ(music_open("tone.ogg"), 0);
}

TEST(Music, FileInMusicFolderIsFoundAndDecodedAhead) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    write_file(dir.file("music/tone.ogg"), read_file(kFixture));
    MusicScope scope(dir.path(), "dummy");
    ASSERT_EQ(music_open("tone.ogg"), 0);
    EXPECT_TRUE(scope.lines().empty());
    // Paused, the decoder thread still fills the ring up to its limit.
    EXPECT_TRUE(wait_for([] { return music_buffered_bytes() >= 262144u - 8192u - 16384u; }))
        << music_buffered_bytes();
    EXPECT_LT(music_buffered_bytes(), 262144u - 6144u);
    EXPECT_EQ(music_open("tone.ogg"), 1);  // one music at a time
    music_stop();
    EXPECT_EQ(music_buffered_bytes(), 0u);
}

TEST(Music, DiskDriverReceivesLeadThenDecodedSamplesThenSilence) {
    TempDir dir;
    write_file(dir.file("tone.ogg"), read_file(kFixture));
    const std::string raw = dir.file("device.raw");
    const std::string expected = decode_fixture();
    ASSERT_GT(expected.size(), 100000u);

    MusicScope scope(dir.path(), "disk", raw);
    ASSERT_EQ(music_open("tone.ogg"), 0);
    // Before the start, the device plays silence while the ring fills.
    ASSERT_TRUE(wait_for([] { return music_buffered_bytes() > 200000u; }));
    SDL_PauseAudio(0);
    const std::uintmax_t need = file_size(raw) + 8192 + expected.size() + 2 * 32768;
    ASSERT_TRUE(wait_for([&] { return file_size(raw) >= need; }, 20000)) << file_size(raw);
    music_stop();

    const std::string out = read_file(raw);
    const std::size_t first_sound = out.find_first_not_of('\0');
    const std::size_t expected_silence = expected.find_first_not_of('\0');
    ASSERT_NE(first_sound, std::string::npos);
    ASSERT_GE(first_sound, expected_silence);
    const std::size_t start = first_sound - expected_silence;  // where the decoded stream begins
    // Each device period is 32768 bytes; the first one that plays carries the
    // 8192-byte silent lead, then the stream.
    ASSERT_GE(start, 8192u);
    EXPECT_EQ((start - 8192) % 32768, 0u) << start;
    ASSERT_GE(out.size(), start + expected.size() + 32768);
    EXPECT_TRUE(out.compare(start, expected.size(), expected) == 0)
        << "the device did not receive the decoded samples unchanged";
    // Past the end of the stream: silence.
    const std::string tail = out.substr(start + expected.size(), 32768);
    EXPECT_EQ(tail.find_first_not_of('\0'), std::string::npos);
}

// A seek moves the sound: after it, the device receives the stream from the
// new position, with no lead of silence, at a period boundary.
TEST(Music, SeekRestartsTheSoundAtTheNewPosition) {
    TempDir dir;
    write_file(dir.file("tone.ogg"), read_file(kFixture));
    const std::string raw = dir.file("device.raw");
    const std::string expected = decode_fixture();
    const std::size_t from = 441 * 4 * 30;  // 300 ms in bytes of 16-bit stereo frames

    MusicScope scope(dir.path(), "disk", raw);
    ASSERT_EQ(music_open("tone.ogg"), 0);
    music_seek(300);
    ASSERT_GT(music_buffered_bytes(), 200000u);  // refilled before the seek returns
    const std::uintmax_t before = file_size(raw);
    music_pause(false);
    const std::uintmax_t need = before + (expected.size() - from) + 2 * 32768;
    ASSERT_TRUE(wait_for([&] { return file_size(raw) >= need; }, 20000)) << file_size(raw);
    music_pause(true);
    music_stop();

    const std::string out = read_file(raw);
    // The first period after the device was unpaused starts with the samples at 300 ms.
    const std::size_t start = static_cast<std::size_t>((before + 32767) / 32768 * 32768);
    ASSERT_GE(out.size(), start + (expected.size() - from));
    EXPECT_TRUE(out.compare(start, expected.size() - from, expected, from, std::string::npos) == 0)
        << "the device did not receive the stream from 300 ms on";
}

TEST(Music, SpanDecodingMatchesTheWholeStream) {
    const std::string whole = decode_fixture();
    auto bytes_of = [](const std::vector<std::int16_t>& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
    };
    // From the start, from inside, and starting before the music (silence first).
    EXPECT_EQ(bytes_of(decode_music_span(kFixture.c_str(), 0, 1000)), whole.substr(0, 4000));
    EXPECT_EQ(bytes_of(decode_music_span(kFixture.c_str(), 4410, 2205)), whole.substr(4410 * 4, 2205 * 4));
    EXPECT_EQ(bytes_of(decode_music_span(kFixture.c_str(), -100, 300)),
              std::string(400, '\0') + whole.substr(0, 800));
    // Past the end: silence, whatever the length asked.
    const std::size_t frames = whole.size() / 4;
    const std::vector<std::int16_t> tail = decode_music_span(kFixture.c_str(), static_cast<std::int64_t>(frames) - 10, 20);
    EXPECT_EQ(bytes_of(tail), whole.substr(whole.size() - 40) + std::string(40, '\0'));
    EXPECT_TRUE(decode_music_span("no-such-file.ogg", 0, 10).empty());
}

}  // namespace
}  // namespace qv
