// The Gutschrift as e-invoice: every case of the table passes the official rules (XRechnung and
// Factur-X EN 16931), its amounts read back are the document's cents, the bytes are the same on
// every run, and the validator does find a wrong VAT total.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/export/xrechnung.hpp"
#include "vardelo/fehler.hpp"

using namespace vardelo;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Each line falls in the same month and day, so only provider, commission type, order and amount
// tell lines apart. The order number also makes the customer name, for example "Kunde 7".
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
    return p;
}

// The shop has both a tax number and a VAT id, so the cases that take an identifier away do so on
// the dealer's side only.
Partei shop()
{
    Partei p = testhilfe::partei("Funkzentrale Nord GmbH", "Hafenstraße 12", "20457", "Hamburg", "22/815/08150");
    p.ust_idnr = "DE264738295";
    return p;
}

// A dealer with every contact and bank field filled. Tests start from this complete party and
// clear or change single fields, so a result can be traced to the field they touched.
Partei haendler(const std::string& name)
{
    Partei p = testhilfe::partei(name, "Marktstraße 1", "21073", "Hamburg", "47/123/45678");
    p.telefon = "040 7654321";
    p.email = "info@handy-eck-mueller.de";
    p.iban = "DE89370400440532013000";
    p.bic = "COBADEFFXXX";
    return p;
}

// One row of the table. The name becomes the file name and the trace text, so it has to be unique
// and usable in a path. The attachment flag affects only the XRechnung file, as the Factur-X file
// is written without one.
struct Fall {
    std::string name;
    GutschriftBeleg beleg;
    bool anhang = false;
};

// Builds a Gutschrift that the shop issues for a dealer. The dealer is the one who supplies the
// service, and therefore the seller in the XML, although the shop writes the document.
GutschriftBeleg bauen(const Partei& leistender, const std::vector<PositionsZeile>& positionen, double satz = 19,
                      const Partei& aussteller = shop())
{
    GutschriftAngaben a = testhilfe::angaben_dezember("GS-2027-0001", aussteller, leistender);
    a.ansprechpartner = "Jürgen Müller";
    // A Kleinunternehmer charges no VAT, so his rate is 0 whatever the caller passes; the default
    // of 19 would otherwise put tax on his document.
    a.satz = leistender.kleinunternehmer ? 0 : satz;
    a.haendler_nummer = "17";
    return gutschrift_bauen(a, positionen);
}

// Fifteen lines in four groups: twelve freenet activations of 2550 to 2561 cents, one renewal and
// two vodafone lines. "Aktivierung" occurs under both providers, so grouping by type alone would
// merge too much. The net is 30666 + 5000 + 15000 + 1 = 50667 cents; 19 % of it is 9626.73, so the
// tax has to be rounded to a cent.
std::vector<PositionsZeile> monat()
{
    std::vector<PositionsZeile> p;
    std::int64_t i = 0;
    for (int k = 0; k < 12; ++k)
        p.push_back(position("freenet", "Aktivierung", ++i, 2550 + k));
    p.push_back(position("freenet", "Verlängerung", ++i, 5000));
    p.push_back(position("vodafone", "Red M Neuvertrag", ++i, 15000));
    p.push_back(position("vodafone", "Aktivierung", ++i, 1));
    return p;
}

// The order of the cases is fixed: the main test picks cases 0, 1, 4, 5, 7 and 8 by index, and the
// two cancellations are built from cases 0 and 1. Append new cases at the end, or adjust those
// indexes.
std::vector<Fall> faelle()
{
    std::vector<Fall> f;
    f.push_back({"19_prozent", bauen(haendler("Handy-Eck Müller"), monat()), true});

    Partei klein = haendler("Mobilfunk Öztürk");
    klein.kleinunternehmer = true;
    klein.ust_idnr.clear();
    f.push_back({"kleinunternehmer_nur_steuernummer", bauen(klein, monat())});

    // This dealer is identified by his VAT id alone and has an IBAN without a BIC. The case also
    // brings in the reduced rate of 7 %.
    Partei nur_ust = haendler("Funkhaus Schäfer");
    nur_ust.steuernummer.clear();
    nur_ust.ust_idnr = "DE812345673";
    nur_ust.bic.clear();
    f.push_back({"nur_ust_idnr", bauen(nur_ust, monat(), 7)});

    // Ampersands, quotes and angle brackets appear in both parties' names, a street and a
    // commission type, so an unescaped one would break the XML or change the text read back.
    // Renaming the first line also splits it from the other eleven activations, which gives five
    // groups.
    Partei zeichen = haendler("Müller & Söhne \"Funk\" <Nord> 'Eck'");
    Partei laden = shop();
    laden.name = "Groß & Klein \"Handy\" GmbH";
    laden.strasse = "Straße <am> Hafen & Deich 1";
    std::vector<PositionsZeile> p = monat();
    p[0].provisionsart = "Red & Go \"Max\" <Storno>";
    f.push_back({"zeichen", bauen(zeichen, p, 19, laden), true});

    // The net is 3000 - 18050 - 4999 + 0 = -20049 cents, so the whole document is to the dealer's
    // debit. The last line adds a group whose total is exactly zero.
    std::vector<PositionsZeile> negativ = {position("freenet", "Aktivierung", 1, 3000),
                                           position("freenet", "Storno Aktivierung", 2, -18050),
                                           position("vodafone", "Storno Red M", 3, -4999),
                                           position("vodafone", "Null", 4, 0)};
    f.push_back({"negativ", bauen(haendler("Handy-Eck Müller"), negativ)});

    // The cancellation is built from the finished document of case 0, so that case has to be in
    // the list already.
    f.push_back({"storno", storno_bauen(f[0].beleg, "GS-2027-0007", "2027-01-04"), true});

    Partei ohne_konto = haendler("Telefonladen Weiß");
    ohne_konto.iban.clear();
    ohne_konto.bic.clear();
    f.push_back({"ohne_iban", bauen(ohne_konto, monat())});

    std::vector<PositionsZeile> viele;
    const char* const ARTEN[] = {"Aktivierung", "Verlängerung", "Hardware-Subvention", "Storno Aktivierung"};
    for (std::int64_t i = 0; i < 2000; ++i)
        viele.push_back(position(i % 3 ? "freenet" : "vodafone", ARTEN[i % 4], i, (i % 4 == 3 ? -1 : 1) * (1000 + i * 7)));
    f.push_back({"2000_positionen", bauen(haendler("Großmann Kommunikation GmbH"), viele), true});
    f.push_back({"storno_kleinunternehmer", storno_bauen(f[1].beleg, "GS-2027-0008", "2027-01-04")});
    return f;
}

// Returns the attachment for a case that asks for one, otherwise nothing. The content is derived
// from the case alone, because the test builds it twice and expects identical XML.
std::optional<ERechnungAnhang> anhang_fuer(const Fall& f)
{
    if (!f.anhang)
        return std::nullopt;
    // The explicit length 3 keeps the NUL byte: built from a plain C string, the text would end
    // before it. These bytes check that an attachment may hold arbitrary binary data, and the case
    // name makes its content differ from case to case.
    return ERechnungAnhang{f.beleg.nummer + " Positionsliste.pdf", "Positionsliste", "application/pdf",
                           "%PDF-1.4\n" + std::string("\0\x01\xff", 3) + f.name};
}

// What the XML says, read by Python's ElementTree: the lines' names, quantities, prices and
// totals, the VAT breakdown, the document totals and a few texts.
const char* const LESER = R"PY(
import json, sys
import xml.etree.ElementTree as ET
ns = {"rsm": "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100",
      "ram": "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100",
      "udt": "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100",
      "qdt": "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"}
def cent(t):
    from decimal import Decimal
    d = Decimal(t)
    assert d == d.quantize(Decimal("0.01")), t
    return int(d * 100)
aus = []
for datei in sys.argv[1:]:
    r = ET.parse(datei).getroot()
    s = r.find("rsm:SupplyChainTradeTransaction", ns)
    st = s.find("ram:ApplicableHeaderTradeSettlement", ns)
    summe = st.find("ram:SpecifiedTradeSettlementHeaderMonetarySummation", ns)
    steuer = st.find("ram:ApplicableTradeTax", ns)
    verkaeufer = s.find("ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty", ns)
    ref = st.find("ram:InvoiceReferencedDocument", ns)
    aus.append({
        "kennung": r.findtext("rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID", namespaces=ns),
        "typ": r.findtext("rsm:ExchangedDocument/ram:TypeCode", namespaces=ns),
        "nummer": r.findtext("rsm:ExchangedDocument/ram:ID", namespaces=ns),
        "zeilen": [{"name": z.findtext("ram:SpecifiedTradeProduct/ram:Name", namespaces=ns),
                    "menge": z.findtext("ram:SpecifiedLineTradeDelivery/ram:BilledQuantity", namespaces=ns),
                    "preis": cent(z.findtext("ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount", namespaces=ns)),
                    "summe": cent(z.findtext("ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount", namespaces=ns))}
                   for z in s.findall("ram:IncludedSupplyChainTradeLineItem", ns)],
        "netto": cent(summe.findtext("ram:TaxBasisTotalAmount", namespaces=ns)),
        "zeilensumme": cent(summe.findtext("ram:LineTotalAmount", namespaces=ns)),
        "ust": cent(summe.findtext("ram:TaxTotalAmount", namespaces=ns)),
        "brutto": cent(summe.findtext("ram:GrandTotalAmount", namespaces=ns)),
        "zahlbar": cent(summe.findtext("ram:DuePayableAmount", namespaces=ns)),
        "basis": cent(steuer.findtext("ram:BasisAmount", namespaces=ns)),
        "steuer": cent(steuer.findtext("ram:CalculatedAmount", namespaces=ns)),
        "kategorie": steuer.findtext("ram:CategoryCode", namespaces=ns),
        "verkaeufer": verkaeufer.findtext("ram:Name", namespaces=ns),
        "kaeufer": s.findtext("ram:ApplicableHeaderTradeAgreement/ram:BuyerTradeParty/ram:Name", namespaces=ns),
        "zahlungsart": st.findtext("ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode", namespaces=ns),
        "iban": st.findtext("ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount/ram:IBANID", namespaces=ns),
        "bezug": None if ref is None else ref.findtext("ram:IssuerAssignedID", namespaces=ns),
        "anhaenge": len(s.findall("ram:ApplicableHeaderTradeAgreement/ram:AdditionalReferencedDocument", ns)),
    })
print(json.dumps(aus, ensure_ascii=False))
)PY";

// Runs the reader once over all files and returns an array in the order of the paths, so entry i
// belongs to file i. The script stops with an error on an amount finer than a cent.
json lesen(const std::vector<fs::path>& dateien)
{
    std::vector<std::string> argumente;
    for (const fs::path& d : dateien)
        argumente.push_back(d.string());
    std::string ausgabe;
    // EXPECT is used because ASSERT needs a function returning void. After a failed run the parse
    // below throws if the output is not JSON, which ends the test as well.
    EXPECT_EQ(testhilfe::python(LESER, argumente, &ausgabe), 0) << ausgabe;
    return json::parse(ausgabe);
}

} // namespace

// Works in two passes. First it writes both profiles of each case and has the validator check them
// in one batch per profile; then it reads the files back and compares them with the documents they
// came from.
TEST(XRechnung, JederFallBestehtDieRegelnUndNenntDieGespeichertenCent)
{
    const testhilfe::TempOrdner ordner;
    const std::vector<Fall> liste = faelle();
    std::vector<fs::path> xrechnung;
    std::vector<fs::path> facturx;
    for (const Fall& f : liste) {
        const std::string xml = erechnung_xml(f.beleg, ERechnungProfil::XRechnung, anhang_fuer(f));
        // The same document gives the same bytes.
        EXPECT_EQ(erechnung_xml(f.beleg, ERechnungProfil::XRechnung, anhang_fuer(f)), xml) << f.name;
        xrechnung.push_back(ordner / (f.name + ".xml"));
        testhilfe::schreibe_datei(xrechnung.back(), xml);
        facturx.push_back(ordner / (f.name + "-factur-x.xml"));
        // No attachment is passed here, which is why the Factur-X files are expected to contain
        // none further down.
        testhilfe::schreibe_datei(facturx.back(), erechnung_xml(f.beleg, ERechnungProfil::FacturX));
    }
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", xrechnung, &ausgabe), 0) << ausgabe;
    // The count in the summary proves that the validator looked at all the files; an exit code of
    // 0 alone would also fit a run that skipped some.
    EXPECT_NE(ausgabe.find(::fmt::format("{} Datei(en) geprüft, 0 mit Fehlern", liste.size())), std::string::npos) << ausgabe;
    EXPECT_EQ(ausgabe.find("WARNUNG"), std::string::npos) << ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--facturx", facturx, &ausgabe), 0) << ausgabe;
    EXPECT_NE(ausgabe.find(::fmt::format("{} Datei(en) geprüft, 0 mit Fehlern", liste.size())), std::string::npos) << ausgabe;
    EXPECT_EQ(ausgabe.find("WARNUNG"), std::string::npos) << ausgabe;

    const json gelesen = lesen(xrechnung);
    const json fx = lesen(facturx);
    // Stops here on a mismatch, because the loop below uses one index for the cases and the
    // entries read.
    ASSERT_EQ(gelesen.size(), liste.size());
    for (std::size_t i = 0; i < liste.size(); ++i) {
        const Fall& f = liste[i];
        const GutschriftBeleg& b = f.beleg;
        const json& x = gelesen[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(x["kennung"], std::string(XRECHNUNG_KENNUNG));
        EXPECT_EQ(fx[i]["kennung"], std::string(EN16931_KENNUNG));
        // A cancellation has the same type code as a Gutschrift. It differs by its negated amounts
        // and by its reference to the cancelled document.
        EXPECT_EQ(x["typ"], "389");
        EXPECT_EQ(x["nummer"], b.nummer);
        // The net stands in three places of the XML, tax and gross in two each. All have to repeat
        // the stored cents, not a figure calculated anew.
        EXPECT_EQ(x["netto"], b.betraege.netto);
        EXPECT_EQ(x["zeilensumme"], b.betraege.netto);
        EXPECT_EQ(x["basis"], b.betraege.netto);
        EXPECT_EQ(x["ust"], b.betraege.umsatzsteuer);
        EXPECT_EQ(x["steuer"], b.betraege.umsatzsteuer);
        EXPECT_EQ(x["brutto"], b.betraege.brutto);
        EXPECT_EQ(x["zahlbar"], b.betraege.brutto);
        // The category depends on the dealer's status and not on the rate, so the 7 % case is "S"
        // just like the 19 % ones.
        EXPECT_EQ(x["kategorie"], b.leistender.kleinunternehmer ? "E" : "S");
        EXPECT_EQ(x["verkaeufer"], b.leistender.name);
        EXPECT_EQ(x["kaeufer"], b.aussteller.name);
        EXPECT_EQ(x["anhaenge"], f.anhang ? 1 : 0);
        EXPECT_EQ(fx[i]["anhaenge"], 0);
        // Without an IBAN the document still has to be valid, so it states another payment code
        // instead of an account.
        if (b.leistender.iban.empty()) {
            EXPECT_EQ(x["zahlungsart"], "1");
        } else {
            EXPECT_EQ(x["zahlungsart"], "58");
            EXPECT_EQ(x["iban"], b.leistender.iban);
        }
        if (b.art == GutschriftArt::Storno)
            EXPECT_EQ(x["bezug"], b.storno_nummer);
        else
            EXPECT_TRUE(x["bezug"].is_null());
        // One line per provider and commission type, with the summary's count and cents.
        ASSERT_EQ(x["zeilen"].size(), b.beleg.zusammenfassung.size());
        Cent summe = 0;
        // Entries are compared by position, so the XML has to keep the order of the summary.
        for (std::size_t k = 0; k < b.beleg.zusammenfassung.size(); ++k) {
            const BelegPosten& p = b.beleg.zusammenfassung[k];
            const json& z = x["zeilen"][k];
            EXPECT_EQ(z["name"], ::fmt::format("{} ({} {})", p.provisionsart, p.anzahl, p.anzahl == 1 ? "Position" : "Positionen"));
            EXPECT_EQ(z["summe"], p.summe);
            // The price is never negative; the sign moves to the quantity. A group of -18050 cents
            // is written as quantity -1 at 180.50 with a total of -180.50, while a group of zero
            // keeps quantity 1.
            EXPECT_EQ(z["preis"], p.summe < 0 ? -p.summe : p.summe);
            EXPECT_EQ(z["menge"], p.summe < 0 ? "-1" : "1");
            summe += p.summe;
        }
        EXPECT_EQ(summe, b.betraege.netto);
    }
    // The cases hold what they are named after.
    EXPECT_EQ(gelesen[0]["zeilen"][0]["name"], "Aktivierung (12 Positionen)");
    EXPECT_LT(liste[4].beleg.betraege.brutto, 0);
    // The cancellation has to negate the original to the cent, so rounding must not treat negative
    // amounts differently.
    EXPECT_EQ(liste[5].beleg.betraege.brutto, -liste[0].beleg.betraege.brutto);
    EXPECT_EQ(liste[7].beleg.beleg.positionen, 2000U);
    EXPECT_TRUE(liste[8].beleg.leistender.kleinunternehmer);
    EXPECT_EQ(liste[8].beleg.betraege.netto, -liste[1].beleg.betraege.netto);
}

// A name from an old store or a statement can hold characters XML cannot: the e-invoice stays
// valid under the official rules, each such character shown as U+FFFD, the rest of the name kept.
TEST(XRechnung, ZeichenDieXmlNichtFasstBleibenGueltig)
{
    // The length of 20 bytes is needed to get past the embedded NUL: 5 + 3 + 7 + 1 + 4. The
    // literal is split before "Eck" because E is a hex digit and would be read as part of the
    // escape; the same goes for the b of "burg" below.
    Partei dealer = haendler(std::string("Handy\xEF\xBF\xBE" "Eck NUL\0Byte", 20));
    dealer.ort = "Ham\x01" "burg";
    Partei laden = shop();
    // Two different problems: U+FFFF is well-formed UTF-8 but not allowed in XML, while the bytes
    // ED A0 80 encode a surrogate and are not valid UTF-8 at all.
    laden.name = "Funk\xEF\xBF\xBF" "zentrale \xED\xA0\x80 Nord";
    std::vector<PositionsZeile> p = monat();
    p[0].provisionsart = "Red\x0B" "Go";
    const GutschriftBeleg beleg = bauen(dealer, p, 19, laden);
    const testhilfe::TempOrdner ordner;
    const std::vector<fs::path> xrechnung = {ordner / "x.xml"};
    const std::vector<fs::path> facturx = {ordner / "f.xml"};
    const std::string xml = erechnung_xml(beleg, ERechnungProfil::XRechnung);
    testhilfe::schreibe_datei(xrechnung[0], xml);
    testhilfe::schreibe_datei(facturx[0], erechnung_xml(beleg, ERechnungProfil::FacturX));
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", xrechnung, &ausgabe), 0) << ausgabe;
    EXPECT_EQ(testhilfe::pruefen("--facturx", facturx, &ausgabe), 0) << ausgabe;
    // A forbidden character becomes one replacement character, but the surrogate becomes three,
    // one for each of its invalid bytes. The text around them has to survive unchanged.
    for (const char* teil : {"Handy\xEF\xBF\xBD" "Eck NUL\xEF\xBF\xBD" "Byte", "Ham\xEF\xBF\xBD" "burg",
                             "Funk\xEF\xBF\xBD" "zentrale \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD Nord"})
        EXPECT_NE(xml.find(teil), std::string::npos) << teil;
    EXPECT_EQ(xml.find('\0'), std::string::npos);
}

// The counterpart to the table test: it makes one amount wrong by a cent and expects the validator
// to object, which shows that its silence elsewhere means something.
TEST(XRechnung, DerPrueferFindetEineFalscheSteuersumme)
{
    const testhilfe::TempOrdner ordner;
    const GutschriftBeleg b = bauen(haendler("Handy-Eck Müller"), monat());
    std::string xml = erechnung_xml(b, ERechnungProfil::XRechnung);
    // The two-digit padding matters: 9605 cents have to be searched as 96.05, not 96.5. Division
    // and remainder give the right text only for amounts that are not negative, as in this month.
    const std::string richtig = "<ram:TaxTotalAmount currencyID=\"EUR\">" + ::fmt::format("{}.{:02}", b.betraege.umsatzsteuer / 100, b.betraege.umsatzsteuer % 100);
    const std::size_t stelle = xml.find(richtig);
    ASSERT_NE(stelle, std::string::npos) << xml;
    const Cent falsch = b.betraege.umsatzsteuer + 1;
    // Only the document's tax total changes. The VAT breakdown keeps the correct amount, and this
    // contradiction is what rule BR-CO-14 reports.
    xml.replace(stelle, richtig.size(), "<ram:TaxTotalAmount currencyID=\"EUR\">" + ::fmt::format("{}.{:02}", falsch / 100, falsch % 100));
    testhilfe::schreibe_datei(ordner / "falsch.xml", xml);
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", {ordner / "falsch.xml"}, &ausgabe), 1) << ausgabe;
    EXPECT_NE(ausgabe.find("FEHLER BR-CO-14"), std::string::npos) << ausgabe;
    EXPECT_NE(ausgabe.find("1 Datei(en) geprüft, 1 mit Fehlern"), std::string::npos) << ausgabe;
}

// A plain Abrechnung is no self-billed invoice and has no number here. The details are filled
// directly because bauen would give it a Gutschrift number.
TEST(XRechnung, EineAbrechnungOhneGutschriftverfahrenIstKeineERechnung)
{
    GutschriftAngaben a = testhilfe::angaben_dezember("", shop(), haendler("Weiß"));
    a.art = GutschriftArt::Abrechnung;
    EXPECT_THROW(erechnung_xml(gutschrift_bauen(a, monat()), ERechnungProfil::XRechnung), UngueltigerWert);
}

// The messages are compared as an ordered list, phone before e-mail, and an empty list means
// nothing is missing. An e-mail of a single space counts as missing too.
TEST(XRechnung, FehlendeKontaktdatenWerdenJeFeldGenannt)
{
    struct {
        const char* telefon;
        const char* email;
        std::vector<std::string> fehlt;
    } const FAELLE[] = {
        {"040 1", "a@b.de", {}},
        {"", "a@b.de", {"Für „Müller & Söhne“ fehlt die Telefonnummer für die E-Rechnung."}},
        {"040 1", " ", {"Für „Müller & Söhne“ fehlt die E-Mail-Adresse für die E-Rechnung."}},
        {"", "",
         {"Für „Müller & Söhne“ fehlt die Telefonnummer für die E-Rechnung.",
          "Für „Müller & Söhne“ fehlt die E-Mail-Adresse für die E-Rechnung."}},
    };
    for (const auto& f : FAELLE) {
        Partei p = haendler("Müller & Söhne");
        p.telefon = f.telefon;
        p.email = f.email;
        EXPECT_EQ(erechnung_fehlende_angaben(p), f.fehlt) << f.telefon << "/" << f.email;
    }
}
