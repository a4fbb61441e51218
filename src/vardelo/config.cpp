/*
 * Finds the application folder and reads, completes and writes the JSON settings kept in it. Both
 * reading and writing start from the default map and lay the stored or given values over it, so
 * missing keys get their defaults and the default keys keep their order. Reading answers a failure
 * with the defaults, while writing throws. The database path comes from these settings or falls
 * back to the same folder.
 */
#include "vardelo/config.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/systemfehler.hpp"

namespace vardelo {

namespace {

constexpr const char* DATEINAME = "einstellungen.json";

} // namespace

const Einstellungen& DEFAULTS()
{
    // Built once, on first use. The map keeps insertion order, so the order of these assignments
    // is the order in the written file.
    static const Einstellungen defaults = [] {
        Einstellungen e = Einstellungen::object();
        e["db_pfad"] = nullptr;
        e["export_ordner"] = nullptr;
        e["import_ordner"] = nullptr;
        e["export_kopfzeile"] = false;
        e["export_summe"] = true;
        e["export_pro_anbieter"] = true;
        return e;
    }();
    return defaults;
}

std::filesystem::path app_dir()
{
    std::filesystem::path ordner = plattform::umgebung_pfad("VARDELO_HOME");
    // An empty path counts as not set. If there is no user folder either, the result is relative
    // to the working directory: ./.config/Vardelo.
    if (ordner.empty()) {
        if (const auto appdata = plattform::anwendungsdaten(); !appdata.empty())
            ordner = appdata / APP_DIR_NAME;
        else {
            std::filesystem::path benutzer = plattform::benutzerordner();
            if (benutzer.empty())
                benutzer = ".";
            ordner = benutzer / ".config" / APP_DIR_NAME;
        }
    }
    std::filesystem::create_directories(ordner);
    return ordner;
}

Einstellungen load()
{
    Einstellungen map = DEFAULTS();
    try {
        std::ifstream datei(app_dir() / DATEINAME, std::ios::binary);
        if (!datei)
            return map;
        std::stringstream inhalt;
        inhalt << datei.rdbuf();
        const Einstellungen gelesen = Einstellungen::parse(inhalt.str());
        if (!gelesen.is_object())
            return map;
        // A stored key replaces its default in place, an unknown one is appended: {"export_summe":
        // false, "x": 1} gives the six defaults with export_summe false, then x as the seventh.
        for (const auto& [schluessel, wert] : gelesen.items())
            map[schluessel] = wert;
    } catch (const std::exception&) {
        return DEFAULTS();
    }
    return map;
}

void save(const Einstellungen& einstellungen)
{
    // The default keys first in their order, then the others as they entered the map.
    Einstellungen geordnet = DEFAULTS();
    for (const auto& [schluessel, wert] : einstellungen.items())
        geordnet[schluessel] = wert;

    // Invalid UTF-8 in a text is replaced instead of making dump throw, so one bad string cannot
    // block saving.
    const std::string text =
        geordnet.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const std::filesystem::path ziel = app_dir() / DATEINAME;
    std::filesystem::path temp = ziel;
    temp += ".tmp";
    // Said with its cause (a full disk, a write-protected medium) and what stays: the file as it
    // was before; the temporary file goes.
    const auto fehlgeschlagen = [&](const std::error_code& ursache) {
        std::error_code egal;
        std::filesystem::remove(temp, egal);
        const std::optional<std::string> grund = systemfehler_grund(ursache);
        return EinstellungenFehler("Die Einstellungen konnten nicht gespeichert werden: " + utf8_aus_pfad(ziel)
                                   + "\n" + (grund ? *grund + "\n" : std::string())
                                   + "Die bisherige Datei bleibt unverändert; die Änderungen gelten bis "
                                     "zum Programmende.");
    };
    // The cause is taken right where the write fails, before anything else touches errno; the
    // file is closed before it is removed (Windows keeps an open file).
    std::error_code ursache;
    // Keeps the first cause only, since the checks after a failed write fail too. EIO stands in
    // when errno is 0, because a code of 0 would count as success.
    const auto merken = [&ursache] {
        if (!ursache)
            ursache = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    };
    {
        errno = 0;
        std::ofstream aus(temp, std::ios::binary | std::ios::trunc);
        if (aus) {
            aus.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Pushes the buffered text out now, so that a full disk shows up while errno still
            // belongs to this write.
            aus.flush();
        }
        if (!aus)
            merken();
        aus.close();
        if (!aus)
            merken();
    }
    if (ursache)
        throw fehlgeschlagen(ursache);
    std::error_code fehler;
    std::filesystem::rename(temp, ziel, fehler);
    if (fehler)
        throw fehlgeschlagen(fehler);
}

std::filesystem::path db_path(const Einstellungen* einstellungen)
{
    // Declared outside the if, because einstellungen may point to it until the function ends.
    Einstellungen geladen;
    if (!einstellungen || einstellungen->empty()) {
        geladen = load();
        einstellungen = &geladen;
    }
    const auto eintrag = einstellungen->find("db_pfad");
    if (eintrag != einstellungen->end() && eintrag->is_string() &&
        !eintrag->get<std::string>().empty())
        return pfad_aus_utf8(eintrag->get<std::string>());
    return app_dir() / "provisionen.db";
}

} // namespace vardelo
