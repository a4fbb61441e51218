// The Gutschrift as a document without drawing: VAT once per document, the texts and closing
// lines of each kind, the cancellation's negated amounts, and what is missing before issuing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testhilfe.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/fehler.hpp"

using namespace vardelo;

namespace {

// Builds one payout row. anbieter and art drive the grouping into tables, reihenfolge keeps rows
// apart and also numbers the customer name, and betrag is in cents and may be negative for a
// reversal.
PositionsZeile position(const std::string& anbieter, const std::string& art, std::int64_t reihenfolge, Cent betrag)
{
    PositionsZeile p;
    p.anbieter = anbieter;
    p.zeitraum = "2026.12";
    p.provisionsart = art;
    p.datum = "2026-12-05";
    p.reihenfolge = reihenfolge;
    p.name = "Kunde " + std::to_string(reihenfolge);
    p.betrag = betrag;
    // The same value in each row and unlike any betrag used here, so the expected sums hold only
    // if the document adds up betrag.
    p.betrag_orig = 99999;
    return p;
}

Partei haendler()
{
    return testhilfe::partei("Handy-Eck Müller", "Bahnhofstraße 7", "12345", "Musterstadt", "123/456/78901");
}

// The issuing side has an empty tax number on purpose of the checks below: the case "vollständig"
// still expects no complaint, because a tax number is asked of the dealer and not of the shop.
Partei shop()
{
    Partei p = testhilfe::partei("Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "");
    p.telefon = "0361 123456";
    return p;
}

// Returns a fresh value on each call. Tests change the rate, the kind or the dealer in their copy
// and call this again to get back to 19 % and a numbered Gutschrift.
GutschriftAngaben angaben()
{
    return testhilfe::angaben_dezember("GS-2027-0012", shop(), haendler());
}

} // namespace

// Pins the rounding of netto * satz / 100 to whole cents, with halves going away from zero, and
// brutto as netto plus the rounded tax.
TEST(Gutschrift, UmsatzsteuerEinmalJeBelegAufHalbeCentGerundet)
{
    // Amounts are in cents and satz is in percent. klein forces the tax to 0 whatever satz says,
    // which is why those rows keep a rate of 19.
    struct Fall {
        Cent netto;
        double satz;
        bool klein;
        Cent steuer;
        Cent brutto;
    };
    // The pairs with both signs matter for cancellations: 250 at 19 % is 47.5 and gives 48, so
    // -250 must give -48. Rounding halves upwards would give -47 and leave one cent after a
    // cancellation. In the large row 123456789 * 19 already exceeds 32 bits, and 23456789.91
    // becomes 23456790.
    const Fall faelle[] = {
        {100000, 19, false, 19000, 119000},
        {50, 19, false, 10, 60},          // 9,5 ct: half a cent away from zero
        {-50, 19, false, -10, -60},
        {250, 19, false, 48, 298},        // 47,5 ct
        {-250, 19, false, -48, -298},
        {150, 7, false, 11, 161},         // 10,5 ct
        {-150, 7, false, -11, -161},
        {2, 19, false, 0, 2},             // 0,38 ct
        {3, 19, false, 1, 4},             // 0,57 ct
        {100, 16.5, false, 17, 117},      // 16,5 ct from a rate with decimals
        {123456789, 19, false, 23456790, 146913579},
        {0, 19, false, 0, 0},
        {100000, 19, true, 0, 100000},    // Kleinunternehmer: no VAT
        {-100000, 19, true, 0, -100000},
        {100000, 0, false, 0, 100000},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(steuer_berechnen(f.netto, f.satz, f.klein), (Steuerbetraege{f.netto, f.steuer, f.brutto}))
            << f.netto << " bei " << f.satz << " %";
    // Net plus 19 % no longer fits into 64 bits here. The function has to throw instead of
    // returning a wrapped amount.
    EXPECT_THROW(steuer_berechnen(INT64_MAX - 5, 19, false), UngueltigerWert);
}

TEST(Gutschrift, NettoIstSummeDerAuszahlungenSteuerNichtJePosition)
{
    // Three payouts of 0,50 €: 9,5 ct VAT each would round to 30 ct; on the net of 1,50 € it is 29 ct.
    const std::vector<PositionsZeile> positionen = {position("freenet", "A", 1, 50), position("freenet", "A", 2, 50),
                                                    position("vodafone", "B", 3, 50)};
    const GutschriftBeleg g = gutschrift_bauen(angaben(), positionen);
    // 150 * 19 / 100 is 28.5 and rounds to 29, while three separately rounded taxes of 10 would
    // add up to 30.
    EXPECT_EQ(g.betraege, (Steuerbetraege{150, 29, 179}));
    // beleg.gesamt stays the net sum of the rows; tax and gross live in betraege alone.
    EXPECT_EQ(g.beleg.gesamt, 150);
    // Both rows with the same provider and kind share a table, so three positions make two tables.
    EXPECT_EQ(g.beleg.tabellen.size(), 2U);
}

TEST(Gutschrift, TexteUndSchlusszeilenJeArt)
{
    const std::vector<PositionsZeile> positionen = {position("freenet", "Aktivierung", 1, 10000),
                                                    position("vodafone", "Neuvertrag", 2, 5000)};
    // This copy is altered step by step below. Each new variant starts again from angaben(),
    // otherwise a rate or flag of the step before would leak into it.
    GutschriftAngaben a = angaben();
    GutschriftBeleg g = gutschrift_bauen(a, positionen);
    EXPECT_EQ(g.ueberschrift(), "Gutschrift GS-2027-0012");
    // A reference line belongs to a cancellation; an ordinary Gutschrift returns an empty text.
    EXPECT_EQ(g.bezug(), "");
    EXPECT_EQ(g.leistungszeitraum(), "01.12.2026 – 31.12.2026");
    EXPECT_EQ(g.leistung, "Vermittlung von Mobilfunkverträgen");
    // The flag at the end is set on the closing amounts and not on the net or VAT line. Tax is
    // 15000 * 19 / 100 = 2850, so the credit is 17850.
    EXPECT_EQ(g.schluss_zeilen(), (std::vector<Schlusszeile>{{"Summe netto", 15000, false},
                                                             {"zzgl. 19 % Umsatzsteuer", 2850, false},
                                                             {"Gutschriftsbetrag", 17850, true}}));
    // The statement inside carries the shop as sender and the dealer.
    EXPECT_EQ(g.beleg.haendler, "Handy-Eck Müller");
    EXPECT_EQ(g.beleg.absender_zeilen(),
              (std::vector<std::string>{"Handy-Eck GmbH", "Marktplatz 3", "99084 Erfurt", "Tel. 0361 123456"}));
    EXPECT_EQ(g.beleg.datum, "03.01.2027");

    a.satz = 7.5;
    // The label prints the rate with a decimal comma and the whole rate of 19 without decimals.
    // 15000 * 7.5 / 100 is 1125.
    EXPECT_EQ(gutschrift_bauen(a, positionen).schluss_zeilen()[1], (Schlusszeile{"zzgl. 7,5 % Umsatzsteuer", 1125, false}));

    a = angaben();
    // The status of the dealer decides, since he is the one supplying the service. The VAT line
    // then becomes a sentence with no amount at all (nullopt, not 0), and gross equals net.
    a.leistender.kleinunternehmer = true;
    EXPECT_EQ(gutschrift_bauen(a, positionen).schluss_zeilen(),
              (std::vector<Schlusszeile>{
                  {"Summe netto", 15000, false},
                  {"Kein Ausweis von Umsatzsteuer, da Kleinunternehmer gemäß § 19 UStG.", std::nullopt, false},
                  {"Gutschriftsbetrag", 15000, true}}));

    // A negative total: what the dealer owes, and no "auszuzahlen" anywhere.
    a = angaben();
    // A total below zero keeps its signed lines and gains one more, which repeats the gross of
    // -11900 as a positive 11900 to be paid by the dealer.
    const GutschriftBeleg negativ = gutschrift_bauen(a, {position("vodafone", "Storno", 1, -10000)});
    EXPECT_EQ(negativ.schluss_zeilen(), (std::vector<Schlusszeile>{{"Summe netto", -10000, false},
                                                                   {"zzgl. 19 % Umsatzsteuer", -1900, false},
                                                                   {"Gutschriftsbetrag", -11900, true},
                                                                   {"Betrag zu Ihren Lasten", 11900, true}}));

    // Without self-billing agreement: the plain statement, no number, no VAT.
    a = angaben();
    // The number and the rate are still set in a, so the checks below show that this kind ignores
    // both: nummer comes out empty and the tax is 0.
    a.art = GutschriftArt::Abrechnung;
    const GutschriftBeleg abrechnung = gutschrift_bauen(a, positionen);
    EXPECT_EQ(abrechnung.nummer, "");
    EXPECT_EQ(abrechnung.ueberschrift(), "Provisionsabrechnung Dezember 2026");
    EXPECT_EQ(abrechnung.betraege, (Steuerbetraege{15000, 0, 15000}));
    EXPECT_EQ(abrechnung.schluss_zeilen(), (std::vector<Schlusszeile>{{"Gesamt auszuzahlen", 15000, true}}));
    // For a plain statement the line to the dealer's debit replaces the payout line instead of
    // following it, again with a positive amount.
    const GutschriftBeleg abrechnung_negativ = gutschrift_bauen(a, {position("vodafone", "Storno", 1, -10000)});
    EXPECT_EQ(abrechnung_negativ.schluss_zeilen(),
              (std::vector<Schlusszeile>{{"Betrag zu Ihren Lasten", 10000, true}}));
}

// Works on an otherwise empty document, as the text depends on the two ISO dates alone. Equal
// dates print once, a single known date stands without a dash, and two empty dates give an empty
// text.
TEST(Gutschrift, Leistungszeitraum)
{
    const std::pair<std::pair<const char*, const char*>, const char*> faelle[] = {
        {{"2026-12-01", "2026-12-31"}, "01.12.2026 – 31.12.2026"},
        {{"2026-12-01", "2026-12-01"}, "01.12.2026"},
        {{"2026-12-01", ""}, "01.12.2026"},
        {{"", "2026-12-31"}, "31.12.2026"},
        {{"", ""}, ""},
    };
    for (const auto& [zeitraum, text] : faelle) {
        GutschriftBeleg g;
        g.leistung_von = zeitraum.first;
        g.leistung_bis = zeitraum.second;
        EXPECT_EQ(g.leistungszeitraum(), text) << zeitraum.first << " " << zeitraum.second;
    }
}

TEST(Gutschrift, StornoNegiertJedenBetragDesOriginals)
{
    // The amounts mix signs, so a cancellation that merely made everything negative would fail:
    // 1050 - 300 + 2575 = 3325, and the row of -300 has to turn into +300.
    const std::vector<PositionsZeile> positionen = {
        position("freenet", "Aktivierung", 1, 1050), position("freenet", "Aktivierung", 2, -300),
        position("vodafone", "Neuvertrag", 3, 2575)};
    GutschriftAngaben a = angaben();
    // haendler() leaves this field empty; filling it lets the comparison of the parties below
    // notice if the copy drops it.
    a.leistender.ust_idnr = "DE123456789";
    const GutschriftBeleg original = gutschrift_bauen(a, positionen);
    ASSERT_EQ(original.betraege, (Steuerbetraege{3325, 632, 3957}));  // 631,75 ct

    // The cancellation is derived from the finished document, a new number and a new date. No
    // positions are passed in, so the negated tax is the stored 632 with its sign changed.
    const GutschriftBeleg s = storno_bauen(original, "GS-2027-0013", "2027-01-05");
    EXPECT_EQ(s.art, GutschriftArt::Storno);
    EXPECT_EQ(s.ueberschrift(), "Storno-Gutschrift GS-2027-0013");
    // The reference quotes the number and issue date of the original, not the date of the
    // cancellation.
    EXPECT_EQ(s.bezug(), "Storno zu Gutschrift GS-2027-0012 vom 03.01.2027");
    EXPECT_EQ(s.datum, "2027-01-05");
    EXPECT_EQ(s.beleg.datum, "05.01.2027");
    EXPECT_EQ(s.betraege, (Steuerbetraege{-3325, -632, -3957}));
    // Parties, rate and period as printed on the original.
    EXPECT_EQ(s.leistender, original.leistender);
    EXPECT_EQ(s.aussteller, original.aussteller);
    EXPECT_EQ(s.satz, original.satz);
    EXPECT_EQ(s.leistungszeitraum(), original.leistungszeitraum());
    // Every row, sum and summary line with the other sign; counts stay.
    ASSERT_EQ(s.beleg.tabellen.size(), original.beleg.tabellen.size());
    for (std::size_t t = 0; t < s.beleg.tabellen.size(); ++t) {
        EXPECT_EQ(s.beleg.tabellen[t].summe, -original.beleg.tabellen[t].summe);
        // Sizes are asserted before indexing, so a missing row ends the test here and the loop
        // does not read past the end.
        ASSERT_EQ(s.beleg.tabellen[t].zeilen.size(), original.beleg.tabellen[t].zeilen.size());
        for (std::size_t r = 0; r < s.beleg.tabellen[t].zeilen.size(); ++r) {
            const BelegZeile& z = s.beleg.tabellen[t].zeilen[r];
            EXPECT_EQ(z.betrag, -original.beleg.tabellen[t].zeilen[r].betrag);
            // Column 5 holds the amount as printed text. It has to be formatted again after the
            // sign change, because negating betrag alone would leave the old text on the page.
            EXPECT_EQ(z.zellen[5], fmt(z.betrag));
        }
    }
    EXPECT_EQ(s.beleg.tabellen[0].zeilen[0].zellen[5], "-10,50 €");
    EXPECT_EQ(s.beleg.tabellen[0].zeilen[1].zellen[5], "3,00 €");
    // The summary cells are provider, kind, count and sum: 1050 - 300 = 750 becomes -7,50 €, while
    // the count of 2 keeps its sign.
    EXPECT_EQ(s.beleg.posten_zellen(0), (std::array<std::string, 4>{"freenet", "Aktivierung", "2", "-7,50 €"}));
    EXPECT_EQ(s.beleg.gesamt, -3325);
    EXPECT_EQ(s.schluss_zeilen(), (std::vector<Schlusszeile>{{"Summe netto", -3325, false},
                                                             {"zzgl. 19 % Umsatzsteuer", -632, false},
                                                             {"Gutschriftsbetrag", -3957, true},
                                                             {"Betrag zu Ihren Lasten", 3957, true}}));
    // The original is left as it was.
    EXPECT_EQ(original.beleg.tabellen[0].zeilen[0].zellen[5], "10,50 €");
}

TEST(Gutschrift, ParteiZeilen)
{
    Partei p = haendler();
    EXPECT_TRUE(p.hat_anschrift());
    EXPECT_EQ(p.anschrift_zeilen(), (std::vector<std::string>{"Bahnhofstraße 7", "12345 Musterstadt"}));
    EXPECT_EQ(p.steuer_zeilen(), (std::vector<std::string>{"Steuernummer: 123/456/78901"}));
    // A foreign country adds its code as a last address line. The domestic address above has no
    // such line.
    p.land = "AT";
    p.plz = "1010";
    p.ort = "Wien";
    p.ust_idnr = "ATU12345678";
    EXPECT_EQ(p.anschrift_zeilen(), (std::vector<std::string>{"Bahnhofstraße 7", "1010 Wien", "AT"}));
    EXPECT_EQ(p.steuer_zeilen(),
              (std::vector<std::string>{"Steuernummer: 123/456/78901", "USt-IdNr.: ATU12345678"}));
    // The dealer's stored data as printed.
    Haendler h;
    h.name = "Ölmühle";
    h.strasse = "Weg 1";
    h.plz = "99084";
    h.ort = "Erfurt";
    h.telefon = "0361 1";
    h.email = "a@b.de";
    h.steuernummer = "151/815/08156";
    h.ust_idnr = "DE123456788";
    h.kleinunternehmer = true;
    // The braces fill Partei by position, so reordering its fields breaks this line. The record
    // sets no country, and the party still comes out with DE.
    EXPECT_EQ(partei_aus(h), (Partei{"Ölmühle", "Weg 1", "99084", "Erfurt", "DE", "0361 1", "a@b.de", "151/815/08156",
                                     "DE123456788", true}));
    p = Partei{};
    // A town alone does not count as an address, yet it is still printed, with no empty street
    // line and no leading blank for the missing postcode.
    p.ort = "Erfurt";
    EXPECT_FALSE(p.hat_anschrift());
    EXPECT_EQ(p.anschrift_zeilen(), (std::vector<std::string>{"Erfurt"}));
}

TEST(Gutschrift, FehlendeAngabenJeHaendler)
{
    struct Fall {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits
        // the copies made for its own round.
        void (*aendern)(Partei& shop, Partei& haendler);
        bool verfahren;
        // Compared as a whole, so the order counts: the own business comes before the dealer, and
        // the address before the tax number.
        std::vector<std::string> fehlt;
    };
    const Fall faelle[] = {
        {"vollständig", [](Partei&, Partei&) {}, true, {}},
        {"nur USt-IdNr.",
         [](Partei&, Partei& h) {
             // Either tax number is sufficient; with just the USt-IdNr. nothing is reported.
             h.steuernummer.clear();
             h.ust_idnr = "DE123456789";
         },
         true,
         {}},
        {"ohne Anschrift",
         [](Partei&, Partei& h) {
             h.strasse.clear();
             // A blank must count as empty. Otherwise the message would list street and town
             // instead of the whole address.
             h.plz = " ";
             h.ort.clear();
         },
         true,
         {"Für „Handy-Eck Müller“ fehlt die Anschrift."}},
        {"ohne Ort", [](Partei&, Partei& h) { h.ort.clear(); }, true,
         {"Für „Handy-Eck Müller“ fehlt in der Anschrift der Ort."}},
        {"ohne Straße und PLZ",
         [](Partei&, Partei& h) {
             h.strasse.clear();
             h.plz.clear();
         },
         true,
         {"Für „Handy-Eck Müller“ fehlen in der Anschrift die Straße und die Postleitzahl."}},
        {"ohne Steuernummer", [](Partei&, Partei& h) { h.steuernummer.clear(); }, true,
         {"Für „Handy-Eck Müller“ fehlt die Steuernummer oder USt-IdNr."}},
        {"eigener Betrieb leer", [](Partei& s, Partei&) { s = Partei{}; }, true,
         {"Für den eigenen Betrieb fehlt der Name.", "Für den eigenen Betrieb fehlt die Anschrift."}},
        {"alles fehlt",
         [](Partei& s, Partei& h) {
             s.plz.clear();
             h = Partei{};
             // The name is put back after the reset because the messages quote it to say which
             // dealer they mean.
             h.name = "Handy-Eck Müller";
         },
         true,
         {"Für den eigenen Betrieb fehlt in der Anschrift die Postleitzahl.",
          "Für „Handy-Eck Müller“ fehlt die Anschrift.",
          "Für „Handy-Eck Müller“ fehlt die Steuernummer oder USt-IdNr."}},
        // Without the agreement the dealer invoices himself: nothing is asked.
        {"ohne Gutschriftverfahren",
         [](Partei& s, Partei& h) {
             s = Partei{};
             h = Partei{};
             h.name = "Handy-Eck Müller";
         },
         false,
         {}},
    };
    for (const Fall& f : faelle) {
        Partei s = shop();
        Partei h = haendler();
        f.aendern(s, h);
        EXPECT_EQ(fehlende_angaben(s, h, f.verfahren), f.fehlt) << f.name;
    }
}
