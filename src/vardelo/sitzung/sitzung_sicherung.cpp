// Restoring a backup over the session's store, with the safety copy it can go back to.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include "vardelo/pfad.hpp"

#include <QTemporaryDir>

#include <SQLiteCpp/Exception.h>

#include <system_error>

namespace vardelo {

std::filesystem::path Abrechnungssitzung::sicherheitskopie() const
{
    std::filesystem::path kopie = db_->path();
    kopie.replace_extension(".vor-wiederherstellung.db");
    return kopie;
}

Wiederherstellung Abrechnungssitzung::wiederherstellen(const std::filesystem::path& gewaehlt,
                                                       const std::function<void()>& zeigen)
{
    Wiederherstellung ergebnis;
    const std::filesystem::path ziel = db_->path();
    const std::filesystem::path kopie = sicherheitskopie();
    std::filesystem::path quelle = gewaehlt;
    // Restoring the safety copy itself (undoing a restore) must not overwrite it first: it is
    // read from a copy in a temporary folder.
    std::optional<QTemporaryDir> zwischenablage;
    if (gleiche_datei(quelle, kopie)) {
        zwischenablage.emplace();
        if (!zwischenablage->isValid())
            throw DatenbankFehler("Kein temporärer Ordner für die Wiederherstellung verfügbar.");
        const std::filesystem::path zwischen = pfad_aus_utf8(zwischenablage->path().toStdString()) / "sicherung.db";
        std::error_code kopierfehler;
        std::filesystem::copy_file(quelle, zwischen, kopierfehler);
        if (kopierfehler) {
            ergebnis.unlesbar = true;
            return ergebnis;
        }
        quelle = zwischen;
    }
    // The safety copy beside the database; without it nothing is replaced.
    try {
        db_->backup(kopie);
    } catch (const DatenbankFehler& e) {
        ergebnis.kopie_fehler = e.what();
        return ergebnis;
    }
    db_->close();
    try {
        Datenbank::restore(quelle, ziel);
    } catch (const DatenbankFehler& e) {
        ergebnis.ungueltig = e.what();
    }
    const auto oeffnen_und_zeigen = [&] {
        datenbank_tauschen(std::make_unique<Datenbank>(ziel));
        neueste_oeffnen();
        if (zeigen)
            zeigen();
    };
    // A file that cannot be opened or read after all (a backup that passed the test but is no
    // database of this program) gives way to the safety copy.
    bool zurueck = false;
    try {
        oeffnen_und_zeigen();
    } catch (const DatenbankFehler& e) {
        ergebnis.ungueltig = ergebnis.ungueltig.value_or(e.what());
        zurueck = true;
    } catch (const SQLite::Exception& e) {
        ergebnis.ungueltig = ergebnis.ungueltig.value_or(e.what());
        zurueck = true;
    }
    if (zurueck) {
        db_->close();
        Datenbank::restore(kopie, ziel);
        oeffnen_und_zeigen();
    }
    return ergebnis;
}

} // namespace vardelo
