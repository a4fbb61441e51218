#pragma once
// Replacing a file only with a complete new one: the content is written under a temporary name
// in the target's folder and then moved over the target in one step.

#include <filesystem>
#include <functional>
#include <system_error>

namespace vardelo::export_datei {

// Does the error mean a lack of permission (read-only, locked by another program, no right to
// write the folder)?
bool ist_zugriffsfehler(const std::error_code& fehler);

// Creates ziel's folder with its missing parents, lets schreiben produce the new content at the
// temporary path it is given, then moves it over ziel.  The temporary file is removed whenever
// this fails; ziel then stays as it was.  Throws ExportFehler naming ziel when the folder cannot
// be created, ziel is read-only, or the move fails (for example because another program holds
// ziel open); whatever schreiben throws passes through.
void ersetze_vollstaendig(const std::filesystem::path& ziel,
                          const std::function<void(const std::filesystem::path& temp)>& schreiben);

} // namespace vardelo::export_datei
