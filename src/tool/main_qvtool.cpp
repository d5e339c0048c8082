/*
 * Hands the command line to qv::tool_main and returns its result.
 */
#include <SDL.h>

#include "tool/tool.h"

int main(int argc, char** argv) { return qv::tool_main(argc, argv); }
