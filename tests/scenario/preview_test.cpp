// qvtool preview end to end in a real window: pause, seek, the loop range,
// reloading after a change, and a broken save keeping the last good demo
// while its diagnostic is printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/process.h"

namespace qvtest {
namespace {

const std::string kTutorial = std::string(QV_SOURCE_DIR) + "/docs/tutorial/hello";

// The time a preview window title shows ("qvtool preview: NAME 1234 (...)").
long title_time(const std::string& title) {
    const std::size_t open = title.find(" (");
    if (open == std::string::npos) return -1;
    const std::size_t space = title.rfind(' ', open - 1);
    return std::stol(title.substr(space + 1, open - space - 1));
}

// Shell functions for the scripts that drive a preview window $wid: `title
// NAME` prints "NAME TITLE"; `key K` sends a key; `wait_title REGEX [NAME]`
// waits until the title matches (and prints it as NAME); `wait_change NAME`
// waits until the title differs from the one last seen; `wait_title_without
// REGEX` until it no longer matches. A wait gives up
// after two minutes, printing "FAIL"; no wait depends on the machine's speed.
const char* const kWaitFunctions =
    "last=''\n"
    "title() { last=$(xdotool getwindowname $wid); echo \"$1 $last\"; }\n"
    "key() { xdotool key --window $wid \"$1\"; }\n"
    "wait_title() { for i in $(seq 1 1200); do t=$(xdotool getwindowname $wid); "
    "if echo \"$t\" | grep -qE \"$1\"; then last=$t; echo \"${2:--} $t\"; return 0; fi; sleep 0.1; done; "
    "echo \"FAIL waiting for a title matching $1: $t\"; }\n"
    "wait_change() { for i in $(seq 1 1200); do t=$(xdotool getwindowname $wid); "
    "if [ \"$t\" != \"$last\" ]; then last=$t; echo \"$1 $t\"; return 0; fi; sleep 0.1; done; "
    "echo \"FAIL waiting for a change of the title: $t\"; }\n"
    "wait_title_without() { for i in $(seq 1 1200); do t=$(xdotool getwindowname $wid); "
    "if ! echo \"$t\" | grep -qE \"$1\"; then last=$t; return 0; fi; sleep 0.1; done; "
    "echo \"FAIL waiting for a title without $1: $t\"; }\n";

TEST(Preview, SeekPauseLoopAndReloadInARealWindow) {
    TempDir dir;
    const std::string src = dir.file("hello");
    std::filesystem::copy(kTutorial, src, std::filesystem::copy_options::recursive);
    const std::string doc = src + "/demo.xml";
    const std::string original = read_file(doc);
    const std::string night = "<diffuse><r type=\"const\" value=\"0.05\"/><g type=\"const\" value=\"0.07\"/><b "
                              "type=\"const\" value=\"0.15\"/></diffuse>";
    ASSERT_NE(original.find(night), std::string::npos);
    std::string red = original;
    red.replace(red.find(night), night.size(),
                "<diffuse><r type=\"const\" value=\"1\"/><g type=\"const\" value=\"0\"/><b type=\"const\" "
                "value=\"0\"/></diffuse>");
    std::string broken = red;
    broken.replace(broken.find("<Material name=\"cube\">"), 22, "<Materail name=\"cube\">");
    write_file(dir.file("red.xml"), red);
    write_file(dir.file("broken.xml"), broken);

    // Each observation is a line "NAME VALUE". The script never waits a fixed
    // time for the preview to act: it waits for what the window shows (the
    // title is set after the frame it describes is on screen), however busy
    // the machine is.
    std::ostringstream s;
    s << "set -u\n"
      << "export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11\n"
      << shell_quote(tool_path()) << " preview " << shell_quote(src) << " --size 320x180 --time 100 >"
      << shell_quote(dir.file("out")) << " 2>" << shell_quote(dir.file("err")) << " &\n"
      << "pid=$!\n"
      << "wid=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid --name '^qvtool preview' | head -n 1)\n"
      << "[ -n \"$wid\" ] || { echo 'FAIL no window'; kill $pid; exit 1; }\n"
      << kWaitFunctions
      << "pixel() { import -window $wid -crop 1x1+8+8 -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]\\{6\\}'; }\n"
      << "wait_pixel() { for i in $(seq 1 600); do p=$(pixel); [ \"$p\" = \"$2\" ] && break; sleep 0.1; done; "
         "echo \"$1 $p\"; }\n"
      << "wait_out() { for i in $(seq 1 1200); do [ $(grep -c \"$1\" " << shell_quote(dir.file("out"))
      << ") -ge $2 ] && return; sleep 0.1; done; }\n"
      << "wait_title ' [0-9]+ \\(' >/dev/null\n"
      << "key space; wait_title ' paused' PAUSED_A; sleep 0.6; title PAUSED_B\n"
      << "key Right; wait_change RIGHT\n"
      << "key Next; wait_change PAGEDOWN\n"
      << "key Prior; wait_change PAGEUP\n"
      << "key Home; wait_change HOME\n"
      << "key Right; wait_change - >/dev/null; key Right; wait_change - >/dev/null\n"
      << "key bracketleft; wait_out 'loop from' 1\n"
      << "key Right; wait_change - >/dev/null; key Right; wait_change - >/dev/null\n"
      << "key bracketright; wait_out 'loop to' 1\n"
      << "key l; wait_title ' loop ' >/dev/null; key space; wait_title '[0-9] \\([^)]*\\) loop' >/dev/null\n"
      << "for i in 1 2 3 4 5 6 7 8; do sleep 0.35; title LOOP; done\n"
      << "key l; wait_title_without ' loop '; key space; wait_title ' paused' >/dev/null; echo \"BEFORE $(pixel)\"\n"
      << "cp " << shell_quote(dir.file("red.xml")) << " " << shell_quote(doc) << "\n"
      << "wait_out 'preview: loaded' 2; wait_pixel RELOADED '#FF0000'\n"
      << "cp " << shell_quote(dir.file("broken.xml")) << " " << shell_quote(doc) << "\n"
      << "wait_out 'still showing the last good demo' 1; wait_title ' errors' >/dev/null; sleep 0.5; "
         "echo \"BROKEN $(pixel)\"\n"
      << "key Escape\n"
      << "wait $pid; echo EXIT $?\n";
    write_file(dir.file("drive.sh"), s.str());
    ProcessResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {  // a fresh Xvfb may refuse a first connection
        r = run_command("timeout 600 bash " + shell_quote(dir.file("drive.sh")));
        if (r.out.find("FAIL no window") == std::string::npos) break;
    }
    std::multimap<std::string, std::string> seen;
    for (const std::string& line : split_lines(r.out)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) seen.emplace(line.substr(0, space), line.substr(space + 1));
    }
    auto one = [&seen](const std::string& key) {
        const auto it = seen.find(key);
        return it == seen.end() ? std::string() : it->second;
    };
    const std::string out = read_file(dir.file("out"));
    ASSERT_EQ(one("EXIT"), "0") << r.out << r.err << out << read_file(dir.file("err"));
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out << out;

    // Paused: the clock stands still, and the title says so.
    const long paused = title_time(one("PAUSED_A"));
    EXPECT_GE(paused, 100);
    EXPECT_EQ(title_time(one("PAUSED_B")), paused);
    EXPECT_NE(one("PAUSED_A").find(" paused"), std::string::npos);
    // Seeks: one second, ten seconds, back, and the start.
    EXPECT_EQ(title_time(one("RIGHT")), paused + 100);
    EXPECT_EQ(title_time(one("PAGEDOWN")), paused + 1100);
    EXPECT_EQ(title_time(one("PAGEUP")), paused + 100);
    EXPECT_EQ(title_time(one("HOME")), 0);
    // The loop from 200 to 400 holds the clock inside it while playing.
    const auto [from, to] = seen.equal_range("LOOP");
    int loops = 0;
    for (auto it = from; it != to; ++it, ++loops) {
        const long t = title_time(it->second);
        EXPECT_GE(t, 200) << it->second;
        EXPECT_LT(t, 400 + 40) << it->second;  // a frame may show it just past the end before the jump
        EXPECT_NE(it->second.find("loop 200-400"), std::string::npos) << it->second;
    }
    EXPECT_EQ(loops, 8);
    // Reloading picks up the change (a red clear colour); a broken save is
    // reported where it is and the last good demo stays.
    EXPECT_NE(one("BEFORE"), one("RELOADED"));
    EXPECT_EQ(one("RELOADED"), "#FF0000");
    EXPECT_EQ(one("BROKEN"), "#FF0000");
    EXPECT_NE(out.find(doc + ":"), std::string::npos) << out;
    EXPECT_NE(out.find("error: unknown item <Materail> is skipped (did you mean <Material>?)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("still showing the last good demo"), std::string::npos) << out;
}

// After playing a while (the water simulation and the spreading dots of the
// sample demo depend on the frames drawn before), a seek shows the frame that
// qvtool render gives at that time.
TEST(Preview, AFrameAfterASeekIsTheRenderedFrame) {
    const std::string package = std::string(QV_BINARY_DIR) + "/demo/qvdemo.dpk";
    TempDir dir;
    std::ostringstream s;
    s << "set -u\n"
      << "export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11\n"
      << shell_quote(tool_path()) << " preview " << shell_quote(package) << " --size 320x180 >"
      << shell_quote(dir.file("out")) << " 2>&1 &\n"
      << "pid=$!\n"
      << "wid=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid --name '^qvtool preview' | head -n 1)\n"
      << "[ -n \"$wid\" ] || { echo 'FAIL no window'; kill $pid; exit 1; }\n"
      << kWaitFunctions
      << "now() { echo \"$last\" | sed -n 's/.* \\([0-9]*\\) (.*/\\1/p'; }\n"
      // Plays until the clock has passed `$1`, so that frames were drawn before.
      << "play_past() { for i in $(seq 1 1200); do title - >/dev/null; [ \"$(now)\" -gt \"$1\" ] 2>/dev/null && "
         "return; sleep 0.1; done; echo FAIL playing; }\n"
      // Pauses, seeks with key $1 and shoots the frame shown once the seek is drawn.
      << "seek_and_shoot() { key space; wait_title ' paused' >/dev/null; key $1; wait_change $2; "
         "import -window $wid " << shell_quote(dir.path()) << "/$2.png; }\n"
      << "play_past 250; seek_and_shoot Right first\n"
      << "key space; wait_title_without ' paused'; play_past $(( $(now) + 150 )); seek_and_shoot Next second\n"
      << "key Escape; wait $pid; echo EXIT $?\n";
    write_file(dir.file("drive.sh"), s.str());
    ProcessResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        r = run_command("timeout 600 bash " + shell_quote(dir.file("drive.sh")));
        if (r.out.find("FAIL no window") == std::string::npos) break;
    }
    ASSERT_NE(r.out.find("EXIT 0"), std::string::npos) << r.out << read_file(dir.file("out"));
    ASSERT_EQ(r.out.find("FAIL"), std::string::npos) << r.out << read_file(dir.file("out"));
    for (const std::string& name : {std::string("first"), std::string("second")}) {
        std::string title;
        for (const std::string& line : split_lines(r.out)) {
            if (line.rfind(name + " ", 0) == 0) title = line.substr(name.size() + 1);
        }
        const long t = title_time(title);
        ASSERT_GT(t, 0) << r.out;
        const ProcessResult rendered = run_command(shell_quote(tool_path()) + " render " + shell_quote(package) +
                                                   " --time " + std::to_string(t) + " --size 320x180 -o " +
                                                   shell_quote(dir.file(name + "-render.png")));
        ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
        const std::vector<unsigned char> shown = png_pixels(dir.file(name + ".png"));
        ASSERT_EQ(shown.size(), 320u * 180u * 3u) << name;
        EXPECT_TRUE(shown == png_pixels(dir.file(name + "-render.png")))
            << "the preview at " << t << " after a seek differs from render";
    }
}

}  // namespace
}  // namespace qvtest
