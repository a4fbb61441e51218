// The two scenarios step by step, the sample statement they import and the export check.
//
// The steps reach the windows through the operations their buttons, keys and menu entries call
// (the wizard's "Weiter >" and "Händler hinzufügen", a dialog's close, the menu commands by
// name), so the program does what a user's click would make it do.
#include "vardelo/selbsttest/selbsttest.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/pfad.hpp"

#if __has_include("vardelo/gui/assistent/einrichtungsassistent.hpp")
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"
#define VARDELO_MIT_ASSISTENT 1
#else
#define VARDELO_MIT_ASSISTENT 0
#endif

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vardelo::selbsttest {

using gui::App;
using gui::ImportBericht;
using gui::TippDesTages;

namespace {

constexpr const char* ASSISTENT = "vardelo::gui::Einrichtungsassistent";

// The sample statement, line by line (only ASCII, so its bytes are the same in Windows-1252).
constexpr std::array<const char*, 3> BEISPIEL = {
    "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;Rufnummer;"
    "Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;Prozent;Betrag",
    "2026.10.01-2026.10.07;SIM-Karten;1;111;1;05.10.2026;;1601111111;;;;;Muster GmbH;;Allnet;0;8",
    "2026.10.01-2026.10.07;Sonderbonus Aktion;1;111;2;06.10.2026;;1602222222;;;;;Beispiel KG;;Classic;0;170",
};

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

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
    if (!app.befehle.count(name))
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

#if VARDELO_MIT_ASSISTENT
using gui::Einrichtungsassistent;

// The wizard's fields as a user fills them: typed text, a cleared check box, a chosen file.
[[maybe_unused]] void eintippen(QLineEdit* feld, const QString& text)
{
    feld->setText(text);
}
[[maybe_unused]] void eintippen(QComboBox* feld, const QString& text)
{
    feld->setEditText(text);
}
[[maybe_unused]] void abwaehlen(bool& flag)
{
    flag = false;
}
[[maybe_unused]] void abwaehlen(QAbstractButton* knopf)
{
    knopf->setChecked(false);
}
[[maybe_unused]] void datei_dazu(QStringList& liste, const QString& pfad)
{
    if (!liste.contains(pfad))
        liste << pfad;
}
[[maybe_unused]] void datei_dazu(std::vector<std::filesystem::path>& liste, const QString& pfad)
{
    const std::filesystem::path p = pfad_aus_utf8(pfad.toStdString());
    if (std::find(liste.begin(), liste.end(), p) == liste.end())
        liste.push_back(p);
}
[[maybe_unused]] void datei_dazu(std::vector<std::string>& liste, const QString& pfad)
{
    const std::string p = pfad.toStdString();
    if (std::find(liste.begin(), liste.end(), p) == liste.end())
        liste.push_back(p);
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
#endif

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

std::optional<QString> export_pruefen(const std::vector<PositionsZeile>& positionen,
                                      const std::filesystem::path& ordner)
{
    std::vector<PositionsZeile> eigene;
    std::copy_if(positionen.begin(), positionen.end(), std::back_inserter(eigene),
                 [](const PositionsZeile& p) { return p.haendler_id > 0; });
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
        {[&s] { return s.dialog(ASSISTENT) != nullptr; }, {}, q("Assistent erscheint")},
        {[] { return true; }, schliessen, q("Fenster schließen")},
    };
}

std::vector<Schritt> schritte_haupt(_Szenario& s, const std::filesystem::path& basis)
{
    const QString csv = QString::fromStdString(utf8_aus_pfad(basis / "freenet.csv"));
    const std::filesystem::path export_ordner = basis / "export";
    std::vector<Schritt> schritte;
#if VARDELO_MIT_ASSISTENT
    schritte = {
        {auf_seite(s, 0), [&s] { assistent(s)._weiter(); }, q("Willkommen")},
        // The default storage location stays chosen.
        {auf_seite(s, 1), [&s] { assistent(s)._weiter(); }, q("Speicherort")},
        {auf_seite(s, 2),
         [&s] {
             Einrichtungsassistent& a = assistent(s);
             eintippen(a.v_name, q("Selbsttest-Händler"));
             eintippen(a.v_fn, q("111"));
             a._haendler_dazu();
         },
         q("Händler anlegen")},
        {[&s] { return s.app && s.app->db && s.app->db->haendler_liste().size() == 1; },
         [&s] { assistent(s)._weiter(); }, q("Händler → weiter")},
        {auf_seite(s, 3),
         [&s, csv] {
             Einrichtungsassistent& a = assistent(s);
             datei_dazu(a.dateien, csv);
             abwaehlen(a.v_rundgang);
             a._weiter();
         },
         q("Abrechnung mit Datei")},
        // Finishing: the main window creates the settlement and imports the file.
        {auf_seite(s, 4), [&s] { assistent(s)._weiter(); }, q("Fertig stellen")},
    };
#else
    // Without the wizard in this build the scenario cannot get past its first page.
    for (const char* name : {"Willkommen", "Speicherort", "Händler anlegen", "Händler → weiter",
                             "Abrechnung mit Datei", "Fertig stellen"}) {
        schritte.push_back({[&s] { return s.dialog(ASSISTENT) != nullptr; },
                            [] { throw std::runtime_error("Der Einrichtungs-Assistent fehlt in dieser Ausgabe."); },
                            q(name)});
    }
#endif
    const std::vector<Schritt> rest = {
        {[&s] { return s.dialog<ImportBericht>() != nullptr; },
         [&s] { offen<ImportBericht>(s, "Der Import-Bericht").abbrechen(); }, q("Import-Bericht schließen")},
        {[&s] { return s.app && s.app->aid && s.app->positionen.size() == 2; },
         [&s, export_ordner] {
             if (const std::optional<QString> fehler = export_pruefen(app_von(s).positionen, export_ordner))
                 s.fehler(*fehler);
         },
         q("Export")},
        {[] { return true; }, [&s] { befehl(s, "tipp_des_tages"); }, q("Tipp des Tages öffnen")},
        {[&s] { return s.dialog<TippDesTages>() != nullptr; },
         [&s] {
             TippDesTages& tipp = offen<TippDesTages>(s, "Der Tipp des Tages");
             if (!tipp.bild_ok())
                 s.fehler(q(BILD_FEHLT));
             tipp.abbrechen();
         },
         q("Tipp-Bild in der .exe")},
        {[&s] { return s.dialog<TippDesTages>() == nullptr; }, [&s] { befehl(s, "rundgang"); }, q("Rundgang")},
        {[&s] { return s.app && s.app->_rundgang; }, [&s] { app_von(s).beenden(); }, q("Beenden während Rundgang")},
    };
    schritte.insert(schritte.end(), rest.begin(), rest.end());
    return schritte;
}

void szenarien(const std::filesystem::path& basis, const Optionen& optionen, QStringList& fehler)
{
    {
        _Szenario a(q(SZENARIO_SCHLIESSEN), basis / "a", optionen.zeitlimit);
        if (optionen.vorbereiten)
            optionen.vorbereiten(a);
        fehler << a.ablauf(schritte_schliessen(a));
    }
    _beispiel_csv(basis / "freenet.csv");
    {
        _Szenario b(q(SZENARIO_HAUPT), basis / "b", optionen.zeitlimit);
        if (optionen.vorbereiten)
            optionen.vorbereiten(b);
        fehler << b.ablauf(schritte_haupt(b, basis));
    }
}

} // namespace vardelo::selbsttest
