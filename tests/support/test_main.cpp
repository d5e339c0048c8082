// The test programs' entry point: the environment every test and every child
// process it starts runs with, unless the caller set it already.
#include <gtest/gtest.h>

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
    // Sanitizer builds: leaks inside the X and GL libraries are theirs.
    set_default("LSAN_OPTIONS", std::string("suppressions=") + QV_SOURCE_DIR +
                                    "/tests/lsan.supp:print_suppressions=0");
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
