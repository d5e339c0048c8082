// The test programs' entry point: the environment every test and every child
// process it starts runs with, unless the caller set it already.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

#if defined(QV_SANITIZE_BUILD) && !defined(_WIN32)
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "support/process.h"
#include "support/sanitizer_report.h"
#endif

namespace {

// Sets name=value unless the variable is set already.
void set_default(const char* name, const std::string& value) {
#ifdef _WIN32
    if (std::getenv(name) == nullptr) _putenv((std::string(name) + "=" + value).c_str());
#else
    setenv(name, value.c_str(), 0);
#endif
}

#if defined(QV_SANITIZE_BUILD) && !defined(_WIN32)
// Sanitizer builds: the tests run in a child of this process, whose sanitizer
// reports go to files that this process sorts with the rule it applies to
// every other program a test starts. A test that uses the GL driver leaves the
// driver's allocations behind at exit, in code whose frames may have no
// module name (an unloaded library, code the driver generated); those are
// tolerated. A leak with a frame of ours, and any other sanitizer error, fails
// the run. Returns the exit status for the test program.
int run_supervised(char** argv) {
    qvtest::TempDir reports;
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string child_asan = std::string(asan != nullptr ? asan : "") +
                                   ":exitcode=0:log_path=" + reports.file("report");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test run that is stopped takes its tests along
        setenv("QV_SANITIZER_SUPERVISED", "1", 1);
        setenv("ASAN_OPTIONS", child_asan.c_str(), 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    std::string report;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(reports.path(), ec)) {
        report += qvtest::read_file(entry.path().string());
    }
    if (!report.empty()) std::fprintf(stderr, "%s", report.c_str());
    // The log path is common to the sanitizers: undefined-behaviour reports are there too.
    const qvtest::SanitizerVerdict verdict = qvtest::judge_sanitizer_report(report, report);
    if (!verdict.our_leaks.empty()) {
        std::fprintf(stderr, "\nleaks of the program's own code (the reports above without a frame of ours are the "
                             "GL driver's and tolerated):\n%s",
                     verdict.our_leaks.c_str());
        return 1;
    }
    if (verdict.error) return 1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // No sound device is needed: SDL's dummy driver accepts the music format.
    set_default("SDL_AUDIODRIVER", "dummy");
    const std::string lsan = std::string("suppressions=") + QV_SOURCE_DIR +
                             "/tests/lsan.supp:print_suppressions=0";
    set_default("LSAN_OPTIONS", lsan);
    set_default("ASAN_OPTIONS", "detect_leaks=1");
    set_default("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
#if defined(QV_SANITIZE_BUILD) && !defined(_WIN32)
    // The leak checker reads its options when a program starts: the child the
    // tests run in gets them all.
    if (std::getenv("QV_SANITIZER_SUPERVISED") == nullptr) return run_supervised(argv);
    // Child processes write their sanitizer reports to a file that the test
    // support sorts out (see process.cpp).
    set_default("QV_SORT_LEAK_REPORTS", "1");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
