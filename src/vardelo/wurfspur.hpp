#pragma once
// Where the most recent throw on this thread came from.  On glibc systems every throw of the
// process passes a hook here that records the return addresses of its callers (a few
// microseconds, no names looked up), so an error reported far from where it was raised still
// shows the failing command's frames.  Elsewhere nothing is recorded.
//
// The hook and the record are in every binary that links the core.  The program exports its
// own (see CMakeLists.txt), and the window library, loaded later, finds those first: the
// program's hook sees every throw, and the record read is the one it wrote.

#include <span>

namespace vardelo {

// The recorded return addresses, innermost first; empty when nothing was recorded.
std::span<void* const> letzte_wurfspur();

} // namespace vardelo
