// The SEPA transfer file: every file the cases write passes the official schema and the
// validator's checks (tests/erechnung/pruefen --sepa), and read back with Python's xml.etree it
// carries the input's amounts to the cent, its names transliterated and cut to the schema's
// lengths, the batch booking flag and the debtor's bank.  Transliteration and refusals as tables.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testhilfe.hpp"
#include "vardelo/export/sepa.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

using namespace vardelo;
using namespace vardelo::sepa;

namespace {

// A German IBAN of bank 37040044 with the account's number and the check digits that belong.
std::string de_iban(std::uint64_t konto)
{
    // The account number is padded to ten digits, so that bank code and account make the 18 digits
    // of a German BBAN. A number of more than ten digits would make the IBAN too long.
    const std::string bban = fmt::format("37040044{:010d}", konto);
    // The remainder is taken digit by digit, because the 24 digits fit no built-in integer. It
    // stays below 97, so a step never exceeds 969.
    int rest = 0;
    for (const char c : bban + "131400")  // "DE00" moved to the end, D = 13, E = 14
        rest = (rest * 10 + (c - '0')) % 97;
    // The remainder lies between 0 and 96, so the check digits run from 02 to 98 and fill two
    // places. Account 532013000 leaves 9, and 98 - 9 gives DE89370400440532013000.
    return fmt::format("DE{:02d}{}", 98 - rest, bban);
}

// Builds a file that pain001 accepts as it stands, so that a case changes only what it is about.
// The shop's name holds "ß" and "&" and its IBAN is written in groups of four; the read-back
// therefore expects "Handyladen Weiss + Soehne" and the IBAN without blanks.
Zahlungsdatei datei(std::string id, std::vector<Ueberweisung> ueberweisungen)
{
    Zahlungsdatei d;
    d.nachricht_id = std::move(id);
    d.erstellt = "2027-01-03T10:15:00";
    d.ausfuehrung = "2027-01-04";
    d.auftraggeber = {"Handyladen Weiß & Söhne", "DE89 3704 0044 0532 0130 00", "COBADEFFXXX", "Köln", "DE"};
    d.ueberweisungen = std::move(ueberweisungen);
    return d;
}

// Builds one transfer with the amount in cents. Address and end-to-end id are the same for every
// payee, whatever the country of the IBAN, which is why the read-back expects "Duesseldorf|DE" on
// each TX line. A case that needs another id overwrites it afterwards.
Ueberweisung an(std::string name, std::string iban, Cent betrag, std::string zweck, std::string bic = {})
{
    Ueberweisung u;
    u.empfaenger = std::move(name);
    u.iban = std::move(iban);
    u.bic = std::move(bic);
    u.ort = "Düsseldorf";
    u.land = "DE";
    u.plz = "40210";
    u.betrag = betrag;
    u.ende_zu_ende = "GS-2027-0001";
    u.verwendungszweck = std::move(zweck);
    return u;
}

// Each file as Python's xml.etree reads it: a line for the file, one per transfer.
constexpr const char* LESEN = R"(
import sys, xml.etree.ElementTree as ET
from decimal import Decimal
N = "{urn:iso:std:iso:20022:tech:xsd:pain.001.001.09}"
for datei in sys.argv[1:]:
    roh = open(datei, "rb").read()
    w = ET.fromstring(roh)
    g = w.find(".//" + N + "GrpHdr")
    p = w.find(".//" + N + "PmtInf")
    agt = p.find(N + "DbtrAgt/" + N + "FinInstnId")
    bank = agt.findtext(N + "BICFI") or ("Othr:" + agt.findtext(N + "Othr/" + N + "Id"))
    print("DATEI", "BOM" if roh.startswith(b"\xef\xbb\xbf") else roh[:5].decode(),
          g.findtext(N + "MsgId"), g.findtext(N + "NbOfTxs"), int(Decimal(g.findtext(N + "CtrlSum")) * 100),
          p.findtext(N + "PmtInfId"), p.findtext(N + "BtchBookg"), p.findtext(N + "NbOfTxs"),
          int(Decimal(p.findtext(N + "CtrlSum")) * 100), p.findtext(N + "ReqdExctnDt/" + N + "Dt"),
          p.findtext(N + "DbtrAcct/" + N + "Id/" + N + "IBAN"), bank, p.findtext(N + "Dbtr/" + N + "Nm"),
          sep="|")
    for x in p.findall(N + "CdtTrfTxInf"):
        betrag = x.find(N + "Amt/" + N + "InstdAmt")
        print("TX", x.findtext(N + "PmtId/" + N + "EndToEndId"), betrag.get("Ccy"), int(Decimal(betrag.text) * 100),
              x.findtext(N + "Cdtr/" + N + "Nm"), x.findtext(N + "Cdtr/" + N + "PstlAdr/" + N + "TwnNm"),
              x.findtext(N + "Cdtr/" + N + "PstlAdr/" + N + "Ctry"),
              x.findtext(N + "CdtrAcct/" + N + "Id/" + N + "IBAN"),
              x.findtext(N + "CdtrAgt/" + N + "FinInstnId/" + N + "BICFI") or "-",
              x.findtext(N + "RmtInf/" + N + "Ustrd") or "-", sep="|")
)";

// Splits the output of the Python script into lines without their line feeds. Only text closed by
// a line feed counts: "a\nb" gives just "a". Python's print closes each line, so nothing is lost,
// and no empty entry appears at the end to upset the count.
std::vector<std::string> zeilen(const std::string& text)
{
    std::vector<std::string> aus;
    std::size_t anfang = 0;
    for (std::size_t ende; (ende = text.find('\n', anfang)) != std::string::npos; anfang = ende + 1)
        aus.push_back(text.substr(anfang, ende - anfang));
    return aus;
}

} // namespace

// Pins the character set and the cutting of sepa_text, which the read-back test below uses to work
// out its own expected values. A mistake in it would show on both sides there and cancel out, so
// the literal results here matter.
TEST(Sepa, TextImZeichensatz)
{
    struct Fall {
        const char* ein;
        // The limit counts characters of the result, after transliteration, not those of the
        // input.
        std::size_t hoechstens;
        const char* aus;
    };
    // The capitals of a replacement follow the word: "MÜLLER" becomes "MUELLER", but a lone "Ü"
    // becomes "Ue", and "STRAßE" gets "SS". A character without a counterpart becomes one dot, not
    // one per byte: the six Cyrillic letters take twelve bytes and give six dots. With a limit of
    // 3, "Ab cd" is first cut to "Ab " and then loses its blank.
    const Fall faelle[] = {
        {"Müller", 70, "Mueller"},
        {"Jürgen Özdemir", 70, "Juergen Oezdemir"},
        {"Ärger mit Ölbüchsen", 70, "Aerger mit Oelbuechsen"},
        {"MÜLLER", 70, "MUELLER"},
        {"HANDY-ECK GRÜN", 70, "HANDY-ECK GRUEN"},
        {"Ü", 70, "Ue"},
        {"Weißkirchen", 70, "Weisskirchen"},
        {"STRAßE", 70, "STRASSE"},
        {"GROẞ", 70, "GROSS"},
        {"Großhändler", 70, "Grosshaendler"},
        {"Café Crème", 70, "Cafe Creme"},
        {"Ñandú Łódź Øresund Ærø", 70, "Nandu Lodz Oresund Aero"},
        {"Šťastný Dvořák", 70, "Stastny Dvorak"},
        {"Müller & Söhne", 70, "Mueller + Soehne"},
        {"„Handy-Eck“ \"Nord\" ‚Süd‘", 70, "'Handy-Eck' 'Nord' 'Sued'"},
        {"Provision 10–12/2026 – Storno", 70, "Provision 10-12/2026 - Storno"},
        {"100 € netto", 70, "100 EUR netto"},
        {"a@b.de; #5 *neu*", 70, "a.b.de, .5 .neu."},
        {"  viele   Leer\tzeichen\n ", 70, "viele Leer zeichen"},
        {"e\xCC\x81" "cole", 70, "ecole"},           // the accent written on its own
        {"Trenn\xC2\xAD" "strich", 70, "Trennstrich"},  // soft hyphen
        {"Привет", 70, "......"},
        {"erlaubt: a-z A-Z 0-9 / - ? : ( ) . , ' +", 70, "erlaubt: a-z A-Z 0-9 / - ? : ( ) . , ' +"},
        // Cut after transliteration: "ü" takes two places; no blank left at the end.
        {"Müller", 3, "Mue"},
        {"Müller", 2, "Mu"},
        {"Ab cd", 3, "Ab"},
        {"", 70, ""},
        {"kaputt \xFF", 70, "kaputt ."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(sepa_text(f.ein, f.hoechstens), f.aus) << f.ein;
    // Plain letters with no blank near the cut, so the result must fill the limit exactly.
    const std::string lang(200, 'x');
    EXPECT_EQ(sepa_text(lang, 70).size(), 70U);
}

TEST(Sepa, BetragAusCent)
{
    // Cents become euros with a point and two decimals, whatever the size: 1 gives "0.01", 123456
    // gives "1234.56". Zero and negative amounts are formatted here too, -105 with a single sign
    // in front; refusing them is left to pain001, as the table of refusals shows.
    const std::pair<Cent, const char*> faelle[] = {
        {1, "0.01"}, {10, "0.10"}, {100, "1.00"}, {123456, "1234.56"}, {1234567890, "12345678.90"},
        {HOECHSTBETRAG, "999999999.99"}, {0, "0.00"}, {-105, "-1.05"},
    };
    for (const auto& [cent, text] : faelle)
        EXPECT_EQ(betrag_text(cent), text) << cent;
}

// Every file passes the validator, and read back it says what was put in.
TEST(Sepa, DateienBestehenDiePruefungUndTragenDieBetraege)
{
    testhilfe::TempOrdner ordner;
    // Longer than the 70 characters of a name, with an umlaut before the cut, so that the two
    // places of "ue" shift where it falls.
    const std::string lang_name = "Mobilfunk-Vertriebsgesellschaft Süd-West für Kommunikationstechnik und Zubehör mbH & Co. KG";
    const std::string lang_zweck =
        "Gutschrift GS-2026-0012 GS-2026-0013 GS-2026-0014 GS-2026-0015 GS-2026-0016 Provision November 2026 "
        "abzüglich Storno ST-2026-0002 für Händler Nummer 4711 in Düsseldorf";

    // The order matters: the files are written, read by Python and compared in the order of this
    // list.
    std::vector<Zahlungsdatei> dateien;
    // Umlauts, ß, accents, "&" and quotes in names and texts; BIC given on both sides.
    dateien.push_back(datei("UEB-2027-01-03-1", {
        an("Jürgen Özdemir", "DE02 1203 0000 0000 2020 51", 123456, "Gutschrift GS-2026-0012 Provision November 2026", "BYLADEM1001"),
        an("Müller & Söhne „Handy-Eck“", "DE89370400440532013000", 30000, "Gutschrift GS-2026-0013 Provision November 2026"),
        an("Café Crème Łódź", "AT61 1904 3002 3457 3201", 4711, "Provision – Storno verrechnet", "BKAUATWW"),
        an("Grüezi Handy AG", "CH93 0076 2011 6238 5295 7", 99, "Gutschrift"),
        an("De Vries", "NL91ABNA0417164300", 100, "Gutschrift"),
    }));
    // Long names and texts are cut; an id longer than 35 too.
    dateien.push_back(datei("UEBERWEISUNGEN-2027-01-03-PROVISIONEN-DEZEMBER", {
        an(lang_name, "FR14 2004 1010 0505 0001 3M02 606", 5000, lang_zweck),
    }));
    // The 51 characters exceed the 35 of an end-to-end id. It must be set through back() before
    // the next file is appended.
    dateien.back().ueberweisungen[0].ende_zu_ende = "GS-2026-0012+GS-2026-0013+GS-2026-0014+GS-2026-0015";
    // No BIC of the shop: NOTPROVIDED; batch booking off.
    dateien.push_back(datei("UEB-2027-01-03-3", {an("Weißkirchen GmbH", "GB82 WEST 1234 5698 7654 32", 2500, "")}));
    dateien.back().auftraggeber.bic.clear();
    dateien.back().sammelbuchung = false;
    // The smallest and a large amount.
    dateien.push_back(datei("UEB-2027-01-03-4", {
        an("Klein", de_iban(1), 1, "Gutschrift GS-2027-0001"),
        an("Groß", de_iban(2), 1234567890, "Gutschrift GS-2027-0002"),
    }));
    // Many transfers.
    std::vector<Ueberweisung> viele;
    // Each transfer gets its own account and amount, from 1 cent to 2981928 cents, so a swapped or
    // dropped one shows up. Together they make 447289350 cents, which the control sums must hit
    // exactly.
    for (int i = 0; i < 300; ++i)
        viele.push_back(an(fmt::format("Händler {}", i), de_iban(1000 + static_cast<std::uint64_t>(i)),
                           1 + i * 9973, fmt::format("Gutschrift GS-2027-{:04d}", i)));
    dateien.push_back(datei("UEB-2027-01-03-5", std::move(viele)));

    std::vector<std::filesystem::path> pfade;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
        pfade.push_back(ordner / fmt::format("datei{}.xml", i));
        testhilfe::schreibe_datei(pfade.back(), pain001(dateien[i]));
    }
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--sepa", pfade, &ausgabe), 0) << ausgabe;
    // The exit code alone would not show how many files were looked at. The closing line must name
    // all five and none with errors.
    EXPECT_NE(ausgabe.find(fmt::format("{} Datei(en) geprüft, 0 mit Fehlern", pfade.size())), std::string::npos)
        << ausgabe;

    std::vector<std::string> argumente;
    for (const auto& p : pfade)
        argumente.push_back(p.string());
    std::string gelesen;
    // Asserted rather than expected, since without the script's output the comparison below has
    // nothing to work on.
    ASSERT_EQ(testhilfe::python(LESEN, argumente, &gelesen), 0) << gelesen;
    const std::vector<std::string> z = zeilen(gelesen);
    // One DATEI line per file and one TX line per transfer: 5 files with 5 + 1 + 1 + 2 + 300
    // transfers make 314 lines.
    std::size_t n = 0;
    for (const Zahlungsdatei& d : dateien)
        n += 1 + d.ueberweisungen.size();
    // The loops below index z without checking bounds, so a wrong number of lines has to end the
    // test here.
    ASSERT_EQ(z.size(), n) << gelesen;

    // Runs on through all files without being reset, because z holds the lines of every file one
    // after the other.
    std::size_t k = 0;
    for (const Zahlungsdatei& d : dateien) {
        // The expected sum is added up in whole cents from the input. The script turns the decimal
        // text into cents with Decimal, so no rounding comes between the two.
        Cent summe = 0;
        for (const Ueberweisung& u : d.ueberweisungen)
            summe += u.betrag;
        // The id of the payment block is the message id with "-1" appended and must also fit 35
        // characters, so at most 33 of the message id are kept. "UEB-2027-01-03-1" is short enough
        // and becomes "UEB-2027-01-03-1-1".
        const std::string id = sepa_text(d.nachricht_id, 35);
        // Without a BIC the script finds no BICFI and prints the content of Othr/Id behind
        // "Othr:".
        const std::string bank = d.auftraggeber.bic.empty() ? "Othr:NOTPROVIDED" : d.auftraggeber.bic;
        EXPECT_EQ(z[k++], fmt::format("DATEI|<?xml|{}|{}|{}|{}|{}|{}|{}|2027-01-04|DE89370400440532013000|{}|"
                                      "Handyladen Weiss + Soehne",
                                      id, d.ueberweisungen.size(), summe, id.substr(0, 33) + "-1",
                                      d.sammelbuchung ? "true" : "false", d.ueberweisungen.size(), summe, bank));
        for (const Ueberweisung& u : d.ueberweisungen) {
            // A purpose that is empty after transliteration is expected as "-", which the script
            // prints when Ustrd is missing or empty. The third file covers this.
            const std::string zweck = sepa_text(u.verwendungszweck, 140);
            EXPECT_EQ(z[k++], fmt::format("TX|{}|EUR|{}|{}|Duesseldorf|DE|{}|{}|{}", sepa_text(u.ende_zu_ende, 35),
                                          u.betrag, sepa_text(u.empfaenger, 70), iban_pruefen(u.iban),
                                          u.bic.empty() ? "-" : u.bic, zweck.empty() ? "-" : zweck));
        }
    }
    // The cut texts, spelled out once.
    EXPECT_NE(gelesen.find("|UEBERWEISUNGEN-2027-01-03-PROVISION|"), std::string::npos) << gelesen;
    // The first 33 characters of the message id end in "PROVISI", and "-1" fills the 35.
    EXPECT_NE(gelesen.find("|UEBERWEISUNGEN-2027-01-03-PROVISI-1|"), std::string::npos) << gelesen;
    // The "ue" in "Sued" and "fuer" has used up two places, so the 70th character is the "u" of
    // "und".
    EXPECT_NE(gelesen.find("TX|GS-2026-0012+GS-2026-0013+GS-2026-0|EUR|5000|Mobilfunk-Vertriebsgesellschaft Sued-West "
                           "fuer Kommunikationstechnik u|"),
              std::string::npos)
        << gelesen;
    // The line feed in the searched text proves that the purpose ends there: "Haen" closes the 140
    // characters, and nothing of "Haendler" follows.
    EXPECT_NE(gelesen.find("|Gutschrift GS-2026-0012 GS-2026-0013 GS-2026-0014 GS-2026-0015 GS-2026-0016 Provision "
                           "November 2026 abzueglich Storno ST-2026-0002 fuer Haen\n"),
              std::string::npos)
        << gelesen;
}

// The validator is really at work: a file with a wrong control sum or a changed IBAN fails.
// Characters XML cannot hold in a name or purpose never reach the file: it passes the check.
TEST(Sepa, ZeichenDieXmlNichtFasstBleibenGueltig)
{
    testhilfe::TempOrdner ordner;
    // The length of 20 is given because a string built from the bare literal would end at the NUL
    // byte. The literal is split before "Eck" since E is a hex digit and would be read as part of
    // the escape. The bytes stand for U+FFFE, U+FFFF, a control character and a lone surrogate.
    Zahlungsdatei d = datei("UEB-2027-01-03-1", {
        an(std::string("Handy\xEF\xBF\xBE" "Eck NUL\0Byte", 20), "DE89370400440532013000", 30000,
           "Gutschrift \xEF\xBF\xBF GS-2026-0013 \x01 \xED\xA0\x80"),
    });
    // The account holder comes from the settings rather than from a transfer, so it needs the same
    // test.
    d.auftraggeber.inhaber = "Funk\xEF\xBF\xBE" "zentrale";
    const std::string xml = pain001(d);
    testhilfe::schreibe_datei(ordner / "f.xml", xml);
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--sepa", {ordner / "f.xml"}, &ausgabe), 0) << ausgabe;
    EXPECT_EQ(xml.find('\0'), std::string::npos);
    // These two bytes begin U+FFFE and U+FFFF, but also the replacement character U+FFFD, so that
    // must not appear in their place either.
    EXPECT_EQ(xml.find("\xEF\xBF"), std::string::npos);
}

TEST(Sepa, VerfaelschteDateiFaelltDurch)
{
    testhilfe::TempOrdner ordner;
    // Two transfers of 10.00 and 20.00, so the control sum is 30.00. The short, distinct names and
    // amounts make each text to be replaced easy to find.
    const std::string gut = pain001(datei("UEB-1", {an("A", "DE02120300000000202051", 1000, "x"),
                                                    an("B", "DE89370400440532013000", 2000, "y")}));
    // Works on a copy, so each forgery starts from the good file and holds one change. Only the
    // first occurrence is replaced: the control sum stands in the group header and again in the
    // payment block, and just the header's is altered.
    const auto ersetzt = [&](const std::string& alt, const std::string& neu) {
        std::string s = gut;
        const std::size_t p = s.find(alt);
        // If pain001 comes to write something differently, this names the text that is gone;
        // replace then throws, so an unaltered file is never passed off as a forgery.
        EXPECT_NE(p, std::string::npos) << alt;
        return s.replace(p, alt.size(), neu);
    };
    // Each pair breaks another rule: the sum of the amounts, the check digits of an IBAN, the two
    // decimals of an amount, and the character set of a name.
    const std::vector<std::pair<std::string, std::string>> faelschungen = {
        {"<CtrlSum>30.00</CtrlSum>", "<CtrlSum>30.01</CtrlSum>"},
        {"DE02120300000000202051", "DE02120300000000202052"},
        {">10.00<", ">10.0<"},
        {"<Nm>A</Nm>", "<Nm>Ä</Nm>"},
    };
    for (const auto& [alt, neu] : faelschungen) {
        testhilfe::schreibe_datei(ordner / "f.xml", ersetzt(alt, neu));
        std::string ausgabe;
        // Any exit code but 0 will do; which check objected is not compared, only printed on
        // failure.
        EXPECT_NE(testhilfe::pruefen("--sepa", {ordner / "f.xml"}, &ausgabe), 0) << alt << " → " << neu;
    }
}

TEST(Sepa, WasEineBankAblehnt)
{
    struct Fall {
        const char* was;
        // Spoils one field of a file that is otherwise valid, so that the refusal can only come
        // from that field.
        std::function<void(Zahlungsdatei&)> aendern;
        const char* meldung;  // a part of the refusal
    };
    // Some entries sit right at a boundary. HOECHSTBETRAG + 1 is one cent too many. The Turkish
    // IBAN has matching check digits, so its country is the reason for the refusal. A soft hyphen
    // is not blank, yet nothing of it survives transliteration, hence a different message than for
    // " ". Where the message names the payee or "Ihr Konto", the user learns which entry to
    // correct.
    const std::vector<Fall> faelle = {
        {"keine Überweisung", [](Zahlungsdatei& d) { d.ueberweisungen.clear(); }, "enthält keine Überweisung"},
        {"0 €", [](Zahlungsdatei& d) { d.ueberweisungen[0].betrag = 0; },
         "Überweisung an „Jürgen Özdemir“: Der Betrag 0,00 € ist nicht überweisbar"},
        {"negativ", [](Zahlungsdatei& d) { d.ueberweisungen[0].betrag = -10500; }, "Der Betrag -105,00 €"},
        {"zu groß", [](Zahlungsdatei& d) { d.ueberweisungen[0].betrag = HOECHSTBETRAG + 1; }, "Höchstbetrag"},
        {"Prüfziffer", [](Zahlungsdatei& d) { d.ueberweisungen[0].iban = "DE02 1203 0000 0000 2020 52"; },
         "Überweisung an „Jürgen Özdemir“: Die IBAN „DE02 1203 0000 0000 2020 52“ ist ungültig."},
        {"keine IBAN", [](Zahlungsdatei& d) { d.ueberweisungen[0].iban.clear(); }, "keine IBAN"},
        {"außerhalb SEPA", [](Zahlungsdatei& d) { d.ueberweisungen[0].iban = "TR330006100519786457841326"; },
         "ist aus TR"},
        {"BIC", [](Zahlungsdatei& d) { d.ueberweisungen[0].bic = "BYLADEM"; }, "Die BIC „BYLADEM“ hat 7 Zeichen"},
        {"kein Name", [](Zahlungsdatei& d) { d.ueberweisungen[0].empfaenger = " "; }, "keinen Empfänger"},
        {"Name unlesbar", [](Zahlungsdatei& d) { d.ueberweisungen[0].empfaenger = "\xC2\xAD"; }, "keinen Buchstaben"},
        {"kein Ort", [](Zahlungsdatei& d) { d.ueberweisungen[0].ort.clear(); }, "Es fehlt der Ort"},
        {"Land", [](Zahlungsdatei& d) { d.ueberweisungen[0].land = "Deutschland"; }, "Länderkennzeichen"},
        {"Datum", [](Zahlungsdatei& d) { d.ausfuehrung = "04.01.2027"; }, "Ausführungsdatum „04.01.2027“"},
        {"Zeitpunkt", [](Zahlungsdatei& d) { d.erstellt = "2027-01-03"; }, "Zeitpunkt der Erstellung"},
        {"Kennung", [](Zahlungsdatei& d) { d.nachricht_id = "//"; }, "Kennung der Zahlungsdatei"},
        {"kein Inhaber", [](Zahlungsdatei& d) { d.auftraggeber.inhaber.clear(); }, "kein Kontoinhaber"},
        {"eigene IBAN", [](Zahlungsdatei& d) { d.auftraggeber.iban = "DE89 3704 0044 0532 0130 01"; },
         "Ihr Konto (Datei ▸ Einstellungen): Die IBAN „DE89 3704 0044 0532 0130 01“ ist ungültig."},
        {"eigene BIC", [](Zahlungsdatei& d) { d.auftraggeber.bic = "COBA"; }, "Ihr Konto"},
    };
    for (const Fall& f : faelle) {
        // Built anew for each case, so no change carries over to the next.
        Zahlungsdatei d = datei("UEB-1", {an("Jürgen Özdemir", "DE02120300000000202051", 1000, "x")});
        f.aendern(d);
        try {
            pain001(d);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << f.was << ": nicht abgelehnt";
        } catch (const UngueltigerWert& e) {
            // Only a part is compared, which leaves the rest of the wording free to change.
            // Another type of exception is not caught here and would end the whole test as failed.
            EXPECT_NE(std::string(e.what()).find(f.meldung), std::string::npos) << f.was << ": " << e.what();
        }
    }
}

// The shop's account in the settings: the holder is the shop's name until one is typed; batch
// booking is on until switched off; nothing is written that only says the defaults.
TEST(Sepa, KontoInDenEinstellungen)
{
    Einstellungen e = DEFAULTS();
    Firmendaten f;
    f.firma = "Handyladen Weiß";
    f.ort = "Köln";
    f.land = "DE";
    firmendaten_setzen(e, f);
    // Nothing about the bank is stored yet: holder, town and country come from the company data,
    // IBAN and BIC stay empty.
    const Konto leer = konto_aus(e);
    EXPECT_EQ(leer.inhaber, "Handyladen Weiß");
    EXPECT_EQ(leer.iban, "");
    EXPECT_EQ(leer.bic, "");
    EXPECT_EQ(leer.ort, "Köln");
    EXPECT_EQ(leer.land, "DE");
    EXPECT_TRUE(sammelbuchung_aus(e));

    // The defaults given back change nothing.
    const Einstellungen vorher = e;
    // The result tells whether the settings changed. Empty fields and batch booking switched on
    // equal the defaults, so it is false and no key may be added.
    EXPECT_FALSE(konto_setzen(e, {"", "", "", "", ""}, true));
    EXPECT_EQ(e, vorher);

    // The holder is left empty and must not be stored. A stored copy of the shop's name would stay
    // behind when the shop is renamed, which the step after next checks.
    EXPECT_TRUE(konto_setzen(e, {"", "DE89370400440532013000", "COBADEFFXXX", "", ""}, false));
    EXPECT_FALSE(e.contains(BANK_INHABER));
    EXPECT_EQ(e[BANK_IBAN], "DE89370400440532013000");
    EXPECT_EQ(e[BANK_BIC], "COBADEFFXXX");
    EXPECT_EQ(e[SAMMELBUCHUNG], false);
    EXPECT_FALSE(sammelbuchung_aus(e));
    // The same values a second time count as no change.
    EXPECT_FALSE(konto_setzen(e, {"", "DE89370400440532013000", "COBADEFFXXX", "", ""}, false));

    // The holder follows the shop's name until it is typed apart from it.
    f.firma = "Handyladen Weiß GmbH";
    firmendaten_setzen(e, f);
    EXPECT_EQ(konto_aus(e).inhaber, "Handyladen Weiß GmbH");
    // An empty BIC removes the stored one instead of saving an empty text, and batch booking goes
    // back to on.
    EXPECT_TRUE(konto_setzen(e, {"Erika Weiß", "DE89370400440532013000", "", "", ""}, true));
    const Konto k = konto_aus(e);
    EXPECT_EQ(k.inhaber, "Erika Weiß");
    EXPECT_EQ(k.iban, "DE89370400440532013000");
    EXPECT_EQ(k.bic, "");
    EXPECT_FALSE(e.contains(BANK_BIC));
    EXPECT_TRUE(sammelbuchung_aus(e));
    // Emptied again, it is the shop's name once more.
    EXPECT_TRUE(konto_setzen(e, {"", "DE89370400440532013000", "", "", ""}, true));
    EXPECT_EQ(konto_aus(e).inhaber, "Handyladen Weiß GmbH");
}
