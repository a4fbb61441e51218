// The call trace of the most recent throw on this thread. On glibc systems every `throw` of our
// code records the return addresses of its callers (a few microseconds, no names looked up), so
// an error reported far from where it was raised still shows the failing command's frames.
// Elsewhere the trace is taken where the error is caught.
#pragma once

#include <QString>

namespace vardelo::gui {

// The recorded trace as text lines ("  Funktion (Datei:Zeile)"), innermost call last, cut after
// the first frame whose name contains `grenze` (the event dispatch); empty when none was recorded.
QString letzter_verlauf(const char* grenze);

} // namespace vardelo::gui
