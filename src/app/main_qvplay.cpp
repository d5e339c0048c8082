/*
 * Program entry point that hands the command line to run_player.
 */
#include <SDL.h>

#include "app/run.h"

int main(int argc, char** argv) { return qv::run_player(argc, argv); }
