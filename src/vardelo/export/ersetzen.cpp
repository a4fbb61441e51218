/*
 * Brings bytes to the disk so that a failed write leaves the target as it was. schreibe_ganz
 * passes ganz_schreiben as the callback to ersetze_vollstaendig, which picks a temporary path,
 * lets the callback fill it, flushes it and moves it over the target. Errors on the way become an
 * ExportFehler whose permission flag comes from ist_zugriffsfehler, unless the system gives a
 * cause of its own. reste_entfernen finds leftovers by ist_temp_name, which must keep matching the
 * names temp_name makes.
 */
#include "vardelo/export/ersetzen.hpp"

#include <algorithm>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "vardelo/export/export.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/systemfehler.hpp"

namespace vardelo::export_datei {

namespace fs = std::filesystem;

namespace {

// Two draws fill the upper and lower half of a 64-bit number, printed with leading zeros to 16
// digits. ist_temp_name checks this prefix, width and ending, so a change here needs the same
// change there.
fs::path temp_name(const fs::path& ordner)
{
    std::random_device zufall;
    const auto nummer = (static_cast<unsigned long long>(zufall()) << 32) ^ zufall();
    return ordner / fmt::format("~vardelo-{:016x}.tmp", nummer);
}

// The ExportFehler for a failed write of ziel's content.
ExportFehler schreibfehler(const fs::path& ziel, const std::error_code& fehler)
{
    const std::string name = utf8_aus_pfad(ziel);
    // A cause named by the system goes first and leaves the permission flag false, so a full disk
    // is not reported as a locked file.
    if (const std::optional<std::string> grund = systemfehler_grund(fehler))
        return ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden: {}", name, *grund), ziel, false,
                            *grund);
    return ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden ({}).", name, fehler.message()),
                        ziel, ist_zugriffsfehler(fehler));
}

} // namespace

bool ist_zugriffsfehler(const std::error_code& fehler)
{
    // A write-protected medium is no lock that closing Excel would lift: it has its own cause.
    if (ist_schreibgeschuetzt(fehler))
        return false;
    // Comparing with std::errc matches by meaning, so a system code that its category maps to one
    // of these counts too.
    if (fehler == std::errc::permission_denied || fehler == std::errc::operation_not_permitted
        || fehler == std::errc::device_or_resource_busy || fehler == std::errc::text_file_busy)
        return true;
    // On Windows: Excel holds the file.
    return plattform::ist_sperrfehler(fehler);
}

void ersetze_vollstaendig(const fs::path& ziel, const std::function<void(const fs::path& temp)>& schreiben)
{
    const std::string name = utf8_aus_pfad(ziel);
    fs::path ordner = ziel.parent_path();
    std::error_code fehler;
    // A bare file name has an empty parent path: there is no folder to create, and the temporary
    // file goes into the current one. A folder that already exists is no error.
    if (!ordner.empty()) {
        fs::create_directories(ordner, fehler);
        if (fehler) {
            const std::optional<std::string> grund = systemfehler_grund(fehler);
            throw ExportFehler(grund ? fmt::format("Der Ordner für die Datei „{}“ konnte nicht angelegt werden: {}",
                                                   name, *grund)
                                     : fmt::format("Der Ordner für die Datei „{}“ konnte nicht angelegt werden ({}).",
                                                   name, fehler.message()),
                               ziel, ist_zugriffsfehler(fehler), grund.value_or(""));
        }
    } else {
        ordner = ".";
    }

    // Renaming would replace a read-only file on POSIX systems; refuse it as Windows does.
    const fs::file_status status = fs::status(ziel, fehler);
    // A ziel that does not exist yet is no regular file and passes. If its status cannot be read,
    // the move below decides.
    if (!fehler && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw ExportFehler(fmt::format("Die Datei „{}“ ist schreibgeschützt und kann nicht ersetzt werden.", name),
                           ziel, true);

    // In ziel's own folder, because a rename cannot cross file systems. Everything that throws
    // above this line has no temporary file to clear away.
    const fs::path temp = temp_name(ordner);
    try {
        schreiben(temp);
        // On the disk before it replaces anything: a crash after the rename must not leave an
        // empty file where the old one was.
        if (const std::error_code gesichert = plattform::datei_sichern(temp))
            throw schreibfehler(ziel, gesichert);
    } catch (...) {
        // The overload with an error code does not throw, so a failed removal cannot take the
        // place of the exception being passed on.
        fs::remove(temp, fehler);
        throw;
    }
    // The old content is in place until this call. A failure is sorted in order: a cause named by
    // the system, then a lock or missing right, then the rest with the system's own message.
    if (const std::error_code verschoben = plattform::ersetzen(temp, ziel)) {
        fs::remove(temp, fehler);
        if (const std::optional<std::string> grund = systemfehler_grund(verschoben))
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden: {}", name, *grund),
                               ziel, false, *grund);
        if (ist_zugriffsfehler(verschoben))
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht ersetzt werden; ist sie noch in einem "
                                           "anderen Programm geöffnet? ({})",
                                           name, verschoben.message()),
                               ziel, true);
        throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden ({}).", name,
                                       verschoben.message()),
                           ziel, false);
    }
}

} // namespace vardelo::export_datei

namespace vardelo::export_datei {

// Leaves temp in place when it throws; the catch block in ersetze_vollstaendig removes it. The
// errors name ziel because the user does not know the temporary name.
void ganz_schreiben(const fs::path& temp, const fs::path& ziel, std::string_view bytes)
{
    if (const std::error_code fehler = plattform::datei_schreiben(temp, bytes))
        throw schreibfehler(ziel, fehler);
    // Read back the size: a file system that took less than it said must not replace ziel.
    std::error_code fehler;
    const std::uintmax_t groesse = fs::file_size(temp, fehler);
    if (fehler)
        throw schreibfehler(ziel, fehler);
    // With 10000 bytes given and 4096 found, the write counts as failed for lack of space, though
    // no call reported an error.
    if (groesse != bytes.size())
        throw schreibfehler(ziel, std::make_error_code(std::errc::no_space_on_device));
}

void schreibe_ganz(const fs::path& ziel, std::string_view bytes)
{
    ersetze_vollstaendig(ziel, [&](const fs::path& temp) { ganz_schreiben(temp, ziel, bytes); });
}

// The length must be exactly 9 + 16 + 4 = 29, so prefix and ending cannot overlap and substr stays
// in range. "~vardelo-00000000000000ff.tmp" passes, "~vardelo-ff.tmp" does not. Capital hex digits
// are accepted too, though temp_name writes small ones.
bool ist_temp_name(std::string_view name)
{
    constexpr std::string_view VORNE = "~vardelo-";
    constexpr std::string_view HINTEN = ".tmp";
    if (name.size() != VORNE.size() + 16 + HINTEN.size() || !name.starts_with(VORNE) || !name.ends_with(HINTEN))
        return false;
    const std::string_view nummer = name.substr(VORNE.size(), 16);
    return nummer.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::size_t reste_entfernen(const fs::path& ordner, std::initializer_list<std::string_view> dazu)
{
    std::size_t entfernt = 0;
    std::error_code fehler;
    // An error while reading the folder ends the loop, and the files removed so far still count.
    for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
        const std::string name = utf8_aus_pfad(it->path().filename());
        const bool eigener = ist_temp_name(name) || std::find(dazu.begin(), dazu.end(), name) != dazu.end();
        // Kept apart from fehler, which steers the loop: a file that cannot be removed is passed
        // over and the next one is tried.
        std::error_code egal;
        // is_regular_file follows links, so a link to a regular file has to be excluded
        // separately.
        if (eigener && it->is_regular_file(egal) && !it->is_symlink(egal) && fs::remove(it->path(), egal))
            ++entfernt;
    }
    return entfernt;
}

bool pdf_vollstaendig(std::string_view bytes)
{
    if (!bytes.starts_with("%PDF-"))
        return false;
    // Writers may end the file with a line break after the mark; only the local view is shortened.
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' '))
        bytes.remove_suffix(1);
    if (!bytes.ends_with("%%EOF"))
        return false;
    // The last one counts, since an updated PDF has an earlier section with its own. It must lie
    // behind the five characters of "%PDF-"; the offset that follows it is not checked.
    const std::size_t startxref = bytes.rfind("startxref");
    return startxref != std::string_view::npos && startxref > 5;
}

} // namespace vardelo::export_datei
