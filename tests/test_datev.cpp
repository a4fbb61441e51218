// The DATEV booking batch from a real SQLite file: a table of dealers (19 %, a Kleinunternehmer,
// a cancellation, one who invoices himself, one with a creditor account of his own), read back
// by Python's csv and codecs modules: the header's 31 fields and the 125 column names, quoting,
// decimal comma, TTMM inside the period, CRLF only, umlauts through Windows-1252, the sum of the
// bookings equal to the period's gross amounts; the payment runs as bank bookings; what the
// adviser's program would refuse; the creditor accounts in the store and the migration.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/export/datev.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/datev_export.hpp"
#include "vardelo/sitzung/gutschriften.hpp"
#include "vardelo/sitzung/zahlungen.hpp"

using namespace vardelo;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// Reads a batch as the adviser's import would: bytes as Windows-1252, lines split at CRLF only,
// fields by csv with ';' and '"'.  Prints the lines' fields as JSON and whether any CR or LF
// stands alone.
constexpr const char* LESER = R"py(
import codecs, csv, io, json, sys
roh = open(sys.argv[1], 'rb').read()
text = codecs.decode(roh, 'cp1252')
allein = text.replace('\r\n', '').count('\r') + text.replace('\r\n', '').count('\n')
zeilen = text.split('\r\n')
assert zeilen[-1] == ''
felder = [next(csv.reader(io.StringIO(z), delimiter=';', quotechar='"')) for z in zeilen[:-1]]
# Text fields are the quoted ones: keep that knowledge for the header.
gequotet = [f.startswith('"') for f in zeilen[0].split(';')]
print(json.dumps({'allein': allein, 'zeilen': felder, 'gequotet': gequotet, 'endet_crlf': roh.endswith(b'\r\n')}))
)py";

// A failed assert in the script ends Python with a non-zero code, which is reported together with
// its output. EXPECT is used because ASSERT cannot stand in a function that returns a value; parse
// then throws if the output is no JSON.
nlohmann::json lies(const fs::path& datei)
{
    std::string ausgabe;
    EXPECT_EQ(testhilfe::python(LESER, {datei.string()}, &ausgabe), 0) << ausgabe;
    return nlohmann::json::parse(ausgabe);
}

// The same issuer serves for finding the candidates and for issuing. The rate of 19 is what turns
// 10,00 net into the 11,90 expected in the bookings.
Aussteller betrieb()
{
    Aussteller a;
    a.partei = {"Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "DE", "", "", "151/815/08156", "", false, "", ""};
    a.satz = 19;
    return a;
}

// Issuing calls this for the documents to store. It returns a single "pdf" entry with the heading
// as text, so no page has to be laid out.
std::vector<Dokument> text_beleg(const GutschriftBeleg& b) { return {{"pdf", "", "%TEXT\n" + b.ueberschrift() + "\n"}}; }

// The account the payment run pays from.
const sepa::Konto KONTO{"Handy-Eck GmbH", "DE02120300000000202051", "", "Erfurt", "DE"};

// The other fields keep their defaults, and the expected lines below build on them: accounts of
// four digits, expense account 4760, tax key 9 and a fiscal year from January.
datev::Mandant mandant()
{
    datev::Mandant m;
    m.beraternummer = 29098;
    m.mandantennummer = 55003;
    return m;
}

// Each test starts with its own folder, a new database and the four dealers from SetUp. A test
// then issues with monat, picks documents with von and exports with the choice from wahl. tmp must
// stay the first member: the two paths are built from it, and as members are destroyed in reverse
// order, the session goes before the folder object.
struct Datev : ::testing::Test {
    TempOrdner tmp;
    fs::path pfad = tmp / "provisionen.db";
    fs::path ordner = tmp / "export";
    std::unique_ptr<Abrechnungssitzung> s;
    // Maps the kennung to the id the store gave the dealer, so that tests can speak of "111"
    // without knowing ids.
    std::map<std::string, std::int64_t> id;

    void SetUp() override
    {
        s = std::make_unique<Abrechnungssitzung>(std::make_unique<Datenbank>(pfad));
        struct Fall {
            const char* name;
            const char* kennung;
            bool klein;
            bool verfahren;
            // Without a value the account is derived as KREDITOR_BASIS plus the dealer's id; only
            // "444" has one of its own.
            std::optional<std::int64_t> kreditor;
        };
        // The Kleinunternehmer's name holds a quote, a character Windows-1252 lacks and one
        // it has only without accent; Müller's is long enough to be cut.
        const Fall faelle[] = {
            {"Müller Mobilfunk & Zubehör Groß- und Einzelhandel GmbH", "111", false, true, std::nullopt},
            {"Schäfer \"Handy-Ecke\" Łódź", "222", true, true, std::nullopt},
            {"Ohne Verfahren", "333", false, false, std::nullopt},
            {"Eigenkonto", "444", false, true, 71234},
        };
        for (const Fall& f : faelle) {
            Haendler h{0, f.name, "", "", "", 100, true};
            h.strasse = "Bahnhofstraße 7";
            h.plz = "12345";
            h.ort = "Musterstadt";
            h.steuernummer = "21/815/08150";
            h.telefon = "0361 654321";
            h.email = "info@haendler.de";
            h.iban = "DE89370400440532013000";
            h.kleinunternehmer = f.klein;
            h.gutschriftverfahren = f.verfahren;
            h.kreditor = f.kreditor;
            // The dealer is saved with id 0, and the id that comes back is kept for von and for
            // the expected accounts.
            id[f.kennung] = s->db().haendler_speichern(h, {{"freenet", f.kennung}});
        }
    }

    // A settlement of one month (its first day given) with the commissions (kennung → cents),
    // issued on `datum`.
    std::vector<GutschriftZeile> monat(const char* titel, QDate erster,
                                       const std::vector<std::pair<const char*, Cent>>& betraege, const char* datum)
    {
        Datenbank& db = s->db();
        const std::int64_t aid = db.abrechnung_neu(titel);
        // The last day is found by going one month on and one day back: 2026-12-01 becomes
        // 2027-01-01 and then 2026-12-31, whatever the month's length.
        db.leistungszeitraum_setzen(aid, erster.toString(Qt::ISODate).toStdString(),
                                    erster.addMonths(1).addDays(-1).toString(Qt::ISODate).toStdString());
        ImportErgebnis e;
        e.datei = std::string(titel) + ".csv";
        // A made-up hash, the title's first letter 64 times. Two settlements in one test get
        // different hashes as long as their titles begin with different letters, as "Dezember" and
        // "Januar" do.
        e.sha256 = std::string(64, titel[0]);
        e.format = "freenet";
        for (const auto& [kennung, cent] : betraege)
            e.positionen.push_back(testhilfe::position("freenet", kennung, "Aktivierung", "Kunde", "Name", cent));
        db.importieren(aid, e);
        // The import comes first and the session is opened on the settlement afterwards, because
        // the candidates below are taken from the session. A test that calls monat a second time
        // refreshes the session in between.
        s->oeffnen(aid);
        std::vector<std::int64_t> ids;
        for (const AusstellKandidat& k : ausstell_kandidaten(*s, betrieb()))
            ids.push_back(k.haendler_id);
        return gutschriften_ausstellen(*s, ids, datum, betrieb(), text_beleg).gutschriften;
    }

    // The result refers into the vector passed in, so that vector must outlive it; the tests keep
    // theirs in a variable. An unknown kennung throws from at, a dealer without a document throws
    // below.
    const GutschriftZeile& von(const std::vector<GutschriftZeile>& belege, const char* kennung) const
    {
        for (const GutschriftZeile& g : belege)
            if (g.haendler_id == id.at(kennung))
                return g;
        throw std::runtime_error("kein Beleg");
    }

    // The time of creation is fixed, down to 42 milliseconds, so the header can be compared in
    // full: it appears there as 20270201093005042.
    DatevWahl wahl(const datev::Zeitraum& z, bool zahlungen = false) const
    {
        return {z, zahlungen, ordner, QDateTime(QDate(2027, 2, 1), QTime(9, 30, 5, 42))};
    }
};

// The fields of a booking line that are filled.
struct Zeile {
    // Kept as text, not as numbers or dates, so that the comparison also covers the notation: the
    // decimal comma in "11,90" and the leading zero in "0301".
    std::string betrag, seite, konto, gegenkonto, bu, datum, beleg, text;
    bool operator==(const Zeile&) const = default;
    // Lets GoogleTest print the differing bookings as readable lines instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const Zeile& z)
    {
        return o << z.betrag << ';' << z.seite << ';' << z.konto << ';' << z.gegenkonto << ';' << z.bu << ';'
                 << z.datum << ';' << z.beleg << ';' << z.text;
    }
};

} // namespace

TEST_F(Datev, BuchungenDerGutschriftenUndStornosEinesMonats)
{
    // December: Müller 1.234,56 net (19 %), the Kleinunternehmer 50,00, Ohne 40,00 (invoices
    // himself), Eigenkonto 10,00; issued in January.  Eigenkonto's is cancelled in January too.
    const auto dez = monat("Dezember 2026", QDate(2026, 12, 1), {{"111", 123456}, {"222", 5000}, {"333", 4000}, {"444", 1000}}, "2027-01-03");
    // Booking and cancellation fall into the same month, so both lines must appear: 11,90 on side
    // S and 11,90 on side H.
    const GutschriftZeile storno = gutschrift_stornieren(*s, von(dez, "444").id, "2027-01-20", text_beleg).storno;
    // A Gutschrift of February stays out of January's batch.
    s->aktualisieren();
    // The day of issue decides, not the month settled: December's documents belong to January's
    // batch, and this one for January belongs to February's.
    monat("Januar 2027", QDate(2027, 1, 1), {{"111", 777}}, "2027-02-02");

    const DatevErgebnis e = datev_exportieren(*s, mandant(), wahl(datev::monat(2027, 1)));
    EXPECT_EQ(e.datei, ordner / "EXTF_Buchungsstapel_2027-01.csv");
    // Three documents issued on 3 January and the cancellation of 20 January.
    EXPECT_EQ(e.gutschriften, 4);
    const nlohmann::json j = lies(e.datei);
    EXPECT_EQ(j["allein"], 0);
    EXPECT_TRUE(j["endet_crlf"]);
    const auto& zeilen = j["zeilen"];
    // An ASSERT, because the lines are accessed by index from here on.
    ASSERT_EQ(zeilen.size(), 2u + 4u);

    // The header: 31 fields, the texts among them quoted.
    const std::vector<std::string> kopf = zeilen[0];
    // Counted from 0, field 5 is the time of creation, 10 and 11 are the adviser's and the
    // client's number, 12 is the start of the fiscal year, 13 the length of the accounts, and 14
    // and 15 are the first and last day of the period.
    const std::vector<std::string> erwartet = {
        "EXTF", "700", "21", "Buchungsstapel", "13", "20270201093005042", "", "RE", "Vardelo", "", "29098", "55003",
        "20270101", "4", "20270101", "20270131", "Provisionen Januar 2027", "", "1", "0", "0", "EUR", "", "", "",
        "", "", "", "", "", ""};
    EXPECT_EQ(kopf, erwartet);
    ASSERT_EQ(kopf.size(), datev::KOPF_FELDER);
    const std::vector<bool> gequotet = j["gequotet"];
    // The csv module drops the quotes, so the script records them separately from the raw line. A
    // text field needs them even when it is empty, such as field 9.
    for (const std::size_t text : {0u, 3u, 7u, 8u, 9u, 16u, 17u, 21u, 23u, 26u, 29u, 30u})
        EXPECT_TRUE(gequotet[text]) << "Kopffeld " << text + 1;
    for (const std::size_t zahl : {1u, 2u, 4u, 5u, 10u, 11u, 12u, 13u, 14u, 15u, 18u, 19u, 20u})
        EXPECT_FALSE(gequotet[zahl]) << "Kopffeld " << zahl + 1;

    // The column names: 125, the format's first and last ones in their places.
    const std::vector<std::string> namen = zeilen[1];
    ASSERT_EQ(namen.size(), 125u);
    // The indexes count from 0, so namen[113] is column 114. The booking lines are read by these
    // same positions below.
    EXPECT_EQ(namen[0], "Umsatz (ohne Soll/Haben-Kz)");
    EXPECT_EQ(namen[6], "Konto");
    EXPECT_EQ(namen[7], "Gegenkonto (ohne BU-Schlüssel)");
    EXPECT_EQ(namen[8], "BU-Schlüssel");
    EXPECT_EQ(namen[9], "Belegdatum");
    EXPECT_EQ(namen[10], "Belegfeld 1");
    EXPECT_EQ(namen[13], "Buchungstext");
    EXPECT_EQ(namen[113], "Festschreibung");
    EXPECT_EQ(namen[124], "Abw. Skontokonto");

    // One booking per document, oldest first; Ohne's own invoice is not ours to book.
    std::vector<Zeile> gelesen;
    for (std::size_t i = 2; i < zeilen.size(); ++i) {
        const std::vector<std::string> f = zeilen[i];
        ASSERT_EQ(f.size(), 125u) << i;
        gelesen.push_back({f[0], f[1], f[6], f[7], f[8], f[9], f[10], f[13]});
        for (std::size_t k = 0; k < f.size(); ++k) {
            // Every column outside the eight compared and the currency in column 2 must be empty,
            // so a value that slipped into a neighbouring column is noticed.
            if (k != 0 && k != 1 && k != 2 && !(k >= 6 && k <= 10) && k != 13)
                EXPECT_EQ(f[k], "") << "Feld " << k + 1;
        }
        EXPECT_EQ(f[2], "EUR");
    }
    // Windows-1252 has no Ł, which becomes "?"; ź falls back to z, while ó exists there and stays.
    // The quotes come back single because csv undoes their doubling.
    const std::string klein_text = "Provision Dezember 2026 Schäfer \"Handy-Ecke\" ?ódz";
    const std::string mueller = std::to_string(KREDITOR_BASIS + id["111"]);
    const std::string schaefer = std::to_string(KREDITOR_BASIS + id["222"]);
    // 1.234,56 net plus 19 %, rounded to 234,57, gives 1469,13, written without a thousands
    // separator. The Kleinunternehmer's 50,00 carries no tax and so has an empty tax key. The
    // dates are day and month: "2001" is 20 January. The cancellation keeps a positive amount,
    // both accounts and the key, and changes the side to H.
    const std::vector<Zeile> soll = {
        {"11,90", "S", "4760", "71234", "9", "0301", von(dez, "444").nummer, "Provision Dezember 2026 Eigenkonto"},
        {"1469,13", "S", "4760", mueller, "9", "0301", von(dez, "111").nummer,
         std::string("Provision Dezember 2026 Müller Mobilfunk & Zubehör Groß- und")},
        {"50,00", "S", "4760", schaefer, "", "0301", von(dez, "222").nummer, klein_text},
        {"11,90", "H", "4760", "71234", "9", "2001", storno.nummer, "Provision Dezember 2026 Eigenkonto"},
    };
    EXPECT_EQ(gelesen, soll);
    EXPECT_EQ(soll[1].text.size(), 60u + 3u);  // 60 characters, 3 of them two bytes in UTF-8

    // The bookings add up to the period's gross amounts, signed by their side.
    Cent summe = 0;
    for (const Zeile& z : gelesen) {
        const Cent c = parse_cent(z.betrag);
        // The amounts in the file carry no sign, so the side has to supply it.
        summe += z.seite == "S" ? c : -c;
    }
    Cent brutto = 0;
    for (const GutschriftZeile& g : s->db().gutschriften())
        if (g.ausgestellt.starts_with("2027-01") && !g.nummer.empty())
            brutto += g.brutto;
    EXPECT_EQ(summe, brutto);
    EXPECT_EQ(e.summe, brutto);
    // The 11,90 and its cancellation add up to zero, which leaves Müller's 1469,13 and the
    // Kleinunternehmer's 50,00.
    EXPECT_EQ(brutto, 146913 + 5000);
}

TEST_F(Datev, DatenImZeitraumUndOhneGutschriftenKeineDatei)
{
    // The issue dates sit on either side of the turn of the year, 31 December and 1 January, so a
    // period that lost its first or last day would show a wrong count.
    const auto dez = monat("Dezember 2026", QDate(2026, 12, 1), {{"111", 1000}, {"222", 2000}}, "2026-12-31");
    s->aktualisieren();
    monat("Januar 2027", QDate(2027, 1, 1), {{"111", 3000}}, "2027-01-01");
    struct Fall {
        datev::Zeitraum zeitraum;
        std::size_t buchungen;  // 0: refused, no file
    };
    // The same three documents seen through months, quarters and a fiscal year. The fourth quarter
    // of 2026 and the year 2026 both hold December's two; November 2026 and February 2027 hold
    // none.
    const Fall faelle[] = {
        {datev::monat(2026, 12), 2}, {datev::monat(2027, 1), 1}, {datev::monat(2027, 2), 0},
        {datev::quartal(2026, 4), 2}, {datev::quartal(2027, 1), 1}, {datev::wirtschaftsjahr(2026, 1), 2},
        {datev::monat(2026, 11), 0},
    };
    for (const Fall& f : faelle) {
        const fs::path datei = ordner / datev::dateiname(f.zeitraum);
        if (f.buchungen == 0) {
            try {
                datev_exportieren(*s, mandant(), wahl(f.zeitraum));
                // Reached only if the export did not throw.
                ADD_FAILURE() << f.zeitraum.name;
            } catch (const UngueltigerWert& e) {
                EXPECT_EQ(std::string(e.what()), "Im Zeitraum " + f.zeitraum.text
                                                     + " wurden keine Gutschriften ausgestellt. Es wurde keine "
                                                       "DATEV-Datei geschrieben.");
            }
            // The refusal must come before anything is written. Each period in the table has a
            // file name of its own, so a file from an earlier case cannot be mistaken for this
            // one.
            EXPECT_FALSE(fs::exists(datei)) << f.zeitraum.name;
            continue;
        }
        const nlohmann::json j = lies(datev_exportieren(*s, mandant(), wahl(f.zeitraum)).datei);
        ASSERT_EQ(j["zeilen"].size(), 2 + f.buchungen) << f.zeitraum.name;
        const std::string von = j["zeilen"][0][14], bis = j["zeilen"][0][15];
        EXPECT_EQ(von, f.zeitraum.von.toString(u"yyyyMMdd").toStdString());
        EXPECT_EQ(bis, f.zeitraum.bis.toString(u"yyyyMMdd").toStdString());
        for (std::size_t i = 2; i < j["zeilen"].size(); ++i) {
            // TTMM, in the header's year, inside the period.
            const std::string ttmm = j["zeilen"][i][9];
            ASSERT_EQ(ttmm.size(), 4u);
            // The field has no year: "3112" gives day 31 and month 12, and the year is taken from
            // the start of the period. That works because each period in the table lies within one
            // calendar year.
            const QDate tag(f.zeitraum.von.year(), std::stoi(ttmm.substr(2)), std::stoi(ttmm.substr(0, 2)));
            EXPECT_TRUE(tag >= f.zeitraum.von && tag <= f.zeitraum.bis) << ttmm << " " << f.zeitraum.name;
        }
    }
    // The file names of the three kinds of period.
    EXPECT_EQ(datev::dateiname(datev::quartal(2027, 1)), "EXTF_Buchungsstapel_2027-Q1.csv");
    EXPECT_EQ(datev::dateiname(datev::wirtschaftsjahr(2027, 1)), "EXTF_Buchungsstapel_2027.csv");
    // A fiscal year from July spans two calendar years and names both; one from January needs a
    // single year.
    EXPECT_EQ(datev::dateiname(datev::wirtschaftsjahr(2027, 7)), "EXTF_Buchungsstapel_2027-2028.csv");
    (void)dez;
}

TEST_F(Datev, ZahlungslaeufeAlsBankbuchungen)
{
    const auto dez = monat("Dezember 2026", QDate(2026, 12, 1), {{"111", 10000}, {"444", 2000}}, "2027-01-04");
    s->aktualisieren();
    // The two dates are 4 and 5 January; the bank bookings below carry the second one, "0501".
    const Zahlungslauf lauf = zahlungslauf_erstellen(*s, {QDate(2027, 1, 4), QDate(2027, 1, 5), ordner, {}}, KONTO, true);
    ASSERT_EQ(lauf.zahlungen.size(), 2u);

    // Without the choice, only the documents.
    EXPECT_EQ(lies(datev_exportieren(*s, mandant(), wahl(datev::monat(2027, 1))).datei)["zeilen"].size(), 4u);

    datev::Mandant m = mandant();
    // The bank account is set just for the batch that includes payments; the one before was
    // written without it.
    m.bankkonto = 1800;
    const DatevErgebnis e = datev_exportieren(*s, m, wahl(datev::monat(2027, 1), true));
    EXPECT_EQ(e.gutschriften, 2);
    EXPECT_EQ(e.zahlungen, 2);
    const nlohmann::json j = lies(e.datei);
    const auto& zeilen = j["zeilen"];
    // Header, column names, two documents and two payments.
    ASSERT_EQ(zeilen.size(), 6u);
    std::map<std::string, Cent> gezahlt;  // creditor → amount debited against the bank
    for (std::size_t i = 4; i < 6; ++i) {
        const std::vector<std::string> f = zeilen[i];
        // The creditor's account stands on side S with the bank as the contra account, which
        // settles what the Gutschrift booked. A payment has no tax key.
        EXPECT_EQ(f[1], "S");
        EXPECT_EQ(f[7], "1800");
        EXPECT_EQ(f[8], "");
        EXPECT_EQ(f[9], "0501");
        gezahlt[f[6]] = parse_cent(f[0]);
        EXPECT_TRUE(f[13].starts_with("Zahlung ")) << f[13];
        EXPECT_FALSE(f[10].empty());
    }
    // Held in a map by creditor account, so the order of the two payments does not matter. Each
    // must equal the document's gross amount: 119,00 for 100,00 net and 23,80 for 20,00.
    EXPECT_EQ(gezahlt, (std::map<std::string, Cent>{{std::to_string(KREDITOR_BASIS + id["111"]), von(dez, "111").brutto},
                                                    {"71234", von(dez, "444").brutto}}));
}

TEST(DatevFormat, Windows1252UndFelder)
{
    struct Fall {
        const char* utf8;
        std::string cp1252;
    };
    // A letter the code page lacks falls back to its base letter where there is one (Ș to S),
    // otherwise to a single "?", even for a character of three bytes such as 漢. CR, LF and tab
    // each become a space, so a text cannot break a line. The literal "\xf3" "dz" is split because
    // the compiler would read the d as another hexadecimal digit.
    const Fall faelle[] = {
        {"Müller", "M\xfcller"},
        {"ÄÖÜäöüß", "\xc4\xd6\xdc\xe4\xf6\xfc\xdf"},
        {"5 € – „gut“", "5 \x80 \x96 \x84gut\x93"},
        {"Łódź", "?\xf3" "dz"},
        {"Ștefan", "Stefan"},
        {"a\r\nb\tc", "a  b c"},
        {"漢", "?"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(datev::cp1252(f.utf8), f.cp1252) << f.utf8;

    // The umlauts come back through Python's codecs.
    TempOrdner tmp;
    testhilfe::schreibe_datei(tmp / "t.txt", datev::cp1252("Grüße aus Gößnitz: ÄÖÜ €"));
    std::string ausgabe;
    // Python decodes the bytes independently of the program's own table. Writing to
    // sys.stdout.buffer keeps the console's encoding out of the result.
    ASSERT_EQ(testhilfe::python("import codecs,sys; sys.stdout.buffer.write(codecs.decode(open(sys.argv[1],'rb').read(),"
                                "'cp1252').encode('utf-8'))",
                                {(tmp / "t.txt").string()}, &ausgabe),
              0);
    EXPECT_EQ(ausgabe, "Grüße aus Gößnitz: ÄÖÜ €");

    // Cents are padded to two digits, so 1 becomes "0,01", and large amounts get no grouping. -119
    // loses its sign because the side of the booking expresses it.
    const std::pair<Cent, const char*> betraege[] = {{1, "0,01"}, {100, "1,00"}, {123456, "1234,56"},
                                                     {-119, "1,19"}, {999999999999, "9999999999,99"}};
    for (const auto& [cent, text] : betraege)
        EXPECT_EQ(datev::betrag_text(cent), text) << cent;
    // Quotes inside a text are doubled, and an empty text still yields a pair of quotes.
    EXPECT_EQ(datev::text_feld("a \"b\" c"), "\"a \"\"b\"\" c\"");
    EXPECT_EQ(datev::text_feld(""), "\"\"");
}

TEST(DatevFormat, WasDasBuchhaltungsprogrammAblehnt)
{
    // Builds a batch that is accepted as it stands and then applies the case's change, so a
    // refusal can be traced to that change. The parameter is auto so that it takes a std::function
    // as well as a plain lambda.
    const auto stapel = [](auto aendern) {
        datev::Stapel s;
        s.mandant = mandant();
        s.zeitraum = datev::monat(2027, 1);
        s.erzeugt = QDateTime(QDate(2027, 2, 1), QTime(9, 0));
        s.buchungen.push_back({11900, 4760, 70001, "9", QDate(2027, 1, 3), "GS-2027-0001", "Provision"});
        aendern(s);
        return s;
    };
    struct Fall {
        std::function<void(datev::Stapel&)> aendern;
        const char* meldung;  // empty: accepted
    };
    // A number of 0 counts as not given and is shown as empty in the message. Accounts must match
    // the length set: 47600 has too many digits for length 4. Creditor accounts have one digit
    // more than that length, so 70001 fits length 4 while 700001 is refused there and accepted at
    // length 5. The booking of 1 February is one day past the period.
    const Fall faelle[] = {
        {[](datev::Stapel&) {}, ""},
        {[](datev::Stapel& s) { s.mandant.beraternummer = 0; }, "Die Beraternummer „“ muss"},
        {[](datev::Stapel& s) { s.mandant.beraternummer = 1000; }, "Die Beraternummer „1000“ muss"},
        {[](datev::Stapel& s) { s.mandant.mandantennummer = 100000; }, "Die Mandantennummer „100000“ muss"},
        {[](datev::Stapel& s) { s.mandant.sachkontenlaenge = 9; }, "Die Sachkontenlänge „9“"},
        {[](datev::Stapel& s) { s.mandant.aufwandskonto = 47600; }, "Das Aufwandskonto „47600“"},
        {[](datev::Stapel& s) { s.mandant.steuerschluessel = "9a"; }, "Der Steuerschlüssel „9a“"},
        {[](datev::Stapel& s) { s.buchungen[0].gegenkonto = 700001; }, "Das Konto 700001 passt nicht"},
        {[](datev::Stapel& s) { s.mandant.sachkontenlaenge = 5; s.buchungen[0].gegenkonto = 700001; }, ""},
        {[](datev::Stapel& s) { s.buchungen[0].belegdatum = QDate(2027, 2, 1); }, "Die Buchung „GS-2027-0001“ vom 01.02.2027 liegt nicht im Zeitraum Januar 2027."},
        {[](datev::Stapel& s) { s.buchungen[0].betrag = 0; }, "Die Buchung „GS-2027-0001“ hat einen Betrag"},
        {[](datev::Stapel& s) {
             // With a fiscal year from July, April to June 2027 lies wholly in the year that began
             // in July 2026, so it is accepted. In the next case the year begins on 1 February, in
             // the middle of the first quarter.
             s.mandant.wj_beginn_monat = 7;
             s.zeitraum = datev::quartal(2027, 2);
             s.buchungen[0].belegdatum = QDate(2027, 4, 3);
         },
         ""},
        {[](datev::Stapel& s) { s.mandant.wj_beginn_monat = 2; s.zeitraum = datev::quartal(2027, 1); }, "Der Zeitraum 01.01.2027 bis 31.03.2027 reicht über den Beginn des Wirtschaftsjahres am 01.02.2027."},
    };
    for (const Fall& f : faelle) {
        const datev::Stapel s = stapel(f.aendern);
        if (std::string(f.meldung).empty()) {
            try {
                const std::string bytes = datev::buchungsstapel(s);
                // The leading CRLF ties the match to the start of a line. After the currency come
                // three empty columns, then the account in column 6 and the contra account in
                // column 7.
                EXPECT_NE(bytes.find("\r\n119,00;\"S\";\"EUR\";;;;4760;" + std::to_string(s.buchungen[0].gegenkonto)
                                     + ";\"9\";"),
                          std::string::npos);
            } catch (const UngueltigerWert& e) {
                ADD_FAILURE() << e.what();
            }
            continue;
        }
        try {
            datev::buchungsstapel(s);
            ADD_FAILURE() << f.meldung;
        } catch (const UngueltigerWert& e) {
            // The table holds just the beginning of most messages, so the rest of the wording may
            // change.
            EXPECT_TRUE(std::string(e.what()).starts_with(f.meldung)) << e.what();
        }
    }
    // The fiscal year's start goes into the header: July 2026 for a batch of January 2027.
    datev::Stapel s = stapel([](datev::Stapel& s) { s.mandant.wj_beginn_monat = 7; });
    EXPECT_NE(datev::buchungsstapel(s).find(";29098;55003;20260701;4;20270101;20270131;"), std::string::npos);
}

TEST(DatevFormat, EinstellungenHinUndZurueck)
{
    Einstellungen e = Einstellungen::object();
    // Settings without any entry give the defaults.
    EXPECT_EQ(datev::mandant_aus(e), datev::Mandant{});
    EXPECT_FALSE(datev::mandant_setzen(e, datev::Mandant{}));
    EXPECT_TRUE(e.empty());  // nothing written that only says the default
    datev::Mandant m = mandant();
    m.wj_beginn_monat = 4;
    m.sachkontenlaenge = 5;
    m.aufwandskonto = 47600;
    // An empty tax key is a choice and differs from the default, so it must come back as empty and
    // not as if it were missing.
    m.steuerschluessel = "";
    m.bankkonto = 12000;
    // The result says whether the settings changed: true here, false below when the same values
    // are set again.
    EXPECT_TRUE(datev::mandant_setzen(e, m));
    EXPECT_EQ(datev::mandant_aus(e), m);
    EXPECT_FALSE(datev::mandant_setzen(e, m));
    // A hand-edited file with a wrong kind of value gives the default.
    e[datev::SACHKONTENLAENGE] = "fünf";
    // 13 is a number but no month, so the range is checked as well as the type. Both fields held
    // other valid values before, 5 and 4, so the 4 and 1 below can only be the defaults.
    e[datev::WJ_BEGINN_MONAT] = 13;
    EXPECT_EQ(datev::mandant_aus(e).sachkontenlaenge, 4);
    EXPECT_EQ(datev::mandant_aus(e).wj_beginn_monat, 1);
}

TEST(DatevKreditor, GespeichertEindeutigUndNachDerMigration)
{
    TempOrdner tmp;
    const fs::path pfad = tmp / "provisionen.db";
    // Works on a copy, since opening the database brings it to the current schema and would change
    // the test data.
    fs::copy_file(testhilfe::testdaten("provisionen_v4.db"), pfad);
    Datenbank db(pfad);
    std::vector<Haendler> liste = db.haendler_liste();
    ASSERT_EQ(liste.size(), 6u);
    for (const Haendler& h : liste) {
        EXPECT_FALSE(h.kreditor) << h.name;
        // The base is written out as 70000 here, so a changed KREDITOR_BASIS would be noticed: it
        // would move the account of each dealer without one of his own.
        EXPECT_EQ(h.kreditor_konto(), 70000 + h.id);
    }
    // A given account is stored, read back and freed again; a taken one is refused, also a
    // default one of another dealer.
    Haendler a = liste[0];
    Haendler b = liste[1];
    a.kreditor = 79999;
    db.haendler_speichern(a, db.kennungen(a.id));
    EXPECT_EQ(db.haendler(a.id)->kreditor, 79999);
    EXPECT_EQ(db.haendler(a.id)->kreditor_konto(), 79999);
    // The first account is stored with its dealer. The second is not stored anywhere but follows
    // from the third dealer's id, so the check has to consider derived accounts too.
    const struct {
        std::int64_t konto;
        std::string inhaber;
    } belegt[] = {{79999, a.name}, {KREDITOR_BASIS + liste[2].id, liste[2].name}};
    for (const auto& f : belegt) {
        // A fresh copy for each try, so b itself stays as it was read.
        Haendler x = b;
        x.kreditor = f.konto;
        try {
            db.haendler_speichern(x, db.kennungen(x.id));
            ADD_FAILURE() << f.konto;
        } catch (const UngueltigerWert& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Das Kreditorenkonto " + std::to_string(f.konto) + " hat schon der Händler „" + f.inhaber + "“.");
        }
        // The refused save must leave nothing behind: the dealer still has no account of his own.
        EXPECT_FALSE(db.haendler(b.id)->kreditor);
    }
    // Without a value the dealer returns to the derived account, and 79999 is free again.
    a.kreditor.reset();
    db.haendler_speichern(a, db.kennungen(a.id));
    EXPECT_FALSE(db.haendler(a.id)->kreditor);
    // A second, read-only connection looks at the tables directly, past the program's own reading
    // code. Freeing an account must delete its row, so the count is 0.
    SQLite::Database roh(pfad, SQLite::OPEN_READONLY);
    EXPECT_EQ(roh.execAndGet("SELECT count(*) FROM haendler_kreditor").getInt(), 0);
    EXPECT_EQ(roh.execAndGet("SELECT wert FROM meta WHERE schluessel = 'schema_version'").getString(),
              std::to_string(SCHEMA_VERSION));
}
