#pragma once
// The window and the self-check live in a library of their own (vardelo_fenster), which the
// program loads only when it opens a window.  The command-line commands thus start without the
// GUI libraries: loading those takes longer than reading most statements.

#define VARDELO_FENSTER_EINSTIEG "vardelo_fenster_starten"

extern "C" {
// The library's entry: the command line as main got it; returns the exit status.
using FensterEinstieg = int(int argc, char** argv);
}

namespace vardelo {

// Loads the library beside the program (or in ../lib/vardelo when installed) and runs its entry.
// Says in German why when it cannot, and returns 1.
int fenster_starten(int argc, char** argv);

} // namespace vardelo
