// Issued documents on their way out: the service period proposed from the statements, the
// stored files written byte for byte, the valid documents of a dealer, and the e-mail draft that
// carries them, read back with Python's email package.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/mail.hpp"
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

// The proposal of a service period is tested on rows that carry nothing but their zeitraum text.
PositionsZeile mit_zeitraum(const char* zeitraum)
{
    PositionsZeile p;
    p.zeitraum = zeitraum;
    return p;
}

// Builds a position as an import delivers it. Together with the provider, kennung decides whose
// payout it becomes: 111 is registered for the first dealer of Monat and 222 for the second. cent
// is the payout in cents.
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
    // The id is 0 because the record is not stored yet; haendler_speichern returns the real one.
    // The third value is the contact person, who turns up in the greeting of the draft.
    Haendler h{0, name, "Jürgen Müller", email, "", 80, true};
    // Telephone and e-mail are needed for the e-invoice as well; a test below clears both and
    // expects issuing to be refused.
    h.telefon = "040 7654321";
    h.strasse = "Marktstraße 1";
    h.plz = "21073";
    h.ort = "Hamburg";
    h.steuernummer = "47/123/45678";
    return h;
}

// The issuer handed to both the candidate list and the issuing call. Its address is complete, so
// any entry reported as missing concerns the dealer.
Aussteller laden()
{
    Aussteller a;
    a.partei = testhilfe::partei("Funkzentrale Nord GmbH", "Hafenstraße 12", "20457", "Hamburg", "22/815/08150");
    return a;
}

// Bytes no text conversion survives: every byte value, CR LF and a NUL.
std::string roh_bytes(const GutschriftBeleg& b)
{
    // The document number is part of the content, so numbered documents differ in their bytes and
    // a mix-up of files is noticed. The NUL is appended as a single character because inside the
    // literal it would end the C string.
    std::string bytes = "%PDF-1.4\r\n" + b.nummer + '\0' + "\r\n";
    // The counter is an int, as an unsigned char would wrap to 0 before reaching 256 and the loop
    // would not end.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Has the shape the issuing and cancelling calls expect of a generator. The file name is left
// empty here; the stored document carries one all the same, which the tests compare.
std::vector<Dokument> erzeuger(const GutschriftBeleg& b)
{
    return {Dokument{"pdf", {}, roh_bytes(b)}};
}

// One settled month in a temporary database with two dealers, one on self-billing and one not.
// Members are destroyed in reverse order, so sitzung lets go of the database before ordner goes
// away.
struct Monat {
    testhilfe::TempOrdner ordner;
    std::unique_ptr<Abrechnungssitzung> sitzung;
    std::int64_t aid = 0;
    std::int64_t mueller = 0;
    std::int64_t weiss = 0;  // without self-billing: his statement is his document

    Monat()
    {
        // All preparation goes through this pointer. It is moved into the session at the end of
        // the constructor, and from then on the database is reached through sitzung->db().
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
        // 10000 + 5000 go to the dealer with 111 and 2500 to the one with 222, so both have
        // something to be paid and can get a document.
        e.positionen = {position("111", "Anna", 10000), position("111", "Max", 5000), position("222", "Lena", 2500)};
        db->importieren(aid, e);
        db->leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
        sitzung = std::make_unique<Abrechnungssitzung>(std::move(db));
        sitzung->oeffnen(aid);
    }
    // Issues for the given dealers with a fixed date and issuer and returns the new documents. The
    // session is refreshed afterwards so that later queries see them; the tests that issue or
    // cancel directly have to do that themselves.
    std::vector<GutschriftZeile> ausstellen(const std::vector<std::int64_t>& ids)
    {
        std::vector<GutschriftZeile> g = gutschriften_ausstellen(*sitzung, ids, "2027-01-03", laden(), erzeuger).gutschriften;
        sitzung->aktualisieren();
        return g;
    }
};

// Prints the draft as one JSON object. Attachments are reduced to name and SHA-256 because JSON
// text cannot hold arbitrary bytes, and ensure_ascii=False keeps umlauts as they are. It looks at
// the first recipient only.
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
    // EXPECT and not ASSERT, since the latter returns without a value and cannot be used in a
    // function that returns json. After a failed script the parse below throws on output that is
    // not JSON.
    EXPECT_EQ(testhilfe::python(LESER, {datei.string()}, &ausgabe), 0) << ausgabe;
    return json::parse(ausgabe);
}

std::string sha256(const fs::path& datei)
{
    std::string ausgabe;
    // end='' suppresses the newline that print adds; with it the digest would not equal the one
    // from the JSON.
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
    // The proposal is a whole calendar month even if the positions cover part of it, as the first
    // case shows. In the second, the week from 28.09. to 04.10. must not count for September
    // alone, or September would win two to one. Texts that name no month give no proposal.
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
        // The message guards against the empty list, where reading element 0 would be out of
        // range.
        EXPECT_EQ(leistungszeitraum_vorschlag(positionen), f.erwartet) << (f.zeitraeume.empty() ? "" : f.zeitraeume[0]);
    }
}

TEST(GutschriftVersand, DateienSindDieGespeichertenBytes)
{
    Monat m;
    const std::vector<GutschriftZeile> g = m.ausstellen({m.mueller});
    ASSERT_EQ(g.size(), 1U);
    // What the database holds is the yardstick; the files written below are compared with it and
    // not with freshly generated bytes.
    const std::vector<Dokument> gespeichert = dokumente(*m.sitzung, g[0].id);
    ASSERT_EQ(gespeichert.size(), 1U);
    testhilfe::TempOrdner ziel;
    // Twice, into a folder that does not exist yet: the second write replaces the first whole.
    for (int mal = 0; mal < 2; ++mal) {
        const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, g[0].id, ziel / "export" / "neu");
        ASSERT_EQ(pfade.size(), 1U);
        // File names are compared as UTF-8 text, because the native encoding of a path differs
        // between platforms and this name contains an umlaut.
        EXPECT_EQ(utf8_aus_pfad(pfade[0].filename()), gespeichert[0].dateiname);
        EXPECT_EQ(utf8_aus_pfad(pfade[0].filename()), "Handy-Eck Müller - Oktober 2026 - Gutschrift " + g[0].nummer + ".pdf");
        EXPECT_EQ(testhilfe::lies_datei(pfade[0]), gespeichert[0].bytes);
    }
    std::size_t dateien = 0;
    // The entry itself is not needed, as the loop just counts files. Two writes under one name
    // must leave exactly one.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ziel / "export" / "neu"))
        ++dateien;
    EXPECT_EQ(dateien, 1U);  // no temporary file left beside it
}

TEST(GutschriftVersand, GueltigSindNurNichtStornierte)
{
    Monat m;
    // Before anything is issued the list is empty; that is a normal answer and not an error.
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.mueller).empty());
    const GutschriftZeile erste = m.ausstellen({m.mueller}).at(0);
    ASSERT_EQ(gueltige_dokumente(*m.sitzung, m.mueller).size(), 1U);
    EXPECT_EQ(gueltige_dokumente(*m.sitzung, m.mueller)[0].id, erste.id);
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.weiss).empty());

    // Takes the original out of the valid documents, and the cancellation does not take its place:
    // the list is empty again until the dealer is issued a new Gutschrift.
    const Stornierung s = gutschrift_stornieren(*m.sitzung, erste.id, "2027-01-04", erzeuger);
    // The cancellation bypasses the helper in Monat, so the session has to be refreshed here
    // before it is asked again.
    m.sitzung->aktualisieren();
    EXPECT_TRUE(gueltige_dokumente(*m.sitzung, m.mueller).empty());
    const GutschriftZeile zweite = m.ausstellen({m.mueller}).at(0);
    ASSERT_EQ(gueltige_dokumente(*m.sitzung, m.mueller).size(), 1U);
    EXPECT_EQ(gueltige_dokumente(*m.sitzung, m.mueller)[0].id, zweite.id);
    // Original, cancellation and replacement each have their own number. A cancelled number is not
    // given out again.
    EXPECT_NE(zweite.nummer, erste.nummer);
    EXPECT_NE(zweite.nummer, s.storno.nummer);
    // The cancellation's own file is written as stored too.
    testhilfe::TempOrdner ziel;
    const std::vector<fs::path> storno = dokumente_schreiben(*m.sitzung, s.storno.id, ziel.pfad());
    ASSERT_EQ(storno.size(), 1U);
    EXPECT_EQ(utf8_aus_pfad(storno[0].filename()), "Handy-Eck Müller - Oktober 2026 - Storno-Gutschrift " + s.storno.nummer + ".pdf");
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
    // The order in which the documents come back is not assumed; the branch below goes by the kind
    // of each one.
    for (const GutschriftZeile& d : g) {
        const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, d.id, ziel.pfad());
        const fs::path eml = ziel / (d.haendler_name + ".eml");
        ASSERT_TRUE(gutschrift_entwurf_schreiben(*m.sitzung, d, eml, pfade, settings));
        const json e = lies_entwurf(eml);
        ASSERT_EQ(e["anhaenge"].size(), 1U);
        EXPECT_EQ(e["anhaenge"][0]["name"], utf8_aus_pfad(pfade[0].filename()));
        // Equal digests show that the attachment survives the transfer encoding unchanged,
        // including the CR LF, the NUL and the high bytes.
        EXPECT_EQ(e["anhaenge"][0]["sha256"], sha256(pfade[0]));
        const std::string text = e["text"];
        if (d.art == DokumentArt::Gutschrift) {
            EXPECT_EQ(e["an"], "info@handy-eck.de");
            EXPECT_EQ(e["betreff"], "Gutschrift " + d.nummer + " – Provisionen Oktober 2026");
            EXPECT_NE(text.find("die Gutschrift " + d.nummer), std::string::npos) << text;
            // The draft quotes the stored gross amount, which is what the dealer receives, and not
            // the net sum.
            EXPECT_NE(text.find("Auszuzahlender Betrag: " + fmt(d.brutto)), std::string::npos) << text;
            EXPECT_NE(text.find("Hallo Jürgen Müller,"), std::string::npos) << text;
        } else {
            // A dealer who invoices the shop himself gets his statement as every month.
            EXPECT_EQ(e["an"], "laden@weiss.de");
            EXPECT_EQ(e["betreff"], "Provisionsabrechnung Oktober 2026");
            // The word must not appear anywhere in his text, since this document is not a
            // Gutschrift and has no number to quote.
            EXPECT_EQ(text.find("Gutschrift"), std::string::npos) << text;
        }
    }
    // Without an address there is no draft, and no file.
    Haendler ohne = *m.sitzung->db().haendler(m.mueller);
    // The document was issued while the address still existed. That the draft is now declined
    // shows that the recipient comes from the dealer's current record.
    ohne.email.clear();
    m.sitzung->db().haendler_speichern(ohne, m.sitzung->db().kennungen(m.mueller));
    // A missing address is reported by returning false, whereas a malformed one throws, as the
    // next test shows. The conditional picks the first dealer's document whichever position it
    // came back in.
    EXPECT_FALSE(gutschrift_entwurf_schreiben(*m.sitzung, g[0].art == DokumentArt::Gutschrift ? g[0] : g[1],
                                              ziel / "ohne.eml", {}, settings));
    EXPECT_FALSE(fs::exists(ziel / "ohne.eml"));
}

// An address that reached the store or the settings file past the dialogs (an older or shared
// database, a hand-edited file) never makes a draft with another header or recipient: the draft
// is refused with the reason, nothing is written.  With a plain address the same document goes out
// to exactly that one recipient.
TEST(GutschriftVersand, AdresseDieKeineIstGibtKeinenEntwurf)
{
    // haendler becomes the recipient and absender the sender. meldung_beginnt is the start of the
    // expected message; nullptr marks the case in which the draft has to be written.
    struct Fall {
        const char* haendler;
        const char* absender;
        const char* meldung_beginnt;
    };
    // Two shapes are tried on each side: a line break followed by another header line, and a
    // closing bracket followed by a second address. For the line breaks the expected text stops
    // before the break, so how the message displays it is left open.
    const Fall faelle[] = {
        {"a@example.com\r\nBcc: x@example.com", "info@funkzentrale.de", "Die Empfängeradresse „a@example.com"},
        {"b@example.com>, c@example.com", "info@funkzentrale.de", "Die Empfängeradresse „b@example.com>, c@example.com“"},
        {"a@example.com", "info@funkzentrale.de\r\nBcc: x@example.com", "Die Absenderadresse „info@funkzentrale.de"},
        {"a@example.com", "info@funkzentrale.de>, c@example.com", "Die Absenderadresse „info@funkzentrale.de>, c"},
        {"a@example.com", "info@funkzentrale.de", nullptr},
    };
    Monat m;
    const std::vector<GutschriftZeile> g = m.ausstellen({m.mueller});
    ASSERT_EQ(g.size(), 1U);
    testhilfe::TempOrdner ziel;
    const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, g[0].id, ziel.pfad());
    for (const Fall& f : faelle) {
        Haendler h = *m.sitzung->db().haendler(m.mueller);
        h.email = f.haendler;
        // The store takes the address as it is. The check under test sits where the draft is
        // written, so it also covers records that did not come through a dialog.
        m.sitzung->db().haendler_speichern(h, m.sitzung->db().kennungen(m.mueller));
        Einstellungen settings = Einstellungen::object();
        settings[ABSENDER_EMAIL] = f.absender;
        const fs::path eml = ziel / "entwurf.eml";
        // All rounds share one file name. Without this removal a draft from another round could be
        // mistaken for the result of this one.
        fs::remove(eml);
        if (!f.meldung_beginnt) {
            ASSERT_TRUE(gutschrift_entwurf_schreiben(*m.sitzung, g[0], eml, pfade, settings));
            std::string ausgabe;
            // Uses its own script because the shared reader looks at one recipient. This one lists
            // all addresses in To and From and tells whether a Bcc header exists.
            ASSERT_EQ(testhilfe::python(R"PY(
import email, email.policy, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
print(json.dumps({"bcc": m["Bcc"] is not None, "an": [a.addr_spec for a in m["To"].addresses],
                  "von": [a.addr_spec for a in m["From"].addresses]}))
)PY",
                                        {eml.string()}, &ausgabe),
                      0)
                << ausgabe;
            EXPECT_EQ(json::parse(ausgabe), json({{"bcc", false}, {"an", {"a@example.com"}}, {"von", {"info@funkzentrale.de"}}}));
            continue;
        }
        try {
            gutschrift_entwurf_schreiben(*m.sitzung, g[0], eml, pfade, settings);
            // Reached only if no exception was thrown; the message then shows the draft that
            // should not exist.
            ADD_FAILURE() << "geschrieben:\n" << testhilfe::lies_datei(eml);
        } catch (const MailAdressFehler& fehler) {
            // Just the address error is caught. Any other exception leaves the test body and is
            // reported by the framework as a failure.
            EXPECT_TRUE(std::string(fehler.what()).starts_with(f.meldung_beginnt)) << fehler.what();
        }
        EXPECT_FALSE(fs::exists(eml)) << f.haendler << " / " << f.absender;
    }
}

// Issuing with the e-invoice: the XRechnung stored beside the PDF in the same transaction, named
// as the export writes it, carrying the PDF as the position list when the settings say so, valid
// under the official rules for the Gutschrift and its cancellation, its totals the stored cents;
// the draft carries both files.
TEST(GutschriftVersand, ERechnungWirdMitAusgestelltGespeichertUndVerschickt)
{
    // Reads several invoices and prints one entry per file in the order of the arguments. round is
    // needed when turning decimals into cents: 1.15 * 100 is 114.99999999999999 in floating point
    // and would be cut to 114. A missing attachment becomes null.
    const char* const LESER_XML = R"PY(
import base64, hashlib, json, sys
import xml.etree.ElementTree as ET
ns = {"ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"}
aus = []
for datei in sys.argv[1:]:
    r = ET.parse(datei).getroot()
    s = r.find(".//ram:SpecifiedTradeSettlementHeaderMonetarySummation", ns)
    cent = lambda n: round(float(s.findtext("ram:" + n, namespaces=ns)) * 100)
    anhang = r.find(".//ram:AttachmentBinaryObject", ns)
    aus.append({"netto": cent("TaxBasisTotalAmount"), "ust": cent("TaxTotalAmount"), "brutto": cent("GrandTotalAmount"),
                "verkaeufer": r.findtext(".//ram:SellerTradeParty/ram:ID", namespaces=ns),
                "iban": r.findtext(".//ram:IBANID", namespaces=ns),
                "anhang": None if anhang is None else hashlib.sha256(base64.b64decode(anhang.text)).hexdigest()})
print(json.dumps(aus))
)PY";
    // Both settings run on a database of their own, so numbers and documents of the first round do
    // not affect the second.
    for (const bool positionsliste : {true, false}) {
        SCOPED_TRACE(positionsliste);
        Monat m;
        Haendler h = *m.sitzung->db().haendler(m.mueller);
        h.iban = "DE89370400440532013000";
        m.sitzung->db().haendler_speichern(h, m.sitzung->db().kennungen(m.mueller));
        // The account number was changed in the database behind the session's back, so the session
        // is refreshed before issuing.
        m.sitzung->aktualisieren();
        // The XRechnung's side: these PDFs are bytes of every value, no PDF to make a ZUGFeRD PDF of.
        ERechnungWahl wahl;
        wahl.zugferd = false;
        wahl.positionsliste = positionsliste;
        // Wraps the plain generator: its PDF stays first and the XML follows, an order the index
        // checks below rely on.
        const DokumentErzeuger mit = mit_erechnung(erzeuger, wahl);
        const std::vector<GutschriftZeile> g =
            gutschriften_ausstellen(*m.sitzung, {m.mueller, m.weiss}, "2027-01-03", laden(), mit).gutschriften;
        m.sitzung->aktualisieren();
        ASSERT_EQ(g.size(), 2U);
        const GutschriftZeile& gs = g[0].art == DokumentArt::Gutschrift ? g[0] : g[1];
        const GutschriftZeile& weiss = g[0].art == DokumentArt::Gutschrift ? g[1] : g[0];
        const std::string stamm = "Handy-Eck Müller - Oktober 2026 - Gutschrift " + gs.nummer;
        const std::vector<Dokument> d = dokumente(*m.sitzung, gs.id);
        ASSERT_EQ(d.size(), 2U);
        EXPECT_EQ(d[0].art, "pdf");
        EXPECT_EQ(d[0].dateiname, stamm + ".pdf");
        EXPECT_EQ(d[1].art, "xml");
        EXPECT_EQ(d[1].dateiname, stamm + ".xml");
        // A dealer who invoices the shop himself gets no e-invoice of ours.
        ASSERT_EQ(dokumente(*m.sitzung, weiss.id).size(), 1U);
        EXPECT_EQ(dokumente(*m.sitzung, weiss.id)[0].dateiname, "Telefonladen Weiß - Oktober 2026 - Abrechnung.pdf");

        // The same wrapped generator is passed again, as the cancellation needs an XML of its own
        // and not a copy of the original's.
        const Stornierung s = gutschrift_stornieren(*m.sitzung, gs.id, "2027-01-04", mit);
        const std::vector<Dokument> sd = dokumente(*m.sitzung, s.storno.id);
        ASSERT_EQ(sd.size(), 2U);
        EXPECT_EQ(sd[1].dateiname, "Handy-Eck Müller - Oktober 2026 - Storno-Gutschrift " + s.storno.nummer + ".xml");

        testhilfe::TempOrdner ziel;
        const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, gs.id, ziel.pfad());
        ASSERT_EQ(pfade.size(), 2U);
        const std::vector<fs::path> storno = dokumente_schreiben(*m.sitzung, s.storno.id, ziel.pfad());
        std::string ausgabe;
        EXPECT_EQ(testhilfe::pruefen("", {pfade[1], storno.at(1)}, &ausgabe), 0) << ausgabe;
        // The summary is checked besides the exit code, so a run that looked at fewer than two
        // files does not pass.
        EXPECT_NE(ausgabe.find("2 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << ausgabe;

        ASSERT_EQ(testhilfe::python(LESER_XML, {pfade[1].string(), storno.at(1).string()}, &ausgabe), 0) << ausgabe;
        const json x = json::parse(ausgabe);
        // Both rows are read again from the database, so the XML is measured against the stored
        // cents and not against values still in memory.
        const GutschriftZeile gespeichert = *m.sitzung->db().gutschrift(gs.id);
        const GutschriftZeile st = *m.sitzung->db().gutschrift(s.storno.id);
        // Pairs each invoice with its own row and PDF. The cancellation's totals are negative in
        // the row and must be negative in the XML too.
        for (const auto& [xml, zeile, pdf] : {std::tuple{x[0], gespeichert, pfade[0]}, std::tuple{x[1], st, storno.at(0)}}) {
            EXPECT_EQ(xml["netto"], zeile.netto);
            EXPECT_EQ(xml["ust"], zeile.ust);
            EXPECT_EQ(xml["brutto"], zeile.brutto);
            // The dealer is the seller although the shop issues the document, and his record id
            // serves as the seller's identifier.
            EXPECT_EQ(xml["verkaeufer"], std::to_string(m.mueller));
            EXPECT_EQ(xml["iban"], "DE89370400440532013000");
            // The embedded list must be the PDF of the same document; the cancellation carries its
            // own PDF and not the one of the original.
            if (positionsliste)
                EXPECT_EQ(xml["anhang"], sha256(pdf));
            else
                EXPECT_TRUE(xml["anhang"].is_null());
        }
        EXPECT_EQ(st.brutto, -gespeichert.brutto);

        Einstellungen settings = Einstellungen::object();
        settings[ABSENDER_FIRMA] = "Funkzentrale Nord GmbH";
        ASSERT_TRUE(gutschrift_entwurf_schreiben(*m.sitzung, gs, ziel / "g.eml", pfade, settings));
        const json e = lies_entwurf(ziel / "g.eml");
        ASSERT_EQ(e["anhaenge"].size(), 2U);
        // Attachments keep the order of the paths passed in, so index i means the same file on
        // both sides.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(e["anhaenge"][i]["name"], utf8_aus_pfad(pfade[i].filename()));
            EXPECT_EQ(e["anhaenge"][i]["sha256"], sha256(pfade[i]));
        }
    }
}

// What the e-invoice asks of the dealer is named before a number is drawn, and nothing is stored.
TEST(GutschriftVersand, OhneTelefonOderEMailWirdNichtsAusgestellt)
{
    Monat m;
    Haendler h = *m.sitzung->db().haendler(m.mueller);
    h.telefon.clear();
    h.email.clear();
    m.sitzung->db().haendler_speichern(h, m.sitzung->db().kennungen(m.mueller));
    m.sitzung->aktualisieren();
    const std::vector<AusstellKandidat> k = ausstell_kandidaten(*m.sitzung, laden());
    // The candidate is looked up by id because the list also covers the other dealer and its order
    // is not assumed.
    const auto mueller = std::find_if(k.begin(), k.end(), [&](const AusstellKandidat& a) { return a.haendler_id == m.mueller; });
    ASSERT_NE(mueller, k.end());
    // The candidate list reports both gaps at once without throwing, so they can be shown before
    // anyone tries to issue.
    EXPECT_EQ(mueller->fehlt, (std::vector<std::string>{"Für „Handy-Eck Müller“ fehlt die Telefonnummer für die E-Rechnung.",
                                                        "Für „Handy-Eck Müller“ fehlt die E-Mail-Adresse für die E-Rechnung."}));
    try {
        // The empty braces stand for the default choice of e-invoice. Issuing has to throw here
        // and must not skip the dealer quietly.
        gutschriften_ausstellen(*m.sitzung, {m.mueller}, "2027-01-03", laden(), mit_erechnung(erzeuger, {}));
        ADD_FAILURE() << "ausgestellt";
    } catch (const UngueltigerWert& e) {
        EXPECT_NE(std::string(e.what()).find("fehlt die Telefonnummer für die E-Rechnung."), std::string::npos) << e.what();
    }
    EXPECT_TRUE(gutschriften(*m.sitzung).empty());
    // The first number of the year is still free, so the failed attempt leaves no gap. The year is
    // that of the issue date, 2027, and not that of the settled month.
    EXPECT_EQ(m.sitzung->db().nummernkreis().naechste_nummer(2027), "GS-2027-0001");
}

// Documents issued before the e-invoice keep exactly what they were stored with: the export
// writes their one PDF under its old name, byte for byte, and no XML is made for them.
TEST(GutschriftVersand, FruehereBelegeBleibenWieAusgestellt)
{
    testhilfe::TempOrdner ordner;
    // Works on a copy, since the test adds a cancellation to the database and the test data has to
    // stay as it is for other runs.
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), ordner / "provisionen.db");
    Abrechnungssitzung sitzung(std::make_unique<Datenbank>(ordner / "provisionen.db"));
    const std::vector<GutschriftZeile> alle = gutschriften(sitzung);
    ASSERT_EQ(alle.size(), 5U);
    for (const GutschriftZeile& g : alle) {
        SCOPED_TRACE(g.id);
        const std::vector<Dokument> d = dokumente(sitzung, g.id);
        ASSERT_EQ(d.size(), 1U);
        const std::vector<fs::path> pfade = dokumente_schreiben(sitzung, g.id, ordner / "export");
        ASSERT_EQ(pfade.size(), 1U);
        // These documents keep the older name pattern: number and dealer, or month and dealer for
        // the statement, which has no number.
        EXPECT_EQ(utf8_aus_pfad(pfade[0].filename()),
                  g.nummer.empty() ? "Abrechnung Dezember 2026 Telefonladen Weißkirchen.pdf"
                                   : g.nummer + " " + g.haendler_name + ".pdf");
        EXPECT_EQ(testhilfe::lies_datei(pfade[0]), d[0].bytes);
    }
    // Their cancellation is a new document and gets its e-invoice; what the old copy of the
    // dealer did not keep (his account) comes from his record now.
    const GutschriftZeile original = *std::find_if(alle.begin(), alle.end(), [](const GutschriftZeile& g) {
        return g.nummer == "GS-2027-0003";
    });
    ERechnungWahl wahl;
    wahl.zugferd = false;
    // The cancellation is built from the stored original, but its files come from the generator
    // passed here, and so it gets an XML the original does not have.
    const Stornierung s = gutschrift_stornieren(sitzung, original.id, "2027-01-05", mit_erechnung(erzeuger, wahl));
    const std::vector<Dokument> d = dokumente(sitzung, s.storno.id);
    ASSERT_EQ(d.size(), 2U);
    // A document created now is named by the current pattern, even though the original it cancels
    // keeps the older one.
    EXPECT_EQ(d[1].dateiname, "Handy-Eck Müller - Dezember 2026 - Storno-Gutschrift " + s.storno.nummer + ".xml");
    EXPECT_NE(d[1].bytes.find("<ram:IBANID>" + sitzung.db().haendler(original.haendler_id)->iban + "</ram:IBANID>"),
              std::string::npos);
    // The stored bytes are written straight to a file for the checker, so the result speaks for
    // the XML in the database and not for the export.
    testhilfe::schreibe_datei(ordner / "storno.xml", d[1].bytes);
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", {ordner / "storno.xml"}, &ausgabe), 0) << ausgabe;
    // The original keeps its one PDF.
    EXPECT_EQ(dokumente(sitzung, original.id).size(), 1U);
}

// A dealer name of 300 characters: his documents are written under names the file system takes,
// cut in his name, with the document's number and extension kept, byte for byte as stored.
TEST(GutschriftVersand, LangerHaendlernameWirdGekuerzt)
{
    Monat m;
    // The name changes letter halfway, which lets the check below prove that a cut falls in the
    // second half and the first 150 characters survive.
    const std::string lang = std::string(150, 'H') + std::string(150, 'y');
    {
        // Opens a second connection and sets the name by SQL, without going through
        // haendler_speichern. The inner block closes this connection before the session reads the
        // database again.
        SQLite::Database db(utf8_aus_pfad(m.sitzung->db().path()), SQLite::OPEN_READWRITE);
        SQLite::Statement umbenennen(db, "UPDATE haendler SET name = ? WHERE id = ?");
        umbenennen.bind(1, lang);
        umbenennen.bind(2, m.mueller);
        umbenennen.exec();
    }
    m.sitzung->aktualisieren();
    const GutschriftZeile g = m.ausstellen({m.mueller}).at(0);
    testhilfe::TempOrdner ziel;
    const std::vector<fs::path> pfade = dokumente_schreiben(*m.sitzung, g.id, ziel.pfad());
    const std::vector<Dokument> gespeichert = dokumente(*m.sitzung, g.id);
    ASSERT_EQ(pfade.size(), gespeichert.size());
    for (std::size_t i = 0; i < pfade.size(); ++i) {
        const std::string name = utf8_aus_pfad(pfade[i].filename());
        // size() counts UTF-8 bytes, and 255 bytes is the usual limit for one file name on Linux
        // file systems. Dealer name, number and extension have to fit into it together.
        EXPECT_LE(name.size(), 255U) << name;
        EXPECT_TRUE(name.starts_with(std::string(150, 'H'))) << name;
        // The extension is taken from the stored name, so the check holds for each kind of file.
        // Cutting at the end of the whole name would lose the number, and documents of the same
        // dealer could then overwrite each other.
        EXPECT_TRUE(name.ends_with(" - Gutschrift " + g.nummer + utf8_aus_pfad(pfad_aus_utf8(gespeichert[i].dateiname).extension())))
            << name;
        EXPECT_EQ(testhilfe::lies_datei(pfade[i]), gespeichert[i].bytes) << name;
    }
}
