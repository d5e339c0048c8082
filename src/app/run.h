#pragma once

namespace qv {

// The player's run phases, from the command line to shutdown. Always returns 0.
int run_player(int argc, const char* const* argv);

// The playback report: frames / (elapsed * 0.001) in single precision; 0 when
// no time has elapsed.
float average_frame_rate(unsigned frames, unsigned elapsed_ms);

}  // namespace qv
