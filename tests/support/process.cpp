#include "support/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace qvtest {

std::string shell_quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    q += "'";
    return q;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Leak reports of a sanitizer build, one block per leak. The GL driver is
// unloaded before the process ends, so leaks from inside it show no module (or a stale one) for
// any frame past the allocator; those are the driver's and tolerated. A block
// with any attributable frame is ours (suppressed libraries never print).
std::string unexplained_leaks(const std::string& report) {
    std::string result;
    std::istringstream in(report);
    std::string line, block;
    bool in_leak = false, attributable = false;
    auto flush = [&] {
        if (in_leak && attributable) result += block + "\n";
        in_leak = attributable = false;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (line.find("leak of") != std::string::npos &&
            (line.rfind("Direct", 0) == 0 || line.rfind("Indirect", 0) == 0)) {
            flush();
            in_leak = true;
        }
        if (!in_leak) continue;
        if (line.empty()) {
            flush();
            continue;
        }
        block += line + "\n";
        const auto hash = line.find('#');
        if (hash != std::string::npos && line.compare(hash, 3, "#0 ") != 0 &&
            line.find("<unknown module>") == std::string::npos &&
            line.find("/libasan.so") == std::string::npos &&
            line.find("/libubsan.so") == std::string::npos)
            attributable = true;
    }
    flush();
    return result;
}

}  // namespace

ProcessResult run_command(const std::string& command, const std::string& dir,
                          const std::vector<std::string>& env) {
    TempDir capture;
    std::string line;
    if (!dir.empty()) line += "cd " + shell_quote(dir) + " && ";
    line += "env";
    const bool sort_leaks = std::getenv("QV_SORT_LEAK_REPORTS") != nullptr;
    if (sort_leaks) {
        // The exit code no longer tells sanitizer errors apart: the report does.
        const char* asan = std::getenv("ASAN_OPTIONS");
        line += " " + shell_quote(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  ":exitcode=0:log_path=" + capture.file("sanitizer"));
    }
    for (const std::string& e : env) line += " " + shell_quote(e);
    line += " " + command + " >" + shell_quote(capture.file("out")) + " 2>" +
            shell_quote(capture.file("err")) + " </dev/null";
    ProcessResult r;
    const int status = std::system(line.c_str());
    if (status != -1 && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = read_file(capture.file("out"));
    r.err = read_file(capture.file("err"));
    if (sort_leaks) {
        std::string report;
        for (const auto& entry : std::filesystem::directory_iterator(capture.path())) {
            if (entry.path().filename().string().rfind("sanitizer", 0) == 0)
                report += read_file(entry.path().string());
        }
        r.err += report;
        const std::string ours = unexplained_leaks(report);
        EXPECT_TRUE(ours.empty()) << "leaks in " << command << ":\n" << ours;
        const bool error = (report.find("ERROR: AddressSanitizer") != std::string::npos) ||
                           (r.err.find("runtime error:") != std::string::npos);
        EXPECT_FALSE(error) << "sanitizer error in " << command << ":\n" << r.err;
        if (error && r.exit_code == 0) r.exit_code = 1;
    }
    return r;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace qvtest
