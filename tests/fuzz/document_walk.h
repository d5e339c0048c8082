#pragma once
// The walk of the document targets over a loaded document: everything the
// player computes from it while it plays.
#include "loader/demo.h"

namespace qvfuzz {

// What the player computes from a loaded and finished document: every
// Variable, generated mesh and dynamic texture (Effect2D) at a few times
// (without GL the texture uploads do nothing), and every model's arrays.
void exercise_demo(qv::Demo& demo);

// Loads the document file (a package or a plain document) the way qvtool
// does, both documents to their end and finished, exercises them and tears
// them down.
void load_and_exercise(const char* path);

}  // namespace qvfuzz
