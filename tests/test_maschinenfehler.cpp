// Faults of the machine with real faults, not imitations: a tmpfs filled to the brim while the
// store imports, the export writes a workbook, a backup is made or the settings are saved; a folder
// bound read-only; a second connection writing to the same file; a process killed with SIGKILL
// in the middle of an import through the window, a percentage on 10,000 positions and an export.
// Afterwards the file passes SQLite's integrity check, every settlement holds whole files only,
// and no half-written file lies under a final name.
//
// Mounting needs root with the right to mount (CI has it); without it those tests skip
// themselves and say why.

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/money.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/systemfehler.hpp"

#include "laufwerk.hpp"
#include "testhilfe.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vardelo;
namespace fs = std::filesystem;
using testhilfe::KleinesLaufwerk;
using testhilfe::Schreibschutz;
using testhilfe::TempOrdner;

namespace {

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

// A freenet list of n rows; `marke` gives each file content (and digest) of its own.
std::string freenet_liste(int n, const std::string& marke)
{
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    for (int i = 0; i < n; ++i)
        text += "2026-03;Aktivierung;1;111;" + marke + std::to_string(i) + ";05.03.2026;;0151" +
                std::to_string(10000000 + i) + ";8949;35400000" + std::to_string(1000000 + i) + marke +
                ";Phone;Anna;Meier " + std::to_string(i) + ";FN;Allnet Flat;100;" + std::to_string(1 + i % 97) +
                ",50\r\n";
    return text;
}

fs::path liste_schreiben(const fs::path& ordner, const std::string& name, int n, const std::string& marke)
{
    testhilfe::schreibe_datei(ordner / name, freenet_liste(n, marke));
    return ordner / name;
}

std::vector<std::string> dateien_in(const fs::path& ordner)
{
    std::set<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner))
        namen.insert(e.path().filename().string());
    return {namen.begin(), namen.end()};
}

// What is wrong with the file, empty when nothing is: SQLite's integrity and foreign-key checks,
// and every settlement holding whole files only (each file row with exactly the positions it
// counts, no position without its file).  Opening it rolls back a transaction a killed program
// left, as every program opening the file would.
std::string ganz_und_heil(const fs::path& pfad)
{
    SQLite::Database db(pfad, SQLite::OPEN_READWRITE, 5000);
    std::string befund;
    if (const std::string pruefung = db.execAndGet("PRAGMA integrity_check").getString(); pruefung != "ok")
        befund += "integrity_check: " + pruefung + "\n";
    SQLite::Statement fk(db, "PRAGMA foreign_key_check");
    if (fk.executeStep())
        befund += "foreign_key_check: Verstoß in " + fk.getColumn(0).getString() + "\n";
    SQLite::Statement halb(db, "SELECT d.dateiname, d.anzahl, (SELECT count(*) FROM position p "
                               "WHERE p.datei_id = d.id) FROM abrechnung_datei d");
    while (halb.executeStep())
        if (halb.getColumn(1).getInt64() != halb.getColumn(2).getInt64())
            befund += "halbe Datei " + halb.getColumn(0).getString() + ": " + halb.getColumn(2).getString() +
                      " von " + halb.getColumn(1).getString() + " Positionen\n";
    const auto ohne = db.execAndGet("SELECT count(*) FROM position WHERE datei_id IS NULL OR datei_id NOT IN "
                                    "(SELECT id FROM abrechnung_datei)")
                          .getInt64();
    if (ohne != 0)
        befund += std::to_string(ohne) + " Positionen ohne ihre Datei\n";
    return befund;
}

// A settlement with the positions of one generated list, in a new database.
std::int64_t abrechnung_mit(const fs::path& db_pfad, const fs::path& liste)
{
    Datenbank db(db_pfad);
    const std::int64_t aid = db.abrechnung_neu("März 2026");
    db.importieren(aid, lies_datei(liste));
    return aid;
}

template <typename F>
auto dauer_von(F&& f)
{
    const auto anfang = std::chrono::steady_clock::now();
    f();
    return std::chrono::steady_clock::now() - anfang;
}

// Runs `arbeit` in a child process and kills it with SIGKILL after `warten`.  The child must not
// use a connection of the parent: it opens its own.
template <typename F>
void toeten_nach(std::chrono::microseconds warten, F&& arbeit)
{
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        try {
            arbeit();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    std::this_thread::sleep_for(warten);
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
    // A child that ended by itself before the kill failed: its work never ends.
    ASSERT_TRUE(WIFSIGNALED(status)) << "Der Kindprozess endete vor dem Abbruch mit " << WEXITSTATUS(status);
}

// The program itself, started with its own environment; returns its process id.
pid_t programm_starten(const fs::path& home, const std::vector<std::string>& argumente)
{
    std::vector<std::string> umgebung = {"VARDELO_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
        const std::string eintrag(*e);
        if (eintrag.rfind("VARDELO_HOME=", 0) != 0 && eintrag.rfind("QT_QPA_PLATFORM=", 0) != 0)
            umgebung.push_back(eintrag);
    }
    std::vector<std::string> befehl = {testhilfe::vardelo_programm().string()};
    befehl.insert(befehl.end(), argumente.begin(), argumente.end());
    std::vector<char*> argv;
    for (std::string& a : befehl)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : umgebung)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The names of the imported files, in import order; empty while the file cannot be read.
std::vector<std::string> importierte_dateien(const fs::path& db_pfad)
{
    std::vector<std::string> namen;
    try {
        SQLite::Database roh(db_pfad, SQLite::OPEN_READONLY, 5000);
        SQLite::Statement q(roh, "SELECT dateiname FROM abrechnung_datei ORDER BY id");
        while (q.executeStep())
            namen.push_back(q.getColumn(0).getString());
    } catch (const SQLite::Exception&) {
        namen.clear();
    }
    return namen;
}

bool warten_bis(const std::function<bool()>& bedingung, std::chrono::seconds hoechstens)
{
    const auto ende = std::chrono::steady_clock::now() + hoechstens;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Sets an environment variable for a scope.
class Umgebung {
public:
    Umgebung(const char* name, const std::string& wert) : name_(name)
    {
        if (const char* alt = std::getenv(name))
            alt_ = alt;
        ::setenv(name, wert.c_str(), 1);
    }
    ~Umgebung()
    {
        if (alt_)
            ::setenv(name_, alt_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> alt_;
};

} // namespace

// ---- The causes in German --------------------------------------------------------------------

TEST(Maschinenfehler, SqliteCodesWerdenBenannt)
{
    using Art = Maschinenfehler::Art;
    const struct {
        int code;
        std::optional<Art> art;
        const char* grund;
    } faelle[] = {
        {SQLITE_FULL, Art::Voll, "Das Laufwerk der Datenbank ist voll."},
        {SQLITE_READONLY, Art::Schreibgeschuetzt, "schreibgeschützt"},
        {SQLITE_IOERR_WRITE, Art::Sonst, "Lese- oder Schreibfehler"},
        {SQLITE_BUSY, Art::Sonst, "5 Sekunden"},
        {SQLITE_CANTOPEN, Art::Sonst, "nicht geöffnet"},
        {SQLITE_CORRUPT, Art::Sonst, "beschädigt"},
        // Errors of the data, not of the machine.
        {SQLITE_CONSTRAINT_UNIQUE, std::nullopt, ""},
        {SQLITE_MISUSE, std::nullopt, ""},
    };
    for (const auto& f : faelle) {
        const std::optional<Maschinenfehler> m = maschinenfehler(SQLite::Exception("database or disk is full", f.code));
        ASSERT_EQ(m.has_value(), f.art.has_value()) << f.code;
        if (m) {
            EXPECT_EQ(m->art, *f.art) << f.code;
            EXPECT_NE(m->grund.find(f.grund), std::string::npos) << m->grund;
        }
    }
    EXPECT_FALSE(maschinenfehler(std::runtime_error("database or disk is full")));
    const SpeicherFehler eigen("ganz", {Maschinenfehler::Art::Voll, "voll"});
    EXPECT_EQ(maschinenfehler(eigen)->grund, "voll");
}

TEST(Maschinenfehler, SystemcodesWerdenBenannt)
{
    const struct {
        std::errc code;
        const char* grund;
    } faelle[] = {
        {std::errc::no_space_on_device, "Das Laufwerk ist voll."},
        {std::errc::read_only_file_system, "Das Laufwerk ist schreibgeschützt."},
        {std::errc::io_error, "Das Laufwerk meldet einen Lese- oder Schreibfehler."},
        {std::errc::no_such_device, "Das Laufwerk ist nicht erreichbar."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(systemfehler_grund(std::make_error_code(f.code)), std::optional<std::string>(f.grund));
    EXPECT_EQ(systemfehler_grund(std::error_code(EDQUOT, std::generic_category())),
              std::optional<std::string>("Das Laufwerk ist voll."));
    // A missing permission is no fault of the machine; Excel's lock has its own message.
    EXPECT_FALSE(systemfehler_grund(std::make_error_code(std::errc::permission_denied)));
    EXPECT_FALSE(systemfehler_grund(std::error_code()));
}

// ---- A full disk -----------------------------------------------------------------------------

TEST(VollesLaufwerk, ImportSpeichertNichtsUndSagtEs)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    TempOrdner quelle;
    const fs::path klein = liste_schreiben(quelle.pfad(), "erste.csv", 3, "k");
    const ImportErgebnis gross = lies_datei(liste_schreiben(quelle.pfad(), "gross.csv", 6000, "g"));
    // Nothing left, a few pages, a good part of what the file needs.
    for (const std::size_t frei : {std::size_t{0}, 16 * KIB, 512 * KIB}) {
        SCOPED_TRACE("frei " + std::to_string(frei));
        KleinesLaufwerk laufwerk(16 * MIB);
        const fs::path pfad = laufwerk / "provisionen.db";
        const std::int64_t aid = abrechnung_mit(pfad, klein);
        laufwerk.fuellen(frei);
        {
            Datenbank db(pfad);
            try {
                db.importieren(aid, gross);
                FAIL() << "kein Fehler bei " << laufwerk.frei() << " Bytes frei";
            } catch (const SpeicherFehler& e) {
                const std::string meldung = e.what();
                EXPECT_EQ(e.fehler().art, Maschinenfehler::Art::Voll);
                EXPECT_NE(meldung.find("„gross.csv“ wurde nicht in der Datenbank „" + pfad.string() + "“ gespeichert. "
                                       "Das Laufwerk der Datenbank ist voll."),
                          std::string::npos)
                    << meldung;
                EXPECT_NE(meldung.find("Von dieser Datei ist nichts gespeichert; was vorher in der Datenbank stand, "
                                       "bleibt erhalten."),
                          std::string::npos)
                    << meldung;
            }
            // The same connection goes on with the settlement as it was.
            EXPECT_EQ(db.dateien(aid).size(), 1U);
            EXPECT_EQ(db.positionen(aid).size(), 3U);
        }
        EXPECT_EQ(ganz_und_heil(pfad), "");
        EXPECT_FALSE(fs::exists(fs::path(pfad).concat("-journal")));
        // With room again nothing is in the way: the file was never damaged.
        laufwerk.leeren();
        Datenbank db(pfad);
        EXPECT_EQ(db.importieren(aid, gross), 6000);
        EXPECT_EQ(db.positionen(aid).size(), 6003U);
        EXPECT_EQ(ganz_und_heil(pfad), "");
    }
}

TEST(VollesLaufwerk, ExportLaesstKeineHalbeArbeitsmappe)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    TempOrdner quelle;
    const std::int64_t aid = abrechnung_mit(quelle / "p.db", liste_schreiben(quelle.pfad(), "l.csv", 8000, "e"));
    const std::vector<PositionsZeile> viele = Datenbank(quelle / "p.db").positionen(aid);
    const std::vector<PositionsZeile> drei(viele.begin(), viele.begin() + 3);
    for (const std::size_t frei : {std::size_t{0}, 64 * KIB}) {
        SCOPED_TRACE("frei " + std::to_string(frei));
        KleinesLaufwerk laufwerk(MIB);
        // Last month's workbook under the name the new one will have.
        const fs::path alt = exportiere_haendler(laufwerk.pfad(), "Meier", drei, "März").at(0);
        const std::string alter_inhalt = testhilfe::lies_datei(alt);
        laufwerk.fuellen(frei);
        for (const char* haendler : {"Meier", "Schulz"}) {
            try {
                exportiere_haendler(laufwerk.pfad(), haendler, viele, "März");
                FAIL() << "kein Fehler für " << haendler;
            } catch (const ExportFehler& e) {
                EXPECT_EQ(e.grund(), "Das Laufwerk ist voll.") << e.what();
                EXPECT_FALSE(e.zugriff_verweigert()) << e.what();
                EXPECT_NE(std::string(e.what()).find(laufwerk.pfad().string()), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(testhilfe::lies_datei(alt), alter_inhalt);
        EXPECT_EQ(dateien_in(laufwerk.pfad()), (std::vector<std::string>{"Meier - freenet - März.xlsx", "fueller"}));
    }
}

// Every document writer on a full disk: a fault with the cause named, last month's file of that
// name unchanged, no temporary file; with room again the same call writes the whole file.
TEST(VollesLaufwerk, JedesDokumentGanzOderGarNicht)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    const std::string gross(96 * KIB, 'd');
    const struct {
        const char* name;
        std::function<void(const fs::path&)> schreiben;
    } schreiber[] = {
        {"Beleg.pdf", [&](const fs::path& z) { export_datei::schreibe_ganz(z, "%PDF-1.4\n" + gross + "\nstartxref\n9\n%%EOF\n"); }},
        {"Entwurf.eml",
         [&](const fs::path& z) {
             MailEntwurf m;
             m.von_adresse = "laden@example.com";
             m.an_adresse = "haendler@example.com";
             m.betreff = "Abrechnung";
             m.text = gross;
             schreibe_entwurf(z, m);
         }},
        {"Gutschrift.xml", [&](const fs::path& z) { dokument_speichern(Dokument{"xml", "Gutschrift.xml", gross}, z); }},
    };
    for (const auto& s : schreiber) {
        SCOPED_TRACE(s.name);
        for (const std::size_t frei : {std::size_t{0}, 20 * KIB, 60 * KIB}) {
            SCOPED_TRACE("frei " + std::to_string(frei));
            KleinesLaufwerk laufwerk(MIB);
            const fs::path ziel = laufwerk / s.name;
            testhilfe::schreibe_datei(ziel, "vom letzten Monat");
            laufwerk.fuellen(frei);
            try {
                s.schreiben(ziel);
                ADD_FAILURE() << "kein Fehler";
            } catch (const ExportFehler& e) {
                EXPECT_EQ(e.grund(), "Das Laufwerk ist voll.") << e.what();
                EXPECT_EQ(e.datei(), ziel);
            }
            EXPECT_EQ(testhilfe::lies_datei(ziel), "vom letzten Monat");
            EXPECT_EQ(dateien_in(laufwerk.pfad()), (std::vector<std::string>{s.name, "fueller"}));
            laufwerk.leeren();
            s.schreiben(ziel);
            EXPECT_GE(fs::file_size(ziel), gross.size());
        }
    }
}

TEST(Dokumente, PdfNurGanz)
{
    const std::pair<std::string, bool> faelle[] = {
        {"%PDF-1.4\n1 0 obj\nendobj\nstartxref\n9\n%%EOF\n", true},
        {"%PDF-1.4\n1 0 obj\nendobj\nstartxref\n9\n%%EOF", true},
        {"%PDF-1.4\n1 0 obj\nendobj\nstartxref\n9\n%%EOF\r\n", true},
        {"%PDF-1.4\n1 0 obj\nendobj\nstartxref\n9\n%%EO", false},
        {"%PDF-1.4\n1 0 obj\nendobj\n", false},
        {"%PDF-1.4\n1 0 obj\nendobj\n%%EOF\n", false},
        {"", false},
        {"PK\x03\x04 startxref 9 %%EOF", false},
    };
    for (const auto& [bytes, ganz] : faelle)
        EXPECT_EQ(export_datei::pdf_vollstaendig(bytes), ganz) << bytes;
}

TEST(VollesLaufwerk, SicherungErsetztDieAlteNurGanz)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    TempOrdner quelle;
    abrechnung_mit(quelle / "p.db", liste_schreiben(quelle.pfad(), "l.csv", 4000, "s"));
    TempOrdner leer;
    Datenbank(leer / "klein.db");
    for (const std::size_t frei : {std::size_t{0}, 64 * KIB}) {
        SCOPED_TRACE("frei " + std::to_string(frei));
        KleinesLaufwerk laufwerk(8 * MIB);
        // An earlier backup under the same name, of a small database.
        Datenbank(leer / "klein.db").backup(laufwerk / "sicherung.db");
        const std::string alt = testhilfe::lies_datei(laufwerk / "sicherung.db");
        laufwerk.fuellen(frei);
        Datenbank db(quelle / "p.db");
        for (const char* name : {"sicherung.db", "neu.db"}) {
            try {
                db.backup(laufwerk / name);
                FAIL() << "kein Fehler für " << name;
            } catch (const DatenbankFehler& e) {
                const std::string meldung = e.what();
                EXPECT_NE(meldung.find("Die Sicherung nach „" + (laufwerk / name).string() + "“ ist fehlgeschlagen: "),
                          std::string::npos)
                    << meldung;
                EXPECT_NE(meldung.find("voll"), std::string::npos) << meldung;
                EXPECT_NE(meldung.find("Eine frühere Datei dieses Namens bleibt unverändert"), std::string::npos)
                    << meldung;
            }
        }
        EXPECT_EQ(testhilfe::lies_datei(laufwerk / "sicherung.db"), alt);
        EXPECT_EQ(dateien_in(laufwerk.pfad()), (std::vector<std::string>{"fueller", "sicherung.db"}));
        // The database itself is untouched and goes on.
        EXPECT_EQ(ganz_und_heil(quelle / "p.db"), "");
        laufwerk.leeren();
        db.backup(laufwerk / "sicherung.db");
        EXPECT_EQ(ganz_und_heil(laufwerk / "sicherung.db"), "");
        EXPECT_EQ(dateien_in(laufwerk.pfad()), std::vector<std::string>{"sicherung.db"});
    }
}

TEST(VollesLaufwerk, EinstellungenBleibenWieSieWaren)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    KleinesLaufwerk laufwerk(256 * KIB);
    const Umgebung home("VARDELO_HOME", laufwerk.pfad().string());
    Einstellungen e = load();
    e["export_ordner"] = "/alt";
    save(e);
    const std::string vorher = testhilfe::lies_datei(laufwerk / "einstellungen.json");
    laufwerk.fuellen();
    e["export_ordner"] = "/neu/mit/einem/längeren/Pfad";
    try {
        save(e);
        FAIL() << "kein Fehler";
    } catch (const EinstellungenFehler& f) {
        EXPECT_EQ(std::string(f.what()),
                  "Die Einstellungen konnten nicht gespeichert werden: " + (laufwerk / "einstellungen.json").string() +
                      "\nDas Laufwerk ist voll.\nDie bisherige Datei bleibt unverändert; die Änderungen gelten bis "
                      "zum Programmende.");
    }
    EXPECT_EQ(testhilfe::lies_datei(laufwerk / "einstellungen.json"), vorher);
    EXPECT_EQ(dateien_in(laufwerk.pfad()), (std::vector<std::string>{"einstellungen.json", "fueller"}));
    laufwerk.leeren();
    save(e);
    EXPECT_EQ(load().at("export_ordner"), "/neu/mit/einem/längeren/Pfad");
}

// ---- A write-protected medium ------------------------------------------------------------------

// The database opens for reading: everything can be seen (and exported), every write is refused
// by name, and the file stays as it was.
TEST(Schreibschutz, DatenbankNurZumLesen)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    TempOrdner ordner;
    fs::create_directory(ordner / "ro");
    const fs::path pfad = ordner / "ro" / "provisionen.db";
    const std::int64_t aid = abrechnung_mit(pfad, testhilfe::testdaten("csv/freenet_utf8.csv"));
    const std::string vorher = testhilfe::lies_datei(pfad);
    const ImportErgebnis noch_eine = lies_datei(liste_schreiben(ordner.pfad(), "noch.csv", 5, "n"));

    Schreibschutz schutz(ordner / "ro");
    Datenbank db(pfad);
    EXPECT_TRUE(db.nur_lesen());
    const std::vector<PositionsZeile> positionen = db.positionen(aid);
    ASSERT_EQ(positionen.size(), 3U);
    try {
        db.importieren(aid, noch_eine);
        ADD_FAILURE() << "Import ohne Fehler";
    } catch (const SpeicherFehler& e) {
        EXPECT_EQ(e.fehler().art, Maschinenfehler::Art::Schreibgeschuetzt);
        EXPECT_NE(std::string(e.what()).find("„noch.csv“ wurde nicht in der Datenbank"), std::string::npos);
    }
    const std::function<void()> schreibende[] = {
        [&] { db.abrechnung_neu("April 2026"); },
        [&] { db.betrag_setzen(positionen[0].id, 1); },
        [&] {
            SchrittAufnahme schritt(db, aid, SchrittArt::Prozent, "Prozent 50 %");
            db.prozent_anwenden({positionen[0].id}, 50);
            schritt.abschliessen();
        },
    };
    for (const auto& schreiben : schreibende) {
        try {
            schreiben();
            ADD_FAILURE() << "Schreiben ohne Fehler";
        } catch (const std::exception& e) {
            const std::optional<Maschinenfehler> m = maschinenfehler(e);
            ASSERT_TRUE(m) << e.what();
            EXPECT_EQ(m->art, Maschinenfehler::Art::Schreibgeschuetzt) << e.what();
        }
    }
    EXPECT_EQ(db.positionen(aid).size(), 3U);
    db.close();
    EXPECT_EQ(testhilfe::lies_datei(pfad), vorher);
    // A database that does not exist yet cannot be made there: refused at once, with its name.
    try {
        Datenbank neu(ordner / "ro" / "neu.db");
        ADD_FAILURE() << "neue Datenbank auf dem schreibgeschützten Laufwerk";
    } catch (const DatenbankFehler& e) {
        EXPECT_NE(std::string(e.what()).find("Die Datenbank „" + (ordner / "ro" / "neu.db").string() +
                                             "“ kann nicht geöffnet werden"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Schreibschutz, ExportSicherungUndEinstellungenSagenEs)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    TempOrdner ordner;
    const std::int64_t aid = abrechnung_mit(ordner / "p.db", testhilfe::testdaten("csv/freenet_utf8.csv"));
    Datenbank db(ordner / "p.db");
    const std::vector<PositionsZeile> positionen = db.positionen(aid);
    const fs::path ro = ordner / "ro";
    fs::create_directory(ro);
    const fs::path alt = exportiere_haendler(ro, "Meier", positionen, "März").at(0);
    testhilfe::schreibe_datei(ro / "einstellungen.json", "{\"export_ordner\": \"/alt\"}");
    const std::vector<std::string> vorher = dateien_in(ro);
    const std::string alter_inhalt = testhilfe::lies_datei(alt);

    Schreibschutz schutz(ro);
    try {
        exportiere_haendler(ro, "Meier", positionen, "März");
        ADD_FAILURE() << "Export ohne Fehler";
    } catch (const ExportFehler& e) {
        EXPECT_EQ(e.grund(), "Das Laufwerk ist schreibgeschützt.") << e.what();
        // No lock that closing Excel would lift.
        EXPECT_FALSE(e.zugriff_verweigert());
    }
    try {
        db.backup(ro / "sicherung.db");
        ADD_FAILURE() << "Sicherung ohne Fehler";
    } catch (const DatenbankFehler& e) {
        EXPECT_NE(std::string(e.what()).find("ist fehlgeschlagen: Das Laufwerk ist schreibgeschützt."),
                  std::string::npos)
            << e.what();
    }
    {
        const Umgebung home("VARDELO_HOME", ro.string());
        Einstellungen e = load();
        EXPECT_EQ(e.at("export_ordner"), "/alt");
        e["export_ordner"] = "/neu";
        try {
            save(e);
            ADD_FAILURE() << "Einstellungen ohne Fehler gespeichert";
        } catch (const EinstellungenFehler& f) {
            EXPECT_NE(std::string(f.what()).find("\nDas Laufwerk ist schreibgeschützt.\nDie bisherige Datei bleibt "
                                                 "unverändert"),
                      std::string::npos)
                << f.what();
        }
    }
    EXPECT_EQ(dateien_in(ro), vorher);
    EXPECT_EQ(testhilfe::lies_datei(alt), alter_inhalt);
}

// ---- A second writer on the same file --------------------------------------------------------

TEST(ZweiterSchreiber, SchrittNachFremderAenderungWirdAbgelehnt)
{
    TempOrdner ordner;
    const fs::path pfad = ordner / "provisionen.db";
    const std::int64_t aid = abrechnung_mit(pfad, testhilfe::testdaten("csv/freenet_utf8.csv"));
    Datenbank fenster(pfad);
    Datenbank anderer_pc(pfad);
    const std::vector<PositionsZeile> p = fenster.positionen(aid);
    ASSERT_EQ(p.size(), 3U);
    const auto betrag = [&](std::int64_t id) {
        for (const PositionsZeile& z : fenster.positionen(aid))
            if (z.id == id)
                return z.betrag;
        return Cent{-1};
    };
    const auto schritt = [&](std::int64_t id, Cent cent) {
        SchrittAufnahme s(fenster, aid, SchrittArt::Betrag, "Betrag von Hand");
        fenster.betrag_setzen(id, cent);
        fenster.touch(aid);
        s.abschliessen();
    };

    fenster.ansicht_gelesen(fenster.datenstand());
    // The window's own writes are what it shows.
    schritt(p[0].id, 100);
    schritt(p[0].id, 200);
    EXPECT_EQ(betrag(p[0].id), 200);

    // Another PC writes: the window's next step and its undo are refused before they write.
    anderer_pc.betrag_setzen(p[1].id, 999);
    EXPECT_THROW(schritt(p[0].id, 300), FremdGeaendert);
    EXPECT_THROW(fenster.rueckgaengig(aid), FremdGeaendert);
    EXPECT_EQ(betrag(p[0].id), 200);
    EXPECT_EQ(betrag(p[1].id), 999);
    EXPECT_EQ(fenster.rueckgaengig_schritt(aid)->text, "Betrag von Hand");

    // Read again, the window goes on from what is stored now.
    fenster.ansicht_gelesen(fenster.datenstand());
    EXPECT_EQ(fenster.rueckgaengig(aid).schritt->text, "Betrag von Hand");
    EXPECT_EQ(betrag(p[0].id), 100);
    schritt(p[1].id, 5);
    EXPECT_EQ(betrag(p[1].id), 5);

    // Without a stand read nothing is compared.
    fenster.ansicht_gelesen(std::nullopt);
    anderer_pc.touch(aid);
    schritt(p[2].id, 7);
    EXPECT_EQ(betrag(p[2].id), 7);
    EXPECT_EQ(ganz_und_heil(pfad), "");
}

// ---- Killed in the middle ----------------------------------------------------------------------

// A percentage on 10,000 positions with its undo step, over and over, killed at random moments:
// afterwards every position has the percentage of the same last step, or the file's state before
// the first, and every step holds all 10,000 positions.
TEST(Abgebrochen, ProzentAufZehntausendPositionen)
{
    TempOrdner ordner;
    const fs::path pfad = ordner / "provisionen.db";
    const std::int64_t aid = abrechnung_mit(pfad, liste_schreiben(ordner.pfad(), "l.csv", 10000, "p"));
    std::vector<std::int64_t> ids;
    for (const PositionsZeile& p : Datenbank(pfad).positionen(aid))
        ids.push_back(p.id);
    ASSERT_EQ(ids.size(), 10000U);

    int schritte_gesamt = 0;
    const auto prozent_schritt = [&](Datenbank& db) {
        ++schritte_gesamt;
        SchrittAufnahme schritt(db, aid, SchrittArt::Prozent, "Prozent");
        db.prozent_anwenden(ids, 10 + (schritte_gesamt * 7) % 90, true, Manuell::Prozent);
        db.touch(aid);
        schritt.abschliessen();
    };
    const auto ein_schritt = dauer_von([&] {
        Datenbank db(pfad);
        prozent_schritt(db);
    });
    std::mt19937 zufall(20261216);
    std::uniform_int_distribution<long> wann(0, std::chrono::duration_cast<std::chrono::microseconds>(ein_schritt * 3).count());
    int mitten_im_schreiben = 0;
    constexpr int RUNDEN = 12;
    for (int runde = 0; runde < RUNDEN; ++runde) {
        SCOPED_TRACE("Runde " + std::to_string(runde));
        toeten_nach(std::chrono::microseconds(wann(zufall)), [&] {
            Datenbank db(pfad);
            for (;;)
                prozent_schritt(db);
        });
        mitten_im_schreiben += fs::exists(fs::path(pfad).concat("-journal")) ? 1 : 0;
        ASSERT_EQ(ganz_und_heil(pfad), "");
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        SQLite::Statement q(roh, "SELECT betrag_orig, betrag, prozent, manuell FROM position WHERE abrechnung_id = ?");
        q.bind(1, aid);
        std::set<std::pair<double, int>> staende;
        int falsch = 0;
        while (q.executeStep()) {
            const double prozent = q.getColumn(2).getDouble();
            staende.emplace(prozent, q.getColumn(3).getInt());
            falsch += apply_percent(q.getColumn(0).getInt64(), prozent) != q.getColumn(1).getInt64() ? 1 : 0;
        }
        EXPECT_EQ(staende.size(), 1U) << "Positionen aus verschiedenen Schritten";
        EXPECT_EQ(falsch, 0);
        SQLite::Statement je_schritt(roh, "SELECT count(*) FROM schritt s WHERE (SELECT count(*) FROM "
                                          "schritt_position sp WHERE sp.schritt_id = s.id) <> 10000");
        je_schritt.executeStep();
        EXPECT_EQ(je_schritt.getColumn(0).getInt(), 0) << "ein Schritt mit nur einem Teil der Positionen";
    }
    std::cout << "[ Abbruch ] " << RUNDEN << " Abbrüche, davon " << mitten_im_schreiben
              << " mitten in einer Transaktion (Journal vorhanden); ein Schritt dauert "
              << std::chrono::duration_cast<std::chrono::milliseconds>(ein_schritt).count() << " ms\n";
}

// Workbooks written over and over (a new name and the same one replaced), killed at random
// moments: every file under a final name is a whole workbook; what a kill leaves is a temporary
// file under a name of its own.
TEST(Abgebrochen, ExportLaesstNurGanzeArbeitsmappen)
{
    TempOrdner ordner;
    const std::int64_t aid = abrechnung_mit(ordner / "p.db", liste_schreiben(ordner.pfad(), "l.csv", 10000, "x"));
    const std::vector<PositionsZeile> positionen = Datenbank(ordner / "p.db").positionen(aid);
    const fs::path ziel = ordner / "export";
    const auto eine_mappe = dauer_von([&] { exportiere_haendler(ziel, "Meier", positionen, "März"); });
    std::mt19937 zufall(1612);
    std::uniform_int_distribution<long> wann(0, std::chrono::duration_cast<std::chrono::microseconds>(eine_mappe * 3).count());
    constexpr int RUNDEN = 10;
    for (int runde = 0; runde < RUNDEN; ++runde) {
        SCOPED_TRACE("Runde " + std::to_string(runde));
        toeten_nach(std::chrono::microseconds(wann(zufall)), [&] {
            for (int i = 0;; ++i)
                exportiere_haendler(ziel, "Meier", positionen, i % 2 ? "März" : "April " + std::to_string(runde));
        });
    }
    std::vector<std::string> mappen;
    int reste = 0;
    for (const std::string& name : dateien_in(ziel)) {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".xlsx") == 0)
            mappen.push_back((ziel / name).string());
        else if (name.rfind("~vardelo-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            ++reste;
        else
            ADD_FAILURE() << "unerwartete Datei " << name;
    }
    ASSERT_FALSE(mappen.empty());
    // Each a whole zip package with its sheet of 10,000 rows.
    std::string ausgabe;
    ASSERT_EQ(testhilfe::python("import sys, zipfile\n"
                                "for name in sys.argv[1:]:\n"
                                "    z = zipfile.ZipFile(name)\n"
                                "    assert z.testzip() is None, name\n"
                                "    print(z.read('xl/worksheets/sheet1.xml').count(b'<row '))\n",
                                mappen, &ausgabe),
              0)
        << ausgabe;
    std::istringstream zeilen(ausgabe);
    for (std::string zeile; std::getline(zeilen, zeile);)
        EXPECT_EQ(zeile, "10001") << "Zeilen einer Arbeitsmappe (10.000 Positionen und die Summe)";
    std::cout << "[ Abbruch ] " << RUNDEN << " Abbrüche, " << mappen.size() << " ganze Arbeitsmappen, " << reste
              << " temporäre Reste; eine Mappe dauert "
              << std::chrono::duration_cast<std::chrono::milliseconds>(eine_mappe).count() << " ms\n";
}

// The program imports the files named on its command line through its window and is killed at
// random moments, every other time while its transaction writes; each start takes over the lock
// the killed one left.  The last one imports to its end and is closed in order.
TEST(Abgebrochen, ImportImFenster)
{
    TempOrdner home;
    TempOrdner quelle;
    testhilfe::schreibe_datei(home / "einstellungen.json", R"({"assistent_erledigt": true, "tipps_beim_start": false})");
    const fs::path pfad = home / "provisionen.db";
    {
        Datenbank db(pfad);
        db.abrechnung_neu("März 2026");
    }
    constexpr int RUNDEN = 12;
    std::vector<fs::path> listen;
    for (int i = 0; i <= RUNDEN; ++i)
        listen.push_back(liste_schreiben(quelle.pfad(), "woche" + std::to_string(i) + ".csv", 40000, "w" + std::to_string(i)));

    // How long a start with its import takes, for the moments of the kills.
    const auto anfang = std::chrono::steady_clock::now();
    pid_t pid = programm_starten(home.pfad(), {listen[0].string()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(warten_bis([&] { return importierte_dateien(pfad).size() == 1; }, std::chrono::seconds(60)));
    const auto mit_import = std::chrono::steady_clock::now() - anfang;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(ganz_und_heil(pfad), "");

    // Most of a start is loading and reading; the moments lie where the store writes, and around.
    std::mt19937 zufall(424242);
    const long t = std::chrono::duration_cast<std::chrono::microseconds>(mit_import).count();
    std::uniform_int_distribution<long> wann(t * 4 / 10, t * 11 / 10);
    int mitten_im_schreiben = 0;
    bool programm_rollt_zurueck = false;
    for (int runde = 1; runde < RUNDEN; ++runde) {
        SCOPED_TRACE("Runde " + std::to_string(runde));
        pid = programm_starten(home.pfad(), {listen[static_cast<std::size_t>(runde)].string()});
        ASSERT_GT(pid, 0);
        if (runde % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(wann(zufall)));
        } else {
            // Every other round into the store's transaction itself: from its journal on.
            warten_bis([&] { return fs::exists(fs::path(pfad).concat("-journal")); }, std::chrono::seconds(30));
            std::this_thread::sleep_for(std::chrono::microseconds(wann(zufall) % 150000));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const bool journal = fs::exists(fs::path(pfad).concat("-journal"));
        mitten_im_schreiben += journal ? 1 : 0;
        // What the last kill left in the middle of its transaction is put right by the
        // program's own next start.
        if (journal && runde == RUNDEN - 1)
            programm_rollt_zurueck = true;
        else
            ASSERT_EQ(ganz_und_heil(pfad), "");
    }

    // A last start: it rolls back what the last kill left, takes over the lock and imports to
    // its end; an ordered close ends it.
    const std::string letzte = listen.back().filename().string();
    pid = programm_starten(home.pfad(), {listen.back().string()});
    ASSERT_GT(pid, 0);
    const bool importiert = warten_bis(
        [&] {
            const std::vector<std::string> namen = importierte_dateien(pfad);
            return std::find(namen.begin(), namen.end(), letzte) != namen.end();
        },
        std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(importiert) << "der letzte Start hat nicht importiert";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ganz_und_heil(pfad), "");
    EXPECT_FALSE(fs::exists(home / "vardelo.lock")) << "die Sperre bleibt nach geordnetem Ende";
    std::cout << "[ Abbruch ] " << RUNDEN << " Abbrüche, davon " << mitten_im_schreiben
              << " mitten in einer Transaktion; Start mit Import " << std::chrono::duration_cast<std::chrono::milliseconds>(mit_import).count()
              << " ms; gespeichert: " << importierte_dateien(pfad).size() << " ganze Dateien"
              << (programm_rollt_zurueck ? "; den letzten Abbruch hat der Neustart selbst zurückgerollt" : "") << "\n";
}
