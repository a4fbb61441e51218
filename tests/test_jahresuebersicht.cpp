// The year overview and the search across settlements on a real SQLite file: the cells against
// amounts worked out by hand and against the sums of each month's settlement as the session
// reads it, valid documents only, settlements placed by service period or title, and the
// full-text index kept with imports, removed files, undo and deleted settlements.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/jahresuebersicht.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

ImportErgebnis datei(const char* name, char digest, std::initializer_list<Position> positionen)
{
    ImportErgebnis e;
    e.datei = name;
    e.sha256 = std::string(64, digest);
    e.format = "freenet+vodafone";
    e.positionen = positionen;
    return e;
}

Position pos(const char* anbieter, const char* kennung, const char* vorname, const char* name, Cent cent,
             const char* rufnummer = "")
{
    Position p = testhilfe::position(anbieter, kennung, cent < 0 ? "Stornierung" : "Aktivierung", vorname, name,
                                     cent, "2026.10.01-2026.10.31");
    p.rufnummer = rufnummer;
    return p;
}

Haendler haendler(const char* name, double prozent)
{
    Haendler h{0, name, "", "", "", prozent, true};
    h.strasse = "Bahnhofstraße 7";
    h.plz = "12345";
    h.ort = "Musterstadt";
    h.steuernummer = "151/815/08156";
    h.telefon = "0361 654321";
    h.email = "info@haendler.de";
    return h;
}

Aussteller betrieb()
{
    Aussteller a;
    a.partei.name = "Handy-Eck GmbH";
    a.partei.strasse = "Marktplatz 3";
    a.partei.plz = "99084";
    a.partei.ort = "Erfurt";
    a.partei.steuernummer = "151/815/08156";
    a.partei.telefon = "0361 123456";
    a.partei.email = "info@handy-eck.de";
    a.satz = 19;
    return a;
}

std::vector<Dokument> text_beleg(const GutschriftBeleg& b)
{
    return {{"pdf", "", "%TEXT " + b.ueberschrift()}};
}

// Müller (80 %, freenet 111) and Schulze (100 %, Vodafone V9, Kleinunternehmer).
// October (service period set): Müller 10000, a cancellation of -5000 and 2001 (80 % of it is
// 1600.8, rounded 1601); Schulze 3000; Lena (Vodafone, no identifier) 1500 and freenet 999 -700
// belong to nobody.  Issued: Müller's Gutschrift, Schulze's cancelled and issued again.
// November (no service period, the title names it): Müller 20000, and freenet 999 fixed to
// Schulze.  "Sonderlauf" names no month; "Dezember 2025" lies in the year before.
struct Jahr {
    TempOrdner tmp;
    std::unique_ptr<Abrechnungssitzung> s;
    std::int64_t mueller = 0, schulze = 0, okt = 0, nov = 0, sonder = 0, vorjahr = 0;

    Jahr()
    {
        s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(tmp / "provisionen.db"));
        Datenbank& db = s->db();
        mueller = db.haendler_speichern(haendler("Müller", 80), {{"freenet", "111"}});
        Haendler klein = haendler("Schulze", 100);
        klein.kleinunternehmer = true;
        schulze = db.haendler_speichern(klein, {{"vodafone", "V9"}});

        okt = db.abrechnung_neu("Oktober 2026");
        db.leistungszeitraum_setzen(okt, "2026-10-01", "2026-10-31");
        db.importieren(okt, datei("okt.csv", 'a',
                                  {pos("freenet", "111", "Anna", "Müller", 10000, "01511234567"),
                                   pos("freenet", "111", "Max", "Schmidt", -5000),
                                   pos("freenet", "111", "Ole", "Olsen", 2001),
                                   pos("vodafone", "V9", "Wera", "WEBER", 3000),
                                   pos("vodafone", "", "Lena", "Groß", 1500),
                                   pos("freenet", "999", "Paul", "Paulsen", -700)}));
        s->oeffnen(okt);
        gutschriften_ausstellen(*s, {mueller, schulze}, "2026-11-03", betrieb(), text_beleg);
        for (const GutschriftZeile& g : gutschriften(*s))
            if (g.haendler_id == schulze)
                gutschrift_stornieren(*s, g.id, "2026-11-04", text_beleg);
        s->aktualisieren();
        gutschriften_ausstellen(*s, {schulze}, "2026-11-04", betrieb(), text_beleg);

        nov = db.abrechnung_neu("November 2026");
        db.importieren(nov, datei("nov.csv", 'b',
                                  {pos("freenet", "111", "Anna", "Müller", 20000, "01511234567"),
                                   pos("freenet", "999", "Uwe", "Unbekannt", 400)}));
        s->oeffnen(nov);
        for (const PositionsZeile& p : s->positionen())
            if (p.kennung == "999")
                s->haendler_zuweisen({p.id}, schulze);

        sonder = db.abrechnung_neu("Sonderlauf");
        db.importieren(sonder, datei("sonder.csv", 'c', {pos("freenet", "111", "Zora", "Zander", 900)}));
        vorjahr = db.abrechnung_neu("Dezember 2025");
        db.leistungszeitraum_setzen(vorjahr, "2025-12-01", "2025-12-31");
        db.importieren(vorjahr, datei("dez.csv", 'd', {pos("freenet", "111", "Yvo", "Yilmaz", 800)}));
    }

    const JahresHaendler& zeile(const Jahresuebersicht& u, std::int64_t id) const
    {
        for (const JahresHaendler& h : u.haendler)
            if (h.id == id)
                return h;
        throw std::runtime_error("kein Händler " + std::to_string(id));
    }
};

TEST(Jahresuebersicht, ZellenNachHandGerechnet)
{
    Jahr j;
    const Jahresuebersicht u = jahresuebersicht(j.s->db(), 2026);
    ASSERT_EQ(u.haendler.size(), 2u);
    EXPECT_EQ(u.haendler[0].name, "Müller");
    EXPECT_EQ(u.haendler[1].name, "Schulze");

    struct Fall {
        const char* was;
        std::int64_t haendler;
        int monat;  // 1 to 12
        JahresZelle erwartet;
    };
    // positionen, provision, auszahlung, stornos, storno_auszahlung, belege, netto, ust, brutto
    const Fall faelle[] = {
        {"Müller Oktober: Storno, Rundung, Gutschrift mit 19 %", j.mueller, 10,
         {3, 7001, 5601, 1, -4000, 1, 5601, 1064, 6665}},
        {"Schulze Oktober: nur die neue Gutschrift zählt, Kleinunternehmer", j.schulze, 10,
         {1, 3000, 3000, 0, 0, 1, 3000, 0, 3000}},
        {"Müller November: offen, ohne Leistungszeitraum nach dem Titel", j.mueller, 11,
         {1, 20000, 16000, 0, 0, 0, 0, 0, 0}},
        {"Schulze November: fest zugewiesen", j.schulze, 11, {1, 400, 400, 0, 0, 0, 0, 0, 0}},
        {"Müller Dezember: keine Abrechnung", j.mueller, 12, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(j.zeile(u, f.haendler).monate[static_cast<std::size_t>(f.monat - 1)], f.erwartet) << f.was;

    // The shop: all commissions less the dealers' payouts; the unassigned ones are all its own.
    EXPECT_EQ(u.monate[9].provision, 10801);
    EXPECT_EQ(u.monate[9].auszahlung, 8601);
    EXPECT_EQ(u.monate[9].marge(), 2200);
    EXPECT_EQ(u.monate[9].unzugeordnet, 2);
    EXPECT_EQ(u.monate[9].unzugeordnet_provision, 800);
    EXPECT_EQ(u.monate[10].marge(), 20400 - 16400);
    EXPECT_EQ(u.monate[10].unzugeordnet, 0);
    EXPECT_EQ(u.jahr_summe().marge(), 2200 + 4000);
    EXPECT_EQ(u.summe().auszahlung, 5601 + 3000 + 16000 + 400);
    EXPECT_EQ(u.summe().brutto, 6665 + 3000);
    EXPECT_EQ(j.zeile(u, j.mueller).summe().storno_quote(), 1.0 / 4.0);
    EXPECT_FALSE(JahresZelle{}.storno_quote());

    // Placed by service period, else by title; a title without month is named, the year before left out.
    EXPECT_EQ(u.monate[9].abrechnungen, std::vector<std::string>{"Oktober 2026"});
    EXPECT_EQ(u.monate[10].abrechnungen, std::vector<std::string>{"November 2026"});
    EXPECT_TRUE(u.monate[11].abrechnungen.empty());
    EXPECT_EQ(u.ohne_monat, std::vector<std::string>{"Sonderlauf"});
    EXPECT_EQ(jahre_mit_abrechnungen(j.s->db()), (std::vector<int>{2026, 2025}));
    const Jahresuebersicht vorjahr = jahresuebersicht(j.s->db(), 2025);
    ASSERT_EQ(vorjahr.haendler.size(), 1u);
    EXPECT_EQ(vorjahr.haendler[0].monate[11].auszahlung, 640);
    EXPECT_TRUE(jahresuebersicht(j.s->db(), 2024).leer());
}

// Each month's cells are what its settlement holds: the payouts and positions per dealer as the
// session reads the settlement, and the valid documents as the list of Gutschriften shows them.
TEST(Jahresuebersicht, SummenGleichDenMonatsabrechnungen)
{
    Jahr j;
    const Jahresuebersicht u = jahresuebersicht(j.s->db(), 2026);
    for (const auto& [aid, monat] : {std::pair{j.okt, 9}, std::pair{j.nov, 10}}) {
        j.s->oeffnen(aid);
        std::map<std::int64_t, JahresZelle> erwartet;
        Cent provision = 0;
        for (const PositionsZeile& p : j.s->positionen()) {
            provision += p.betrag_orig;
            if (p.haendler_id == UNZUGEORDNET)
                continue;
            JahresZelle& z = erwartet[p.haendler_id];
            ++z.positionen;
            z.provision += p.betrag_orig;
            z.auszahlung += p.betrag;
            if (p.betrag_orig < 0) {
                ++z.stornos;
                z.storno_auszahlung += p.betrag;
            }
        }
        GutschriftFilter filter;
        filter.abrechnung_id = aid;
        for (const GutschriftZeile& g : gutschriften(*j.s, filter)) {
            if (!g.gueltig())
                continue;
            JahresZelle& z = erwartet[g.haendler_id];
            ++z.belege;
            z.netto += g.netto;
            z.ust += g.ust;
            z.brutto += g.brutto;
        }
        Cent auszahlung = 0;
        for (const auto& [hid, z] : erwartet) {
            EXPECT_EQ(j.zeile(u, hid).monate[static_cast<std::size_t>(monat)], z) << aid << " " << hid;
            auszahlung += z.auszahlung;
        }
        EXPECT_EQ(u.monate[static_cast<std::size_t>(monat)].provision, provision);
        EXPECT_EQ(u.monate[static_cast<std::size_t>(monat)].auszahlung, auszahlung);
        EXPECT_EQ(u.monat_summe(static_cast<std::size_t>(monat)).auszahlung, auszahlung);
    }
}

TEST(Suche, Suchbegriffe)
{
    const std::pair<const char*, std::vector<std::string>> faelle[] = {
        {"Müller", {"Müller"}},
        {"  anna   MÜLLER ", {"anna", "MÜLLER"}},
        {"0151 123-45", {"015112345"}},
        {"+49 (151) 23", {"4915123"}},
        {"Al Bundy", {"Bundy"}},  // two letters are too short for the index
        {"ab", {}},
        {"12", {}},
        {"", {}},
    };
    for (const auto& [text, begriffe] : faelle)
        EXPECT_EQ(suchbegriffe(text), begriffe) << text;
}

// Found by customer, phone number and identifier, ignoring case, in every settlement, newest
// first, each with its settlement and the dealer it belongs to.
TEST(Suche, FindetInAllenAbrechnungen)
{
    Jahr j;
    const Datenbank& db = j.s->db();
    const auto vornamen = [&](const char* text) {
        std::vector<std::string> v;
        for (const SuchTreffer& t : db.positionen_suchen(text, 100))
            v.push_back(t.vorname);
        return v;
    };
    const std::pair<const char*, std::vector<std::string>> faelle[] = {
        {"müller", {"Anna", "Anna"}},
        {"anna müll", {"Anna", "Anna"}},
        {"weber", {"Wera"}},
        {"0151 1234 567", {"Anna", "Anna"}},
        {"34567", {"Anna", "Anna"}},
        {"999", {"Uwe", "Paul"}},
        {"paul\"sen", {}},
        {"Schmidtt", {}},
        {"Yil", {"Yvo"}},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(vornamen(text), erwartet) << text;

    const std::vector<SuchTreffer> anna = db.positionen_suchen("Müller", 100);
    ASSERT_EQ(anna.size(), 2u);
    EXPECT_EQ(anna[0].abrechnung_titel, "November 2026");
    EXPECT_EQ(anna[1].abrechnung_titel, "Oktober 2026");
    EXPECT_EQ(anna[1].leistung_von, "2026-10-01");
    EXPECT_EQ(anna[1].haendler_id, j.mueller);
    EXPECT_EQ(anna[1].betrag, 8000);
    EXPECT_EQ(db.positionen_suchen("999", 100)[0].haendler_id, j.schulze);  // fixed
    EXPECT_EQ(db.positionen_suchen("999", 100)[1].haendler_id, UNZUGEORDNET);
    EXPECT_EQ(db.positionen_suchen("Müller", 1).size(), 1u);
}

// The index follows the positions: a removed file and its undo, a deleted settlement, and a
// file opened again.
TEST(Suche, IndexFolgtDenPositionen)
{
    Jahr j;
    const auto anzahl = [&](const char* text) { return j.s->db().positionen_suchen(text, 100).size(); };
    j.s->oeffnen(j.sonder);
    Datenbank& db = j.s->db();
    ASSERT_EQ(anzahl("Zander"), 1u);
    db.datei_entfernen(db.dateien(j.sonder).front().id);
    EXPECT_EQ(anzahl("Zander"), 0u);
    db.rueckgaengig(j.sonder);
    EXPECT_EQ(anzahl("Zander"), 1u);
    db.abrechnung_loeschen(j.sonder);
    EXPECT_EQ(anzahl("Zander"), 0u);
    EXPECT_EQ(anzahl("Yilmaz"), 1u);
    const fs::path pfad = db.path();
    j.s.reset();
    Datenbank wieder(pfad);
    EXPECT_EQ(wieder.positionen_suchen("Yilmaz", 10).size(), 1u);
    // FTS5's own check of the index against the positions fails with SQLITE_CORRUPT_VTAB.
    SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
    EXPECT_NO_THROW(roh.exec("INSERT INTO position_suche (position_suche) VALUES ('integrity-check')"));
}

// A file of the version before gets the index filled from its positions.
TEST(Suche, AlteDateiBekommtDenIndex)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), pfad);
    std::string name;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        name = roh.execAndGet("SELECT name FROM position WHERE length(name) >= 5 ORDER BY id LIMIT 1").getString();
    }
    Datenbank db(pfad);
    std::int64_t erwartet = 0;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        SQLite::Statement q(roh, "SELECT count(*) FROM position WHERE instr(lower(vorname), lower(?1)) "
                                 "OR instr(lower(name), lower(?1)) OR instr(rufnummer, ?1) OR instr(kennung, ?1)");
        q.bind(1, name);
        q.executeStep();
        erwartet = q.getColumn(0).getInt64();
    }
    ASSERT_GT(erwartet, 0);
    EXPECT_EQ(static_cast<std::int64_t>(db.positionen_suchen(name, 1000).size()), erwartet) << name;
}

} // namespace
