// The rule that sorts a sanitizer build's reports: leaks whose frames past the
// allocator lie in no module we can name are the GL driver's (an unloaded
// library, code it generated) and tolerated; a leak with a frame of ours, and
// any other sanitizer error, is a failure.
#ifndef _WIN32
#include "support/sanitizer_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace qvtest {
namespace {

std::string self_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(SanitizerReport, DriverLeaksAreToleratedAndOursAreNot) {
    const std::string asan_frame = "    #0 0x7f2dd3eb9628 in realloc (/usr/lib/x86_64-linux-gnu/libasan.so.8+0xbd628)\n";
    const std::string exe = self_path();
    ASSERT_FALSE(exe.empty());
    struct Case {
        const char* what;
        std::string report;
        bool ours;
    };
    const Case cases[] = {
        {"no module past the allocator (the driver, unloaded or generated code)",
         "Direct leak of 128 byte(s) in 1 object(s) allocated from:\n" + asan_frame +
             "    #1 0x7f2dc0a1b2c3  (<unknown module>)\n\n",
         false},
        {"a stale module name: the offset lies past the module's loaded segments",
         "Indirect leak of 64 byte(s) in 2 object(s) allocated from:\n" + asan_frame + "    #1 0x7f2dc0a1b2c3  (" +
             exe + "+0xffffffffff)\n\n",
         false},
        {"a frame of ours, by function and file",
         "Direct leak of 4321 byte(s) in 1 object(s) allocated from:\n" + asan_frame +
             "    #1 0x559739cb70ed in leak_a_block_of_ours /work/tests/gl/leak_check_test.cpp:26\n\n",
         true},
        {"a frame inside a module that is loaded",
         "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n" + asan_frame + "    #1 0x559739cb70ed  (" + exe +
             "+0x1000)\n\n",
         true},
    };
    for (const Case& c : cases) {
        const SanitizerVerdict v = judge_sanitizer_report("==1==ERROR: LeakSanitizer: detected memory leaks\n\n" +
                                                              c.report,
                                                          "");
        EXPECT_EQ(!v.our_leaks.empty(), c.ours) << c.what;
        EXPECT_FALSE(v.error) << c.what;
    }
    // Of a driver leak and one of ours in one report, only ours is named.
    const SanitizerVerdict both = judge_sanitizer_report(cases[0].report + cases[2].report, "");
    EXPECT_EQ(both.our_leaks, cases[2].report);
}

TEST(SanitizerReport, ErrorsOtherThanLeaksAlwaysFail) {
    EXPECT_TRUE(judge_sanitizer_report("==7==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1", "").error);
    EXPECT_TRUE(judge_sanitizer_report("", "src/x.cpp:3:5: runtime error: shift exponent 32 is too large").error);
    EXPECT_FALSE(judge_sanitizer_report("", "an ordinary line").error);
}

}  // namespace
}  // namespace qvtest
#endif
