#pragma once
// Replacing a file only with a complete new one: the content is written under a temporary name
// in the target's folder and then moved over the target in one step.

#include <filesystem>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace vardelo::export_datei {

// Does the error mean a lack of permission (read-only, locked by another program, no right to
// write the folder)?
bool ist_zugriffsfehler(const std::error_code& fehler);

// Creates ziel's folder with its missing parents, lets schreiben produce the new content at the
// temporary path it is given, flushes it to the disk, then moves it over ziel.  The temporary file is removed whenever
// this fails; ziel then stays as it was.  Throws ExportFehler naming ziel when the folder cannot
// be created, ziel is read-only, or the move fails (for example because another program holds
// ziel open); whatever schreiben throws passes through.
void ersetze_vollstaendig(const std::filesystem::path& ziel,
                          const std::function<void(const std::filesystem::path& temp)>& schreiben);

// Writes bytes as the whole content of temp, flushed to the disk, and reads its size back.
// Throws ExportFehler naming ziel (the file temp is to become) when any of it fails; a full disk
// with the cause "Das Laufwerk ist voll.".
void ganz_schreiben(const std::filesystem::path& temp, const std::filesystem::path& ziel, std::string_view bytes);

// The one way a document of the program reaches the disk: bytes as ziel's whole new content, by
// ersetze_vollstaendig, the temporary file flushed and its size read back before the rename.  A
// full disk throws ExportFehler with the cause "Das Laufwerk ist voll."; ziel then stays as it
// was and no temporary file is left.
void schreibe_ganz(const std::filesystem::path& ziel, std::string_view bytes);

// Whether name is a temporary name that ersetze_vollstaendig gives: "~vardelo-", 16 hex digits,
// ".tmp".
bool ist_temp_name(std::string_view name);

// Removes what a killed run of the program left in ordner: regular files under its temporary
// names (ist_temp_name) and under the names in dazu.  Nothing under any other name is touched.
// The number of files removed; a folder that cannot be read removes nothing.
std::size_t reste_entfernen(const std::filesystem::path& ordner, std::initializer_list<std::string_view> dazu = {});

// Whether bytes are a whole PDF: the header at the start and the end-of-file mark after the last
// cross-reference offset at the end.  What a writer left short lacks its end.
bool pdf_vollstaendig(std::string_view bytes);

} // namespace vardelo::export_datei
