#pragma once
// A Gutschrift or its cancellation as an e-invoice: UN/CEFACT Cross Industry Invoice (CII D16B),
// as XRechnung 3.0 asks for it and as the Factur-X profile EN 16931 embeds it in a PDF.
//
// The XML is built from the same GutschriftBeleg the PDF is drawn from, so that both state the
// same cents: one line per provider and commission type of the summary ("Aktivierung (12
// Positionen)", quantity 1, or -1 with the price positive for a negative line), the document's
// net, VAT and gross as issuing computed them.  The dealer who rendered the service is the
// seller, the shop the buyer; the type code is 389 (self-billed invoice) for a Gutschrift and for
// its cancellation, which refers to the original and states its amounts negated (see
// xrechnung.cpp for why not 381 or 384).  A Kleinunternehmer's lines are VAT category E with the
// exemption reason, everyone else's S at the document's rate.
//
// The bytes are deterministic: the same document gives the same bytes in any process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/export/gutschrift.hpp"

namespace vardelo {

// Guideline ids (BT-24): XRechnung 3.0, and the European norm that Factur-X's
// profile EN 16931 names.
inline constexpr std::string_view XRECHNUNG_KENNUNG =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr std::string_view EN16931_KENNUNG = "urn:cen.eu:en16931:2017";

// Which rules the XML is written for.  The two differ only in the guideline id; the
// caller decides what is attached (the PDF that embeds the Factur-X XML attaches nothing: it is
// that document itself).
enum class ERechnungProfil : std::uint8_t {
    XRechnung,  // the file stored and sent beside the PDF
    FacturX,    // the factur-x.xml inside the ZUGFeRD PDF
};

// A supporting document (BG-24) carried inside the XML, e.g. the Gutschrift's PDF with the
// dealer's positions.
struct ERechnungAnhang {
    std::string dateiname;     // "GS-2027-0001 Positionsliste.pdf"; unique within the invoice
    std::string beschreibung;  // "Positionsliste"
    std::string mime = "application/pdf";
    std::string bytes;
};

// What issuing makes of every Gutschrift and cancellation besides its PDF (the settings' choice,
// versand.hpp erechnung_wahl_aus).
struct ERechnungWahl {
    bool xrechnung = true;       // the XRechnung as a file of its own ("xml") beside the PDF
    bool zugferd = true;         // the PDF as ZUGFeRD PDF with the Factur-X XML inside
    bool positionsliste = true;  // the XRechnung carries the Gutschrift's PDF with the positions

    bool operator==(const ERechnungWahl&) const = default;
};

// The document as CII XML (UTF-8).  Throws UngueltigerWert for a plain statement (a dealer
// without self-billing invoices the shop himself: no e-invoice of ours) and for a document
// without lines.
std::string erechnung_xml(const GutschriftBeleg& beleg, ERechnungProfil profil,
                          const std::optional<ERechnungAnhang>& anhang = std::nullopt);

// What the e-invoice demands of the dealer beyond what the Gutschrift prints: a telephone number
// and an e-mail address of his contact (the contact's name is his Ansprechpartner, else his
// own name).  One German sentence each, e.g. "Für „Handy-Eck Müller“ fehlt die Telefonnummer
// für die E-Rechnung."; empty when nothing is missing.
std::vector<std::string> erechnung_fehlende_angaben(const Partei& leistender);

} // namespace vardelo
