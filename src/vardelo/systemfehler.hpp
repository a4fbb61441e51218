#pragma once
// Faults of the machine in German: a full disk, a write-protected medium, an I/O error.  The
// store, the export and the settings name them in their messages instead of the system's
// English text.

#include <optional>
#include <string>
#include <system_error>

namespace vardelo {

// One sentence for an error code of the system that is a fault of the machine rather than of
// the program ("Das Laufwerk ist voll."); std::nullopt for every other code.
std::optional<std::string> systemfehler_grund(const std::error_code& fehler);

// Whether the code means the disk or the user's quota is full.
bool ist_laufwerk_voll(const std::error_code& fehler);

// Whether the code means a write-protected medium (not a missing permission).
bool ist_schreibgeschuetzt(const std::error_code& fehler);

} // namespace vardelo
