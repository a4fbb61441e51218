#pragma once
// The settings of the statement's sending: the shop's own lines on the document, what the export
// writes (workbook, PDF, e-mail drafts) and the drafts' subject and text.  All keys are absent
// until first written; the readers supply the defaults below.

#include <string>
#include <string_view>

#include "vardelo/config.hpp"
#include "vardelo/export/beleg.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/export/xrechnung.hpp"

namespace vardelo {

// The shop on the document, as the drafts' sender and as the issuer of its Gutschriften (texts;
// empty: left out).  The address is kept in its parts; ABSENDER_ANSCHRIFT, the address as one
// text, is written from them for the statement's letterhead, and read into them from settings
// written before the parts existed.
inline constexpr const char* ABSENDER_FIRMA = "absender_firma";
inline constexpr const char* ABSENDER_ANSCHRIFT = "absender_anschrift";
inline constexpr const char* ABSENDER_TELEFON = "absender_telefon";
inline constexpr const char* ABSENDER_EMAIL = "absender_email";
inline constexpr const char* ABSENDER_STRASSE = "absender_strasse";
inline constexpr const char* ABSENDER_PLZ = "absender_plz";
inline constexpr const char* ABSENDER_ORT = "absender_ort";
inline constexpr const char* ABSENDER_LAND = "absender_land";  // default "DE"
inline constexpr const char* ABSENDER_STEUERNUMMER = "absender_steuernummer";
inline constexpr const char* ABSENDER_UST_IDNR = "absender_ust_idnr";
// The VAT rate of the Gutschriften in percent (a number; default 19).  The providers'
// commissions are net amounts: the VAT comes on top of the dealer's payout.
inline constexpr const char* UST_SATZ = "ust_satz";
// What the export writes (booleans): the workbook (default true), the PDF (default false), the
// e-mail drafts (default false).
inline constexpr const char* EXPORT_EXCEL = "export_excel";
inline constexpr const char* EXPORT_PDF = "export_pdf";
inline constexpr const char* EXPORT_ENTWUERFE = "export_entwuerfe";
// The e-invoice of the Gutschriften: its form (text: ERECHNUNG_BEIDE, the default,
// ERECHNUNG_NUR_XRECHNUNG or ERECHNUNG_NUR_ZUGFERD), and whether the XRechnung carries the
// Gutschrift's PDF with the positions (boolean, default true).
inline constexpr const char* ERECHNUNG_FORMAT = "erechnung_format";
inline constexpr const char* ERECHNUNG_BEIDE = "beide";
inline constexpr const char* ERECHNUNG_NUR_XRECHNUNG = "xrechnung";
inline constexpr const char* ERECHNUNG_NUR_ZUGFERD = "zugferd";
inline constexpr const char* ERECHNUNG_POSITIONSLISTE = "erechnung_positionsliste";
// The drafts' subject and text with their placeholders (texts; defaults in mail.hpp).
inline constexpr const char* EMAIL_BETREFF = "email_betreff";
inline constexpr const char* EMAIL_TEXT = "email_text";

// A text setting; a missing key or one of another kind gives the default.
std::string text_einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard = {});
// A flag; a missing key or one of another kind gives the default.
bool schalter_einstellung(const Einstellungen& e, const char* schluessel, bool standard);

// The shop's own data as the settings hold them.
struct Firmendaten {
    std::string firma;
    std::string strasse;  // street and number
    std::string plz;
    std::string ort;
    std::string land = "DE";
    std::string telefon;
    std::string email;
    std::string steuernummer;
    std::string ust_idnr;

    bool operator==(const Firmendaten&) const = default;
};

// The shop's data; street, postcode and town from ABSENDER_ANSCHRIFT while none of them is
// stored (its line "12345 Ort" gives postcode and town, the lines before it the street).
Firmendaten firmendaten_aus(const Einstellungen& e);

// Stores the shop's data: each key whose value differs from what e holds (an empty text and
// "DE" are not written where the key is missing), and ABSENDER_ANSCHRIFT from the address's
// parts.  Returns whether anything changed.
bool firmendaten_setzen(Einstellungen& e, const Firmendaten& f);

// The VAT rate: UST_SATZ when it is a number, else 19.
double ust_satz_aus(const Einstellungen& e);

// The e-invoice as the settings choose it; missing keys give ERechnungWahl's defaults.
ERechnungWahl erechnung_wahl_aus(const Einstellungen& e);
// Stores the choice; returns whether anything changed.
bool erechnung_wahl_setzen(Einstellungen& e, const ERechnungWahl& wahl);

// The shop on the statement: the address as one text, from its parts (or as older settings hold
// it).
Absender absender_aus(const Einstellungen& e);

// The shop as its Gutschriften print it.
Partei aussteller_aus(const Einstellungen& e);

} // namespace vardelo
