// Issued documents on their way out: the service period proposed from the statements, the
// stored files written byte for byte, the valid documents of a dealer, and the e-mail draft that
// carries them, read back with Python's email package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"
#include "vardelo/sitzung/gutschrift_versand.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/leistungszeitraum.hpp"

using namespace vardelo;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

PositionsZeile mit_zeitraum(const char* zeitraum)
{
    PositionsZeile p;
    p.zeitraum = zeitraum;
    return p;
}

Position position(const char* kennung, const char* vorname, Cent cent, const char* zeitraum = "2026.10.01-2026.10.07")
{
    Position p;
    p.anbieter = "freenet";
    p.kennung = kennung;
    p.provisionsart = "Aktivierung";
    p.vorname = vorname;
    p.name = "Kunde";
    p.betrag_cent = cent;
    p.zeitraum = zeitraum;
    p.datum = Datum{2026, 10, 5};
    return p;
}

// A dealer whose Gutschrift can be issued.
Haendler vollstaendig(const char* name, const char* email)
{
    Haendler h{0, name, "Jürgen Müller", email, "", 80, true};
    h.strasse = "Marktstraße 1";
    h.plz = "21073";
    h.ort = "Hamburg";
    h.steuernummer = "47/123/45678";
    return h;
}

Aussteller laden()
{
    Aussteller a;
    a.partei = testhilfe::partei("Funkzentrale Nord GmbH", "Hafenstraße 12", "20457", "Hamburg", "22/815/08150");
    return a;
}

// Bytes no text conversion survives: every byte value, CR LF and a NUL.
std::string roh_bytes(const GutschriftBeleg& b)
{
    std::string bytes = "%PDF-1.4\r\n" + b.nummer + '\0' + "\r\n";
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

std::vector<Dokument> erzeuger(const GutschriftBeleg& b)
{
    return {Dokument{"pdf", {}, roh_bytes(b)}};
}

struct Monat {
    testhilfe::TempOrdner ordner;
    std::unique_ptr<Abrechnungssitzung> sitzung;
    std::int64_t aid = 0;
    std::int64_t mueller = 0;
    std::int64_t weiss = 0;  // without self-billing: his statement is his document

    Monat()
    {
        auto db = std::make_unique<Datenbank>(ordner / "provisionen.db");
        mueller = db->haendler_speichern(vollstaendig("Handy-Eck Müller", "info@handy-eck.de"), {{"freenet", "111"}});
        Haendler w = vollstaendig("Telefonladen Weiß", "laden@weiss.de");
        w.gutschriftverfahren = false;
        weiss = db->haendler_speichern(w, {{"freenet", "222"}});
        aid = db->abrechnung_neu("Oktober 2026");
        ImportErgebnis e;
        e.datei = "a.csv";
        e.sha256 = std::string(64, 'a');
        e.format = "freenet";
        e.positionen = {position("111", "Anna", 10000), position("111", "Max", 5000), position("222", "Lena", 2500)};
        db->importieren(aid, e);
        db->leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
        sitzung = std::make_unique<Abrechnungssitzung>(std::move(db));
        sitzung->oeffnen(aid);
    }
    std::vector<GutschriftZeile> ausstellen(const std::vector<std::int64_t>& ids)
    {
        std::vector<GutschriftZeile> g = gutschriften_ausstellen(*sitzung, ids, "2027-01-03", laden(), erzeuger).gutschriften;
        sitzung->aktualisieren();
        return g;
    }
};

const char* const LESER = R"PY(
import email, email.policy, hashlib, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
print(json.dumps({
    "an": m["To"].addresses[0].addr_spec, "betreff": str(m["Subject"]),
    "text": m.get_body(preferencelist=("plain",)).get_content(),
    "anhaenge": [{"name": t.get_filename(), "sha256": hashlib.sha256(t.get_payload(decode=True)).hexdigest()}
                 for t in m.iter_attachments()],
}, ensure_ascii=False))
)PY";

json lies_entwurf(const fs::path& datei)
{
    std::string ausgabe;
    EXPECT_EQ(testhilfe::python(LESER, {datei.string()}, &ausgabe), 0) << ausgabe;
    return json::parse(ausgabe);
}

std::string sha256(const fs::path& datei)
{
    std::string ausgabe;
    testhilfe::python("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest(), end='')",
                      {datei.string()}, &ausgabe);
    return ausgabe;
}

} // namespace

TEST(Leistungszeitraum, VorschlagAusDenZeitraeumenDerPositionen)
{
    struct Fall {
        std::vector<const char*> zeitraeume;
        std::optional<Leistungszeitraum> erwartet;
    };
    const std::vector<Fall> faelle = {
        {{"2026.10.01-2026.10.07", "2026.10.08-2026.10.14"}, Leistungszeitraum{"2026-10-01", "2026-10-31"}},
        // The month of most positions; a correction of an earlier month does not move it.
        {{"2026.09.28-2026.10.04", "10/2026", "09/2026"}, Leistungszeitraum{"2026-10-01", "2026-10-31"}},
        // On a tie the later month: it is the one being settled.
        {{"Oktober 2026", "November 2026"}, Leistungszeitraum{"2026-11-01", "2026-11-30"}},
        {{"2028-02", "2028-02"}, Leistungszeitraum{"2028-02-01", "2028-02-29"}},  // leap year
        {{"2027-02"}, Leistungszeitraum{"2027-02-01", "2027-02-28"}},
        {{"12.2026"}, Leistungszeitraum{"2026-12-01", "2026-12-31"}},
        {{"KW 41", "Lauf 3", ""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Fall& f : faelle) {
        std::vector<PositionsZeile> positionen;
        for (const char* z : f.zeitraeume)
            positionen.push_back(mit_zeitraum(z));
        EXPECT_EQ(leistungszeitraum_vorschlag(positionen), f.erwartet) << (f.zeitraeume.empty() ? "" : f.zeitraeume[0]);
    }
}

TEST(GutschriftVersand, DateienSindDieGespeichertenBytes)
{
    Monat m;
    const std::vector<GutschriftZeile> g = m.ausstellen({m.mueller});
    ASSERT_EQ(g.size(), 1U);
    const std::vector<Dokument> gespeichert = dokumente(*m.sitzung, g[0].id);
    ASSERT_EQ(gespeichert.size(), 1U);
    testhilfe::TempOrdner ziel;
    // Twice, into a folder that does not exist yet: the second write replaces the first whole.
    for (int mal = 0; mal < 2; ++mal) {
        const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, g[0].id, ziel / "export" / "neu");
        ASSERT_EQ(pfade.size(), 1U);
        EXPECT_EQ(utf8_aus_pfad(pfade[0].filename()), gespeichert[0].dateiname);
        EXPECT_EQ(utf8_aus_pfad(pfade[0].filename()), g[0].nummer + " Handy-Eck Müller.pdf");
        EXPECT_EQ(testhilfe::lies_datei(pfade[0]), gespeichert[0].bytes);
    }
    std::size_t dateien = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ziel / "export" / "neu"))
        ++dateien;
    EXPECT_EQ(dateien, 1U);  // no temporary file left beside it
}

TEST(GutschriftVersand, GueltigSindNurNichtStornierte)
{
    Monat m;
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.mueller).empty());
    const GutschriftZeile erste = m.ausstellen({m.mueller}).at(0);
    ASSERT_EQ(gueltige_dokumente(*m.sitzung, m.mueller).size(), 1U);
    EXPECT_EQ(gueltige_dokumente(*m.sitzung, m.mueller)[0].id, erste.id);
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.weiss).empty());

    const Stornierung s = gutschrift_stornieren(*m.sitzung, erste.id, "2027-01-04", erzeuger);
    m.sitzung->aktualisieren();
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.mueller).empty());
    const GutschriftZeile zweite = m.ausstellen({m.mueller}).at(0);
    ASSERT_EQ(gueltige_dokumente(*m.sitzung, m.mueller).size(), 1U);
    EXPECT_EQ(gueltige_dokumente(*m.sitzung, m.mueller)[0].id, zweite.id);
    EXPECT_NE(zweite.nummer, erste.nummer);
    EXPECT_NE(zweite.nummer, s.storno.nummer);
    // The cancellation's own file is written as stored too.
    testhilfe::TempOrdner ziel;
    const std::vector<fs::path> storno = dokumente_schreiben(*m.sitzung, s.storno.id, ziel.pfad());
    ASSERT_EQ(storno.size(), 1U);
    EXPECT_EQ(utf8_aus_pfad(storno[0].filename()), "Storno " + s.storno.nummer + " Handy-Eck Müller.pdf");
    EXPECT_EQ(testhilfe::lies_datei(storno[0]), dokumente(*m.sitzung, s.storno.id).at(0).bytes);
}

TEST(GutschriftVersand, EntwurfNenntDieGutschriftUndTraegtSie)
{
    Monat m;
    const std::vector<GutschriftZeile> g = m.ausstellen({m.mueller, m.weiss});
    ASSERT_EQ(g.size(), 2U);
    Einstellungen settings = Einstellungen::object();
    settings[ABSENDER_FIRMA] = "Funkzentrale Nord GmbH";
    testhilfe::TempOrdner ziel;
    for (const GutschriftZeile& d : g) {
        const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, d.id, ziel.pfad());
        const fs::path eml = ziel / (d.haendler_name + ".eml");
        ASSERT_TRUE(gutschrift_entwurf_schreiben(*m.sitzung, d, eml, pfade, settings));
        const json e = lies_entwurf(eml);
        ASSERT_EQ(e["anhaenge"].size(), 1U);
        EXPECT_EQ(e["anhaenge"][0]["name"], utf8_aus_pfad(pfade[0].filename()));
        EXPECT_EQ(e["anhaenge"][0]["sha256"], sha256(pfade[0]));
        const std::string text = e["text"];
        if (d.art == DokumentArt::Gutschrift) {
            EXPECT_EQ(e["an"], "info@handy-eck.de");
            EXPECT_EQ(e["betreff"], "Gutschrift " + d.nummer + " – Provisionen Oktober 2026");
            EXPECT_NE(text.find("die Gutschrift " + d.nummer), std::string::npos) << text;
            EXPECT_NE(text.find("Auszuzahlender Betrag: " + fmt(d.brutto)), std::string::npos) << text;
            EXPECT_NE(text.find("Hallo Jürgen Müller,"), std::string::npos) << text;
        } else {
            // A dealer who invoices the shop himself gets his statement as every month.
            EXPECT_EQ(e["an"], "laden@weiss.de");
            EXPECT_EQ(e["betreff"], "Provisionsabrechnung Oktober 2026");
            EXPECT_EQ(text.find("Gutschrift"), std::string::npos) << text;
        }
    }
    // Without an address there is no draft, and no file.
    Haendler ohne = *m.sitzung->db().haendler(m.mueller);
    ohne.email.clear();
    m.sitzung->db().haendler_speichern(ohne, m.sitzung->db().kennungen(m.mueller));
    EXPECT_FALSE(gutschrift_entwurf_schreiben(*m.sitzung, g[0].art == DokumentArt::Gutschrift ? g[0] : g[1],
                                              ziel / "ohne.eml", {}, settings));
    EXPECT_FALSE(fs::exists(ziel / "ohne.eml"));
}
