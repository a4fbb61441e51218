// The two scenarios step by step, the sample statement they import and the export check.
//
// The steps reach the windows through the operations their buttons, keys and menu entries call
// (the wizard's "Weiter >" and "Händler hinzufügen", a dialog's close, the menu commands by
// name), so the program does what a user's click would make it do.
#include "vardelo/selbsttest/selbsttest.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#include "vardelo/gui/assistent/rundgang.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/pfad.hpp"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vardelo::selbsttest {

using gui::App;
using gui::Einrichtungsassistent;
using gui::ImportBericht;
using gui::TippDesTages;

namespace {

// The sample statement, line by line (only ASCII, so its bytes are the same in Windows-1252).
constexpr std::array<const char*, 3> BEISPIEL = {
    "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;Rufnummer;"
    "Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;Prozent;Betrag",
    "2026.10.01-2026.10.07;SIM-Karten;1;111;1;05.10.2026;;1601111111;;;;;Muster GmbH;;Allnet;0;8",
    "2026.10.01-2026.10.07;Sonderbonus Aktion;1;111;2;06.10.2026;;1602222222;;;;;Beispiel KG;;Classic;0;170",
};


App& app_von(_Szenario& s)
{
    if (!s.app)
        throw std::runtime_error("Das Hauptfenster ist nicht mehr da.");
    return *s.app;
}

// A menu command by its name, as the menu entry calls it; a command missing from the table
// would silently do nothing, which is an error of the program here.
void befehl(_Szenario& s, const std::string& name)
{
    App& app = app_von(s);
    if (!gui::befehl_von(name))
        throw std::runtime_error("Der Befehl „" + name + "“ fehlt im Programm.");
    app.befehl_ausfuehren(name);
}

template <class T>
T& offen(_Szenario& s, const char* was)
{
    T* d = s.dialog<T>();
    if (!d)
        throw std::runtime_error(std::string(was) + " ist nicht offen.");
    return *d;
}

Einrichtungsassistent& assistent(_Szenario& s)
{
    return offen<Einrichtungsassistent>(s, "Der Einrichtungs-Assistent");
}

// Ready when the wizard is open on page `seite`.
std::function<bool()> auf_seite(_Szenario& s, int seite)
{
    return [&s, seite] {
        const Einrichtungsassistent* a = s.dialog<Einrichtungsassistent>();
        return a && a->nr == seite;
    };
}

} // namespace

void _beispiel_csv(const std::filesystem::path& ziel)
{
    std::string inhalt;
    for (const char* zeile : BEISPIEL)
        inhalt += std::string(zeile) + "\r\n";
    std::ofstream datei(ziel, std::ios::binary | std::ios::trunc);
    datei.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    datei.close();
    if (!datei)
        throw std::runtime_error("Die Beispieldatei „" + utf8_aus_pfad(ziel) + "“ kann nicht geschrieben werden.");
}

std::optional<QString> export_pruefen(const Abrechnungssitzung& sitzung, const std::filesystem::path& ordner)
{
    std::vector<std::int64_t> ids;
    for (const ExportHaendler& h : sitzung.haendler_mit_positionen())
        ids.push_back(h.id);
    const auto je_id = sitzung.positionen_von(ids);
    std::vector<PositionsZeile> eigene;
    for (const std::int64_t id : ids)
        eigene.insert(eigene.end(), je_id.at(id).begin(), je_id.at(id).end());
    const std::vector<std::filesystem::path> dateien =
        exportiere_haendler(ordner, "Selbsttest", eigene, "Test", ExportOptionen{});
    if (eigene.size() == 2 && dateien.size() == 1 && std::filesystem::exists(dateien.front()))
        return std::nullopt;
    QStringList namen;
    for (const std::filesystem::path& d : dateien)
        namen << QString::fromStdString(utf8_aus_pfad(d));
    return QStringLiteral("Export fehlerhaft: %1 Positionen, Dateien [%2]")
        .arg(eigene.size())
        .arg(namen.join(QStringLiteral(", ")));
}

std::vector<Schritt> schritte_schliessen(_Szenario& s)
{
    // The window manager's close request goes to the main window itself, whatever is open.
    const QPointer<QWidget> fenster = s.root;
    const auto schliessen = [fenster] {
        if (fenster)
            fenster->close();
    };
    return {
        {[&s] { return s.dialog<Einrichtungsassistent>() != nullptr; }, {}, u8("Assistent erscheint")},
        {[] { return true; }, schliessen, u8("Fenster schließen")},
    };
}

std::vector<Schritt> schritte_haupt(_Szenario& s, const std::filesystem::path& basis)
{
    const QString csv = QString::fromStdString(utf8_aus_pfad(basis / "freenet.csv"));
    const std::filesystem::path export_ordner = basis / "export";
    std::vector<Schritt> schritte = {
        {auf_seite(s, 0), [&s] { assistent(s)._weiter(); }, u8("Willkommen")},
        // The default storage location stays chosen.
        {auf_seite(s, 1), [&s] { assistent(s)._weiter(); }, u8("Speicherort")},
        {auf_seite(s, 2),
         [&s] {
             Einrichtungsassistent& a = assistent(s);
             // What typing into the two fields leaves there.
             if (!a.v_name || !a.v_fn)
                 throw std::runtime_error("Die Händlerseite hat keine Eingabefelder.");
             a.v_name->setText(u8("Selbsttest-Händler"));
             a.v_fn->setEditText(u8("111"));
             a._haendler_dazu();
         },
         u8("Händler anlegen")},
        {[&s] { return s.app && s.app->sitzung().db().haendler_liste().size() == 1; },
         [&s] { assistent(s)._weiter(); }, u8("Händler → weiter")},
        {auf_seite(s, 3),
         [&s, csv] {
             Einrichtungsassistent& a = assistent(s);
             // As "Dateien hinzufügen…" would add it, without the system's file dialog, with the
             // title it proposes for it: the month the sample statement names.
             if (!a.dateien.contains(csv))
                 a.dateien << csv;
             if (a.v_titel)
                 a.v_titel->setText(u8("Oktober 2026"));
             a.v_rundgang = false;
             a._weiter();
         },
         u8("Abrechnung mit Datei")},
        // The shop's data may stay empty.
        {auf_seite(s, 4), [&s] { assistent(s)._weiter(); }, u8("Firma")},
        // Finishing: the main window creates the settlement and imports the file.
        {auf_seite(s, 5), [&s] { assistent(s)._weiter(); }, u8("Fertig stellen")},
    };
    const std::vector<Schritt> rest = {
        {[&s] { return s.dialog<ImportBericht>() != nullptr; },
         [&s] { offen<ImportBericht>(s, "Der Import-Bericht").abbrechen(); }, u8("Import-Bericht schließen")},
        {[&s] { return s.app && s.app->sitzung().aid() && s.app->sitzung().positionen().size() == 2; },
         [&s, export_ordner] {
             if (const std::optional<QString> fehler = export_pruefen(app_von(s).sitzung(), export_ordner))
                 s.fehler(*fehler);
         },
         u8("Export")},
        {[] { return true; }, [&s] { befehl(s, "tipp_des_tages"); }, u8("Tipp des Tages öffnen")},
        {[&s] { return s.dialog<TippDesTages>() != nullptr; },
         [&s] {
             TippDesTages& tipp = offen<TippDesTages>(s, "Der Tipp des Tages");
             if (!tipp.bild_ok())
                 s.fehler(u8(BILD_FEHLT));
             tipp.abbrechen();
         },
         u8("Tipp-Bild in der .exe")},
        {[&s] { return s.dialog<TippDesTages>() == nullptr; }, [&s] { befehl(s, "rundgang"); }, u8("Rundgang")},
        {[&s] { return s.app && s.app->findChild<gui::Rundgang*>(); }, [&s] { app_von(s).beenden(); },
         u8("Beenden während Rundgang")},
    };
    schritte.insert(schritte.end(), rest.begin(), rest.end());
    return schritte;
}

void szenarien(const std::filesystem::path& basis, const Optionen& optionen, QStringList& fehler)
{
    {
        _Szenario a(u8(SZENARIO_SCHLIESSEN), basis / "a", optionen.zeitlimit);
        if (optionen.vorbereiten)
            optionen.vorbereiten(a);
        fehler << a.ablauf(schritte_schliessen(a));
    }
    _beispiel_csv(basis / "freenet.csv");
    {
        _Szenario b(u8(SZENARIO_HAUPT), basis / "b", optionen.zeitlimit);
        if (optionen.vorbereiten)
            optionen.vorbereiten(b);
        fehler << b.ablauf(schritte_haupt(b, basis));
    }
}

} // namespace vardelo::selbsttest
