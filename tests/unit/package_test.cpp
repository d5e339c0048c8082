// The package file: writer layout, entry lookup, compressed entries and
// finding the package in a folder, with broken and hostile inputs.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/platform.h"
#include "loader/loader.h"
#include "package/package.h"
#include "tool/package_writer.h"
#include "support/process.h"

namespace qv {
namespace {

using qvtest::TempDir;

// Most significant byte first, the order a directory record keeps its offsets in; each cast keeps
// only the low eight bits. 203 (0xCB) becomes 00 00 00 CB.
std::string be32(std::uint32_t v) {
    std::string s(4, '\0');
    s[0] = static_cast<char>(v >> 24);
    s[1] = static_cast<char>(v >> 16);
    s[2] = static_cast<char>(v >> 8);
    s[3] = static_cast<char>(v);
    return s;
}

// The 32-byte name column of a record. A shorter name is padded with NULs, a name of exactly 32
// bytes has no NUL after it, and a longer one is cut without notice.
std::string name_field(const std::string& name) {
    std::string s = name.substr(0, 32);
    s.resize(32, '\0');
    return s;
}

struct RawRecord {
    // An empty name makes a record that stops a lookup just as the terminator does, even when its
    // offsets are not zero.
    std::string name;
    std::int64_t start;  // relative to the first data byte unless `absolute`
    // Inclusive: the entry covers end - start + 1 bytes, so an empty entry has end = start - 1.
    std::int64_t end;
    // Set to write the two offsets as they stand, for cases that point into the directory or close
    // to the 32-bit limit.
    bool absolute = false;
};

// Signature, the records, an optional terminator, then the data.
std::string raw_package(const std::vector<RawRecord>& records, bool terminator,
                        const std::string& data) {
    // Where the data begins: the 3-byte signature, then 40 bytes a record (32 of name, two 4-byte
    // offsets). One record and a terminator give 3 + 40 * 2 = 83. Leaving the terminator out moves
    // the data 40 bytes forward, so the offsets still fit.
    const std::int64_t base =
        3 + 40 * static_cast<std::int64_t>(records.size() + (terminator ? 1 : 0));
    std::string out("DP\x01", 3);
    for (const RawRecord& r : records) {
        out += name_field(r.name);
        out += be32(static_cast<std::uint32_t>(r.absolute ? r.start : base + r.start));
        out += be32(static_cast<std::uint32_t>(r.absolute ? r.end : base + r.end));
    }
    if (terminator) out += std::string(40, '\0');
    return out + data;
}

// An anonymous file holding `bytes`, closed at scope end.
struct MemFile {
    // The flush matters because C wants a flush or a seek between writing and reading on one
    // stream. The position is left behind the last byte written, so a reader has to seek for
    // itself.
    explicit MemFile(const std::string& bytes) : file(std::tmpfile()) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fflush(file);
    }
    ~MemFile() { std::fclose(file); }
    // A copy would close the same FILE a second time in its destructor.
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    std::FILE* file;
};

// Keeps two outcomes apart: nullopt for an entry that reads as missing, an empty string for one
// that is there with no bytes.
std::optional<std::string> entry_text(std::FILE* f, const char* name) {
    const auto bytes = read_entry(f, name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// A failed compression comes back as an empty string. That is no valid compressed entry, so a
// round trip through inflated() then gives nullopt and the caller's comparison fails.
std::string compressed(const std::string& plain) {
    const auto c = compress_entry(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    return c ? std::string(c->begin(), c->end()) : std::string();
}

// Also checks, for each entry that inflates, that the buffer is one byte longer than `length` and
// ends in a NUL: a 5-byte text comes in 6 bytes. The NUL is left out of the returned string.
std::optional<std::string> inflated(const std::string& entry) {
    const auto r = inflate_entry(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
    if (!r) return std::nullopt;
    EXPECT_EQ(r->bytes.size(), static_cast<std::size_t>(r->length) + 1);
    EXPECT_EQ(r->bytes.back(), 0);
    return std::string(r->bytes.begin(), r->bytes.begin() + r->length);
}

// ---------------------------------------------------------------- writer

TEST(WritePackage, LayoutOfRecordsAndData) {
    TempDir dir;
    qvtest::write_file(dir.file("a"), "xy");
    qvtest::write_file(dir.file("bb"), "");
    const std::string long_name(32, 'L');
    qvtest::write_file(dir.file(long_name), "Q");
    PackageSourceList list;
    // The list joins directory and entry name as they are, so the prefix has to bring its own
    // slash.
    const std::string prefix = dir.path() + "/";
    ASSERT_TRUE(list.add("a", prefix));
    ASSERT_TRUE(list.add("bb", prefix));
    // No such file is created. Adding it still succeeds, because the file is looked for only when
    // the package is written.
    ASSERT_TRUE(list.add("missing", prefix));
    ASSERT_TRUE(list.add(long_name, prefix));
    const std::string out = dir.file("out.dpk");

    // The writer reports an unreadable source on stdout, so the capture has to start before
    // write_package runs.
    testing::internal::CaptureStdout();
    // A missing source does not fail the whole package: the result is still true, and the entry
    // gets the two bytes '0' and NUL instead.
    ASSERT_TRUE(write_package(list, out.c_str()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Error: cannot open " + prefix + "missing!\n");

    // Data starts at 3 + 40 * (4 + 1) = 203.
    const std::string want = std::string("DP\x01", 3) +                  //
                             name_field("a") + be32(203) + be32(204) +   // "xy"
                             name_field("bb") + be32(205) + be32(204) +  // empty: end = start - 1
                             name_field("missing") + be32(205) + be32(206) +  // '0' NUL
                             long_name + be32(207) + be32(207) +         // no terminator in the name
                             std::string(40, '\0') + std::string("xy0\0Q", 5);
    EXPECT_EQ(qvtest::read_file(out), want);
#ifndef _WIN32  // no owner/group/other permission bits there
    // The usual permissions of a new file: 0666 less the umask.
    const mode_t mask = umask(0);
    // umask() can be read only by setting it, so the process's mask is put back at once, before
    // another file is created with mask 0.
    umask(mask);
    // perms::all limits the comparison to the nine rwx bits. With a umask of 022 the expected
    // value is 0644.
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(out).permissions() & std::filesystem::perms::all),
              0666u & ~static_cast<unsigned>(mask));
#endif
}

TEST(WritePackage, EmptyListAndTruncation) {
    TempDir dir;
    const std::string out = dir.file("e.dpk");
    // The old contents are longer than the new package, so a writer that did not truncate would
    // leave 'z' bytes behind the 43 it writes (3 + 40).
    qvtest::write_file(out, std::string(1000, 'z'));
    ASSERT_TRUE(write_package(PackageSourceList(), out.c_str()));
    EXPECT_EQ(qvtest::read_file(out), std::string("DP\x01", 3) + std::string(40, '\0'));
    // The writer does not create missing parent folders; it returns false.
    EXPECT_FALSE(write_package(PackageSourceList(), dir.file("no/such/dir.dpk").c_str()));
}

TEST(WritePackage, ReadsBackEveryEntry) {
    TempDir dir;
    PackageSourceList list;
    std::vector<std::string> contents;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "entry" + std::to_string(i);
        // The sizes run through 0 to 49 and start again every 50 entries, so empty entries (0, 50,
        // 100 and so on) sit between filled ones.
        contents.push_back(std::string(static_cast<std::size_t>(i * 7 % 50), static_cast<char>('a' + i % 26)));
        qvtest::write_file(dir.file(name), contents.back());
        ASSERT_TRUE(list.add(name, dir.path() + "/"));
    }
    const std::string out = dir.file("p.dpk");
    ASSERT_TRUE(write_package(list, out.c_str()));
    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(has_package_signature(f));
    // Backwards, so that each lookup has to start again from the beginning of the directory; a
    // scan that went on from the last file position would miss the earlier names.
    for (int i = 299; i >= 0; --i) {
        EXPECT_EQ(entry_text(f, ("entry" + std::to_string(i)).c_str()), contents[static_cast<std::size_t>(i)]);
    }
    // Empty entries count as records, the terminator does not.
    EXPECT_EQ(read_directory(f).size(), 300u);
    std::fclose(f);
}

TEST(PackageSourceList, RefusesDuplicatesAndOverlongNames) {
    PackageSourceList list;
    EXPECT_TRUE(list.add("a", "d/"));
    // The entry name alone decides what is a duplicate; another directory does not make it a new
    // entry.
    EXPECT_FALSE(list.add("a", "other/"));
    EXPECT_FALSE(list.add("", "d/"));
    EXPECT_TRUE(list.add(std::string(32, 'n'), "d/"));
    EXPECT_FALSE(list.add(std::string(32, 'n'), "d/"));
    // 32 bytes is the width of the name column, so the 33rd byte is one too many.
    EXPECT_FALSE(list.add(std::string(33, 'm'), "d/"));
    // In a NUL-padded column this name would read back as "a", so a name with a NUL inside is
    // refused.
    EXPECT_FALSE(list.add(std::string("a\0b", 3), "d/"));
    // The five refused adds left nothing behind, and "a" keeps the directory it was first added
    // with.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.sources()[0].directory, "d/");
    // Growth past the initial room keeps order.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(list.add("e" + std::to_string(i), "x/"));
    ASSERT_EQ(list.size(), 102u);
    EXPECT_EQ(list.sources()[2].entry_name, "e0");
    EXPECT_EQ(list.sources()[101].entry_name, "e99");
}

// ---------------------------------------------------------------- lookup

struct LookupCase {
    const char* what;
    std::vector<RawRecord> records;
    bool terminator;
    std::string data;
    std::string wanted;
    // nullopt when the entry is expected to read as missing; "" when it is found but empty.
    std::optional<std::string> result;
};

TEST(ReadEntry, LookupAndBrokenRecords) {
    const std::string n32(32, 'k');
    const std::string data = "0123456789";
    // With one record and a terminator the data starts at 83 and the file ends at 93. An empty
    // entry may start at 93 but not at 94. Start 0 with end 0xFFFFFFFF would pass for an empty
    // entry in 32-bit arithmetic, where end + 1 wraps to 0, and must still read as missing.
    // Offsets are held against the file's bounds only, so an entry may overlap the directory.
    const std::vector<LookupCase> cases = {
        {"plain hit", {{"a", 0, 1}, {"b", 2, 4}}, true, data, "b", "234"},
        {"absent name", {{"a", 0, 1}}, true, data, "c", std::nullopt},
        {"prefix is not a match", {{"ab", 0, 1}}, true, data, "a", std::nullopt},
        {"longer wanted name is not a match", {{"a", 0, 1}}, true, data, "ab", std::nullopt},
        {"32-byte names", {{n32, 0, 9}}, true, data, n32, data},
        {"wanted name beyond 32 bytes compares its first 32", {{n32, 0, 0}}, true, data, n32 + "zz",
         "0"},
        {"first of two equal names wins", {{"d", 0, 0}, {"d", 1, 1}}, true, data, "d", "0"},
        {"records after the terminator are not seen", {{"a", 0, 0}, {"", 0, 0}, {"z", 1, 1}}, true,
         data, "z", std::nullopt},
        {"no terminator: the scan ends at the end of the file", {{"a", 0, 0}}, false, "", "b",
         std::nullopt},
        {"no terminator, name found", {{"a", 0, 0}, {"b", 1, 2}}, false, "xyz", "b", "yz"},
        {"empty entry", {{"e", 3, 2}}, true, data, "e", ""},
        {"empty entry right at the end of the file", {{"e", 10, 9}}, true, data, "e", ""},
        {"empty entry past the end of the file", {{"e", 11, 10}}, true, data, "e", std::nullopt},
        {"last byte of the file", {{"l", 9, 9}}, true, data, "l", "9"},
        {"end one past the file", {{"l", 9, 10}}, true, data, "l", std::nullopt},
        {"start past the file", {{"s", 20, 25}}, true, data, "s", std::nullopt},
        {"end below start - 1", {{"r", 5, 3}}, true, data, "r", std::nullopt},
        {"end wraps below start 0", {{"w", 0, 0xFFFFFFFFll, true}}, true, data, "w", std::nullopt},
        {"offsets near 4 GiB", {{"h", 0xFFFFFFF0ll, 0xFFFFFFFFll, true}}, true, data, "h",
         std::nullopt},
        {"start inside the directory", {{"i", 0, 2, true}}, true, data, "i", "DP\x01"},
        {"broken record does not hide later names", {{"r", 5, 3}, {"g", 0, 1}}, true, data, "g",
         "01"},
    };
    for (const LookupCase& c : cases) {
        const MemFile m(raw_package(c.records, c.terminator, c.data));
        EXPECT_EQ(entry_text(m.file, c.wanted.c_str()), c.result) << c.what;
    }
}

TEST(ReadEntry, TruncatedAndTinyFiles) {
    // 86 bytes: signature, record and terminator take 83, and "a" covers 83 to 85.
    const std::string full = raw_package({{"a", 0, 2}}, true, "abc");
    // Every prefix of a valid package: reading "a" either fails or gives "abc".
    for (std::size_t len = 0; len <= full.size(); ++len) {
        const MemFile m(full.substr(0, len));
        const auto got = entry_text(m.file, "a");
        if (len == full.size()) {
            EXPECT_EQ(got, "abc");
        } else {
            // Even the longest cut, 85 bytes, loses the entry's last byte. An entry is given whole
            // or not at all, never shortened to what the file still holds.
            EXPECT_EQ(got, std::nullopt) << len;
        }
    }
    EXPECT_EQ(read_entry(nullptr, "a"), std::nullopt);
    const MemFile m(full);
    EXPECT_EQ(read_entry(m.file, nullptr), std::nullopt);
}

TEST(ReadDirectory, RecordsUntilTerminatorOrEnd) {
    const MemFile m(raw_package({{"a", 0, 1}, {"bb", 2, 1}}, true, "xy"));
    const std::vector<PackageEntry> d = read_directory(m.file);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name_text(), "a");
    // Two records and the terminator put the data at 3 + 40 * 3 = 123. The second record says 125
    // to 124, which is size 0.
    EXPECT_EQ(d[0].start, 123u);
    EXPECT_EQ(d[0].end, 124u);
    EXPECT_EQ(d[0].size(), 2);
    EXPECT_EQ(d[1].size(), 0);
    // 39 bytes are one short of a record, so the tail is dropped and does not become a second
    // entry.
    const MemFile half(raw_package({{"a", 0, 1}}, false, "") + std::string(39, 'q'));
    EXPECT_EQ(read_directory(half.file).size(), 1u);
}

TEST(PackageSignature, ChecksTheThreeBytes) {
    // The temporary MemFile lives until the end of the full expression, so its file is still open
    // while the signature is read.
    EXPECT_TRUE(has_package_signature(MemFile(std::string("DP\x01", 3)).file));
    EXPECT_FALSE(has_package_signature(MemFile(std::string("DP\x02", 3)).file));
    EXPECT_FALSE(has_package_signature(MemFile("dp\x01").file));
    EXPECT_FALSE(has_package_signature(MemFile("DP").file));
    EXPECT_FALSE(has_package_signature(MemFile("").file));
    EXPECT_FALSE(has_package_signature(nullptr));
}

// Random damage to a valid package never crashes or reads outside the file
// (the sanitizer build checks the latter); an answer, when there is one, has
// the size its record gives.
TEST(ReadEntry, RandomlyDamagedPackages) {
    const std::string good = raw_package({{"one", 0, 99}, {"two", 100, 199}, {"three", 200, 209}},
                                         true, std::string(210, 'd'));
    // A fixed seed, and mt19937's sequence is set by the standard, so a failing round comes back
    // on the next run.
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        const int hits = 1 + static_cast<int>(rng() % 6);
        for (int h = 0; h < hits; ++h) {
            // The signature and the directory take the first 163 bytes, so damage within 160 hits
            // names, offsets, the terminator and the signature, not the entries' data.
            bytes[rng() % 160] = static_cast<char>(rng());
        }
        // About one round in four also cuts the file, to anything from 0 to 372 of its 373 bytes.
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        const MemFile m(bytes);
        for (const char* name : {"one", "two", "three", "four"}) {
            const auto got = read_entry(m.file, name);
            if (got) {
                // Damaged offsets may describe another valid range, so the exact size is unknown
                // here; what holds for each answer is that it cannot be larger than the file.
                EXPECT_LE(got->size(), bytes.size());
            }
        }
        // Looks up the names as the damage left them, which the four fixed names above would not
        // reach. Only getting through without a crash counts, so the result is dropped.
        for (const PackageEntry& e : read_directory(m.file)) {
            const auto got = read_entry(m.file, e.name_text().c_str());
            (void)got;
        }
    }
}

// ---------------------------------------------------------------- compressed entries

TEST(CompressedEntry, FormIsLittleEndianLengthAndZlibStream) {
    const std::string plain = "<Demo>" + std::string(5000, 'x') + "</Demo>";
    const std::string c = compressed(plain);
    ASSERT_GT(c.size(), 6u);
    // The cast to uint8_t comes first because char may be signed: 5013 is 0x1395, stored as 95 13
    // 00 00, and a signed 0x95 would spread ones over the upper bytes.
    const std::uint32_t length = static_cast<std::uint8_t>(c[0]) |
                                 (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[1])) << 8) |
                                 (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[2])) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[3])) << 24);
    EXPECT_EQ(length, plain.size());
    // The rest is an ordinary zlib stream.
    std::vector<Bytef> back(plain.size());
    // uncompress() reads the room available from back_len and writes the size produced into it.
    // The buffer has exactly the announced length, so a longer stream would give an error instead
    // of Z_OK.
    uLongf back_len = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &back_len, reinterpret_cast<const Bytef*>(c.data() + 4),
                         static_cast<uLong>(c.size() - 4)),
              Z_OK);
    EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(back_len)), plain);
    EXPECT_EQ(inflated(c), plain);
    EXPECT_EQ(inflated(compressed("")), "");
}

TEST(CompressedEntry, HighlyCompressibleDataStillInflates) {
    // Runs of one byte come close to DEFLATE's largest ratio; the guard against
    // absurd length prefixes must let them through.
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
        const std::string plain(size, '\0');
        const std::string c = compressed(plain);
        // Checks the test's own input: at a lower ratio the data would no longer come near the
        // limit that the length guard has to leave open.
        EXPECT_GT(plain.size() / c.size(), 900u);
        const auto back = inflated(c);
        ASSERT_TRUE(back.has_value()) << size;
        EXPECT_EQ(*back, plain);
    }
}

TEST(CompressedEntry, DamagedOrInconsistentEntriesReadAsMissing) {
    const std::string plain = "<a x=\"1\">" + std::string(3000, 'q') + "</a>";
    const std::string good = compressed(plain);
    // Replaces only the 4-byte prefix and keeps the stream intact, so a refusal can come only from
    // the length not matching.
    auto with_length = [&](std::uint32_t l) {
        std::string s = good;
        s[0] = static_cast<char>(l);
        s[1] = static_cast<char>(l >> 8);
        s[2] = static_cast<char>(l >> 16);
        s[3] = static_cast<char>(l >> 24);
        return s;
    };
    std::string bad_header = good;
    // Byte 4 is the first of the zlib header, right after the prefix. Its low four bits name the
    // method, and 0 is not DEFLATE's 8.
    bad_header[4] = 0x00;
    // Byte 6 follows the prefix (4) and the zlib header (2), so it opens the first DEFLATE block;
    // bits 1 and 2 hold the block type.
    std::string bad_block = good;
    bad_block[6] = static_cast<char>(0xFF);  // block type 3 is invalid
    // The prefix has to match the inflated size exactly: the text has 3013 bytes, and both 3014
    // and 3012 are refused. The last case has a fitting length, 5 for "hello", and fails because
    // no zlib stream follows.
    const std::pair<const char*, std::string> cases[] = {
        {"empty entry", ""},
        {"shorter than the length prefix", good.substr(0, 3)},
        {"prefix only", good.substr(0, 4)},
        {"stream cut short", good.substr(0, good.size() / 2)},
        {"length prefix above the inflated size", with_length(static_cast<std::uint32_t>(plain.size() + 1))},
        {"length prefix below the inflated size", with_length(static_cast<std::uint32_t>(plain.size() - 1))},
        {"absurd length prefix", with_length(0xFFFFFFF0u)},
        {"large length prefix beyond what the stream can give", with_length(0x7FFFFFF0u)},
        {"damaged zlib header", bad_header},
        {"damaged block header", bad_block},
        {"not compressed at all", std::string("\x05\0\0\0hello", 9)},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(inflated(bytes), std::nullopt) << what;
    }
    EXPECT_EQ(inflate_entry(nullptr, 10), std::nullopt);
}

TEST(CompressedEntry, RandomDamageNeverGivesAWrongSize) {
    std::string plain;
    std::mt19937 rng(99);
    // Random letters out of eight compress to about three bits each at best, which leaves a stream
    // of well over a thousand bytes for the damage to land in.
    for (int i = 0; i < 4000; ++i) plain += static_cast<char>('a' + rng() % 8);
    const std::string good = compressed(plain);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int hits = 1 + static_cast<int>(rng() % 4);
        // The first four bytes are spared, so the prefix still says 4000 and any result has to
        // have that size.
        for (int h = 0; h < hits; ++h) bytes[4 + rng() % (bytes.size() - 4)] = static_cast<char>(rng());
        const auto r = inflate_entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (r) {
            EXPECT_EQ(r->length, plain.size());
            EXPECT_EQ(r->bytes.size(), plain.size() + 1);
        }
    }
}

TEST(CompressedEntry, ReadFromPackageWithTerminatingNul) {
    const std::string doc = "<Demo title=\"t\"/>";
    // Both records start at the same data byte: "demo.xmlz" spans the whole compressed entry (the
    // end is inclusive, hence the - 1), "raw" only its length prefix.
    const MemFile m(raw_package({{"demo.xmlz", 0, static_cast<std::int64_t>(compressed(doc).size()) - 1},
                                 {"raw", 0, 3}},
                                true, compressed(doc)));
    const auto r = read_compressed_entry(m.file, "demo.xmlz");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->length, doc.size());
    // `length` leaves out the added NUL, which is what lets text() be used as a C string.
    EXPECT_STREQ(r->text(), doc.c_str());
    EXPECT_EQ(read_compressed_entry(m.file, "missing.xmlz"), std::nullopt);
    EXPECT_EQ(read_compressed_entry(m.file, "raw"), std::nullopt);  // the first 4 bytes alone
}

// ---------------------------------------------------------------- finding the package

TEST(PackageName, QualificationRule) {
    // A name has to end in lower-case "dpk" and be at least five characters long; the dot is not
    // required. "abdpk" (5) passes, "adpk" (4) does not.
    const std::pair<const char*, bool> cases[] = {
        {"a.dpk", true},    {"demodpk", true},  {"abdpk", true},   {"adpk", false},
        {"dpk", false},     {"", false},        {"DEMO.DPK", false}, {"demo.Dpk", false},
        {"demo.dpkx", false}, {"demo.dpk ", false}, {"x.dpk.bak", false},
    };
    for (const auto& [name, qualifies] : cases) {
        EXPECT_EQ(is_package_file_name(name), qualifies) << name;
    }
}

struct LogCapture {
    LogCapture() { set_log_sink(&LogCapture::sink, this); }
    // The sink holds a pointer to this object, so it has to be removed before the object goes. It
    // is reset to none, not to an earlier sink, so captures do not nest.
    ~LogCapture() { set_log_sink(nullptr, nullptr); }
    static void sink(const char* line, void* user) {
        static_cast<LogCapture*>(user)->lines.emplace_back(line);
    }
    std::vector<std::string> lines;
};

std::string minimal_package() {
    // The single byte is no valid compressed document. That is enough here, since finding a
    // package checks the signature and does not inflate the entry.
    return raw_package({{"loading.xmlz", 0, 0}}, true, "x");
}

class FindPackage : public testing::Test {
protected:
    // The three flags end up as glsl_mode, keep_pixels and active_path_only, in that order;
    // FoundPackageIsOpenWithOptionsStored expects them as 1, 0, 1.
    int find(Package& p) { return find_package_in(p, dir.path().c_str(), true, false, true); }
    TempDir dir;
    GlCaps caps;
};

TEST_F(FindPackage, EmptyOrMissingFolderFindsNothing) {
    Package p;
    EXPECT_EQ(find(p), PACKAGE_NOT_FOUND);
    EXPECT_TRUE(p.file_name.empty());
    // A folder that does not exist gives the same code as one without packages.
    EXPECT_EQ(find_package_in(p, dir.file("nope").c_str(), false, false, false), PACKAGE_NOT_FOUND);
    // Closing is allowed on a Package that never got a file.
    close_package(p, caps);
}

TEST_F(FindPackage, OnlyQualifyingNamesAreTaken) {
    qvtest::write_file(dir.file("adpk"), minimal_package());
    qvtest::write_file(dir.file("DEMO.DPK"), minimal_package());
    qvtest::write_file(dir.file("x.dpk.txt"), minimal_package());
    Package p;
    EXPECT_EQ(find(p), PACKAGE_NOT_FOUND);
    qvtest::write_file(dir.file("demodpk"), minimal_package());
    // The same Package may be searched with again after a search that found nothing.
    EXPECT_EQ(find(p), PACKAGE_FOUND);
    EXPECT_EQ(p.file_name, "demodpk");
    close_package(p, caps);
}

TEST_F(FindPackage, FoundPackageIsOpenWithOptionsStored) {
    qvtest::write_file(dir.file("a.dpk"), minimal_package());
    Package p;
    // A name left from earlier use must be replaced, not kept.
    p.file_name = "stale";
    ASSERT_EQ(find(p), PACKAGE_FOUND);
    EXPECT_EQ(p.file_name, "a.dpk");
    ASSERT_NE(p.state, nullptr);
    // The file stays open in the state after the search, ready for read_entry, until
    // close_package.
    ASSERT_NE(p.state->file, nullptr);
    EXPECT_EQ(p.state->options.glsl_mode, 1);
    EXPECT_EQ(p.state->options.keep_pixels, 0);
    EXPECT_EQ(p.state->options.active_path_only, 1);
    EXPECT_EQ(entry_text(p.state->file, "loading.xmlz"), "x");
    close_package(p, caps);
    EXPECT_EQ(p.state, nullptr);
    EXPECT_TRUE(p.file_name.empty());
    close_package(p, caps);  // a second close does nothing
}

TEST_F(FindPackage, FirstQualifyingInListingOrderWins) {
    qvtest::write_file(dir.file("a.dpk"), raw_package({{"who", 0, 0}}, true, "A"));
    qvtest::write_file(dir.file("b.dpk"), raw_package({{"who", 0, 0}}, true, "B"));
    std::vector<std::string> names;
    // A listing has no promised order, so the expected name is taken from the same call the search
    // depends on; nothing changes in the folder in between.
    ASSERT_TRUE(platform_list_directory(dir.path().c_str(), names));
    std::string first;
    for (const std::string& n : names) {
        if (is_package_file_name(n)) {
            first = n;
            break;
        }
    }
    Package p;
    ASSERT_EQ(find(p), PACKAGE_FOUND);
    EXPECT_EQ(p.file_name, first);
    // The entry's content shows which file was really opened, not just which name was stored.
    EXPECT_EQ(entry_text(p.state->file, "who"), first == "a.dpk" ? "A" : "B");
    close_package(p, caps);
}

TEST_F(FindPackage, FileWithoutSignatureIsSkippedWithOneLine) {
    qvtest::write_file(dir.file("notes.dpk"), "just some text");
    LogCapture log;
    Package p;
    // A qualifying name with the wrong content is no error: it costs one log line and the search
    // goes on.
    EXPECT_EQ(find(p), PACKAGE_NOT_FOUND);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Skipping notes.dpk: not a dpk package (bad signature)."});
    EXPECT_TRUE(p.file_name.empty());
    EXPECT_EQ(p.state, nullptr);

    qvtest::write_file(dir.file("real.dpk"), minimal_package());
    log.lines.clear();
    // notes.dpk is still in the folder, so the search has to get past it whenever it is listed
    // first.
    ASSERT_EQ(find(p), PACKAGE_FOUND);
    EXPECT_EQ(p.file_name, "real.dpk");
    EXPECT_LE(log.lines.size(), 1u);  // depends on which one the listing gives first
    close_package(p, caps);
}

TEST_F(FindPackage, UnopenableFileGivesCode2) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a dangling symbolic link";
#else
    // The link shows up in the listing under a qualifying name, but opening it fails because its
    // target does not exist.
    ASSERT_EQ(symlink("does-not-exist", dir.file("gone.dpk").c_str()), 0);
#endif
    Package p;
    EXPECT_EQ(find(p), PACKAGE_CANNOT_OPEN);
    // Unlike a file without the signature, this one keeps its name in the Package, so the caller
    // can say which file failed.
    EXPECT_EQ(p.file_name, "gone.dpk");
    close_package(p, caps);
    EXPECT_EQ(p.state, nullptr);
}

TEST(FindPackageInWorkingDirectory, LooksInDot) {
    TempDir dir;
    qvtest::write_file(dir.file("w.dpk"), minimal_package());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Package p;
    const int status = find_package(p, false, true, false);
    // The working directory belongs to the whole process. It is restored before the first check,
    // since a failing ASSERT returns at once and would leave later tests in a temporary folder.
    std::filesystem::current_path(before);
    EXPECT_EQ(status, PACKAGE_FOUND);
    EXPECT_EQ(p.file_name, "w.dpk");
    ASSERT_NE(p.state, nullptr);
    // The flags are the reverse of the fixture's, so each option has been seen both set and unset
    // or passed both ways.
    EXPECT_EQ(p.state->options.keep_pixels, 1);
    EXPECT_EQ(p.state->options.active_path_only, 0);
    close_package(p, GlCaps());
}

}  // namespace
}  // namespace qv
