// The test programs' entry point: the environment every test and every child
// process it starts runs with, unless the caller set it already.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

namespace {

// Sets name=value unless the variable is set already.
void set_default(const char* name, const std::string& value) {
#ifdef _WIN32
    if (std::getenv(name) == nullptr) _putenv((std::string(name) + "=" + value).c_str());
#else
    setenv(name, value.c_str(), 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // No sound device is needed: SDL's dummy driver accepts the music format.
    set_default("SDL_AUDIODRIVER", "dummy");
    const std::string lsan = std::string("suppressions=") + QV_SOURCE_DIR +
                             "/tests/lsan.supp:print_suppressions=0";
#ifdef QV_SANITIZE_BUILD
    // Sanitizer builds: leaks inside the X and GL libraries are theirs. The
    // leak checker reads its options when the program starts, so a program
    // started without them starts itself again with them.
    if (std::getenv("LSAN_OPTIONS") == nullptr) {
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        execv("/proc/self/exe", argv);
    }
#endif
    set_default("LSAN_OPTIONS", lsan);
    set_default("ASAN_OPTIONS", "detect_leaks=1");
    set_default("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
#ifdef QV_SANITIZE_BUILD
    // Child processes write their sanitizer reports to a file that the test
    // support sorts out (see process.cpp).
    set_default("QV_SORT_LEAK_REPORTS", "1");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
