// Paying the dealers through the session on a real SQLite file: open amounts with the reasons of
// those not paid, three months of carried balances, every file read back and passed through the
// official SEPA validator, the amounts equal to the documents' gross amounts to the cent, never
// paid twice (a second run, the store's own refusal, re-inclusion only when confirmed), the
// runs a crash left incomplete, the remittance texts, and the migration of a version 4 file.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QFile>
#include <QXmlStreamReader>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/zahlungen.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// The party is filled by position, so a change to the order of its fields has to be followed here.
// The rate of 19 % explains the gross amounts in the tests: 10000 cents net become 11900.
Aussteller betrieb()
{
    Aussteller a;
    a.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "", "", "151/815/08156", "", false, "", ""};
    a.satz = 19;
    return a;
}

// The account the transfers are paid from. Its BIC is empty, so the files also have to be valid
// without one for the payer.
const sepa::Konto KONTO{"Handy-Eck GmbH", "DE02120300000000202051", "", "Erfurt", "DE"};

// Takes the place of the PDF writer when documents are issued or cancelled. A short text is
// enough, because the tests look at amounts, numbers and states and not at the printed page.
std::vector<Dokument> text_beleg(const GutschriftBeleg& b)
{
    return {{"pdf", "", "%TEXT\n" + b.ueberschrift() + "\n" + b.bezug() + "\n"}};
}

// One transfer as the file states it.
struct Ueberweisung {
    // The name as the bank gets it, which can differ from the stored one: the dealer Müller
    // appears as "Mueller".
    std::string name;
    Cent betrag = 0;
    std::string ende_zu_ende;
    std::string zweck;
    bool operator==(const Ueberweisung&) const = default;
};

// Reads the file independently of the code that wrote it. Each CdtTrfTxInf opens a new entry, and
// the elements after it fill the latest one; whatever comes before the first transfer is skipped.
// Amounts use a point in the file but parse_cent is given a comma, so "119.00" becomes "119,00"
// and then 11900.
std::vector<Ueberweisung> lies_ueberweisungen(const fs::path& datei)
{
    QFile f(QString::fromStdString(utf8_aus_pfad(datei)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    std::vector<Ueberweisung> liste;
    bool im_glaeubiger = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Handled before the start-element filter, which would otherwise drop the end tag and
        // leave the flag set. The flag is needed because Nm is also used for parties other than
        // the creditor.
        if (xml.isEndElement() && xml.name() == u"Cdtr")
            im_glaeubiger = false;
        if (!xml.isStartElement())
            continue;
        // The name refers to the reader's current element, so it is compared before
        // readElementText moves the reader on.
        const auto name = xml.name();
        if (name == u"CdtTrfTxInf")
            liste.emplace_back();
        else if (name == u"Cdtr")
            im_glaeubiger = true;
        else if (liste.empty())
            continue;
        else if (name == u"EndToEndId")
            liste.back().ende_zu_ende = xml.readElementText().toStdString();
        else if (name == u"InstdAmt")
            liste.back().betrag = parse_cent(xml.readElementText().replace(u'.', u',').toStdString());
        else if (name == u"Nm" && im_glaeubiger)
            liste.back().name = xml.readElementText().toStdString();
        else if (name == u"Ustrd")
            liste.back().zweck = xml.readElementText().toStdString();
    }
    // A syntax error also ends the loop, leaving a list that is merely shorter, so it has to be
    // checked separately.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return liste;
}

// Passes when the validator accepts the file; otherwise its output is shown as the reason.
void gueltig(const fs::path& datei)
{
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--sepa", {datei}, &ausgabe), 0) << ausgabe;
}

// Müller (IBAN, 100 %), Schulze (no IBAN yet), Ohne (IBAN, no self-billing: he invoices
// himself), Minus (IBAN, Kleinunternehmer, only cancelled contracts in October).
struct Monate : ::testing::Test {
    // The order of these members matters. The paths are built from the folder, and the session,
    // declared last, is destroyed first, so the database is closed before its folder goes away.
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    fs::path ordner = tmp / "export";
    std::int64_t mueller = 0, schulze = 0, ohne = 0, minus = 0;
    // Held by pointer so that a test can close the store in the middle and open the same file
    // again.
    std::unique_ptr<Abrechnungssitzung> s;

    static Haendler haendler(const char* name, const char* iban)
    {
        // The id 0 marks a dealer not stored yet; saving returns the real one. With a share of 100
        // the commissions reach the dealer undiminished.
        Haendler h{0, name, "", "", "", 100, true};
        h.strasse = "Bahnhofstraße 7";
        h.plz = "12345";
        h.ort = "Musterstadt";
        h.steuernummer = "21/815/08150";
        h.telefon = "0361 654321";
        h.email = "info@haendler.de";
        h.iban = iban;
        return h;
    }

    // Gives each dealer one freenet identifier, "111" to "444". The months list their commissions
    // under these identifiers, and that is how an amount reaches its dealer.
    void SetUp() override
    {
        s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(pfad));
        Datenbank& db = s->db();
        mueller = db.haendler_speichern(haendler("Müller", "DE89370400440532013000"), {{"freenet", "111"}});
        schulze = db.haendler_speichern(haendler("Schulze", ""), {{"freenet", "222"}});
        Haendler o = haendler("Ohne", "DE12500105170648489890");
        o.gutschriftverfahren = false;
        ohne = db.haendler_speichern(o, {{"freenet", "333"}});
        Haendler m = haendler("Minus", "DE64120300000001234567");
        m.kleinunternehmer = true;
        minus = db.haendler_speichern(m, {{"freenet", "444"}});
    }

    // A settlement of one month with the given commissions (kennung → cents), issued on `datum`.
    std::vector<GutschriftZeile> monat(const char* titel, const char* von, const char* bis,
                                       const std::vector<std::pair<const char*, Cent>>& betraege, const char* datum)
    {
        // Follows the path of a real month: create the settlement, set its period, import, open it
        // in the session and issue. Opening has to come before the candidates are asked for, as
        // they are taken from the session.
        Datenbank& db = s->db();
        const std::int64_t aid = db.abrechnung_neu(titel);
        db.leistungszeitraum_setzen(aid, von, bis);
        ImportErgebnis e;
        e.datei = std::string(titel) + ".csv";
        e.sha256 = std::string(64, titel[0]);
        e.format = "freenet";
        for (const auto& [kennung, cent] : betraege)
            e.positionen.push_back(testhilfe::position("freenet", kennung, "Aktivierung", "Kunde", "Name", cent));
        db.importieren(aid, e);
        s->oeffnen(aid);
        std::vector<std::int64_t> ids;
        // Issues for everyone the session offers, including Ohne, who gets a document but is not
        // paid through a run.
        for (const AusstellKandidat& k : ausstell_kandidaten(*s, betrieb()))
            ids.push_back(k.haendler_id);
        return gutschriften_ausstellen(*s, ids, datum, betrieb(), text_beleg).gutschriften;
    }

    // Creates a run dated `tag` and executed on the next weekday. The session is refreshed first
    // because tests also write to the store directly, as with Schulze's IBAN. Ids in `erneut` are
    // paid Gutschriften that may be paid once more.
    Zahlungslauf zahlen(QDate tag, std::vector<std::int64_t> erneut = {})
    {
        s->aktualisieren();
        return zahlungslauf_erstellen(*s, {tag, naechster_werktag(tag), ordner, std::move(erneut)}, KONTO, true);
    }

    // Returns null when the dealer has nothing open. The result points into a static list that the
    // next call replaces, so use it at once and do not keep it across calls.
    const OffenerBetrag* offen(std::int64_t haendler_id) const
    {
        static std::vector<OffenerBetrag> liste;
        liste = offene_betraege(*s);
        for (const OffenerBetrag& o : liste)
            if (o.haendler_id == haendler_id)
                return &o;
        return nullptr;
    }

    // Returns a reference into the given list, so that list has to outlive it; do not pass a
    // temporary. A dealer without a document is an error in the test and throws.
    const GutschriftZeile& von(const std::vector<GutschriftZeile>& belege, std::int64_t haendler_id) const
    {
        for (const GutschriftZeile& g : belege)
            if (g.haendler_id == haendler_id)
                return g;
        throw std::runtime_error("kein Beleg");
    }

    // Each stored transfer is the sum of its documents' gross amounts, and the file says so.
    void passt(const Zahlungslauf& z)
    {
        // Validated before it is read, so that a broken file is reported by the validator and not
        // just as differing amounts.
        gueltig(z.datei);
        const std::vector<Ueberweisung> datei = lies_ueberweisungen(z.datei);
        ASSERT_EQ(datei.size(), z.zahlungen.size());
        for (std::size_t i = 0; i < datei.size(); ++i) {
            // Negative documents count with their sign. Minus's transfer in December is -10500 +
            // 20000 = 9500 cents.
            Cent summe = 0;
            for (const std::int64_t id : z.zahlungen[i].belege)
                summe += s->db().gutschrift(id)->brutto;
            EXPECT_EQ(z.zahlungen[i].betrag, summe);
            EXPECT_EQ(datei[i].betrag, summe);
            EXPECT_EQ(datei[i].ende_zu_ende, z.zahlungen[i].ende_zu_ende);
            EXPECT_EQ(datei[i].zweck, z.zahlungen[i].verwendungszweck);
        }
    }
};

} // namespace

// The dealers cover the possible outcomes: paid at once, paid later once an IBAN is known, carried
// over until the balance is positive, and never paid here because he invoices himself.
TEST_F(Monate, DreiMonateMitVerrechnetenSaldenUndGruenden)
{
    // October: Müller 100,00 net, Schulze 50,00, Ohne 40,00, Minus 105,00 to his debit.
    const std::vector<GutschriftZeile> okt =
        monat("Oktober 2026", "2026-10-01", "2026-10-31", {{"111", 10000}, {"222", 5000}, {"333", 4000}, {"444", -10500}},
              "2026-11-03");
    ASSERT_EQ(okt.size(), 4u);
    // Müller's 10000 cents get 19 % VAT, which makes 11900. Minus is a Kleinunternehmer, so his
    // gross is equal to his net.
    EXPECT_EQ(von(okt, mueller).brutto, 11900);
    EXPECT_EQ(von(okt, minus).brutto, -10500);

    // Who is paid and why the others are not.
    std::map<std::string, std::pair<Cent, std::string>> gezeigt;
    for (const OffenerBetrag& o : offene_betraege(*s))
        gezeigt[o.name] = {o.betrag, o.grund};
    // An empty reason means the amount will be paid. Ohne's 4000 cents stay without VAT, while
    // Schulze's 5000 become 5950.
    EXPECT_EQ(gezeigt, (std::map<std::string, std::pair<Cent, std::string>>{
                           {"Minus", {-10500, "Betrag zu seinen Lasten: −105,00 € – wird mit der nächsten Gutschrift verrechnet"}},
                           {"Müller", {11900, ""}},
                           {"Ohne", {4000, "rechnet selbst ab"}},
                           {"Schulze", {5950, "keine IBAN"}}}));

    const Zahlungslauf z1 = zahlen(QDate(2026, 11, 3));
    EXPECT_EQ(z1.datei, ordner / pfad_aus_utf8("Überweisungen 2026-11-03.xml"));
    EXPECT_EQ(z1.lauf.ausfuehrung, "2026-11-04");
    passt(z1);
    EXPECT_EQ(lies_ueberweisungen(z1.datei),
              (std::vector<Ueberweisung>{{"Mueller", 11900, von(okt, mueller).nummer,
                                          "Gutschrift " + von(okt, mueller).nummer + " Provision Oktober 2026"}}));
    // The run also reports the dealers it left out, here all but Müller.
    EXPECT_EQ(z1.nicht_bezahlt.size(), 3u);

    // November: Müller's paid October Gutschrift is cancelled (its storno stays open, negative)
    // and he earns 50,00 net; Schulze has an IBAN now; Minus earns 200,00.
    {
        // The dealer is read, changed and saved whole. His identifiers are passed along again,
        // since saving takes them together with the dealer.
        Haendler h = *s->db().haendler(schulze);
        h.iban = "DE75512108001245126199";
        s->db().haendler_speichern(h, s->db().kennungen(schulze));
    }
    const GutschriftZeile storno =
        gutschrift_stornieren(*s, von(okt, mueller).id, "2026-12-03", text_beleg).storno;
    const std::vector<GutschriftZeile> nov =
        monat("November 2026", "2026-11-01", "2026-11-30", {{"111", 5000}, {"444", 20000}}, "2026-12-03");
    ASSERT_TRUE(offen(mueller));
    // The cancellation of -11900 outweighs November's 5950 and leaves -5950, so Müller drops out
    // of the next run although he has earned something.
    EXPECT_EQ(offen(mueller)->betrag, -11900 + 5950);
    EXPECT_EQ(offen(mueller)->grund, "Betrag zu seinen Lasten: −59,50 € – wird mit der nächsten Gutschrift verrechnet");

    const Zahlungslauf z2 = zahlen(QDate(2026, 12, 4));
    passt(z2);
    EXPECT_EQ(z2.lauf.ausfuehrung, "2026-12-07");  // a Friday's next weekday is Monday
    const std::vector<Ueberweisung> u2 = lies_ueberweisungen(z2.datei);
    ASSERT_EQ(u2.size(), 2u);
    // Both documents settled by the transfer appear in its id and its text. The id keeps their
    // order, October before November, while the text names the positive one first and puts the
    // negative one after "abzgl.".
    EXPECT_EQ(u2[0], (Ueberweisung{"Minus", 9500, von(okt, minus).nummer + "+" + von(nov, minus).nummer,
                                   "Gutschrift " + von(nov, minus).nummer + " abzgl. " + von(okt, minus).nummer +
                                       " Provision Oktober 2026, November 2026"}));
    // Schulze's transfer is his October Gutschrift, which had waited for an IBAN; he has no
    // document for November.
    EXPECT_EQ(u2[1].name, "Schulze");
    EXPECT_EQ(u2[1].betrag, 5950);

    // December: Müller's 100,00 net brings him back above zero: the storno is netted.
    const std::vector<GutschriftZeile> dez =
        monat("Dezember 2026", "2026-12-01", "2026-12-31", {{"111", 10000}}, "2027-01-03");
    const Zahlungslauf z3 = zahlen(QDate(2027, 1, 3));
    passt(z3);
    const std::vector<Ueberweisung> u3 = lies_ueberweisungen(z3.datei);
    ASSERT_EQ(u3.size(), 1u);
    // Three documents in one transfer: -11900 + 5950 + 11900 = 5950 cents. The first October
    // Gutschrift is not among them, as it was paid in the first run.
    EXPECT_EQ(u3[0].betrag, -11900 + 5950 + 11900);
    EXPECT_EQ(u3[0].zweck, "Gutschriften " + von(nov, mueller).nummer + ", " + von(dez, mueller).nummer +
                               " abzgl. Storno " + storno.nummer + " Provision Oktober 2026, November 2026, Dezember 2026");

    // The states in the list.
    const std::map<std::int64_t, std::string> stand = zahlungsstaende(*s);
    // The cancelled Gutschrift still counts as handed over, because the money did go out. Its
    // cancellation and other negative documents are shown as netted, not as paid.
    EXPECT_EQ(stand.at(von(okt, mueller).id), "zur Zahlung übergeben am 03.11.2026 („Überweisungen 2026-11-03.xml“)");
    EXPECT_EQ(stand.at(storno.id), "verrechnet");
    EXPECT_EQ(stand.at(von(okt, minus).id), "verrechnet");
    EXPECT_EQ(stand.at(von(nov, minus).id), "zur Zahlung übergeben am 04.12.2026 („Überweisungen 2026-12-04.xml“)");
    EXPECT_EQ(stand.at(von(okt, ohne).id), "rechnet selbst ab");
    EXPECT_EQ(stand.at(von(dez, mueller).id), "zur Zahlung übergeben am 03.01.2027 („Überweisungen 2027-01-03.xml“)");

    // Over the three months each dealer paid through us got exactly his documents' gross sum.
    for (const std::int64_t h : {mueller, schulze, minus}) {
        Cent gezahlt = 0;
        for (const Zahlungslauf* z : {&z1, &z2, &z3})
            for (const ZahlungZeile& zz : z->zahlungen)
                gezahlt += zz.haendler_id == h ? zz.betrag : 0;
        Cent belege = 0;
        for (const GutschriftZeile& g : s->db().gutschriften({std::nullopt, h, std::nullopt}))
            belege += g.brutto;
        EXPECT_EQ(gezahlt, belege) << h;
    }
    // Only Ohne's own invoice is left.
    const std::vector<OffenerBetrag> rest = offene_betraege(*s);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].haendler_id, ohne);
}

TEST_F(Monate, NieZweimalGezahltAusserMitBestaetigung)
{
    const std::vector<GutschriftZeile> okt =
        monat("Oktober 2026", "2026-10-01", "2026-10-31", {{"111", 10000}}, "2026-11-03");
    // Refers into the list above, which therefore has to stay alive for the rest of the test.
    const GutschriftZeile& gs = von(okt, mueller);
    // A temporary file a crash left before its run was stored goes with the next run.
    fs::create_directories(ordner);
    testhilfe::schreibe_datei(ordner / pfad_aus_utf8("~Überweisungen 2026-11-02.xml.tmp"), "<Document/>");
    const Zahlungslauf z1 = zahlen(QDate(2026, 11, 3));
    EXPECT_FALSE(fs::exists(ordner / pfad_aus_utf8("~Überweisungen 2026-11-02.xml.tmp")));

    // A second run has nothing left to pay and writes no file.
    EXPECT_THROW(zahlen(QDate(2026, 11, 3)), UngueltigerWert);
    // Counts everything in the folder: the first run's file alone is left, with no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);

    // The store itself refuses the paid Gutschrift, naming the earlier run.
    ZahlungslaufEntwurf e{"x.xml", utf8_aus_pfad(ordner / "x.xml"), utf8_aus_pfad(ordner / "~x.tmp"), "2026-11-03",
                          "2026-11-04", "M1", {{mueller, "Müller", "DE89370400440532013000", "", 11900, "E", "Z", {gs.id}}}, {}};
    // Written as try and catch because the message and the id are checked as well, which
    // EXPECT_THROW does not allow. The explicit failure covers the case that nothing is thrown.
    try {
        s->db().zahlungslauf_speichern(e);
        ADD_FAILURE() << "angenommen";
    } catch (const BereitsGezahlt& f) {
        EXPECT_EQ(std::string(f.what()), "Die Gutschrift " + gs.nummer +
                                             " wurde bereits am 03.11.2026 mit „Überweisungen 2026-11-03.xml“ zur Zahlung "
                                             "übergeben.");
        EXPECT_EQ(f.gutschrift_id(), gs.id);
    }
    // Nor can a raw insert put it in a second transfer without the mark.
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READWRITE);
        // SQLite applies foreign keys per connection and usually starts with them off, so this raw
        // connection has to switch them on itself.
        roh.exec("PRAGMA foreign_keys = ON");
        roh.exec("INSERT INTO zahlungslauf (dateiname, pfad, datum, ausfuehrung, erstellt, nachricht_id) "
                 "VALUES ('y.xml', 'y.xml', '2026-11-03', '2026-11-04', '', 'M')");
        // Here last_insert_rowid() is the run just inserted; in the next statement it is this
        // transfer. The inserts must stay in this order with none in between.
        roh.exec("INSERT INTO zahlung (lauf_id, haendler_id, empfaenger, iban, bic, betrag, ende_zu_ende, "
                 "verwendungszweck) VALUES (last_insert_rowid(), " + std::to_string(mueller) + ", '', '', '', 1, '', '')");
        EXPECT_THROW(roh.exec("INSERT INTO zahlung_beleg (zahlung_id, gutschrift_id) VALUES (last_insert_rowid(), " +
                              std::to_string(gs.id) + ")"),
                     SQLite::Exception);
        // The run and its transfer were stored before the refused insert, so they are removed
        // again and do not disturb the real run that follows.
        roh.exec("DELETE FROM zahlungslauf WHERE dateiname = 'y.xml'");
    }

    // Confirmed, it is paid again, into a file of its own name of the same day.
    std::vector<OffenerBetrag> wieder = offene_betraege(*s, {gs.id});
    // Passing the id brings the paid Gutschrift back into the list, together with the earlier run
    // that paid it, so a user can be told what he is confirming.
    ASSERT_EQ(wieder.size(), 1u);
    EXPECT_EQ(wieder[0].frueher.at(gs.id).dateiname, "Überweisungen 2026-11-03.xml");
    const Zahlungslauf z2 = zahlen(QDate(2026, 11, 3), {gs.id});
    // The number in the name keeps the first file of the day from being overwritten.
    EXPECT_EQ(z2.datei.filename(), pfad_aus_utf8("Überweisungen 2026-11-03 (2).xml"));
    passt(z2);
    EXPECT_EQ(lies_ueberweisungen(z2.datei), lies_ueberweisungen(z1.datei));
    // The confirmation holds for one run only. The next call without the id again finds nothing to
    // pay.
    EXPECT_THROW(zahlen(QDate(2026, 11, 3)), UngueltigerWert);
}

// A run a crash left behind between its commit and the end of its rename: opening the store
// finishes it when its file is there under either name, and drops it when neither is.
TEST_F(Monate, AbgebrocheneLaeufeWerdenBeimOeffnenAbgeglichen)
{
    monat("Oktober 2026", "2026-10-01", "2026-10-31", {{"111", 10000}, {"444", 5000}}, "2026-11-03");
    // Taken before the runs are stored, as a record of which document belongs to which run later
    // on.
    const std::vector<GutschriftZeile> offen_vorher = s->db().offene_belege();
    ASSERT_EQ(offen_vorher.size(), 2u);
    fs::create_directories(ordner);
    // Makes a run with one transfer for one document. Storing it writes no files, so the test
    // places files by hand to imitate the moment of the crash. The temporary name is "~", the
    // final name and ".tmp".
    const auto lauf = [&](const std::string& name, const GutschriftZeile& g) {
        return ZahlungslaufEntwurf{name, utf8_aus_pfad(ordner / name), utf8_aus_pfad(ordner / ("~" + name + ".tmp")),
                                   "2026-11-03", "2026-11-04", "M", {{g.haendler_id, "X", "DE89370400440532013000", "", g.brutto, "E", "Z", {g.id}}}, {}};
    };
    // One with its temporary file only, one with neither file.
    const ZahlungslaufZeile a = s->db().zahlungslauf_speichern(lauf("a.xml", offen_vorher[0]));
    testhilfe::schreibe_datei(ordner / "~a.xml.tmp", "<Document/>");
    // The draft does not mention the PDF list; it is found through the name of the XML file,
    // "~a.pdf.tmp" beside "~a.xml.tmp".
    testhilfe::schreibe_datei(ordner / "~a.pdf.tmp", "%PDF");
    const ZahlungslaufZeile b = s->db().zahlungslauf_speichern(lauf("b.xml", offen_vorher[1]));
    // b's list was written, its file was not (a temporary file gone by another hand).
    testhilfe::schreibe_datei(ordner / "~b.pdf.tmp", "%PDF");
    // A stored run claims its documents even while unfinished, so a crash at this point cannot
    // make them payable a second time.
    EXPECT_TRUE(s->db().offene_belege().empty());
    // Closes the store; opening it again below is what starts the reconciliation.
    s.reset();

    Datenbank db(pfad);
    // Run a is completed: both temporary files have moved to their final names. Run b has no XML
    // under either name, so its list is deleted and not kept as proof of a payment that never
    // left.
    EXPECT_TRUE(fs::exists(ordner / "a.xml"));
    EXPECT_FALSE(fs::exists(ordner / "~a.xml.tmp"));
    EXPECT_EQ(testhilfe::lies_datei(ordner / "a.pdf"), "%PDF");
    EXPECT_FALSE(fs::exists(ordner / "~a.pdf.tmp"));
    EXPECT_FALSE(fs::exists(ordner / "~b.pdf.tmp"));
    EXPECT_FALSE(fs::exists(ordner / "b.pdf"));
    EXPECT_TRUE(db.zahlungslauf(a.id)->fertig());
    EXPECT_FALSE(db.zahlungslauf(b.id));
    // Dropping run b releases its document, which can then be paid by a later run. The document of
    // run a stays taken.
    ASSERT_EQ(db.offene_belege().size(), 1u);
    EXPECT_EQ(db.offene_belege()[0].id, offen_vorher[1].id);

    // One whose rename was done but not marked: completed, file untouched.
    const ZahlungslaufZeile c = db.zahlungslauf_speichern(lauf("c.xml", offen_vorher[1]));
    // Only the final file exists here, as after a crash between the rename and the mark.
    testhilfe::schreibe_datei(ordner / "c.xml", "<Document/>");
    // The pair counts completed and dropped runs. The second call below returns zeros, so
    // reconciling again changes nothing.
    EXPECT_EQ(db.zahlungslaeufe_abgleichen(), std::make_pair(1, 0));
    EXPECT_TRUE(db.zahlungslauf(c.id)->fertig());
    EXPECT_EQ(testhilfe::lies_datei(ordner / "c.xml"), "<Document/>");
    EXPECT_EQ(db.zahlungslaeufe_abgleichen(), std::make_pair(0, 0));
}

TEST(Zahlungstexte, VerwendungszweckUndEndToEndId)
{
    // Sets only the kind, number, gross amount and settlement title, which are what the texts in
    // this test depend on.
    const auto beleg = [](DokumentArt art, std::string nummer, Cent brutto, std::string titel) {
        GutschriftZeile g;
        g.art = art;
        g.nummer = std::move(nummer);
        g.brutto = brutto;
        g.abrechnung_titel = std::move(titel);
        return g;
    };
    const GutschriftZeile nov12 = beleg(DokumentArt::Gutschrift, "GS-2026-0012", 11900, "November 2026");
    const GutschriftZeile storno = beleg(DokumentArt::Storno, "GS-2027-0005", -5000, "Oktober 2026");
    const GutschriftZeile negativ = beleg(DokumentArt::Gutschrift, "GS-2027-0007", -300, "Dezember 2026");
    const GutschriftZeile umlaut = beleg(DokumentArt::Gutschrift, "GS-2027-0008", 100, "März 2027");
    std::vector<GutschriftZeile> viele;
    for (int i = 1; i <= 20; ++i)
        viele.push_back(beleg(DokumentArt::Gutschrift, "GS-2027-" + std::to_string(1000 + i), 100, "Januar 2027"));

    struct Fall {
        std::vector<GutschriftZeile> belege;
        std::string zweck;
        std::string id;
    };
    // Two numbers joined by "+" take 25 characters, but three would take 38, over SEPA's limit of
    // 35, so the id becomes the first number and the count of the others. A negative Gutschrift
    // goes behind "abzgl." without the word "Storno". With 20 documents, seven numbers and the
    // ending make 127 characters; an eighth would make 141, over the limit of 140, and the periods
    // are left out.
    const std::vector<Fall> faelle = {
        {{nov12}, "Gutschrift GS-2026-0012 Provision November 2026", "GS-2026-0012"},
        {{storno, nov12}, "Gutschrift GS-2026-0012 abzgl. Storno GS-2027-0005 Provision Oktober 2026, November 2026",
         "GS-2027-0005+GS-2026-0012"},
        {{negativ, nov12, storno},
         "Gutschrift GS-2026-0012 abzgl. GS-2027-0007, Storno GS-2027-0005 Provision Dezember 2026, November 2026, "
         "Oktober 2026",
         "GS-2027-0007+2"},
        {{umlaut}, "Gutschrift GS-2027-0008 Provision Maerz 2027", "GS-2027-0008"},
        {viele,
         "Gutschriften GS-2027-1001, GS-2027-1002, GS-2027-1003, GS-2027-1004, GS-2027-1005, GS-2027-1006, "
         "GS-2027-1007 u. a. (20 Belege)",
         "GS-2027-1001+19"},
    };
    for (const Fall& f : faelle) {
        const std::string zweck = verwendungszweck(f.belege);
        EXPECT_EQ(zweck, f.zweck);
        // The limits are checked apart from the expected texts, so a case added later with a wrong
        // expectation still cannot exceed them unnoticed.
        EXPECT_LE(zweck.size(), sepa::ZWECK_LAENGE);
        EXPECT_EQ(ende_zu_ende_id(f.belege), f.id);
        EXPECT_LE(ende_zu_ende_id(f.belege).size(), sepa::KENNUNG_LAENGE);
    }
}

// The result is always later than the given day, so a Monday leads to Tuesday. Only weekends are
// skipped: 1 January 2027 is a Friday and is accepted although it is a holiday.
TEST(Zahlungstexte, AusfuehrungAmNaechstenWerktag)
{
    // Thursday 31.12.2026 … Monday 04.01.2027.
    const std::vector<std::pair<QDate, QDate>> faelle = {
        {QDate(2026, 12, 31), QDate(2027, 1, 1)}, {QDate(2027, 1, 1), QDate(2027, 1, 4)},
        {QDate(2027, 1, 2), QDate(2027, 1, 4)},   {QDate(2027, 1, 3), QDate(2027, 1, 4)},
        {QDate(2027, 1, 4), QDate(2027, 1, 5)},
    };
    for (const auto& [heute, tag] : faelle)
        EXPECT_EQ(naechster_werktag(heute), tag) << heute.toString().toStdString();
}

// The issued demo month as version 4's own store wrote it: every row of every table it had reads
// the same after the migration, nothing is paid yet, and its Gutschriften are open to be paid.
TEST(ZahlungenMigration, Version4BehaeltJedeZeileUndJedenBetrag)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    // Works on a copy, because opening the store migrates the file in place and would change the
    // test data.
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), pfad);
    std::vector<std::string> tabellen;
    std::map<std::string, std::string> vorher;
    // Each table in the columns it had: later versions add columns to old tables.
    std::map<std::string, std::string> spalten;
    // Turns a table into one text for comparison. The column lists are captured by reference
    // because they are filled later, and they have to be there before the first call. Sorting by
    // the first two columns requires at least two in each table.
    const auto inhalt = [&spalten](SQLite::Database& db, const std::string& t) {
        std::string text;
        SQLite::Statement q(db, "SELECT " + spalten[t] + " FROM " + t + " ORDER BY 1, 2");
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                text += (q.getColumn(i).isNull() ? std::string("NULL") : q.getColumn(i).getString()) + "|";
            text += "\n";
        }
        return text;
    };
    Cent brutto_vorher = 0;
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        // Makes sure the test file really has the old version; otherwise there would be no
        // migration to test.
        ASSERT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(), "4");
        SQLite::Statement q(roh, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (q.executeStep())
            tabellen.push_back(q.getColumn(0).getString());
        for (const std::string& t : tabellen) {
            SQLite::Statement c(roh, "SELECT name FROM pragma_table_info(?)");
            c.bind(1, t);
            while (c.executeStep())
                spalten[t] += (spalten[t].empty() ? "" : ", ") + c.getColumn(0).getString();
            vorher[t] = inhalt(roh, t);
        }
        // Guards against an empty test file, with which all the comparisons below would succeed
        // without showing anything.
        EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM position").getInt(), 270);
        brutto_vorher = roh.execAndGet("SELECT sum(brutto) FROM gutschrift").getInt64();
    }
    // Opening the store performs the migration. The read-only connection above is closed by then,
    // because its block has ended.
    Abrechnungssitzung s(std::make_unique<Datenbank>(pfad));
    {
        SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
        EXPECT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(),
                  std::to_string(SCHEMA_VERSION));
        for (const std::string& t : tabellen) {
            // The meta table holds the schema version, which has to change, so it is left out of
            // the comparison.
            if (t != "meta") {
                EXPECT_EQ(inhalt(roh, t), vorher[t]) << t;
            }
        }
        for (const char* t : {"zahlungslauf", "zahlung", "zahlung_beleg"})
            EXPECT_EQ(roh.execAndGet(std::string("SELECT count(*) FROM ") + t).getInt(), 0) << t;
        EXPECT_EQ(roh.execAndGet("PRAGMA integrity_check").getString(), "ok");
        SQLite::Statement verwaist(roh, "PRAGMA foreign_key_check");
        EXPECT_FALSE(verwaist.executeStep());
    }
    Cent offen = 0;
    for (const OffenerBetrag& o : offene_betraege(s))
        offen += o.betrag;
    // Amounts that cannot be paid are listed too, with their sign, so the total has to match the
    // gross sum of all the documents from before the migration.
    EXPECT_EQ(offen, brutto_vorher);
    for (const auto& [id, text] : zahlungsstaende(s))
        EXPECT_TRUE(text == "offen" || text == "rechnet selbst ab") << text;
}
