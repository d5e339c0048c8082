#pragma once
// Sorting the reports of a sanitizer build (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer) into the program's own faults and the GL
// driver's leftovers. Used for the test programs themselves (test_main.cpp)
// and for every child process a test starts (process.cpp), so one rule
// decides both. Linux only.
#include <string>

namespace qvtest {

struct SanitizerVerdict {
    std::string our_leaks;  // the leak blocks that name a frame of ours, empty when none
    bool error = false;     // an AddressSanitizer error or an undefined-behaviour report
};

// `report`: the sanitizer's report files, joined; `output`: the program's
// standard error (undefined-behaviour reports go there).
SanitizerVerdict judge_sanitizer_report(const std::string& report, const std::string& output);

}  // namespace qvtest
