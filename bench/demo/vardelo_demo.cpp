// A small shop's months for screenshots and trying the program out: six dealers (one holding the
// capitals rule, one inactive) with the data their Gutschriften print, and one settlement per
// month the given statement files name (titled after it), each with a few payouts set by hand, a
// payout rule applied, and some positions nobody holds.  Every month is issued: each dealer's
// Gutschrift (one dealer without self-billing gets his plain statement, one is a
// Kleinunternehmer) stored with its e-invoice and written into the folder "export" beside the
// database, and paid: the SEPA transfer file of the Gutschriften with its payment list beside
// them.  The shop's data, its bank account and that folder stand in the settings file there.
// With --offen the last month stays open, to try issuing and paying by hand.
//
//   vardelo_demo [--offen] DATENBANK DATEI …
//
// The database must not exist yet.  The identifiers are those of the files that
// scripts/bench.d/eingaben.py --demo writes (scripts/demo_daten runs both).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>

#include <QByteArray>
#include <QGuiApplication>

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/zeitraum.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/sitzung/gutschrift_versand.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/gui/druck/zahlungsliste_druck.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/sitzung/leistungszeitraum.hpp"
#include "vardelo/sitzung/zahlungen.hpp"
#include "vardelo/sitzung/datev_export.hpp"

using namespace vardelo;
namespace fs = std::filesystem;

namespace {

struct DemoHaendler {
    const char* name;
    const char* ansprechpartner;
    const char* email;
    double prozent;
    bool aktiv;
    std::vector<Kennung> kennungen;
    // What his Gutschrift prints: street, postcode, town, telephone, Steuernummer, USt-IdNr., IBAN.
    const char* strasse;
    const char* plz;
    const char* ort;
    const char* telefon;
    const char* steuernummer;
    const char* ust_idnr;
    const char* iban;
    bool kleinunternehmer = false;
    bool gutschriftverfahren = true;
};

// The shop, as the settings hold it and its Gutschriften print it.
Firmendaten demo_firma()
{
    Firmendaten f;
    f.firma = "Funkzentrale Nord GmbH";
    f.strasse = "Hafenstraße 12";
    f.plz = "20457";
    f.ort = "Hamburg";
    f.telefon = "040 1234560";
    f.email = "abrechnung@funkzentrale-nord.de";
    f.steuernummer = "22/815/08150";
    f.ust_idnr = "DE264738295";
    return f;
}

// The shop's account the transfer files pay from.
sepa::Konto demo_konto()
{
    return {"Funkzentrale Nord GmbH", "DE02120300000000202051", "BYLADEM1001", "Hamburg", "DE"};
}

// The identifiers match DEMO_FREENET and DEMO_VODAFONE of scripts/bench.d/eingaben.py.
const std::vector<DemoHaendler>& demo_haendler()
{
    static const std::vector<DemoHaendler> liste = {
        {"Handy-Eck Müller", "Jürgen Müller", "info@handy-eck-mueller.de", 85, true,
         {{"freenet", "31401"}, {"vodafone", "10418801"}}, "Marktstraße 1", "21073", "Hamburg", "040 7654321",
         "47/123/45678", "", "DE89370400440532013000"},
        {"Funkhaus Schäfer & Söhne", "Björn Schäfer", "buero@funkhaus-schaefer.de", 80, true,
         {{"freenet", "31402"}, {"vodafone", "10418802"}}, "Am Deich 7", "21502", "Geesthacht", "04152 88990", "",
         "DE812345673", "DE64120300000001234567"},
        // A Kleinunternehmer: his Gutschrift states no VAT.
        {"Mobilfunk Öztürk", "Özlem Öztürk", "kontakt@mobilfunk-oeztuerk.de", 100, true,
         {{"vodafone", "10418803"}, {CAPS_ANBIETER, CAPS_WERT}}, "Bahnhofstraße 23", "22041", "Hamburg",
         "040 555123", "43/456/78901", "", "DE12500105170648489890", true},
        // Without the self-billing agreement he invoices the shop himself: his statement is stored.
        {"Telefonladen Weißkirchen", "Käthe Weiß", "laden@telefon-weisskirchen.de", 85, true,
         {{"freenet", "31404"}}, "Kirchweg 4", "25335", "Elmshorn", "04121 4711", "18/293/01234", "",
         "DE77760100850098765432", false, false},
        {"Großmann Kommunikation GmbH", "Hans-Peter Großmann", "hp@grossmann-kom.de", 100, true,
         {{"freenet", "31405"}, {"vodafone", "10418805"}}, "Industriering 15", "22869", "Schenefeld",
         "040 8301020", "", "DE123456788", "DE46100500001234567890"},
        {"Handyshop Bärbel Köhler", "Bärbel Köhler", "", 80, false,
         {{"freenet", "31406"}, {"vodafone", "10418806"}}, "", "", "", "", "", "", ""},
    };
    return liste;
}

// Last month: November on any day of December; December of the year before in January.
Monat letzter_monat()
{
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tag = plattform::ortszeit(jetzt);
    if (tag.tm_mon == 0)
        return {tag.tm_year + 1900 - 1, 12};
    return {tag.tm_year + 1900, tag.tm_mon};
}

// "Dezember 2026".
std::string titel_von(const Monat& m)
{
    static const char* const MONATE[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                         "August", "September", "Oktober", "November", "Dezember"};
    return fmt::format("{} {}", MONATE[m.monat - 1], m.jahr);
}

// The statement files by the month most of their rows name (last month for a file naming none),
// oldest month first: each month becomes a settlement of its own.
std::map<Monat, std::vector<fs::path>> nach_monat(const std::vector<fs::path>& dateien)
{
    std::map<Monat, std::vector<fs::path>> monate;
    for (const fs::path& datei : dateien)
        monate[haeufigster_monat(zeitraum_monate(datei)).value_or(letzter_monat())].push_back(datei);
    return monate;
}

// The first `anzahl` positions of a dealer with this commission type, in settlement order.
std::vector<std::int64_t> auswahl(const std::vector<PositionsZeile>& positionen, std::int64_t haendler,
                                  const std::string& art, std::size_t anzahl)
{
    std::vector<std::int64_t> ids;
    for (const PositionsZeile& p : positionen)
        if (p.haendler_id == haendler && p.provisionsart == art && ids.size() < anzahl)
            ids.push_back(p.id);
    return ids;
}

// The shop's data and the export folder into the settings file beside the database (the demo
// folder is the application folder); what else it holds stays.
void einstellungen_schreiben(const fs::path& ordner)
{
    qputenv("VARDELO_HOME", QByteArray::fromStdString(utf8_aus_pfad(ordner)));
    Einstellungen e = load();
    firmendaten_setzen(e, demo_firma());
    sepa::konto_setzen(e, demo_konto(), true);
    // The tax adviser's numbers, so that the DATEV export runs as it does at a shop.
    datev::Mandant m = datev::mandant_aus(e);
    m.beraternummer = 29098;
    m.mandantennummer = 55003;
    datev::mandant_setzen(e, m);
    e["export_ordner"] = utf8_aus_pfad(ordner / "export");
    e["assistent_erledigt"] = true;
    save(e);
}

// The month's documents issued as the window issues them, and written into the export folder.
void ausstellen(Abrechnungssitzung& sitzung, const fs::path& export_ordner)
{
    Firmendaten f = demo_firma();
    Aussteller aussteller;
    aussteller.partei = Partei{f.firma, f.strasse, f.plz, f.ort, f.land, f.telefon, f.email, f.steuernummer, f.ust_idnr};
    std::vector<std::int64_t> ids;
    for (const AusstellKandidat& k : ausstell_kandidaten(sitzung, aussteller)) {
        for (const std::string& fehlt : k.fehlt)
            std::cerr << fehlt << "\n";
        if (k.fehlt.empty())
            ids.push_back(k.haendler_id);
    }
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tag = plattform::ortszeit(jetzt);
    const std::string datum = fmt::format("{:04}-{:02}-{:02}", tag.tm_year + 1900, tag.tm_mon + 1, tag.tm_mday);
    const DokumentErzeuger pdf = [](const GutschriftBeleg& b) {
        return std::vector<Dokument>{{"pdf", {}, gui::gutschrift_pdf(b)}};
    };
    // The e-invoices as the window makes them by default.
    const Ausstellung a = gutschriften_ausstellen(sitzung, ids, datum, aussteller, mit_erechnung(pdf, ERechnungWahl{}));
    for (const GutschriftZeile& g : a.gutschriften) {
        const std::vector<fs::path> pfade = dokumente_schreiben(sitzung, g.id, export_ordner);
        std::cout << (g.nummer.empty() ? std::string("Abrechnung") : g.nummer) << " " << g.haendler_name << ": "
                  << vardelo::fmt(g.brutto) << "\n";
        for (const fs::path& p : pfade)
            std::cout << "  → " << utf8_aus_pfad(p) << "\n";
    }
}

// The month's Gutschriften paid as "Überweisungen erstellen…" pays them.
void bezahlen(Abrechnungssitzung& sitzung, const fs::path& export_ordner)
{
    sitzung.aktualisieren();
    const QDate heute = QDate::currentDate();
    const Zahlungslauf z = zahlungslauf_erstellen(sitzung, {heute, naechster_werktag(heute), export_ordner, {}},
                                                  demo_konto(), true, gui::zahlungsliste_pdf);
    std::cout << z.zahlungen.size() << " Überweisungen über " << vardelo::fmt(z.lauf.summe) << " → "
              << utf8_aus_pfad(z.datei) << "\n";
    for (const OffenerBetrag& o : z.nicht_bezahlt)
        std::cout << "  nicht überwiesen: " << o.name << " (" << o.grund << ")\n";
}

// The month's bookings for the tax adviser, as "DATEV-Export…" writes them: the documents issued
// this month and the transfers of the run.
void datev_schreiben(Abrechnungssitzung& sitzung, const fs::path& export_ordner)
{
    const datev::Mandant m = datev::mandant_aus(load());
    const QDate heute = QDate::currentDate();
    const DatevErgebnis d = datev_exportieren(
        sitzung, m, {datev::monat(heute.year(), heute.month()), true, export_ordner, QDateTime::currentDateTime()});
    std::cout << d.gutschriften << " Buchungen der Gutschriften, " << d.zahlungen << " der Überweisungen über "
              << vardelo::fmt(d.summe) << " → " << utf8_aus_pfad(d.datei) << "\n";
}

// One month's settlement: its files imported, a few payouts changed as the user would in the
// table, its service period set as the window proposes it.  Returns its id.
std::int64_t monat_anlegen(Datenbank& db, std::map<std::string, std::int64_t>& id, const std::string& titel,
                           const std::vector<fs::path>& dateien, const fs::path& pfad)
{
    const std::int64_t aid = db.abrechnung_neu(titel);
    for (const fs::path& datei : dateien) {
        const ImportErgebnis e = lies_datei(datei);
        const std::int64_t n = db.importieren(aid, e);
        std::cout << e.datei << ": " << n << " Positionen (" << e.format << ")\n";
    }

    // After the import, as the user would in the table: a rule set through "Prozent…" …
    const std::vector<PositionsZeile> positionen = db.positionen(aid, false);
    const std::int64_t schaefer = id["Funkhaus Schäfer & Söhne"];
    db.regel_setzen(schaefer, "Hardware-Subvention", 60);
    db.prozent_anwenden(auswahl(positionen, schaefer, "Hardware-Subvention", 1000), 60);
    // … part of a group at another percentage, which makes that group "gemischt" …
    const std::int64_t mueller = id["Handy-Eck Müller"];
    db.prozent_anwenden(auswahl(positionen, mueller, "Aktivierung", 3), 90, true, Manuell::Prozent);
    // … and a few payouts typed in by hand (blue rows).
    const std::int64_t oeztuerk = id["Mobilfunk Öztürk"];
    for (const std::int64_t pid : auswahl(positionen, oeztuerk, "Red M Neuvertrag", 2))
        db.betrag_setzen(pid, 15000);
    for (const std::int64_t pid : auswahl(positionen, mueller, "Verlängerung", 1))
        db.betrag_setzen(pid, 5000);
    db.touch(aid);

    // The service period the statements name, as the window proposes it.
    if (const std::optional<Leistungszeitraum> z = leistungszeitraum_vorschlag(db.positionen(aid, false)))
        db.leistungszeitraum_setzen(aid, z->von, z->bis);

    std::size_t ohne_haendler = 0;
    for (const PositionsZeile& p : db.positionen(aid, false))
        ohne_haendler += p.haendler_id == UNZUGEORDNET;
    std::cout << "Abrechnung „" << titel << "“ mit " << positionen.size() << " Positionen, davon "
              << ohne_haendler << " nicht zugeordnet: " << pfad.string() << "\n";

    return aid;
}

int demo(const fs::path& pfad, const std::vector<fs::path>& dateien, bool offen)
{
    if (fs::exists(pfad)) {
        std::cerr << "Die Datenbank „" << pfad.string() << "“ gibt es schon; bitte erst löschen.\n";
        return 2;
    }
    Abrechnungssitzung sitzung(std::make_unique<Datenbank>(pfad));
    Datenbank& db = sitzung.db();

    std::map<std::string, std::int64_t> id;
    for (const DemoHaendler& d : demo_haendler()) {
        Haendler h;
        h.name = d.name;
        h.ansprechpartner = d.ansprechpartner;
        h.email = d.email;
        h.standard_prozent = d.prozent;
        h.aktiv = d.aktiv;
        h.strasse = d.strasse;
        h.plz = d.plz;
        h.ort = d.ort;
        h.telefon = d.telefon;
        h.steuernummer = d.steuernummer;
        h.ust_idnr = d.ust_idnr;
        h.iban = d.iban;
        h.kleinunternehmer = d.kleinunternehmer;
        h.gutschriftverfahren = d.gutschriftverfahren;
        id[d.name] = db.haendler_speichern(h, d.kennungen);
    }
    // A rule stored before the import: the dealer's special bonus is paid out at half.
    db.regel_setzen(id["Großmann Kommunikation GmbH"], "Sonderbonus Aktion", 50);

    const fs::path ordner = fs::absolute(pfad).parent_path();
    einstellungen_schreiben(ordner);
    const std::map<Monat, std::vector<fs::path>> monate = nach_monat(dateien);
    for (auto it = monate.begin(); it != monate.end(); ++it) {
        const std::int64_t aid = monat_anlegen(db, id, titel_von(it->first), it->second, pfad);
        // The months before are settled; with --offen the last one waits to be issued by hand.
        if (!offen || std::next(it) != monate.end()) {
            sitzung.oeffnen(aid);
            ausstellen(sitzung, ordner / "export");
        }
    }
    if (!offen) {
        bezahlen(sitzung, ordner / "export");
        datev_schreiben(sitzung, ordner / "export");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The Gutschriften are drawn as the window draws them, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication anwendung(argc, argv);
    int erstes = 1;
    const bool offen = argc > 1 && std::string(argv[1]) == "--offen";
    if (offen)
        ++erstes;
    if (argc < erstes + 2 || argv[erstes][0] == '-') {
        std::cerr << "Aufruf: vardelo_demo [--offen] DATENBANK DATEI …\n";
        return 2;
    }
    std::vector<fs::path> dateien(argv + erstes + 1, argv + argc);
    try {
        return demo(argv[erstes], dateien, offen);
    } catch (const ImportFehler& e) {
        std::cerr << "Keine Abrechnungsdatei: " << e.what() << "\n";
    } catch (const LeseFehler& e) {
        std::cerr << e.what() << "\n";
    } catch (const UngueltigerWert& e) {
        std::cerr << e.what() << "\n";
    } catch (const DatenbankFehler& e) {
        std::cerr << e.what() << "\n";
    } catch (const SQLite::Exception& e) {
        std::cerr << "Datenbankfehler: " << e.what() << "\n";
    } catch (const ExportFehler& e) {
        std::cerr << e.what() << "\n";
    } catch (const EinstellungenFehler& e) {
        std::cerr << e.what() << "\n";
    }
    return 1;
}
