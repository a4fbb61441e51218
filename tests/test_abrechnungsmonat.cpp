// The month of a statement file against the settlements on a real SQLite file: which settlement
// is a month's, where the session's import puts a file of another month by each answer, what
// its report line names, and which settlement a start opens.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/sitzung/abrechnungsmonat.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// A freenet list of n rows whose period column holds `zeitraum`; `marke` gives each file its
// own rows (another customer name) and so its own content and digest.
std::string freenet_liste(const std::string& zeitraum, int n, const std::string& marke)
{
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    for (int i = 0; i < n; ++i)
        text += zeitraum + ";Aktivierung;1;111;" + marke + std::to_string(i) +
                ";05.12.2026;;015112345678;8949;354000000000001;Phone;Anna;" + marke + std::to_string(i) +
                ";FN;Allnet Flat;100;1,00\r\n";
    return text;
}

AbrechnungZeile abrechnung(const char* titel, std::optional<std::string> von = std::nullopt,
                           std::optional<std::string> bis = std::nullopt)
{
    AbrechnungZeile a;
    a.titel = titel;
    a.leistung_von = std::move(von);
    a.leistung_bis = std::move(bis);
    return a;
}

// Sets a settlement's change time, for an order of "most recently changed" that does not
// depend on the clock.
void geaendert(const fs::path& datei, std::int64_t id, const char* zeit)
{
    SQLite::Database roh(datei.string(), SQLite::OPEN_READWRITE);
    SQLite::Statement q(roh, "UPDATE abrechnung SET geaendert = ? WHERE id = ?");
    q.bind(1, zeit);
    q.bind(2, id);
    q.exec();
}

} // namespace

TEST(Abrechnungsmonat, TitelDesMonats)
{
    EXPECT_EQ(monats_titel({2026, 12}), "Dezember 2026");
    EXPECT_EQ(monats_titel({2027, 3}), "März 2027");
    EXPECT_EQ(monats_titel({2027, 1}), "Januar 2027");
}

// The service period decides when it is set; the title only without one.
TEST(Abrechnungsmonat, PasstZuMonat)
{
    const Monat dezember{2026, 12};
    const struct Fall {
        const char* name;
        AbrechnungZeile a;
        std::optional<bool> passt;
    } faelle[] = {
        {"Titel des Monats", abrechnung("Dezember 2026"), true},
        {"Titel eines anderen Monats", abrechnung("November 2026"), false},
        {"Titel desselben Monats im Vorjahr", abrechnung("Dezember 2025"), false},
        {"Titel mit Zusatz", abrechnung("Abrechnung 12/2026 (Korrektur)"), true},
        {"Titel ohne Monat", abrechnung("Test"), std::nullopt},
        {"Zeitraum schlägt Titel", abrechnung("Dezember 2026", "2026-11-01", "2026-11-30"), false},
        {"Zeitraum des Monats", abrechnung("Test", "2026-12-01", "2026-12-31"), true},
        {"Quartal um den Monat", abrechnung("Q4", "2026-10-01", "2026-12-31"), true},
        {"Quartal davor", abrechnung("Q3", "2026-07-01", "2026-09-30"), false},
        {"Zeitraum über den Jahreswechsel", abrechnung("W", "2026-12-15", "2027-01-14"), true},
        {"nur Beginn", abrechnung("X", "2026-12-01", std::nullopt), true},
        {"nur Ende im Folgemonat", abrechnung("X", std::nullopt, "2027-01-31"), false},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(passt_zu_monat(f.a, dezember), f.passt) << f.name;
}

// Which settlement a file's months point to, seen from the open one.
TEST(Abrechnungsmonat, ZielEinerDatei)
{
    const auto liste = [](std::vector<std::pair<std::int64_t, AbrechnungZeile>> zeilen) {
        std::vector<AbrechnungUebersicht> l;
        for (auto& [id, z] : zeilen) {
            AbrechnungUebersicht u;
            static_cast<AbrechnungZeile&>(u) = z;
            u.id = id;
            l.push_back(u);
        }
        return l;
    };
    AbrechnungZeile november = abrechnung("November 2026");
    november.id = 1;
    AbrechnungZeile test = abrechnung("Test");
    test.id = 4;
    // Most recently changed first, as the store lists them: two of December.
    const std::vector<AbrechnungUebersicht> gespeichert =
        liste({{3, abrechnung("Dezember 2026 neu")}, {1, november}, {2, abrechnung("Dezember 2026")}, {4, test}});
    const MonatsZaehlung dezember{{{2026, 12}, 30}, {{2026, 11}, 2}};
    const struct Fall {
        const char* name;
        MonatsZaehlung monate;
        std::optional<AbrechnungZeile> offen;
        bool passt;
        std::optional<std::int64_t> abrechnung;
        const char* vorschlag;
    } faelle[] = {
        {"anderer Monat, dessen Abrechnung es gibt", dezember, november, false, 3, "Dezember 2026"},
        {"Monat der offenen", {{{2026, 11}, 5}}, november, true, std::nullopt, "November 2026"},
        {"Monat ohne Abrechnung", {{{2027, 1}, 5}}, november, false, std::nullopt, "Januar 2027"},
        {"offene ohne Monat", dezember, test, true, 3, "Dezember 2026"},
        {"keine offen", dezember, std::nullopt, true, 3, "Dezember 2026"},
        {"Datei ohne Monat", {}, november, true, std::nullopt, ""},
    };
    for (const Fall& f : faelle) {
        const Monatsziel z = monatsziel(f.monate, f.offen, gespeichert);
        EXPECT_EQ(z.passt, f.passt) << f.name;
        EXPECT_EQ(z.abrechnung ? std::optional<std::int64_t>(z.abrechnung->id) : std::nullopt, f.abrechnung) << f.name;
        EXPECT_EQ(z.vorschlag, f.vorschlag) << f.name;
    }
}

namespace {

// "November 2026" open (most recently changed), "Dezember 2026" stored unless told otherwise.
struct ZweiMonate {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    std::int64_t november = 0;
    std::int64_t dezember = 0;

    explicit ZweiMonate(bool mit_dezember = true)
    {
        Datenbank db(pfad);
        if (mit_dezember)
            dezember = db.abrechnung_neu("Dezember 2026");
        november = db.abrechnung_neu("November 2026");
        if (mit_dezember)
            geaendert(pfad, dezember, "2027-01-02 10:00:00");
        geaendert(pfad, november, "2027-01-03 09:00:00");
    }
    fs::path datei(const char* name, const std::string& zeitraum, int n = 3)
    {
        testhilfe::schreibe_datei(tmp / name, freenet_liste(zeitraum, n, name));
        return tmp / name;
    }
};

std::vector<std::string> dateien_von(Datenbank& db, std::int64_t aid)
{
    std::vector<std::string> namen;
    for (const DateiZeile& d : db.dateien(aid))
        namen.push_back(d.dateiname);
    return namen;
}

} // namespace

// Each answer for a December file while November is open: where it is stored, which settlement
// is open afterwards, what the report line says.
TEST(Abrechnungsmonat, ImportJeAntwort)
{
    const struct Fall {
        const char* name;
        bool mit_dezember;
        MonatsAntwort antwort;
        const char* ziel;  // the settlement that holds the file; nullptr: none
        const char* hinweis;
    } faelle[] = {
        {"in die des Monats", true, MonatsAntwort::Passende, "Dezember 2026", "OK"},
        {"neue", false, MonatsAntwort::Neue, "Dezember 2026", "OK"},
        {"trotzdem die offene", true, MonatsAntwort::Offene, "November 2026", "OK"},
        {"überspringen", true, MonatsAntwort::Ueberspringen, nullptr, "übersprungen (Zeitraum Dezember 2026)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ZweiMonate z(f.mit_dezember);
        const fs::path woche = z.datei("freenet_KW50_2026.csv", "2026.12.07-2026.12.13");
        Abrechnungssitzung s(std::make_unique<Datenbank>(z.pfad));
        s.oeffnen(z.november);
        std::vector<std::string> gefragt;
        ImportRueckfragen fragen;
        fragen.anderer_monat = [&](const std::string& name, const Monatsziel& ziel) {
            gefragt.push_back(name + " " + ziel.vorschlag + " " + (ziel.abrechnung ? ziel.abrechnung->titel : "-"));
            return f.antwort;
        };
        // Asked before the file is known to be a repetition.
        fragen.nochmal = [&](const std::string&, const std::vector<std::string>&) {
            ADD_FAILURE() << "nicht bereits importiert";
            return false;
        };
        const auto zeilen = s.importieren({woche}, fragen);
        ASSERT_TRUE(zeilen);
        ASSERT_EQ(zeilen->size(), 1U);
        EXPECT_EQ(gefragt, (std::vector<std::string>{"freenet_KW50_2026.csv Dezember 2026 " +
                                                     std::string(f.mit_dezember ? "Dezember 2026" : "-")}));
        EXPECT_EQ(zeilen->front().hinweis, f.hinweis);
        EXPECT_EQ(zeilen->front().abrechnung, f.ziel ? f.ziel : "");
        EXPECT_EQ(zeilen->front().anzahl, f.ziel ? 3 : 0);
        // The file is in exactly the settlement named, which is the open one now.
        Datenbank& db = s.db();
        std::vector<std::string> wo;
        for (const AbrechnungUebersicht& a : db.abrechnungen())
            if (!dateien_von(db, a.id).empty())
                wo.push_back(a.titel);
        EXPECT_EQ(wo, f.ziel ? std::vector<std::string>{f.ziel} : std::vector<std::string>{});
        ASSERT_TRUE(s.abrechnung());
        EXPECT_EQ(s.abrechnung()->titel, f.ziel ? f.ziel : "November 2026");
        EXPECT_EQ(db.abrechnungen().size(), 2U);
        s.aktualisieren();
        EXPECT_EQ(s.positionen().size(), f.ziel ? 3U : 0U);
    }
}

// Several files in one run: a file of the open month goes in without a question; after the
// first December file opened December, the next one goes there unasked; the report names the
// settlement per file.
TEST(Abrechnungsmonat, ImportMehrererDateien)
{
    ZweiMonate z(false);
    const fs::path nov = z.datei("nov.csv", "2026-11");
    const fs::path kw49 = z.datei("kw49.csv", "2026.11.30-2026.12.06");
    const fs::path kw50 = z.datei("kw50.csv", "2026.12.07-2026.12.13");
    const fs::path ohne = z.datei("ohne.csv", "Lauf 3");
    Abrechnungssitzung s(std::make_unique<Datenbank>(z.pfad));
    s.oeffnen(z.november);
    int fragen_gestellt = 0;
    ImportRueckfragen fragen;
    fragen.anderer_monat = [&](const std::string& name, const Monatsziel&) {
        ++fragen_gestellt;
        EXPECT_EQ(name, "kw49.csv");
        return MonatsAntwort::Neue;
    };
    const auto zeilen = s.importieren({nov, kw49, kw50, ohne}, fragen);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(fragen_gestellt, 1);
    std::vector<std::string> wohin;
    for (const BerichtZeile& l : *zeilen)
        wohin.push_back(l.datei + " " + l.abrechnung);
    // A file that names no month goes where the run stands.
    EXPECT_EQ(wohin, (std::vector<std::string>{"nov.csv November 2026", "kw49.csv Dezember 2026",
                                               "kw50.csv Dezember 2026", "ohne.csv Dezember 2026"}));
    EXPECT_EQ(dateien_von(s.db(), z.november), (std::vector<std::string>{"nov.csv"}));
    ASSERT_TRUE(s.aid());
    EXPECT_EQ(dateien_von(s.db(), *s.aid()), (std::vector<std::string>{"kw49.csv", "kw50.csv", "ohne.csv"}));

    // Without anyone to ask, the open settlement takes every file, as before.
    Abrechnungssitzung ohne_frage(std::make_unique<Datenbank>(z.pfad));
    ohne_frage.oeffnen(z.november);
    const fs::path kw51 = z.datei("kw51.csv", "2026.12.14-2026.12.20");
    ASSERT_TRUE(ohne_frage.importieren({kw51}));
    EXPECT_EQ(dateien_von(ohne_frage.db(), z.november), (std::vector<std::string>{"nov.csv", "kw51.csv"}));
}

// After a cancel nothing more is asked: a file of another month is not stored.
TEST(Abrechnungsmonat, NachAbbruchKeineFrage)
{
    ZweiMonate z;
    const fs::path nov = z.datei("nov.csv", "2026-11");
    const fs::path dez = z.datei("dez.csv", "2026-12");
    Abrechnungssitzung s(std::make_unique<Datenbank>(z.pfad));
    s.oeffnen(z.november);
    bool abbrechen = false;
    ImportRueckfragen fragen;
    fragen.fortschritt = [&](const ImportFortschritt& st) { abbrechen = abbrechen || st.datei == 1; };
    fragen.abgebrochen = [&] { return abbrechen; };
    fragen.anderer_monat = [&](const std::string&, const Monatsziel&) {
        ADD_FAILURE() << "nach dem Abbruch keine Frage";
        return MonatsAntwort::Passende;
    };
    const auto zeilen = s.importieren({nov, dez}, fragen);
    ASSERT_TRUE(zeilen);
    EXPECT_EQ(zeilen->at(1).hinweis, "abgebrochen");
    EXPECT_TRUE(dateien_von(s.db(), z.dezember).empty());
    EXPECT_EQ(s.aid(), z.november);
}

// The start opens the settlement open at the last end while it is stored, else the one changed
// last.
TEST(Abrechnungsmonat, StartOeffnetDieZuletztOffene)
{
    ZweiMonate z;
    std::int64_t geloescht = 0;
    {
        Datenbank db(z.pfad);
        geloescht = db.abrechnung_neu("Alt");
        geaendert(z.pfad, geloescht, "2026-01-01 00:00:00");
        db.abrechnung_loeschen(geloescht);
    }
    const struct Fall {
        const char* name;
        std::optional<std::int64_t> zuletzt;
        std::int64_t offen;
    } faelle[] = {
        {"zuletzt offen", z.dezember, z.dezember},
        {"keine gemerkt", std::nullopt, z.november},
        {"gelöscht", geloescht, z.november},
        {"nie vergeben", 999, z.november},
    };
    for (const Fall& f : faelle) {
        Abrechnungssitzung s(std::make_unique<Datenbank>(z.pfad));
        s.letzte_oeffnen(f.zuletzt);
        EXPECT_EQ(s.aid(), f.offen) << f.name;
        ASSERT_TRUE(s.abrechnung()) << f.name;
    }
    // An empty store: nothing open.
    TempOrdner leer;
    Abrechnungssitzung s(std::make_unique<Datenbank>(leer / "leer.db"));
    s.letzte_oeffnen(5);
    EXPECT_FALSE(s.aid());
}
