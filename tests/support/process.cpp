/*
 * Runs a command to its end and returns its exit code and captured output, and supplies the file,
 * environment and temporary directory helpers this needs. run_command sends both output streams to
 * files in a TempDir and reads them after the command has ended, so large output cannot block on a
 * full pipe. On Windows it starts the process directly with a merged environment block; elsewhere
 * it builds a shell line around env. With QV_SORT_LEAK_REPORTS set, the latter also collects
 * sanitizer reports and turns the verdict on them into test failures.
 */
#include "support/process.h"
#include "support/sanitizer_report.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cctype>
#else
#include <sys/wait.h>
#endif

namespace qvtest {

// A file that cannot be opened gives an empty string, just like an empty file; run_player counts
// on this when its script left no status.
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

#ifdef _WIN32

// Quoting for the command-line parser of the C runtime: backslashes are literal
// unless they precede a double quote.
std::string shell_quote(const std::string& arg) {
    std::string q = "\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Twice the run plus one: a single backslash before a quote becomes three, two for
            // itself and one that escapes the quote.
            q.append(backslashes * 2 + 1, '\\');
        } else {
            q.append(backslashes, '\\');
        }
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    q += "\"";
    return q;
}

namespace {

// Windows ignores case in variable names, so an entry for PATH has to replace an inherited Path
// rather than stand beside it.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) <
                   std::toupper(static_cast<unsigned char>(y));
        });
    }
};

// The current environment with the "NAME=value" entries applied; "-u", "NAME"
// removes NAME (the same spelling as on the env command line elsewhere).
std::string environment_block(const std::vector<std::string>& extra) {
    std::map<std::string, std::string, NameLess> vars;
    if (char* block = GetEnvironmentStringsA()) {
        // The block is a row of NUL-terminated strings that ends with an empty one.
        for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string entry = p;
            const std::size_t eq = entry.find('=', 1);  // "=C:=C:\..." entries start with '='
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsA(block);
    }
    // Entries apply in order, so a later one wins. "-u" consumes the name after it.
    for (std::size_t i = 0; i < extra.size(); ++i) {
        if (extra[i] == "-u" && i + 1 < extra.size()) {
            vars.erase(extra[++i]);
            continue;
        }
        const std::size_t eq = extra[i].find('=');
        if (eq != std::string::npos) vars[extra[i].substr(0, eq)] = extra[i].substr(eq + 1);
    }
    std::string out;
    for (const auto& [name, value] : vars) {
        out += name + "=" + value;
        out += '\0';
    }
    // One more NUL after that of the last entry marks the end of the block.
    out += '\0';
    return out;
}

std::string lf_line_ends(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone one stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

HANDLE open_inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    // The child can use the handle only if it is marked inheritable here and CreateProcessA is
    // also told to inherit.
    sa.bInheritHandle = TRUE;
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult run_command(const std::string& command, const std::string& dir,
                          const std::vector<std::string>& env) {
    TempDir capture;
    ProcessResult r;
    HANDLE out = open_inheritable(capture.file("out"), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open_inheritable(capture.file("err"), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = open_inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write to its command line, hence the copy. No shell is involved: the
    // first token names the program, and redirections or && have no meaning here.
    std::string line = command;
    std::string block = environment_block(env);
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, block.data(),
                       dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    // If the start fails, exit_code keeps its default and the captured output is empty.
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) r.exit_code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (HANDLE h : {out, err, in}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Programs write text-mode output here, with CRLF line ends; the tests compare
    // lines, so they get them as on Linux.
    r.out = lf_line_ends(read_file(capture.file("out")));
    r.err = lf_line_ends(read_file(capture.file("err")));
    return r;
}

#else

std::string shell_quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        // A single quote cannot stand inside single quotes, so the string is closed, an escaped
        // quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    q += "'";
    return q;
}

ProcessResult run_command(const std::string& command, const std::string& dir,
                          const std::vector<std::string>& env) {
    TempDir capture;
    std::string line;
    // With && the command does not run in the wrong directory when cd fails.
    if (!dir.empty()) line += "cd " + shell_quote(dir) + " && ";
    // env takes both "NAME=value" and "-u", "NAME". The command follows it directly, so it must
    // begin with a program, not a shell keyword, and the redirections at the end bind to the last
    // part of a compound command.
    line += "env";
    const bool sort_leaks = std::getenv("QV_SORT_LEAK_REPORTS") != nullptr;
    if (sort_leaks) {
        // The exit code no longer tells sanitizer errors apart: the report does.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The additions come after the inherited options because the later of two equal options
        // wins.
        line += " " + shell_quote(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  ":exitcode=0:log_path=" + capture.file("sanitizer"));
    }
    for (const std::string& e : env) line += " " + shell_quote(e);
    line += " " + command + " >" + shell_quote(capture.file("out")) + " 2>" +
            shell_quote(capture.file("err")) + " </dev/null";
    ProcessResult r;
    const int status = std::system(line.c_str());
    // Only an ordinary exit sets the code; otherwise the default stays.
    if (status != -1 && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = read_file(capture.file("out"));
    r.err = read_file(capture.file("err"));
    if (sort_leaks) {
        std::string report;
        for (const auto& entry : std::filesystem::directory_iterator(capture.path())) {
            // The sanitizer appends the process id to log_path, so each reporting process has its
            // own file and only the prefix is known.
            if (entry.path().filename().string().rfind("sanitizer", 0) == 0)
                report += read_file(entry.path().string());
        }
        r.err += report;
        const SanitizerVerdict verdict = judge_sanitizer_report(report, r.err);
        // EXPECT records the failure in the running test and lets it go on, so the caller still
        // gets the result.
        EXPECT_TRUE(verdict.our_leaks.empty()) << "leaks in " << command << ":\n" << verdict.our_leaks;
        EXPECT_FALSE(verdict.error) << "sanitizer error in " << command << ":\n" << r.err;
        // exitcode=0 hid the error from the exit code; this makes it nonzero again for callers
        // that check only that.
        if (verdict.error && r.exit_code == 0) r.exit_code = 1;
    }
    return r;
}

#endif

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    std::random_device device;
    // Clock and random device are mixed so that test processes started together draw different
    // names.
    std::mt19937_64 gen((static_cast<std::uint64_t>(device()) << 32) ^
                        static_cast<std::uint64_t>(
                            std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "qvtest-%08llx",
                      static_cast<unsigned long long>(gen() & 0xffffffffu));
        const fs::path p = base / name;
        // create_directory returns false for a directory that already exists, so a taken name
        // leads to another draw and the object adopts only a directory it made itself, which
        // matters because the destructor deletes it.
        if (fs::create_directory(p, ec) && !ec) {
            path_ = p.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // An empty path_ means that no directory was made. The error_code form keeps a failed removal
    // from throwing out of the destructor.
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
#ifdef _WIN32
            // Text-mode output ends its lines with CRLF there.
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
#endif
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A last line without a line end still counts: "a\nb" and "a\nb\n" both give two lines. Empty
    // lines in between are kept.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    // The 1 lets the new value replace an existing one.
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_env(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
    unsetenv(name.c_str());
#endif
}

}  // namespace qvtest
