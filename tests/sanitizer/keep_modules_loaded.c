/* Linked into every program of the sanitizer build (the test programs, qvplay
 * and qvtool), never into a normal build.
 *
 * SDL and the GL libraries load the GL driver at run time and unload it again
 * (SDL_Quit, closing the display). The leak check runs when the process ends;
 * by then an unloaded library's frames have no module name, so the driver's
 * own allocations can neither be suppressed by name (tests/lsan.supp) nor told
 * apart from the program's. A dlclose defined in the executable comes first in
 * the symbol search, so every library's call lands here: nothing is ever
 * unloaded, every frame keeps its module's name, the suppressions apply to
 * the libraries they name, and a leak of the program's own code is reported
 * as always. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
