#pragma once
// Identity of the program, its application folder and the settings file "einstellungen.json".

#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vardelo {

inline constexpr const char* APP_NAME = "Vardelo";
// The version of CMake's project(), passed in as VARDELO_VERSION.
inline constexpr const char* APP_VERSION = VARDELO_VERSION;
inline constexpr const char* APP_DIR_NAME = "Vardelo";
inline constexpr const char* FENSTERKLASSE = "Vardelo";

// The settings map: key to JSON value, in the order the file is written.
using Einstellungen = nlohmann::ordered_json;

// The six default keys in their fixed order.  load() copies them, never changes them.
const Einstellungen& DEFAULTS();

// Text key outside the defaults: the folder of the last backup written or restored, where the
// file dialog for restoring a backup starts.  Missing until the first backup.
inline constexpr const char* SICHERUNG_ORDNER = "sicherung_ordner";
// Object key outside the defaults: the settlement open at the last end, {"datenbank": the
// database file, "id": its id}, or null when none was open.  The start opens it when it is still
// in that file.
inline constexpr const char* LETZTE_ABRECHNUNG = "letzte_abrechnung";

// The application folder: $VARDELO_HOME, else %APPDATA%\Vardelo on Windows, else
// ~/.config/Vardelo.  Created with its parents on every call; throws
// std::filesystem::filesystem_error when that fails.
std::filesystem::path app_dir();

// The defaults overlaid with the settings file.  A missing, unreadable or malformed file, or
// one that holds no JSON object, gives the defaults without a word.
Einstellungen load();

// A settings file that could not be written.  The message is German and names the file, the
// cause when it is a fault of the machine (a full disk, a write-protected medium), and that the
// file as it was stays.
class EinstellungenFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the whole map (two-space indent, UTF-8 unescaped) to a temporary file beside the
// settings file and renames it over the file, so a crash never leaves half a file.
// Throws EinstellungenFehler when the file cannot be written (the temporary file is removed, the
// settings file stays as it was), std::filesystem::filesystem_error when the application folder
// cannot be created.
void save(const Einstellungen& einstellungen);

// The database file: db_pfad when it is a non-empty text, else "provisionen.db" in the
// application folder.  A null or empty map is replaced by freshly loaded settings first.
std::filesystem::path db_path(const Einstellungen* einstellungen = nullptr);

} // namespace vardelo
