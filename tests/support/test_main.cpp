// The test programs' entry point: the environment every test and every child
// process it starts runs with, unless the caller set it already.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // No sound device is needed: SDL's dummy driver accepts the music format.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Sanitizer builds: leaks inside the X and GL libraries are theirs. The
    // leak checker reads its options when the program starts, so a program
    // started without them starts itself again with them.
#ifdef QV_SANITIZE_BUILD
    if (std::getenv("LSAN_OPTIONS") == nullptr) {
        const std::string options = std::string("suppressions=") + QV_SOURCE_DIR +
                                    "/tests/lsan.supp:print_suppressions=0";
        setenv("LSAN_OPTIONS", options.c_str(), 1);
        execv("/proc/self/exe", argv);
    }
#endif
    const std::string lsan = std::string("suppressions=") + QV_SOURCE_DIR +
                             "/tests/lsan.supp:print_suppressions=0";
    setenv("LSAN_OPTIONS", lsan.c_str(), 0);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 0);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
#ifdef QV_SANITIZE_BUILD
    // Child processes write their sanitizer reports to a file that the test
    // support sorts out (see process.cpp).
    setenv("QV_SORT_LEAK_REPORTS", "1", 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
