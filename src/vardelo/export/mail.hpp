#pragma once
// E-mail drafts of the statements: a message file (".eml", MIME) that a mail program opens as an
// unsent message (header "X-Unsent: 1") with the statement files attached, ready to be checked
// and sent by the user.  Nothing is sent from here.
//
// The message: RFC 5322 headers with CRLF line ends, non-ASCII names and subject as RFC 2047
// encoded words (UTF-8, base64), multipart/mixed with a text/plain part in UTF-8 and one part per
// attachment, all bodies base64 in lines of 76 characters; attachment names with umlauts as
// RFC 2231 parameters (filename*=UTF-8''…), with an encoded-word name beside it for programs that
// read only that.  An address whose local part holds non-ASCII letters is written as it is
// (RFC 6532), since it cannot be encoded otherwise.
//
// Failures: an attachment that cannot be read and a draft that cannot be written throw
// ExportFehler (export.hpp) naming that file; a sender or recipient that is no plain address,
// whatever it came from (an older or shared database, a hand-edited settings file), throws
// MailAdressFehler before anything is written.  Names and subject are always encoded words or
// quoted strings, so no text of a draft can start a header of its own.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/money.hpp"

namespace vardelo {

// Is the text an e-mail address of the plain form local@domain.tld?  Checked by syntax only, no
// network: valid UTF-8 of at most 254 bytes; no line break, control character (C0, DEL, C1,
// U+2028, U+2029) or blank anywhere; none of the characters " < > ( ) , ; : \ [ ]; exactly one
// "@"; a local part not starting or ending with a dot, no two dots in a row; a domain of at least
// two dot-separated labels of letters (also non-ASCII, as in "müller.de"), digits and hyphens, no
// label starting or ending with a hyphen, the last label of at least two letters.
// "max.müller@beispiel.de" and "o'neill@beispiel.de" pass, "max@" and "max@beispiel" do not.
// Such an address cannot end a header or add a recipient wherever it is written.
bool ist_email_adresse(std::string_view text);
// Why the text is no such address, as the end of a German sentence about it ("enthält einen
// Zeilenumbruch"); empty when it is one.
std::string adresse_mangel(std::string_view text);
// The text with every control character and every byte that is no UTF-8 shown as U+FFFD, so that
// a refused address can be named in a message.
std::string adresse_zum_zeigen(std::string_view text);

// A draft whose sender or recipient is no plain address (ist_email_adresse): the message names
// the address and what is wrong with it, in German.  Nothing is written.
class MailAdressFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The time of a message: seconds since 1970 (UTC) and the local offset from UTC in minutes.
struct MailZeit {
    std::int64_t sekunden = 0;
    int versatz_minuten = 0;
};
// Now, with the machine's current offset.
MailZeit mail_zeit_jetzt();
// "Mon, 05 Oct 2026 14:03:00 +0200" (RFC 5322 date-time).
std::string mail_datum(const MailZeit& zeit);

struct MailAnhang {
    std::filesystem::path datei;  // read when the message is built
    std::string name;             // the name the recipient sees (UTF-8); empty: the file's name
};

struct MailEntwurf {
    std::string von_name;  // the sender; without address no From header is written (the mail
    std::string von_adresse;  // program fills in its own account)
    std::string an_name;
    std::string an_adresse;
    std::string betreff;
    std::string text;  // UTF-8, lines separated by "\n"
    std::vector<MailAnhang> anhaenge;
    MailZeit zeit;
    std::string message_id;  // "<…@…>"; empty: a random one is made
};

// An RFC 2047 encoded word, or several separated by CRLF and a blank when the text is long;
// printable ASCII text without "=?" stays as it is.
std::string kopf_text(std::string_view text);

// The whole message as bytes with CRLF line ends.  Throws MailAdressFehler for an address that
// is no plain address, ExportFehler when an attachment cannot be read.
std::string mime_nachricht(const MailEntwurf& entwurf);

// Writes the message to ziel: beside it under a temporary name, then moved over it, as the
// workbooks are.  Throws MailAdressFehler (nothing written) or ExportFehler.
void schreibe_entwurf(const std::filesystem::path& ziel, const MailEntwurf& entwurf);

// ---- Subject and text from the settings' templates -------------------------------------------

// Defaults of the settings email_betreff and email_text.
inline constexpr std::string_view EMAIL_BETREFF_STANDARD = "Provisionsabrechnung {Titel}";
inline constexpr std::string_view EMAIL_TEXT_STANDARD =
    "{Anrede}\n"
    "\n"
    "anbei erhalten Sie Ihre Provisionsabrechnung {Titel}.\n"
    "\n"
    "Bei Fragen melden Sie sich gern.\n"
    "\n"
    "Mit freundlichen Grüßen\n"
    "{Firma}";

// What the placeholders stand for.
struct EntwurfWerte {
    std::string titel;            // {Titel}
    std::string haendler;         // {Händler}
    std::string ansprechpartner;  // {Ansprechpartner}
    std::string firma;            // {Firma}
};

// The template with its placeholders replaced: {Titel}, {Händler}, {Ansprechpartner}, {Firma},
// and {Anrede}: "Hallo {Ansprechpartner}," when a contact person is stored, else "Guten Tag,".
// Unknown braces stay as they are; blanks and empty lines at the end go.
std::string entwurf_fuellen(std::string_view vorlage, const EntwurfWerte& werte);

// ---- The draft of an issued document (Gutschrift, or the plain statement stored as one) -------

inline constexpr std::string_view GUTSCHRIFT_BETREFF_STANDARD = "Gutschrift {Nummer} – Provisionen {Titel}";
inline constexpr std::string_view GUTSCHRIFT_TEXT_STANDARD =
    "{Anrede}\n"
    "\n"
    "anbei erhalten Sie die Gutschrift {Nummer} über Ihre Provisionen {Titel}.\n"
    "\n"
    "{Zahlung}\n"
    "\n"
    "Bei Fragen melden Sie sich gern.\n"
    "\n"
    "Mit freundlichen Grüßen\n"
    "{Firma}";

// What the document's draft says beyond the statement's placeholders.
struct BelegWerte {
    std::string nummer;  // {Nummer}: the Gutschrift's number, empty for a plain statement
    Cent betrag = 0;     // the document's gross (a plain statement: its total)
};

// "Auszuzahlender Betrag: 1.190,00 €", or for a negative amount "Betrag zu Ihren Lasten: 119,00 €".
std::string zahlung_text(Cent betrag);

// The template filled as entwurf_fuellen does, and also {Nummer}, {Betrag} (the amount as
// "1.190,00 €") and {Zahlung} (zahlung_text).  A template without {Zahlung} still tells the
// dealer what he gets or owes: the sentence is put in as a paragraph of its own after the first
// paragraph under the salutation (at the end when there is none).
std::string gutschrift_entwurf_fuellen(std::string_view vorlage, const EntwurfWerte& werte, const BelegWerte& beleg);

// A subject template filled with entwurf_fuellen's placeholders and {Nummer}, {Betrag}; a
// subject gets no sentence added.
std::string gutschrift_betreff_fuellen(std::string_view vorlage, const EntwurfWerte& werte, const BelegWerte& beleg);

} // namespace vardelo
