/*
 * Drives a windowed program from a generated bash script. The LauncherInput factories fill in the
 * fields of their kind, input_lines turns each record into xdotool and ImageMagick shell lines,
 * and run_player splices those lines into a script that starts the program, finds its window,
 * plays the inputs and waits for the end. Script and C++ code exchange results through files in
 * one temporary directory: the program's two output streams and a status line of five numbers. The
 * input lines rely on the shell variables wid and pid, so they work only where the script has
 * already set both.
 */
#include "support/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tool/package_writer.h"

namespace qvtest {

LauncherInput LauncherInput::click(int x, int y) {
    LauncherInput in;
    in.kind = kClick;
    in.x = x;
    in.y = y;
    return in;
}

LauncherInput LauncherInput::drag(int x, int y, int x2, int y2) {
    LauncherInput in;
    in.kind = kDrag;
    in.x = x;
    in.y = y;
    in.x2 = x2;
    in.y2 = y2;
    return in;
}

LauncherInput LauncherInput::escape() {
    LauncherInput in;
    in.kind = kEscape;
    return in;
}

LauncherInput LauncherInput::escape_tap() {
    LauncherInput in;
    in.kind = kEscapeTap;
    return in;
}

LauncherInput LauncherInput::screenshot(const std::string& path, const std::string& expected) {
    LauncherInput in;
    in.kind = kScreenshot;
    in.path = path;
    in.expected = expected;
    return in;
}

LauncherInput LauncherInput::wait(int ms) {
    LauncherInput in;
    in.kind = kWait;
    in.ms = ms;
    return in;
}

LauncherInput LauncherInput::wait_for_colour(const std::string& colour) {
    LauncherInput in;
    in.kind = kWaitForColour;
    in.colour = colour;
    return in;
}

int launcher_resolution_y(int entry) {
    // The entries are not evenly spaced (steps of 26 to 32 pixels), hence the table. Entry 2 gives
    // 8 + 57 + 14 = 79; an entry outside 0 ... 11 takes the nearest end.
    static const int kOffsets[] = {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338};
    return 8 + kOffsets[std::clamp(entry, 0, 11)] + 14;
}

int launcher_aspect_y(int entry) {
    // Same scheme as for the resolutions: entry 3 gives 8 + 92 + 14 = 114.
    static const int kOffsets[] = {0, 30, 61, 92};
    return 8 + kOffsets[std::clamp(entry, 0, 3)] + 14;
}

namespace {

bool names_variable(const std::vector<std::string>& env, const std::string& name) {
    for (const std::string& e : env) {
        // Including the '=' makes the whole name count: "SDL_VIDEODRIVER2=x" does not name
        // SDL_VIDEODRIVER.
        if (e.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

std::string seconds(int ms) {
    std::ostringstream s;
    // The three decimals are written digit by digit to keep leading zeros: 1050 ms gives "1.050",
    // where printing the bare remainder would give "1.50".
    s << ms / 1000 << "." << (ms % 1000) / 100 << (ms % 100) / 10 << ms % 10;
    return s.str();
}

// Shell lines that play one input into the window $wid.
std::string input_lines(const LauncherInput& in) {
    std::ostringstream s;
    // $wid is left for bash to expand when the line runs, so the same text acts on the launcher or
    // on the demo window, whichever wid holds then.
    auto move = [&](int x, int y) { s << "xdotool mousemove --window \"$wid\" " << x << " " << y << "\n"; };
    switch (in.kind) {
        case LauncherInput::kClick:
            move(in.x, in.y);
            s << "sleep 0.05; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.1\n";
            break;
        case LauncherInput::kDrag: {
            move(in.x, in.y);
            s << "sleep 0.05; xdotool mousedown 1; sleep 0.1\n";
            // One step for about every 6 pixels of the longer axis; the + 1 keeps a drag of no
            // length from dividing by zero. From x = 10 to 40 this makes 30 / 6 + 1 = 6 steps at
            // 15, 20, ... 40, and the last step lands exactly on the end point.
            const int steps = std::max(std::abs(in.x2 - in.x), std::abs(in.y2 - in.y)) / 6 + 1;
            for (int i = 1; i <= steps; ++i) {
                move(in.x + (in.x2 - in.x) * i / steps, in.y + (in.y2 - in.y) * i / steps);
                s << "sleep 0.04\n";
            }
            s << "sleep 0.1; xdotool mouseup 1; sleep 0.1\n";
            break;
        }
        case LauncherInput::kEscape:
            // Keys go to the window under the pointer (no window manager).
            move(230, 175);
            s << "sleep 0.1; xdotool keydown Escape; sleep 0.15; xdotool keyup Escape\n";
            break;
        case LauncherInput::kEscapeTap:
            move(230, 175);
            s << "sleep 0.1; xdotool key Escape\n";
            break;
        case LauncherInput::kScreenshot:
            if (in.expected.empty()) {
                // The time limit keeps a stalled grab from holding up the whole script.
                s << "sleep 0.3; timeout -s KILL 10 import -window \"$wid\" -depth 8 rgb:" << shell_quote(in.path)
                  << "\n";
            } else {
                // Each shot overwrites the last, so the file ends up holding either the matching
                // picture or the latest one taken, which the caller can still compare. kill -0
                // sends no signal; it only asks whether the program still exists, and ends the
                // loop early when it does not.
                s << "for i in $(seq 1 400); do\n"
                  << "  timeout -s KILL 10 import -window \"$wid\" -depth 8 rgb:" << shell_quote(in.path) << "\n"
                  << "  cmp -s " << shell_quote(in.path) << " " << shell_quote(in.expected) << " && break\n"
                  << "  kill -0 $pid 2>/dev/null || break\n"
                  << "  sleep 0.3\n"
                  << "done\n";
            }
            break;
        case LauncherInput::kWait:
            s << "sleep " << seconds(in.ms) << "\n";
            break;
        case LauncherInput::kWaitForColour:
            // The size is asked for anew in each round, since the window may change: at 460 x 384
            // the pixel read is (230, 192). The :-2 defaults matter under set -u, where an unset
            // WIDTH would abort the script if xdotool had failed. grep accepts upper-case hex
            // digits only, so the colour has to be given in upper case to match.
            s << "for i in $(seq 1 600); do\n"
              << "  eval \"$(xdotool getwindowgeometry --shell \"$wid\" 2>/dev/null)\"\n"
              << "  c=$(timeout -s KILL 4 import -window \"$wid\" -crop 1x1+$((${WIDTH:-2} / 2))+$((${HEIGHT:-2} / 2)) "
                 "-depth 8 txt:- 2>/dev/null | tail -n 1 | grep -o '#[0-9A-F]\\{6\\}')\n"
              << "  [ \"$c\" = " << shell_quote(in.colour) << " ] && break\n"
              << "  kill -0 $pid 2>/dev/null || break\n"
              << "  sleep 0.2\n"
              << "done\n";
            break;
    }
    return s.str();
}

}  // namespace

PlayerResult run_player(const std::string& dir, const PlayerOptions& options) {
    // Holds the script and its result files; it is removed on return, so everything is read into
    // the result before that.
    TempDir work;
    std::vector<std::string> env = options.env;
    if (!names_variable(env, "SDL_VIDEODRIVER")) env.push_back("SDL_VIDEODRIVER=x11");
    if (!names_variable(env, "SDL_AUDIODRIVER")) env.push_back("SDL_AUDIODRIVER=dummy");

    // A caller's program goes in unquoted and may carry its own arguments, while args are quoted
    // one by one. It should be a simple command: the script takes $! as the pid to search windows
    // by, to poll and to kill.
    std::string program = options.program.empty() ? shell_quote(play_path()) : options.program;
    for (const std::string& a : options.args) program += " " + shell_quote(a);

    std::string inputs;
    for (const LauncherInput& in : options.inputs) inputs += input_lines(in);
    // The start click comes after the caller's inputs, so that these still find the launcher open.
    if (options.press_start) inputs += input_lines(LauncherInput::click(kLauncherStartX, kLauncherStartY));
    std::string demo_inputs;
    for (const LauncherInput& in : options.demo_inputs) demo_inputs += input_lines(in);

    const std::string out = shell_quote(work.file("out"));
    const std::string err = shell_quote(work.file("err"));
    const std::string status = shell_quote(work.file("status"));
    const std::string display = shell_quote(work.file("display"));
    std::ostringstream script;
    script << "set -u\n";
    // With -displayfd the server picks a free display number and writes it to descriptor 3, here a
    // file, so parallel runs need not agree on numbers. The script waits up to 10 s for that file
    // to fill before it exports DISPLAY. The EXIT trap stops the server however the script leaves
    // its loop.
    if (options.own_display) {
        // A display of its own: no other window, pointer or keyboard focus to share.
        script << "Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>" << display
               << " >/dev/null 2>&1 &\n"
               << "xpid=$!\n"
               << "trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null' EXIT\n"
               << "for i in $(seq 1 100); do [ -s " << display << " ] && break; sleep 0.1; done\n"
               << "export DISPLAY=\":$(head -n 1 " << display << ")\"\n";
    }
    // Only a missing window leads to another attempt, through continue; once the window was seen,
    // the final break ends the loop, so a program that fails later is not run again. The flags are
    // reset and the output files truncated each time, so that the results describe the last
    // attempt alone. max keeps at least one run even when attempts is 0 or negative.
    script << "attempt=0; seen=0; demo_seen=0; timed_out=0; rc=-1\n"
           << "while [ $attempt -lt " << std::max(1, options.attempts) << " ]; do\n"
           << "  attempt=$((attempt + 1)); seen=0; demo_seen=0; timed_out=0\n"
           << "  " << program << " >" << out << " 2>" << err << " </dev/null &\n"
           << "  pid=$!\n"
           << "  wid=''\n"
           << "  for i in $(seq 1 150); do\n"  // up to 30 s for the window
           << "    wid=$(xdotool search --onlyvisible --pid $pid --name '^Quorvane Engine v1\\.6$' "
              "2>/dev/null | head -n 1)\n"
           << "    [ -n \"$wid\" ] && break\n"
           << "    kill -0 $pid 2>/dev/null || break\n"
           << "    sleep 0.2\n"
           << "  done\n"
           << "  if [ -z \"$wid\" ]; then\n"
           << "    kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null; rc=$?; continue\n"
           << "  fi\n"
           << "  seen=1\n"
           // The launcher reads input once its first picture is shown: wait for
           // the start button's face to turn from black, then bring the pointer in.
           // A screen grab can stall while the window is being set up; each
           // one gets a few seconds, and the wait as a whole at most 40.
           << "  probe_start=$SECONDS\n"
           << "  for i in $(seq 1 150); do\n"
           << "    [ $((SECONDS - probe_start)) -ge 40 ] && break\n"
           << "    px=$(timeout -s KILL 4 import -window \"$wid\" -crop 1x1+210+200 -depth 8 rgb:- 2>/dev/null | od -An -tu1 | tr -d ' \\n')\n"
           << "    [ -n \"$px\" ] && [ \"$px\" != 000 ] && break\n"
           << "    kill -0 $pid 2>/dev/null || break\n"
           << "    sleep 0.2\n"
           << "  done\n"
           << "  xdotool mousemove --window \"$wid\" 230 175; sleep 0.2\n"
           << inputs;
    // Pointing wid at the new window is what makes the demo input lines act on it. If it never
    // appears, the inputs are skipped, demo_seen stays 0 and the script goes on to wait for the
    // program's end.
    if (!demo_inputs.empty()) {
        // The demo window has the launcher's title; it is the other window of
        // the program (the launcher's is gone by then). Up to 60 s for it.
        script << "  launcher_wid=$wid; wid=''\n"
               << "  for i in $(seq 1 300); do\n"
               << "    for w in $(xdotool search --onlyvisible --pid $pid --name '^Quorvane Engine v1\\.6$' "
                  "2>/dev/null); do\n"
               << "      [ \"$w\" != \"$launcher_wid\" ] && wid=$w\n"
               << "    done\n"
               << "    [ -n \"$wid\" ] && break\n"
               << "    kill -0 $pid 2>/dev/null || break\n"
               << "    sleep 0.2\n"
               << "  done\n"
               << "  if [ -n \"$wid\" ]; then\n"
               << "    demo_seen=1\n"
               << demo_inputs
               << "  fi\n";
    }
    // Polls in ticks of 0.1 s, so the default 240 s are 2400 ticks, counted from the end of the
    // inputs. A killed program gives rc 137 (128 + 9); timed_out tells this apart from a kill by
    // someone else.
    script << "  ticks=0\n"
           << "  while kill -0 $pid 2>/dev/null; do\n"
           << "    if [ $ticks -ge " << options.timeout_seconds * 10 << " ]; then\n"
           << "      kill -9 $pid 2>/dev/null; timed_out=1; break\n"
           << "    fi\n"
           << "    sleep 0.1; ticks=$((ticks + 1))\n"
           << "  done\n"
           << "  wait $pid; rc=$?\n"
           << "  break\n"
           << "done\n"
           << "echo \"$seen $timed_out $rc $attempt $demo_seen\" >" << status << "\n";
    // Kept in a file, the script needs no second round of quoting for a command line.
    write_file(work.file("run.sh"), script.str());

    PlayerResult r;
    // bash gets env and passes it on to the program. With a display of its own, the script's
    // export replaces a DISPLAY given there.
    const ProcessResult shell = run_command("bash " + shell_quote(work.file("run.sh")), dir, env);
    std::istringstream st(read_file(work.file("status")));
    int seen = 0, timed_out = 0, rc = -1, attempts = 0, demo_seen = 0;
    // The status line is the last thing the script writes, so a missing or short one means it did
    // not get to its end. The order read here must match the echo.
    if (!(st >> seen >> timed_out >> rc >> attempts >> demo_seen)) {
        r.err = "could not run the player script: " + shell.err;
        return r;
    }
    r.launcher_seen = seen != 0;
    r.demo_window_seen = demo_seen != 0;
    r.timed_out = timed_out != 0;
    r.exit_code = rc;
    r.attempts = attempts;
    r.out = read_file(work.file("out"));
    // The script's own messages, such as those of xdotool, follow the program's error output.
    r.err = read_file(work.file("err")) + shell.err;
    return r;
}

PlayerResult run_player(const std::string& dir, const std::vector<std::string>& env) {
    PlayerOptions options;
    options.env = env;
    return run_player(dir, options);
}

void write_compressed(const std::string& path, const std::string& plain) {
    const auto c = qv::compress_entry(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    // On failure this returns from the function at once, so no file is written and c is not
    // dereferenced.
    ASSERT_TRUE(c.has_value());
    write_file(path, std::string(c->begin(), c->end()));
}

std::vector<std::string> lines_after_caps(const std::string& out) {
    const std::vector<std::string> lines = split_lines(out);
    const std::string ruler(74, '=');
    int rulers = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The counter moves only on an exact match of 74 signs. Later rulers stay in the result,
        // and with fewer than two the result is empty.
        if (lines[i] == ruler && ++rulers == 2) {
            return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1, lines.end());
        }
    }
    return {};
}

}  // namespace qvtest
