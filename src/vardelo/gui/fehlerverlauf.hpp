// The call trace of the most recent throw on this thread, with names, files and lines: the
// addresses recorded by the throw itself (vardelo/wurfspur.hpp), or where none are recorded
// (off glibc), the trace where the error is caught.
#pragma once

#include <QString>

namespace vardelo::gui {

// The recorded trace as text lines ("  Funktion (Datei:Zeile)"), innermost call last, cut after
// the first frame whose name contains `grenze` (the event dispatch).
QString letzter_verlauf(const char* grenze);

} // namespace vardelo::gui
