// The Gutschrift as CII XML (see xrechnung.hpp).
//
// Type code: 389 for the cancellation too.  The rules admit 326, 380, 381, 384, 389 and the
// construction codes.  A cancellation is issued by the shop like its Gutschrift (self-billing,
// § 14 Abs. 2 Satz 2 UStG), so it stays 389, with the original's amounts negated and a reference
// to it (BT-25, BT-26): booked beside the original, both add up to zero.  381 (credit note) would
// lose the self-billing and state the amounts with the other sign than the document stores;
// 384 (corrected invoice) replaces the original, which a cancellation does not.
#include "vardelo/export/xrechnung.hpp"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>
#include <fmt/format.h>

#include "vardelo/fehler.hpp"
#include "vardelo/text.hpp"

namespace vardelo {

namespace {

// Writes one Gutschrift or its cancellation as a CII invoice, built in memory and returned as a
// byte string. erechnung_xml first refuses unsuitable documents, then goes through the tree once:
// context, document head, lines, agreement, delivery, settlement. The schema prescribes the order
// of elements, so the order of the calls is the order of the file and must not be rearranged. The
// helpers for address and tax numbers write into whichever element is open when they are called.
// Amounts arrive as finished cents and are only formatted here. The check for missing contact data
// stands apart: erechnung_xml does not call it, so a caller has to ask for it.
constexpr const char* RSM = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr const char* RAM = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
constexpr const char* UDT = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
constexpr const char* QDT = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

// Spaces and tabs alone count as empty, so a field holding "  " is left out like an unset one
// instead of giving an element without content. A line break counts as content.
bool leer(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Every text of the document passes here: a character XML cannot hold (a NUL, U+FFFE, a lone
// surrogate from an old store) becomes U+FFFD, so that the file stays XML whatever a name holds.
QString q(std::string_view text)
{
    const std::string tauglich = text::xml_tauglich(text);
    return QString::fromUtf8(tauglich.data(), static_cast<qsizetype>(tauglich.size()));
}

// Cents as the XML's decimal: "1234.50", "-0.05".
std::string betrag(Cent c)
{
    // The magnitude is formed in unsigned arithmetic, where negating even the smallest 64-bit
    // value is defined. The sign is written separately, because the whole part may be zero: -5
    // gives 5, then 0 and 05, hence "-0.05".
    const std::uint64_t b = c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
    return fmt::format("{}{}.{:02}", c < 0 ? "-" : "", b / 100, b % 100);
}

// "2027-01-03" -> "20270103" (format 102).
std::string datum_102(const std::string& iso)
{
    // Only the hyphens are dropped and nothing is checked, so the caller must pass a plain ISO
    // date; a time of day would end up in the result.
    std::string d;
    for (const char c : iso)
        if (c != '-')
            d += c;
    return d;
}

// "19.00", "7.00", "16.50"; the rate is stored as the percent it was issued with.
std::string satz_text(double satz)
{
    // Two decimals even for whole rates; the 0.0 of a Kleinunternehmer becomes "0.00".
    return fmt::format("{:.2f}", satz);
}

// A thin layer over the stream writer that adds the namespaces and cleans the texts. ende names no
// element and closes the innermost open one, so each start needs exactly one ende, and a
// conditional block must contain both. The target byte array is held by pointer and must outlive
// the object.
class Schreiber {
public:
    explicit Schreiber(QByteArray& ziel) : w_(&ziel)
    {
        w_.setAutoFormatting(true);
        w_.setAutoFormattingIndent(2);
    }

    QXmlStreamWriter& w() { return w_; }

    void start(const char* ns, const char* name) { w_.writeStartElement(q(ns), q(name)); }
    void ende() { w_.writeEndElement(); }
    // Opens, fills and closes the element in one call; no ende may follow.
    void text(const char* ns, const char* name, std::string_view wert) { w_.writeTextElement(q(ns), q(name), q(wert)); }
    void ram(const char* name, std::string_view wert) { text(RAM, name, wert); }
    void ram_start(const char* name) { start(RAM, name); }
    // An element with one attribute and a text.
    void mit_attribut(const char* ns, const char* name, const char* attribut, std::string_view wert_attribut,
                      std::string_view wert)
    {
        // The attribute has to come before the text, since the writer accepts attributes only
        // while the start tag is still open.
        start(ns, name);
        w_.writeAttribute(q(attribut), q(wert_attribut));
        w_.writeCharacters(q(wert));
        ende();
    }
    // <ram:{name}><udt:DateTimeString format="102">…</udt:DateTimeString></ram:{name}>
    void datum(const char* name, const std::string& iso, const char* ns = UDT)
    {
        // The outer element is in the ram namespace in every case; ns changes only the inner
        // DateTimeString, which the reference to a cancelled original needs in qdt.
        ram_start(name);
        mit_attribut(ns, "DateTimeString", "format", "102", datum_102(iso));
        ende();
    }

private:
    QXmlStreamWriter w_;
};

// Blank parts are skipped, but the order postcode, street, town, country is the schema's and
// differs from the order of the fields on paper.
void anschrift(Schreiber& s, const Partei& p)
{
    s.ram_start("PostalTradeAddress");
    if (!leer(p.plz))
        s.ram("PostcodeCode", p.plz);
    if (!leer(p.strasse))
        s.ram("LineOne", p.strasse);
    if (!leer(p.ort))
        s.ram("CityName", p.ort);
    // The country is the one part the norm requires in an address, so it is written even when
    // nothing is stored.
    s.ram("CountryID", leer(p.land) ? std::string("DE") : p.land);
    s.ende();
}

void steuernummern(Schreiber& s, const Partei& p)
{
    // "VA" marks the VAT identification number, "FC" the tax number of the local tax office. Each
    // number gets a registration element of its own; with neither stored, nothing is written.
    const std::pair<const char*, const std::string*> nummern[] = {{"VA", &p.ust_idnr}, {"FC", &p.steuernummer}};
    for (const auto& [schema, nummer] : nummern) {
        if (leer(*nummer))
            continue;
        s.ram_start("SpecifiedTaxRegistration");
        s.mit_attribut(RAM, "ID", "schemeID", schema, *nummer);
        s.ende();
    }
}

std::string positionen_text(std::int64_t anzahl)
{
    return anzahl == 1 ? std::string("1 Position") : fmt::format("{} Positionen", anzahl);
}

} // namespace

std::string erechnung_xml(const GutschriftBeleg& g, ERechnungProfil profil, const std::optional<ERechnungAnhang>& anhang)
{
    // Both refusals come before the writer exists, so no partial document is made. The norm
    // demands at least one line per invoice, hence the second check.
    if (g.art == GutschriftArt::Abrechnung)
        throw UngueltigerWert(fmt::format("Für „{}“ wird keine E-Rechnung ausgestellt: ohne Gutschriftverfahren stellt "
                                          "der Händler seine Rechnung selbst.",
                                          g.leistender.name));
    if (g.beleg.zusammenfassung.empty())
        throw UngueltigerWert(fmt::format("Die Gutschrift „{}“ hat keine Positionen.", g.nummer));

    // This flag steers category, rate and exemption reason together, because the norm ties them: E
    // needs rate 0 and a reason, S a rate and no reason. The VAT amount is taken from the document
    // unchanged, so issuing must already have set it to zero for a Kleinunternehmer.
    const bool klein = g.leistender.kleinunternehmer;
    const char* const kategorie = klein ? "E" : "S";
    const std::string satz = satz_text(klein ? 0.0 : g.satz);
    const Steuerbetraege& b = g.betraege;

    QByteArray bytes;
    Schreiber s(bytes);
    QXmlStreamWriter& w = s.w();
    w.writeStartDocument();
    // Declared before the root is opened, the namespaces land on the root element, and everything
    // below uses these prefixes.
    w.writeNamespace(q(RSM), QStringLiteral("rsm"));
    w.writeNamespace(q(QDT), QStringLiteral("qdt"));
    w.writeNamespace(q(RAM), QStringLiteral("ram"));
    w.writeNamespace(q(UDT), QStringLiteral("udt"));
    s.start(RSM, "CrossIndustryInvoice");

    s.start(RSM, "ExchangedDocumentContext");
    s.ram_start("GuidelineSpecifiedDocumentContextParameter");
    s.ram("ID", profil == ERechnungProfil::XRechnung ? XRECHNUNG_KENNUNG : EN16931_KENNUNG);
    s.ende();
    s.ende();

    s.start(RSM, "ExchangedDocument");
    s.ram("ID", g.nummer);
    s.ram("TypeCode", "389");
    s.datum("IssueDateTime", g.datum);
    // The order here is the order of the notes in the file. A cancellation puts its reference to
    // the original in front; the Kleinunternehmer text comes last and appears again as the
    // exemption reason in the tax breakdown.
    std::vector<std::string> notizen{std::string(GUTSCHRIFTVERFAHREN_TEXT),
                                     "Leistung: " + g.leistung};
    if (g.art == GutschriftArt::Storno)
        notizen.insert(notizen.begin(), g.bezug());
    if (klein)
        notizen.emplace_back(KLEINUNTERNEHMER_TEXT);
    for (const std::string& n : notizen) {
        s.ram_start("IncludedNote");
        s.ram("Content", n);
        s.ende();
    }
    s.ende();

    s.start(RSM, "SupplyChainTradeTransaction");
    // The lines: the summary by provider and commission type, as the PDF closes with it.
    int nr = 0;
    for (const BelegPosten& p : g.beleg.zusammenfassung) {
        s.ram_start("IncludedSupplyChainTradeLineItem");
        s.ram_start("AssociatedDocumentLineDocument");
        s.ram("LineID", std::to_string(++nr));
        s.ende();
        s.ram_start("SpecifiedTradeProduct");
        s.ram("Name", fmt::format("{} ({})", p.provisionsart, positionen_text(p.anzahl)));
        s.ram("Description", fmt::format("{}, {}", g.leistung, p.anbieter));
        s.ende();
        // A price is never negative: a negative line is the price once taken back.
        s.ram_start("SpecifiedLineTradeAgreement");
        s.ram_start("NetPriceProductTradePrice");
        // Price times quantity must give the line total, so the sign moves to the quantity: -12550
        // cents give price "125.50", quantity "-1" and total "-125.50".
        s.ram("ChargeAmount", betrag(p.summe < 0 ? -p.summe : p.summe));
        s.ende();
        s.ende();
        s.ram_start("SpecifiedLineTradeDelivery");
        s.mit_attribut(RAM, "BilledQuantity", "unitCode", "C62", p.summe < 0 ? "-1" : "1");
        s.ende();
        s.ram_start("SpecifiedLineTradeSettlement");
        s.ram_start("ApplicableTradeTax");
        s.ram("TypeCode", "VAT");
        // All lines share one category and one rate, which is why a single tax breakdown suffices
        // in the settlement.
        s.ram("CategoryCode", kategorie);
        s.ram("RateApplicablePercent", satz);
        s.ende();
        s.ram_start("SpecifiedTradeSettlementLineMonetarySummation");
        s.ram("LineTotalAmount", betrag(p.summe));
        s.ende();
        s.ende();
        s.ende();
    }

    s.ram_start("ApplicableHeaderTradeAgreement");
    // The shop's reference for the dealer, and the dealer's identifier: his number at the shop.
    const std::string nummer = leer(g.haendler_nummer) ? g.leistender.name : g.haendler_nummer;
    // XRechnung requires a buyer reference, so without a dealer number the name stands in rather
    // than the element being dropped.
    s.ram("BuyerReference", nummer);
    s.ram_start("SellerTradeParty");
    s.ram("ID", nummer);
    s.ram("Name", g.leistender.name);
    // The contact's name has a fallback and is written in every case; telephone and e-mail appear
    // only when stored. Those two are what erechnung_fehlende_angaben reports.
    s.ram_start("DefinedTradeContact");
    s.ram("PersonName", leer(g.beleg.ansprechpartner) ? g.leistender.name : g.beleg.ansprechpartner);
    if (!leer(g.leistender.telefon)) {
        s.ram_start("TelephoneUniversalCommunication");
        s.ram("CompleteNumber", g.leistender.telefon);
        s.ende();
    }
    if (!leer(g.leistender.email)) {
        s.ram_start("EmailURIUniversalCommunication");
        s.ram("URIID", g.leistender.email);
        s.ende();
    }
    s.ende();
    anschrift(s, g.leistender);
    steuernummern(s, g.leistender);
    s.ende();
    s.ram_start("BuyerTradeParty");
    s.ram("Name", g.aussteller.name);
    anschrift(s, g.aussteller);
    // The norm knows only a VAT identification number for the buyer, no tax number, so
    // steuernummern is not used here.
    if (!leer(g.aussteller.ust_idnr)) {
        s.ram_start("SpecifiedTaxRegistration");
        s.mit_attribut(RAM, "ID", "schemeID", "VA", g.aussteller.ust_idnr);
        s.ende();
    }
    s.ende();
    if (anhang) {
        s.ram_start("AdditionalReferencedDocument");
        s.ram("IssuerAssignedID", anhang->dateiname);
        s.ram("TypeCode", "916");
        s.ram("Name", anhang->beschreibung);
        s.start(RAM, "AttachmentBinaryObject");
        w.writeAttribute(QStringLiteral("mimeCode"), q(anhang->mime));
        w.writeAttribute(QStringLiteral("filename"), q(anhang->dateiname));
        // The size is passed explicitly because a PDF contains NUL bytes. Base64 is pure ASCII, so
        // the text can bypass q().
        const QByteArray roh(anhang->bytes.data(), static_cast<qsizetype>(anhang->bytes.size()));
        w.writeCharacters(QString::fromLatin1(roh.toBase64()));
        s.ende();
        s.ende();
    }
    s.ende();

    // The service is rendered over the period; its last day stands as the date of delivery.
    s.ram_start("ApplicableHeaderTradeDelivery");
    // The surrounding delivery element is mandatory in the schema and stays, empty if need be,
    // when the last day is unknown.
    if (!leer(g.leistung_bis)) {
        s.ram_start("ActualDeliverySupplyChainEvent");
        s.datum("OccurrenceDateTime", g.leistung_bis);
        s.ende();
    }
    s.ende();

    s.ram_start("ApplicableHeaderTradeSettlement");
    s.ram("PaymentReference", g.nummer);
    s.ram("InvoiceCurrencyCode", "EUR");
    s.ram_start("SpecifiedTradeSettlementPaymentMeans");
    // The IBAN decides: with it the means is 58, a SEPA credit transfer, otherwise 1, not defined.
    // A BIC without an IBAN is not written.
    if (!leer(g.leistender.iban)) {
        s.ram("TypeCode", "58");
        s.ram("Information", "SEPA-Überweisung");
        s.ram_start("PayeePartyCreditorFinancialAccount");
        s.ram("IBANID", g.leistender.iban);
        s.ende();
        if (!leer(g.leistender.bic)) {
            s.ram_start("PayeeSpecifiedCreditorFinancialInstitution");
            s.ram("BICID", g.leistender.bic);
            s.ende();
        }
    } else {
        // No account of the dealer is known: the way of payment is left to the parties.
        s.ram("TypeCode", "1");
        s.ram("Information", "Zahlungsweg nicht angegeben");
    }
    s.ende();
    s.ram_start("ApplicableTradeTax");
    s.ram("CalculatedAmount", betrag(b.umsatzsteuer));
    s.ram("TypeCode", "VAT");
    // The reason stands between type code and basis because the schema wants it there.
    if (klein)
        s.ram("ExemptionReason", KLEINUNTERNEHMER_TEXT);
    s.ram("BasisAmount", betrag(b.netto));
    s.ram("CategoryCode", kategorie);
    s.ram("RateApplicablePercent", satz);
    s.ende();
    // The period needs both ends; if only the last day is known, it still appears as the delivery
    // date above.
    if (!leer(g.leistung_von) && !leer(g.leistung_bis)) {
        s.ram_start("BillingSpecifiedPeriod");
        s.datum("StartDateTime", g.leistung_von);
        s.datum("EndDateTime", g.leistung_bis);
        s.ende();
    }
    s.ram_start("SpecifiedTradePaymentTerms");
    // With a negative gross the dealer owes the shop, so the amount is shown with its sign turned
    // as a charge. Zero takes the other text.
    s.ram("Description", b.brutto < 0 ? "Betrag zu Ihren Lasten: " + fmt(-b.brutto)
                                      : std::string("Der Gutschriftsbetrag wird überwiesen."));
    s.ende();
    s.ram_start("SpecifiedTradeSettlementHeaderMonetarySummation");
    // There are no document-level allowances, charges or prepayments, so line total equals tax
    // basis and the amount due equals the gross: 100.00, 100.00, 19.00, 119.00, 119.00. The net is
    // not added up from the lines here; issuing must keep both equal.
    s.ram("LineTotalAmount", betrag(b.netto));
    s.ram("TaxBasisTotalAmount", betrag(b.netto));
    s.mit_attribut(RAM, "TaxTotalAmount", "currencyID", "EUR", betrag(b.umsatzsteuer));
    s.ram("GrandTotalAmount", betrag(b.brutto));
    s.ram("DuePayableAmount", betrag(b.brutto));
    s.ende();
    if (g.art == GutschriftArt::Storno) {
        s.ram_start("InvoiceReferencedDocument");
        s.ram("IssuerAssignedID", g.storno_nummer);
        s.datum("FormattedIssueDateTime", g.storno_datum, QDT);
        s.ende();
    }
    s.ende();

    s.ende();
    s.ende();
    w.writeEndDocument();
    // The writer remembers a failure, so one check after the last element covers the whole
    // document.
    if (w.hasError())
        throw std::runtime_error("Die E-Rechnung konnte nicht als XML geschrieben werden.");
    return bytes.toStdString();
}

// Telephone first, then e-mail; a value of blanks counts as missing.
std::vector<std::string> erechnung_fehlende_angaben(const Partei& leistender)
{
    std::vector<std::string> fehlt;
    const std::string fuer = "Für „" + leistender.name + "“ fehlt ";
    if (leer(leistender.telefon))
        fehlt.push_back(fuer + "die Telefonnummer für die E-Rechnung.");
    if (leer(leistender.email))
        fehlt.push_back(fuer + "die E-Mail-Adresse für die E-Rechnung.");
    return fehlt;
}

} // namespace vardelo
