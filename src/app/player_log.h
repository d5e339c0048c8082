#pragma once
// Where the player's log and fatal errors go: standard output on Linux; on
// Windows the file "demo.log" in the working directory (CRLF line ends) and a
// message box titled "Error". Needs: nothing.

namespace qv {

// Installs the player's log output (core/log.h). Call once, first thing.
void install_player_log();

}  // namespace qv
