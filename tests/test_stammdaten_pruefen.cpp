// The checks of a dealer's and the shop's master data and of the Gutschrift number format, as
// tables of inputs with what is stored or which word the refusal names.

#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vardelo/fehler.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

using namespace vardelo;

namespace {

// What the check returns, or "FEHLER: {message}".
std::string ergebnis(const std::function<std::string()>& pruefen)
{
    // Refusals have to arrive as UngueltigerWert to become text. Another exception type passes
    // through, and GoogleTest reports it as a failure of the running test, so a check that throws
    // the wrong type cannot satisfy a row that expects a refusal.
    try {
        return pruefen();
    } catch (const UngueltigerWert& e) {
        return std::string("FEHLER: ") + e.what();
    }
}

// One row of a table. Both pointers are borrowed; the rows here use string literals, which outlive
// the run.
struct Fall {
    const char* ein;
    const char* aus;  // stored form, or a part of the refusal after "FEHLER: "
};

// Runs the check on each row through ergebnis, so a refusal becomes comparable text. The EXPECT
// macros let the loop go on after a mismatch, and the input is printed with it because the rows
// share the same source lines.
void pruefe_tabelle(const std::vector<Fall>& faelle, const std::function<std::string(const std::string&)>& pruefen)
{
    for (const Fall& f : faelle) {
        const std::string raus = ergebnis([&] { return pruefen(f.ein); });
        const std::string aus = f.aus;
        // The prefix in the expected text decides how a row is compared: with it the row wants a
        // refusal, without it the exact stored form.
        if (aus.rfind("FEHLER: ", 0) == 0) {
            // The result must itself begin with the prefix. Otherwise an accepted value that
            // happened to contain the expected words would pass for a refusal.
            EXPECT_EQ(raus.rfind("FEHLER: ", 0), 0U) << f.ein << " → " << raus;
            // The prefix has eight characters, so substr(8) leaves the words to look for: "FEHLER:
            // hat 23 Stellen" searches for "hat 23 Stellen" anywhere in the message. Text before
            // or after it is not compared, even where a row spells out a whole message.
            EXPECT_NE(raus.find(aus.substr(8)), std::string::npos) << f.ein << " → " << raus;
        } else {
            // A refused input fails here too, since its "FEHLER: " text differs from the stored
            // form, and the output then shows the message.
            EXPECT_EQ(raus, aus) << f.ein;
        }
    }
}

} // namespace

TEST(StammdatenPruefen, Iban)
{
    // Blank input is accepted and stored as empty, so the field is optional. The refusal rows also
    // fix the order of the checks: "DE" already fails for its missing check digits, "DE89" gets
    // past that and fails on its 4 places, and the unknown country XX falls back to the general
    // range of 15 to 34. Messages quote the input as typed, as the row in small letters shows.
    pruefe_tabelle(
        {
            // The register's examples, as printed, compact and in small letters.
            {"DE89 3704 0044 0532 0130 00", "DE89370400440532013000"},
            {"de89370400440532013000", "DE89370400440532013000"},
            {"  DE89\t3704 0044 0532 0130 00 ", "DE89370400440532013000"},
            {"GB82 WEST 1234 5698 7654 32", "GB82WEST12345698765432"},
            {"gb82 west 1234 5698 7654 32", "GB82WEST12345698765432"},
            {"AT61 1904 3002 3457 3201", "AT611904300234573201"},
            {"CH93 0076 2011 6238 5295 7", "CH9300762011623852957"},
            {"NL91 ABNA 0417 1643 00", "NL91ABNA0417164300"},
            {"FR14 2004 1010 0505 0001 3M02 606", "FR1420041010050500013M02606"},
            {"BE68 5390 0754 7034", "BE68539007547034"},
            {"IT60 X054 2811 1010 0000 0123 456", "IT60X0542811101000000123456"},
            {"NO93 8601 1117 947", "NO9386011117947"},
            {"MT84 MALT 0110 0001 2345 MTLC AST0 01S", "MT84MALT011000012345MTLCAST001S"},
            {"LC55 HEMM 0001 0001 0012 0012 0002 3015", "LC55HEMM000100010012001200023015"},
            {"", ""},
            {"   ", ""},
            // One digit changed, two digits swapped, the check digits changed: mod 97 says no.
            {"DE89 3704 0044 0532 0130 01", "FEHLER: Die IBAN „DE89 3704 0044 0532 0130 01“ ist ungültig."},
            {"DE89 3704 0044 0532 0310 00", "FEHLER: Die IBAN „DE89 3704 0044 0532 0310 00“ ist ungültig."},
            {"DE98 3704 0044 0532 0130 00", "FEHLER: Die IBAN „DE98 3704 0044 0532 0130 00“ ist ungültig."},
            {"GB82 WEST 1234 5698 7654 33", "FEHLER: Die IBAN „GB82 WEST 1234 5698 7654 33“ ist ungültig."},
            {"at61 1904 3002 3457 3202", "FEHLER: Die IBAN „at61 1904 3002 3457 3202“ ist ungültig."},
            // Lengths of the register: a German IBAN has 22 places, an Austrian 20, a Dutch 18,
            // a Swiss 21; one place less or more is refused before the check digits.
            {"DE89 3704 0044 0532 0130 0", "FEHLER: eine IBAN aus DE hat 22"},
            {"DE89 3704 0044 0532 0130 000", "FEHLER: hat 23 Stellen"},
            {"AT61 1904 3002 3457 320", "FEHLER: hat 19 Stellen; eine IBAN aus AT hat 20"},
            {"AT61 1904 3002 3457 3201 0", "FEHLER: hat 21 Stellen; eine IBAN aus AT hat 20"},
            {"NL91 ABNA 0417 1643 0", "FEHLER: hat 17 Stellen; eine IBAN aus NL hat 18"},
            {"NL91 ABNA 0417 1643 000", "FEHLER: hat 19 Stellen; eine IBAN aus NL hat 18"},
            {"CH93 0076 2011 6238 5295", "FEHLER: hat 20 Stellen; eine IBAN aus CH hat 21"},
            {"CH93 0076 2011 6238 5295 77", "FEHLER: hat 22 Stellen; eine IBAN aus CH hat 21"},
            // Too short to be any IBAN.
            {"DE89", "FEHLER: hat 4 Stellen; eine IBAN aus DE hat 22"},
            {"DE", "FEHLER: Länderkennzeichen und zwei Prüfziffern"},
            {"D", "FEHLER: Länderkennzeichen und zwei Prüfziffern"},
            {"XX12 3456", "FEHLER: eine IBAN hat 15 bis 34"},
            {"3704 0044 0532 0130 00", "FEHLER: Länderkennzeichen"},
            {"DE89-3704-0044-0532-0130-00", "FEHLER: nur Buchstaben, Ziffern"},
            {"DEXX 3704 0044 0532 0130 00", "FEHLER: zwei Prüfziffern"},
        },
        [](const std::string& s) { return iban_pruefen(s); });
    // Every refusal names the field.
    EXPECT_NE(ergebnis([] { return iban_pruefen("DE00"); }).find("IBAN"), std::string::npos);
}

// Wrong check digits are refused with exactly this message, the IBAN as typed.
TEST(StammdatenPruefen, IbanMitFalschenPruefziffern)
{
    // These inputs have the right length for their country (22, 18 and 21 places without blanks),
    // so the check digits alone are at fault. Equality is used here because the table above would
    // accept extra text around the message. The Dutch one shows that small letters are quoted
    // unchanged.
    for (const char* iban : {"DE89 3704 0044 0532 0130 01", "nl91abna0417164301", "CH93 0076 2011 6238 5295 8"})
        EXPECT_EQ(ergebnis([&] { return iban_pruefen(iban); }),
                  std::string("FEHLER: Die IBAN „") + iban + "“ ist ungültig.");
}

// The register's length of every country of the SEPA area, and that area itself: each length
// one place short or long is refused.
TEST(StammdatenPruefen, IbanLaengenDesSepaRaums)
{
    // The lengths are written out here instead of being taken from the checked code, so a wrong
    // entry there shows up as a difference.
    const std::pair<const char*, int> sepa[] = {
        {"AD", 24}, {"AL", 28}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24},
        {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23},
        {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20},
        {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MT", 31}, {"NL", 18},
        {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"RS", 22}, {"SE", 24}, {"SI", 19}, {"SK", 24},
        {"SM", 27}, {"VA", 22},
    };
    for (const auto& [land, laenge] : sepa) {
        for (const int n : {laenge - 1, laenge + 1}) {
            // Country code and "00" fill four places, hence n - 4 ones. For DE with 22 places this
            // builds "DE00" with 17 ones (21 places) and with 19 ones (23 places). No care is
            // taken over check digits or bank letters, so the length has to be tested before
            // either. For NO the short case has 14 places, below the general minimum of 15, and
            // must still get the country's own message.
            const std::string iban = std::string(land) + "00" + std::string(static_cast<std::size_t>(n - 4), '1');
            EXPECT_NE(ergebnis([&] { return iban_pruefen(iban); }).find(fmt::format("eine IBAN aus {} hat {}.", land, laenge)),
                      std::string::npos)
                << iban;
        }
        // Four characters are enough for this question: the answer comes from the country code,
        // and no complete or valid IBAN is needed.
        EXPECT_TRUE(iban_im_sepa_raum(std::string(land) + "00")) << land;
    }
    // Turkey and Saudi Arabia, among others, use IBANs but lie outside the area, so a known IBAN
    // length must not be taken for membership.
    for (const char* land : {"TR", "US", "BR", "UA", "SA", "AE", "XK"})
        EXPECT_FALSE(iban_im_sepa_raum(std::string(land) + "00")) << land;
}

TEST(StammdatenPruefen, IbanInViererGruppen)
{
    // The last group takes what is left: 22 places end in a group of two, 15 in a group of three.
    // The 16 places of the Belgian one fill four groups exactly, and no blank may follow them.
    EXPECT_EQ(iban_gruppiert("DE89370400440532013000"), "DE89 3704 0044 0532 0130 00");
    EXPECT_EQ(iban_gruppiert("NO9386011117947"), "NO93 8601 1117 947");
    EXPECT_EQ(iban_gruppiert("BE68539007547034"), "BE68 5390 0754 7034");
    EXPECT_EQ(iban_gruppiert(""), "");
    // Shown and read back gives the stored form again.
    EXPECT_EQ(iban_pruefen(iban_gruppiert("FR1420041010050500013M02606")), "FR1420041010050500013M02606");
}

TEST(StammdatenPruefen, Bic)
{
    // Blanks are dropped inside the code as well as around it. An 8-character BIC stays at 8 and
    // is not padded with XXX. "COBADEFF-XX" has 11 characters, so it is the hyphen that gets it
    // refused and not the length.
    pruefe_tabelle(
        {
            {"COBADEFFXXX", "COBADEFFXXX"},
            {"cobadeff", "COBADEFF"},
            {" DEUT DE DB FRA ", "DEUTDEDBFRA"},
            {"MARKDEF1100", "MARKDEF1100"},
            {"", ""},
            {"COBADEF", "FEHLER: BIC „COBADEF“ hat 7 Zeichen"},
            {"COBADEFFXX", "FEHLER: 8 oder 11 Zeichen"},
            {"COB1DEFFXXX", "FEHLER: vier Buchstaben der Bank"},
            {"COBAD3FFXXX", "FEHLER: BIC"},
            {"COBADEFF-XX", "FEHLER: BIC"},
        },
        [](const std::string& s) { return bic_pruefen(s); });
}

TEST(StammdatenPruefen, UstIdNr)
{
    // The check digit of DE123456788, traced: start with P = 10; for each of the first eight
    // digits take S = (digit + P) mod 10, with 0 read as 10, then P = 2 * S mod 11. For 1 to 8, P
    // runs 2, 8, 2, 1, 1, 3, 9, 3, and 11 - 3 = 8 is the ninth digit. A last digit of 9 is
    // therefore refused. Too few or too many digits get the message with the sample number
    // instead.
    pruefe_tabelle(
        {
            // German: nine digits, the last one the check digit (MOD 11,10).
            {"DE136695976", "DE136695976"},
            {"de 136 695 976", "DE136695976"},
            {"DE123456788", "DE123456788"},
            {"DE123456789", "FEHLER: Prüfziffer"},
            {"DE13669597", "FEHLER: aus DE, z. B. DE123456788"},
            {"DE1366959760", "FEHLER: aus DE"},
            {"DE13669597A", "FEHLER: USt-IdNr."},
            // Other member states by their pattern.
            {"ATU12345678", "ATU12345678"},
            {"AT12345678", "FEHLER: aus AT, z. B. ATU12345678"},
            {"NL123456789B01", "NL123456789B01"},
            {"NL123456789", "FEHLER: aus NL"},
            {"FR12345678901", "FR12345678901"},
            {"FRIO345678901", "FEHLER: aus FR"},
            {"BE0123456789", "BE0123456789"},
            {"BE2123456789", "FEHLER: aus BE"},
            {"ESX1234567X", "ESX1234567X"},
            {"EL123456789", "EL123456789"},
            {"IE1234567WA", "IE1234567WA"},
            {"SE123456789001", "SE123456789001"},
            {"SE123456789002", "FEHLER: aus SE"},
            {"PL1234567890", "PL1234567890"},
            {"XI123456789", "XI123456789"},
            // Greece is EL in VAT numbers; Switzerland is no member state.
            {"GR123456789", "FEHLER: Kennzeichen eines EU-Landes"},
            {"CHE123456789", "FEHLER: Kennzeichen eines EU-Landes"},
            {"123456789", "FEHLER: Kennzeichen eines EU-Landes"},
            {"", ""},
        },
        [](const std::string& s) { return ust_idnr_pruefen(s); });
}

TEST(StammdatenPruefen, Steuernummer)
{
    // Unlike an IBAN, a tax number keeps its inner slashes and blanks; outer blanks are trimmed.
    // The length is counted in digits alone: 10, 11 and 13 are accepted, while 9 and 12 are
    // refused, so the allowed lengths are not one continuous range.
    pruefe_tabelle(
        {
            {"21/815/08150", "21/815/08150"},       // 10 digits (Berlin)
            {"181/815/08155", "181/815/08155"},     // 11 digits (Bavaria)
            {"  181 815 08155 ", "181 815 08155"},
            {"2181508150", "2181508150"},
            {"1121081508150", "1121081508150"},     // federal format, 13
            {"", ""},
            {"21/815/0815", "FEHLER: Steuernummer „21/815/0815“ hat 9 Ziffern"},
            {"121/815/081501", "FEHLER: hat 12 Ziffern"},
            {"21-815-08150", "FEHLER: nur Ziffern, „/“ und Leerzeichen"},
            {"DE136695976", "FEHLER: Steuernummer"},
        },
        [](const std::string& s) { return steuernummer_pruefen(s); });
}

TEST(StammdatenPruefen, LandPlzTelefon)
{
    // An empty country becomes DE, whereas an empty postcode or telephone number stays empty.
    pruefe_tabelle({{"", "DE"}, {"de", "DE"}, {" AT ", "AT"}, {"DEU", "FEHLER: Land „DEU“"}, {"D1", "FEHLER: zwei Buchstaben"}},
                   [](const std::string& s) { return land_pruefen(s); });
    // Postcodes are text: the leading zero of 01067 has to survive. "1O115" contains the letter O
    // and has the right length, so counting characters is not enough.
    pruefe_tabelle({{"10115", "10115"}, {" 01067 ", "01067"}, {"", ""}, {"1011", "FEHLER: Postleitzahl „1011“"},
                    {"101155", "FEHLER: fünf"}, {"1O115", "FEHLER: Postleitzahl"}},
                   [](const std::string& s) { return plz_pruefen(s, "DE"); });
    // Outside Germany the rule is loose. A British postcode passes under NL, so the country's own
    // pattern is not applied, but eleven digits are still refused.
    pruefe_tabelle({{"1010", "1010"}, {"1012 AB", "1012 AB"}, {"SW1A 1AA", "SW1A 1AA"}, {"12345678901", "FEHLER: Postleitzahl"}},
                   [](const std::string& s) { return plz_pruefen(s, "NL"); });
    pruefe_tabelle({{"+49 (30) 123 456-7", "+49 (30) 123 456-7"}, {"030/1234567", "030/1234567"}, {"", ""},
                    {"0800 HANDY", "FEHLER: Telefonnummer"}},
                   [](const std::string& s) { return telefon_pruefen(s); });
}

TEST(StammdatenPruefen, HaendlerWirdGeprueftUndInSpeicherformGebracht)
{
    // haendler_pruefen hands back the checked dealer as its result, and that is what gets
    // compared. h is used again below with another postcode and country.
    Haendler h;
    h.name = "  Handy-Eck Müller ";
    h.strasse = " Hauptstraße 5 ";
    h.plz = "10115";
    h.land = "de";
    h.iban = "de89 3704 0044 0532 0130 00";
    h.bic = "cobadeffxxx";
    h.ust_idnr = "DE 136 695 976";
    const Haendler p = haendler_pruefen(h);
    EXPECT_EQ(p.name, "Handy-Eck Müller");
    EXPECT_EQ(p.strasse, "Hauptstraße 5");
    EXPECT_EQ(p.land, "DE");
    EXPECT_EQ(p.iban, "DE89370400440532013000");
    EXPECT_EQ(p.bic, "COBADEFFXXX");
    EXPECT_EQ(p.ust_idnr, "DE136695976");
    // No account holder was set on h, so the text falls back to the dealer's name, in its trimmed
    // form.
    EXPECT_EQ(p.kontoinhaber_text(), "Handy-Eck Müller");

    // The postcode is checked by the dealer's country.
    h.plz = "1010";
    // ergebnis needs a string, so the lambda returns one field of the result; the throw is
    // expected before that. The country is still "de", and a German postcode needs five digits.
    EXPECT_NE(ergebnis([&] { return haendler_pruefen(h).plz; }).find("Postleitzahl"), std::string::npos);
    h.land = "AT";
    // The same four digits pass once the country is AT. The call stands without ergebnis, so a
    // refusal would escape and fail the test.
    EXPECT_EQ(haendler_pruefen(h).plz, "1010");
}

TEST(StammdatenPruefen, Leistungszeitraum)
{
    // The period check yields no text of its own, so "ok" stands for having returned without a
    // throw. String literals and std::nullopt both convert to the optional parameters.
    const auto pruefen = [](std::optional<std::string> von, std::optional<std::string> bis) {
        return ergebnis([&] {
            leistungszeitraum_pruefen(von, bis);
            return std::string("ok");
        });
    };
    EXPECT_EQ(pruefen("2026-11-01", "2026-11-30"), "ok");
    // Both days belong to the period, so one that begins and ends on the same day is valid.
    EXPECT_EQ(pruefen("2026-11-01", "2026-11-01"), "ok");
    EXPECT_EQ(pruefen(std::nullopt, std::nullopt), "ok");
    EXPECT_EQ(pruefen("2026-11-01", std::nullopt), "ok");
    // The input is in ISO form, but the message must show the dates in German form and name both.
    EXPECT_NE(pruefen("2026-11-30", "2026-11-01").find("endet am 01.11.2026 vor seinem Beginn am 30.11.2026"),
              std::string::npos);
    // "2026-02-30" has the right shape but is no calendar day, so matching the pattern is not
    // enough.
    EXPECT_NE(pruefen("2026-02-30", std::nullopt).find("„2026-02-30“"), std::string::npos);
    // An end without a beginning is still checked for its form.
    EXPECT_NE(pruefen(std::nullopt, "30.11.2026").find("JJJJ-MM-TT"), std::string::npos);
}

TEST(Nummernformat, FormatierenUndZuruecklesen)
{
    // Each row is used in both directions, formatting and reading back. The count of N is a
    // minimum width: 7 in {NNN} gives 007, while 12345 in {NNNN} keeps its five digits. In
    // "20260003-X" nothing separates year from counter, and reading back can split them because
    // the year is passed in.
    const struct {
        const char* format;
        int jahr;
        std::int64_t laufend;
        const char* nummer;
    } faelle[] = {
        {"GS-{JJJJ}-{NNNN}", 2027, 12, "GS-2027-0012"},
        {"GS-{JJJJ}-{NNNN}", 2027, 12345, "GS-2027-12345"},
        {"GS{JJ}_{NNN}", 2027, 7, "GS27_007"},
        {"{N}", 2027, 41, "41"},
        {"G-{NNNNNN}", 1999, 1, "G-000001"},
        {"{JJJJ}{NNNN}-X", 2026, 3, "20260003-X"},
    };
    for (const auto& f : faelle) {
        EXPECT_NO_THROW(nummernformat_pruefen(f.format)) << f.format;
        EXPECT_EQ(nummer_formatieren(f.format, f.jahr, f.laufend), f.nummer) << f.format;
        EXPECT_EQ(laufende_nummer(f.format, f.jahr, f.nummer), f.laufend) << f.format;
    }
    // Another year, another shape, too few digits: not a number of that format and year.
    EXPECT_EQ(laufende_nummer("GS-{JJJJ}-{NNNN}", 2026, "GS-2027-0012"), std::nullopt);
    // Reading back insists on the minimum width: 012 has three digits where {NNNN} writes at least
    // four.
    EXPECT_EQ(laufende_nummer("GS-{JJJJ}-{NNNN}", 2027, "GS-2027-012"), std::nullopt);
    EXPECT_EQ(laufende_nummer("GS-{JJJJ}-{NNNN}", 2027, "RE-2027-0012"), std::nullopt);
    // The whole text has to match, so a trailing letter is not ignored.
    EXPECT_EQ(laufende_nummer("GS-{JJJJ}-{NNNN}", 2027, "GS-2027-0012a"), std::nullopt);
    EXPECT_TRUE(nummernformat_mit_jahr("GS-{JJJJ}-{NNNN}"));
    // The two-digit year placeholder counts as a year too.
    EXPECT_TRUE(nummernformat_mit_jahr("{JJ}{NN}-"));
    EXPECT_FALSE(nummernformat_mit_jahr("GS-{NNNN}"));
}

TEST(Nummernformat, FalscheFormateWerdenAbgelehnt)
{
    // A year or a digit directly behind the counter is refused, while the "-X" of the test above
    // is allowed there. The last format has 42 characters with its braces, though a four-digit
    // number made from it would have just 40, so a limit on such a number alone would not refuse
    // it.
    const struct {
        const char* format;
        const char* meldung;
    } faelle[] = {
        {"", "Bitte ein Nummernformat angeben"},
        {"GS-{JJJJ}", "genau einen Platzhalter für die laufende Nummer"},
        {"GS-{NNN}-{NN}", "genau einen Platzhalter"},
        {"GS-{JJJJ}-{NNNN", "öffnende Klammer"},
        {"GS-}{NNNN}", "schließende Klammer"},
        {"GS-{YYYY}-{NNNN}", "unbekannten Platzhalter „{YYYY}“"},
        {"GS/{JJJJ}/{NNNN}", "„/“"},
        {"GS:{NNNN}", "„:“"},
        {"{NNNN}{JJJJ}", "hinter der laufenden Nummer"},
        {"{NNNN}7", "hinter der laufenden Nummer"},
        {" GS-{NNNN}", "Leerzeichen"},
        {"Gutschrift-Nummer-des-Handyladens-X-{NNNN}", "länger als 40"},
    };
    for (const auto& f : faelle) {
        // An accepted format yields "ok", which contains none of the expected messages, so a
        // missing refusal fails the row.
        const std::string raus = ergebnis([&] {
            nummernformat_pruefen(f.format);
            return std::string("ok");
        });
        EXPECT_NE(raus.find(f.meldung), std::string::npos) << f.format << " → " << raus;
        // For the empty format the expected message already contains the word, so this check would
        // add nothing there.
        if (*f.format) {
            EXPECT_NE(raus.find("Nummernformat"), std::string::npos) << raus;
        }
    }
}
