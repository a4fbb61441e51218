// The window and the store it shows: another writer on the same file (another PC on the network
// drive, another program) is noticed before a command acts on what the window read, and a write
// the machine refused (a full disk, a write-protected medium) is said in German with what is kept.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/pfad.hpp"

#include <QDir>
#include <QTimer>

namespace vardelo::gui {

namespace {

// How a command stands to the store another writer changed (befehle.hpp); a name that is not in
// the table acts on what the window shows.
Datenzugriff zugriff_von(const std::string& befehl)
{
    const Befehl* b = befehl_von(befehl);
    return b ? b->zugriff : Datenzugriff::Ansicht;
}

const QString NEU_GELESEN =
    QStringLiteral(" Inzwischen an einem anderen PC oder von einem anderen Programm geändert – neu eingelesen");
const QString BITTE_WIEDERHOLEN = QStringLiteral(": bitte prüfen und den Befehl wiederholen");

} // namespace

bool App::_stand_pruefen(const std::string& befehl)
{
    if (zugriff_von(befehl) == Datenzugriff::Keiner || _schliesst || _beendet || !sitzung_->fremd_geschrieben())
        return true;
    _aktualisieren();
    const bool weiter = zugriff_von(befehl) == Datenzugriff::LiestSelbst;
    status->set(QStringLiteral("info"), weiter ? NEU_GELESEN : NEU_GELESEN + BITTE_WIEDERHOLEN);
    return weiter;
}

bool App::_fremd_geaendert(const Fehlerbericht& bericht)
{
    if (!bericht.fehler)
        return false;
    try {
        std::rethrow_exception(bericht.fehler);
    } catch (const FremdGeaendert&) {
        // The step was refused before it wrote anything. The window reads the store again once
        // the command has unwound (a menu or dialog may still hold rows of the old list).
        QTimer::singleShot(0, this, [this] {
            if (_schliesst || _beendet || !sitzung_->db().offen())
                return;
            _aktualisieren();
            status->set(QStringLiteral("info"), NEU_GELESEN + BITTE_WIEDERHOLEN);
        });
        return true;
    } catch (...) {
        return false;
    }
}

bool App::_maschinenfehler(const Fehlerbericht& bericht)
{
    if (!bericht.fehler)
        return false;
    QString titel;
    QString text;
    bool neu_lesen = false;
    try {
        std::rethrow_exception(bericht.fehler);
    } catch (const EinstellungenFehler& e) {
        titel = QStringLiteral("Einstellungen");
        text = u8(e.what());
    } catch (const std::exception& e) {
        const std::optional<Maschinenfehler> fehler = maschinenfehler(e);
        if (!fehler)
            return false;
        titel = QStringLiteral("Speichern nicht möglich");
        if (dynamic_cast<const SpeicherFehler*>(&e))
            text = u8(e.what());
        else
            text = QStringLiteral("Vardelo konnte die Datenbank nicht schreiben:\n%1\n\n%2\n\nWas dieser Befehl ändern "
                                  "wollte, ist nicht gespeichert; alles, was vorher gespeichert war, bleibt erhalten.")
                       .arg(QDir::toNativeSeparators(u8(utf8_aus_pfad(sitzung_->db().path()))), u8(fehler->grund));
        switch (fehler->art) {
        case Maschinenfehler::Art::Voll:
            text += QStringLiteral("\n\nBitte auf dem Laufwerk Platz schaffen und den Befehl wiederholen.");
            break;
        case Maschinenfehler::Art::Schreibgeschuetzt:
            text += QStringLiteral("\n\nÄnderungen sind erst möglich, wenn die Datenbank auf einem beschreibbaren "
                                   "Laufwerk liegt (Datei ▸ Einstellungen).");
            break;
        case Maschinenfehler::Art::Sonst:
            break;
        }
        neu_lesen = true;
    } catch (...) {
        return false;
    }
    // The store rolled the command back: the window shows it as it is, once the command has
    // unwound.
    if (neu_lesen)
        QTimer::singleShot(0, this, [this] {
            if (!_schliesst && !_beendet && sitzung_->db().offen())
                _aktualisieren();
        });
    // The message says all there is; the record in fehler.log (when the disk takes it) is for the
    // maker.
    if (_schliesst || _beendet || !_lebt())
        return true;
    fehler(root, titel, text);
    return true;
}

void App::_nur_lesen_melden()
{
    const Datenbank& db = sitzung_->db();
    if (!db.offen() || !db.nur_lesen())
        return;
    const QString pfad = QDir::toNativeSeparators(u8(utf8_aus_pfad(db.path())));
    // After the window is drawn, as the greeting is.
    QTimer::singleShot(0, this, [this, pfad] {
        if (_schliesst || _beendet)
            return;
        warnung(root, QStringLiteral("Datenbank schreibgeschützt"),
                QStringLiteral("Die Datenbank „%1“ liegt auf einem schreibgeschützten Laufwerk oder ist "
                               "schreibgeschützt.\n\nVardelo hat sie nur zum Ansehen geöffnet: Abrechnungen lassen "
                               "sich anzeigen und exportieren, Änderungen können aber nicht gespeichert werden.")
                    .arg(pfad));
    });
}

} // namespace vardelo::gui
