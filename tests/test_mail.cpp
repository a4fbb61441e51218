// E-mail drafts of the statements: the message read back with Python's email package, the
// address check, the date header and the templates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testhilfe.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/pfad.hpp"

using namespace vardelo;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Parses the draft with the standard library's parser (the modern policy, strict about
// defects) and prints its headers, text, attachments (name, type, SHA-256 of the decoded bytes)
// and every line longer than 78 characters.
const char* const LESER = R"PY(
import email, email.policy, hashlib, json, sys
roh = open(sys.argv[1], "rb").read()
m = email.message_from_bytes(roh, policy=email.policy.default)
anhaenge = []
for teil in m.iter_attachments():
    daten = teil.get_payload(decode=True)
    anhaenge.append({"name": teil.get_filename(), "typ": teil.get_content_type(),
                     "sha256": hashlib.sha256(daten).hexdigest(), "laenge": len(daten)})
text = m.get_body(preferencelist=("plain",))
zeilen = roh.split(b"\r\n")
print(json.dumps({
    "von": str(m["From"]) if m["From"] else None, "an": str(m["To"]),
    "an_adresse": m["To"].addresses[0].addr_spec, "an_name": m["To"].addresses[0].display_name,
    "betreff": str(m["Subject"]), "datum": str(m["Date"]), "id": str(m["Message-ID"]),
    "unsent": m["X-Unsent"], "typ": m.get_content_type(), "text": text.get_content(),
    "text_typ": text.get_content_type(), "zeichensatz": text.get_content_charset(),
    "anhaenge": anhaenge, "defekte": [str(d) for d in m.defects] + [str(d) for t in m.walk() for d in t.defects],
    "nur_crlf": b"\n" not in roh.replace(b"\r\n", b""),
    "lange_zeilen": [z.decode("ascii", "replace") for z in zeilen if len(z) > 78],
    "nicht_ascii_zeilen": sum(1 for z in zeilen if any(b > 127 for b in z)),
}, ensure_ascii=False))
)PY";

// Runs LESER on the draft and hands its JSON to the tests. A function that returns a value cannot
// use ASSERT, so a failing reader is recorded with EXPECT and answered with an empty object. The
// tests therefore assert that a key such as "betreff" exists before they read on: operator[] on a
// const json must not be asked for a missing key.
json lies_entwurf(const fs::path& datei)
{
    std::string ausgabe;
    const int status = testhilfe::python(LESER, {datei.string()}, &ausgabe);
    EXPECT_EQ(status, 0) << ausgabe;
    return status == 0 ? json::parse(ausgabe) : json::object();
}

// The expected hash of a file as it lies on disk, worked out by Python's hashlib. It has the same
// lower-case hex form as the "sha256" LESER reports for a decoded attachment, so the two strings
// compare directly.
std::string sha256_von(const fs::path& datei)
{
    std::string ausgabe;
    testhilfe::python("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                      {datei.string()}, &ausgabe);
    // print ends its output with a line break, which may be CR LF depending on the platform. Left
    // in place, it would make every comparison with a bare digest fail.
    while (!ausgabe.empty() && (ausgabe.back() == '\n' || ausgabe.back() == '\r'))
        ausgabe.pop_back();
    return ausgabe;
}

} // namespace

// The full round trip: a draft with sender, contact person, long subject, filled template and two
// attachments is written, then compared field by field with what a foreign parser makes of it.
TEST(Mail, EntwurfMitUmlautenUndAnhaengenLiestSichZurueck)
{
    testhilfe::TempOrdner ordner;
    // Binary content with every byte value, and a long name with umlauts.
    std::string binaer;
    // 7 is odd, so i * 7 runs through all 256 byte values in each block of 256; i / 256 shifts the
    // pattern by one per block. Index 0 gives 0, and index 256 gives (1792 + 1) & 0xff = 1. CR, LF
    // and zero bytes are thus among the content, and an attachment written without a transfer
    // encoding would not come back the same.
    for (int i = 0; i < 5000; ++i)
        binaer += static_cast<char>((i * 7 + i / 256) & 0xff);
    const fs::path mappe = ordner / pfad_aus_utf8("Müller & Söhne - freenet - Oktober 2026 (Nachtrag für Jörg Weiß).xlsx");
    const fs::path pdf = ordner / pfad_aus_utf8("Müller & Söhne - Oktober 2026.pdf");
    testhilfe::schreibe_datei(mappe, binaer);
    testhilfe::schreibe_datei(pdf, "%PDF-1.4\n" + std::string(3000, 'x'));

    MailEntwurf e;
    e.von_name = "Handy-Eck Müller";
    e.von_adresse = "info@handy-eck.de";
    e.an_name = "Jörg Weiß";
    e.an_adresse = "joerg@weiss-mobil.de";
    e.betreff = "Provisionsabrechnung Oktober 2026 – Müller & Söhne, mit einem recht langen Betreff für die Faltung";
    e.text = entwurf_fuellen(EMAIL_TEXT_STANDARD, {"Oktober 2026", "Müller & Söhne", "Jörg Weiß", "Handy-Eck"});
    // The second field is the attachment's name in the mail. Left empty, the name comes from the
    // path, as the checks on "name" below expect.
    e.anhaenge = {{mappe, ""}, {pdf, ""}};
    // Seconds since 1970 in UTC and the offset from UTC in minutes: 120 moves 08:03 to 10:03 in
    // the date header and is written as +0200.
    e.zeit = {1791100980, 120};  // 2026-10-04 08:03:00 UTC
    const fs::path ziel = ordner / pfad_aus_utf8("Müller & Söhne - Oktober 2026.eml");
    schreibe_entwurf(ziel, e);

    const json m = lies_entwurf(ziel);
    // Stops here if the reader failed, since the checks below read keys that an empty object
    // lacks.
    ASSERT_TRUE(m.contains("betreff"));
    // Holds the parser's complaints about the message and about each of its parts, so a badly
    // formed attachment shows up here too.
    EXPECT_EQ(m["defekte"], json::array());
    // True if no bare LF is left once the CR LF pairs are taken out; mail lines end in CR LF.
    EXPECT_TRUE(m["nur_crlf"].get<bool>());
    // The limit of 78 characters, line end not counted, covers headers and encoded attachments
    // alike. The long subject and the long workbook name therefore have to be folded, and must
    // still come back unchanged below.
    EXPECT_EQ(m["lange_zeilen"], json::array());
    // The umlauts in headers and text and the high bytes of the workbook must all be encoded down
    // to ASCII.
    EXPECT_EQ(m["nicht_ascii_zeilen"], 0);
    EXPECT_EQ(m["betreff"], e.betreff);
    EXPECT_EQ(m["von"], "Handy-Eck Müller <info@handy-eck.de>");
    EXPECT_EQ(m["an_name"], "Jörg Weiß");
    EXPECT_EQ(m["an_adresse"], "joerg@weiss-mobil.de");
    EXPECT_EQ(m["datum"], "Sun, 04 Oct 2026 10:03:00 +0200");
    // Mail programs that know this header open the file as a message still to be sent, not as a
    // received one.
    EXPECT_EQ(m["unsent"], "1");
    EXPECT_TRUE(m["id"].get<std::string>().starts_with("<"));
    // The part after the "@" is the domain of the sender's address.
    EXPECT_TRUE(m["id"].get<std::string>().ends_with("@handy-eck.de>"));
    EXPECT_EQ(m["typ"], "multipart/mixed");
    EXPECT_EQ(m["text_typ"], "text/plain");
    EXPECT_EQ(m["zeichensatz"], "utf-8");
    const std::string text = m["text"];
    // The template's plain line breaks arrive as CR LF, and the greeting is built from the contact
    // person.
    EXPECT_TRUE(text.starts_with("Hallo Jörg Weiß,\r\n\r\nanbei erhalten Sie Ihre Provisionsabrechnung Oktober 2026."))
        << text;
    EXPECT_NE(text.find("Mit freundlichen Grüßen\r\nHandy-Eck"), std::string::npos) << text;

    ASSERT_EQ(m["anhaenge"].size(), 2U);
    EXPECT_EQ(m["anhaenge"][0]["name"], utf8_aus_pfad(mappe.filename()));
    // The workbook's content is just a byte pattern, so its type can come only from the file name.
    EXPECT_EQ(m["anhaenge"][0]["typ"], "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(m["anhaenge"][0]["sha256"], sha256_von(mappe));
    EXPECT_EQ(m["anhaenge"][1]["name"], utf8_aus_pfad(pdf.filename()));
    EXPECT_EQ(m["anhaenge"][1]["typ"], "application/pdf");
    EXPECT_EQ(m["anhaenge"][1]["sha256"], sha256_von(pdf));
    // Written beside and moved over: no temporary file stays.
    std::size_t dateien = 0;
    for ([[maybe_unused]] const auto& d : fs::directory_iterator(ordner.pfad()))
        ++dateien;
    // The workbook, the PDF and the draft itself.
    EXPECT_EQ(dateien, 3U);
}

TEST(Mail, OhneAbsenderUndOhneAnsprechpartner)
{
    testhilfe::TempOrdner ordner;
    MailEntwurf e;
    e.an_name = "Ölmühle";
    e.an_adresse = "kontakt@oelmuehle.de";
    // The values are given in the order title, dealer, contact person, own company; the last two
    // are empty here.
    e.betreff = entwurf_fuellen(EMAIL_BETREFF_STANDARD, {"März 2026", "Ölmühle", "", ""});
    e.text = entwurf_fuellen(EMAIL_TEXT_STANDARD, {"März 2026", "Ölmühle", "", ""});
    // A negative offset that is no whole hour: 330 minutes are 5:30, so midnight of 1 January 1970
    // becomes 18:30 on the day before, in the year before.
    e.zeit = {0, -330};
    const fs::path ziel = ordner / "entwurf.eml";
    schreibe_entwurf(ziel, e);
    const json m = lies_entwurf(ziel);
    ASSERT_TRUE(m.contains("betreff"));
    EXPECT_EQ(m["defekte"], json::array());
    // With no sender address the From header is left out altogether, not written empty.
    EXPECT_TRUE(m["von"].is_null());
    EXPECT_EQ(m["betreff"], "Provisionsabrechnung März 2026");
    EXPECT_EQ(m["an_name"], "Ölmühle");
    EXPECT_EQ(m["datum"], "Wed, 31 Dec 1969 18:30:00 -0530");
    EXPECT_EQ(m["anhaenge"], json::array());
    // Without a contact person the greeting is neutral, and an empty company leaves no blank end.
    EXPECT_EQ(m["text"], "Guten Tag,\r\n\r\nanbei erhalten Sie Ihre Provisionsabrechnung März 2026.\r\n\r\n"
                         "Bei Fragen melden Sie sich gern.\r\n\r\nMit freundlichen Grüßen");
}

TEST(Mail, AnhangDerFehltUndGesperrtesZiel)
{
    testhilfe::TempOrdner ordner;
    MailEntwurf e;
    // A valid address, so that the missing attachment is the one thing that can stop the writer.
    e.an_adresse = "a@b.de";
    e.anhaenge = {{ordner / "fehlt.pdf", ""}};
    try {
        schreibe_entwurf(ordner / "x.eml", e);
        ADD_FAILURE() << "kein Fehler";
    } catch (const ExportFehler& f) {
        // The error names the attachment that could not be read, not the draft being written.
        EXPECT_EQ(f.datei(), ordner / "fehlt.pdf");
    }
    // A failed draft leaves no file behind, not even one without its attachment.
    EXPECT_FALSE(fs::exists(ordner / "x.eml"));

    // Without the missing attachment the draft itself is in order, and the locked target is the
    // only obstacle left.
    e.anhaenge.clear();
    const fs::path gesperrt = ordner / "gesperrt.eml";
    testhilfe::schreibe_datei(gesperrt, "alt");
    // On POSIX, moving a file over another asks for rights on the folder, not on the file
    // replaced. The test therefore expects the writer to heed the target's own permission and to
    // keep the old content.
    fs::permissions(gesperrt, fs::perms::owner_read);
    try {
        schreibe_entwurf(gesperrt, e);
        ADD_FAILURE() << "kein Fehler";
    } catch (const ExportFehler& f) {
        EXPECT_TRUE(f.zugriff_verweigert());
        EXPECT_EQ(f.datei(), gesperrt);
    }
    EXPECT_EQ(testhilfe::lies_datei(gesperrt), "alt");
}

TEST(Mail, AdressPruefung)
{
    // Letters beyond ASCII are allowed on both sides of the "@". The domain needs a dot and an
    // ending of at least two characters that is not a number; dots may not stand at an edge or
    // next to each other, and a hyphen may not begin or end a label. Among the byte cases are the
    // line breaks U+0085 and U+2028, the no-break space U+00A0, the byte FF, which UTF-8 does not
    // use, and a C3 whose second byte is missing.
    const std::pair<const char*, bool> faelle[] = {
        {"max@beispiel.de", true},
        {"max.müller@beispiel.de", true},
        {"info@müller-mobil.de", true},
        {"a+b_c-d@sub.beispiel.com", true},
        {"MAX@BEISPIEL.DE", true},
        {"max@", false},
        {"@beispiel.de", false},
        {"max", false},
        {"max@beispiel", false},
        {"max@beispiel.d", false},
        {"max@beispiel.123", false},
        {"max@@beispiel.de", false},
        {"max@bei@spiel.de", false},
        {"max mustermann@beispiel.de", false},
        {".max@beispiel.de", false},
        {"max.@beispiel.de", false},
        {"ma..x@beispiel.de", false},
        {"max@beispiel..de", false},
        {"max@-beispiel.de", false},
        {"max@beispiel-.de", false},
        {"max@bei_spiel.de", false},
        {"<max@beispiel.de>", false},
        {"max@beispiel.de,", false},
        {"", false},
        {"o'neill@beispiel.de", true},
        // Line breaks and controls beyond ASCII, and bytes that are no UTF-8.
        {"max\xC2\x85@beispiel.de", false},
        {"max\xE2\x80\xA8@beispiel.de", false},
        {"max\xFF@beispiel.de", false},
        {"max\xC3@beispiel.de", false},
        {"max\xC2\xA0mustermann@beispiel.de", false},
    };
    for (const auto& [adresse, gueltig] : faelle)
        EXPECT_EQ(ist_email_adresse(adresse), gueltig) << adresse;
}

// A stored address or the sender from the settings can hold anything: the writer itself refuses
// what is no plain address, says why, and writes nothing.
TEST(Mail, AdresseDieKeineIstSchreibtKeinenEntwurf)
{
    // An empty von stands for a draft without sender, so that the recipient alone is at fault; the
    // last cases turn this round. The message is compared in full, since it has to tell the user
    // which address is wrong and why.
    struct Fall {
        const char* von;
        const char* an;
        const char* meldung;
    };
    const Fall faelle[] = {
        {"", "a@example.com\r\nBcc: x@example.com",
         "Die Empfängeradresse „a@example.com\xEF\xBF\xBD\xEF\xBF\xBD" "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
        {"", "b@example.com>, c@example.com", "Die Empfängeradresse „b@example.com>, c@example.com“ enthält das Zeichen „>“."},
        {"", "b@example.com, c@example.com", "Die Empfängeradresse „b@example.com, c@example.com“ enthält das Zeichen „,“."},
        {"", "b@example.com;c@example.com", "Die Empfängeradresse „b@example.com;c@example.com“ enthält das Zeichen „;“."},
        {"", "\"b\"@example.com", "Die Empfängeradresse „\"b\"@example.com“ enthält das Zeichen „\"“."},
        {"", "a@example.com\nBcc: x@example.com",
         "Die Empfängeradresse „a@example.com\xEF\xBF\xBD" "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
        {"", "a@example.com\xE2\x80\xA8" "Bcc: x@example.com",
         "Die Empfängeradresse „a@example.com\xEF\xBF\xBD" "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
        {"", "a\tb@example.com", "Die Empfängeradresse „a\xEF\xBF\xBD" "b@example.com“ enthält ein Steuerzeichen."},
        {"", "a b@example.com", "Die Empfängeradresse „a b@example.com“ enthält ein Leerzeichen."},
        {"", "a\xFF@example.com", "Die Empfängeradresse „a\xEF\xBF\xBD@example.com“ ist kein gültiger UTF-8-Text."},
        {"", "a@b@example.com", "Die Empfängeradresse „a@b@example.com“ enthält mehr als ein „@“."},
        {"", "example.com", "Die Empfängeradresse „example.com“ enthält kein „@“."},
        {"", "a@example", "Die Empfängeradresse „a@example“ hat nach dem „@“ keinen gültigen Domainnamen."},
        {"info@handy-eck.de\r\nBcc: x@example.com", "a@example.com",
         "Die Absenderadresse „info@handy-eck.de\xEF\xBF\xBD\xEF\xBF\xBD" "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
        {"info@handy-eck.de>, c@example.com", "a@example.com",
         "Die Absenderadresse „info@handy-eck.de>, c@example.com“ enthält das Zeichen „>“."},
    };
    testhilfe::TempOrdner ordner;
    for (const Fall& f : faelle) {
        MailEntwurf e;
        e.von_adresse = f.von;
        e.an_adresse = f.an;
        e.betreff = "Test";
        const fs::path ziel = ordner / "entwurf.eml";
        try {
            schreibe_entwurf(ziel, e);
            ADD_FAILURE() << "geschrieben: " << f.an << " / " << f.von << "\n" << testhilfe::lies_datei(ziel);
        } catch (const MailAdressFehler& fehler) {
            // The conversion to std::string makes this a comparison of texts, not of pointers.
            EXPECT_EQ(std::string(fehler.what()), f.meldung);
        }
        EXPECT_FALSE(fs::exists(ziel)) << f.an;
        // Also catches a temporary file left beside the target, which the check of the target's
        // name would miss.
        EXPECT_TRUE(fs::is_empty(ordner.pfad())) << f.an;
        // If a case did write its draft, it is cleared away so that the next cases are not failed
        // by it; removing a file that is not there is no error.
        fs::remove(ziel);
    }
}

// Names, subject and attachment names are written encoded or quoted: whatever they hold, a mail
// program reads no header and no recipient more than the draft has.
TEST(Mail, NamenUndBetreffFuegenKeineKoepfeEin)
{
    testhilfe::TempOrdner ordner;
    const fs::path anhang = ordner / "beleg.pdf";
    testhilfe::schreibe_datei(anhang, "%PDF-1.4\n");
    MailEntwurf e;
    // Closes a quoted name early, then starts a new line that would read as a header of its own.
    e.von_name = "Shop\"\r\nBcc: y@example.com";
    e.von_adresse = "info@handy-eck.de";
    // The comma is a second trap: unquoted, it would end the first recipient and begin another.
    e.an_name = "Eva\r\nBcc: x@example.com, z@example.com";
    e.an_adresse = "eva@example.com";
    e.betreff = "Abrechnung\r\nBcc: w@example.com";
    // The name for the mail is given here and differs from the file's own, so a name with line
    // breaks need not exist on disk.
    e.anhaenge = {{anhang, "a\"b\r\nBcc: v@example.com.pdf"}};
    const fs::path ziel = ordner / "entwurf.eml";
    schreibe_entwurf(ziel, e);
    std::string ausgabe;
    // LESER reports chosen headers only; here the full set of header names and the complete
    // address lists are needed, so that one too many is noticed.
    ASSERT_EQ(testhilfe::python(R"PY(
import email, email.policy, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
teile = list(m.iter_attachments())
print(json.dumps({
    "koepfe": sorted(set(k.lower() for k in m.keys())),
    "an": [a.addr_spec for a in m["To"].addresses], "an_name": m["To"].addresses[0].display_name,
    "von": [a.addr_spec for a in m["From"].addresses], "von_name": m["From"].addresses[0].display_name,
    "betreff": str(m["Subject"]),
    "anhang_koepfe": sorted(set(k.lower() for t in teile for k in t.keys())),
    "anhang_name": teile[0].get_param("name"), "anhang_datei": teile[0].get_filename(),
}, ensure_ascii=False))
)PY",
                                {ziel.string()}, &ausgabe),
              0)
        << ausgabe;
    const json m = json::parse(ausgabe);
    // Sorted and in lower case, so neither the order nor the spelling in the draft matters. An
    // injected line would add "bcc" to this list.
    EXPECT_EQ(m["koepfe"], json({"content-type", "date", "from", "message-id", "mime-version", "subject", "to",
                                 "x-unsent"}));
    EXPECT_EQ(m["an"], json({"eva@example.com"}));
    EXPECT_EQ(m["von"], json({"info@handy-eck.de"}));
    EXPECT_EQ(m["anhang_koepfe"], json({"content-disposition", "content-transfer-encoding", "content-type"}));
    // Each is one line: a line break in a name or subject becomes a blank.
    EXPECT_EQ(m["an_name"], "Eva Bcc: x@example.com, z@example.com");
    EXPECT_EQ(m["von_name"], "Shop\" Bcc: y@example.com");
    EXPECT_EQ(m["betreff"], "Abrechnung Bcc: w@example.com");
    EXPECT_EQ(m["anhang_datei"], "a\"b Bcc: v@example.com.pdf");
    // The name is written twice, as the filename in Content-Disposition and as the name in
    // Content-Type. get_filename prefers the first, so the second needs a check of its own.
    EXPECT_EQ(m["anhang_name"], "a\"b Bcc: v@example.com.pdf");
}

TEST(Mail, VorlagenUndKopfText)
{
    const EntwurfWerte werte{"Oktober 2026", "Müller", "Eva", "Handy-Eck"};
    // {Anrede} brings its own comma. An unknown placeholder and one without a closing brace stay
    // as typed, and blank lines at the end are dropped.
    const std::pair<const char*, const char*> faelle[] = {
        {"{Anrede} {Titel} {Händler} {Firma}", "Hallo Eva, Oktober 2026 Müller Handy-Eck"},
        {"{Ansprechpartner}: {Unbekannt} {Titel", "Eva: {Unbekannt} {Titel"},
        {"Text\n\n  \n", "Text"},
    };
    for (const auto& [vorlage, text] : faelle)
        EXPECT_EQ(entwurf_fuellen(vorlage, werte), text) << vorlage;
    EXPECT_EQ(kopf_text("Provisionsabrechnung"), "Provisionsabrechnung");
    // "März" is five bytes in UTF-8, which makes eight Base64 characters including one for
    // padding; pure ASCII, as in the line above, is left alone.
    EXPECT_EQ(kopf_text("März"), "=?UTF-8?B?TcOkcno=?=");
    // A long text is folded into several encoded words, none cutting a character.
    const std::string lang = kopf_text(std::string(30, 'a') + "ööööööööööööööööööööööööööö");
    // One encoded word ends, and the next begins after CR LF and a blank. The blank marks the line
    // as a continuation; without it the rest would count as a new header.
    EXPECT_NE(lang.find("?=\r\n =?UTF-8?B?"), std::string::npos);
    // Midnight UTC on the leap day of 2000, a century year that does have one, moved on by 60
    // minutes.
    EXPECT_EQ(mail_datum({951782400, 60}), "Tue, 29 Feb 2000 01:00:00 +0100");
}

TEST(Mail, GutschriftTextSagtWasAuszuzahlenOderZuLastenIst)
{
    const EntwurfWerte werte{"Dezember 2026", "Müller", "Eva", "Handy-Eck"};
    // The amount is in cents, and its sign picks the wording: zero and above is paid out, below
    // zero is owed by the dealer and printed without the minus.
    struct Fall {
        std::string_view vorlage;
        Cent betrag;
        std::string text;
    };
    // Where the template does not place the payment sentence, it goes in after the first paragraph
    // that follows the greeting, or at the end if nothing comes after. Lines of blanks or tabs
    // also separate paragraphs, so in "{Anrede}\n \nText …\n\t\nGruß" it lands between "Text" and
    // "Gruß". An empty template yields the sentence alone, with no blank lines around it.
    const Fall faelle[] = {
        {GUTSCHRIFT_TEXT_STANDARD, 35105,
         "Hallo Eva,\n\nanbei erhalten Sie die Gutschrift GS-2027-0001 über Ihre Provisionen Dezember 2026.\n\n"
         "Auszuzahlender Betrag: 351,05 €\n\nBei Fragen melden Sie sich gern.\n\nMit freundlichen Grüßen\nHandy-Eck"},
        {GUTSCHRIFT_TEXT_STANDARD, -11900,
         "Hallo Eva,\n\nanbei erhalten Sie die Gutschrift GS-2027-0001 über Ihre Provisionen Dezember 2026.\n\n"
         "Betrag zu Ihren Lasten: 119,00 €\n\nBei Fragen melden Sie sich gern.\n\nMit freundlichen Grüßen\nHandy-Eck"},
        // The statement's template, which knows no {Zahlung}: the sentence after its first paragraph.
        {EMAIL_TEXT_STANDARD, -11900,
         "Hallo Eva,\n\nanbei erhalten Sie Ihre Provisionsabrechnung Dezember 2026.\n\n"
         "Betrag zu Ihren Lasten: 119,00 €\n\nBei Fragen melden Sie sich gern.\n\nMit freundlichen Grüßen\nHandy-Eck"},
        {"{Anrede}\n \nText {Nummer} {Betrag}.\n\t\nGruß", 0,
         "Hallo Eva,\n \nText GS-2027-0001 0,00 €.\n\nAuszuzahlender Betrag: 0,00 €\n\nGruß"},
        {"Nur eine Zeile {Titel}", -1, "Nur eine Zeile Dezember 2026\n\nBetrag zu Ihren Lasten: 0,01 €"},
        {"Hallo,\n\nText", 500, "Hallo,\n\nText\n\nAuszuzahlender Betrag: 5,00 €"},
        {"", 500, "Auszuzahlender Betrag: 5,00 €"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(gutschrift_entwurf_fuellen(f.vorlage, werte, {"GS-2027-0001", f.betrag}), f.text) << f.vorlage;
    // -11900 cents become 119,00 €: the wording already says who owes, and a minus would turn it
    // round again.
    EXPECT_EQ(zahlung_text(-11900), "Betrag zu Ihren Lasten: 119,00 €");
    EXPECT_EQ(gutschrift_betreff_fuellen(GUTSCHRIFT_BETREFF_STANDARD, werte, {"GS-2027-0001", -11900}),
              "Gutschrift GS-2027-0001 – Provisionen Dezember 2026");
    // A value is never read as a template again.
    EXPECT_EQ(gutschrift_betreff_fuellen("{Händler} {Nummer}", {"", "{Nummer}", "", ""}, {"N{Firma}", 0}),
              "{Nummer} N{Firma}");

    // In the message as a mail program reads it.
    testhilfe::TempOrdner ordner;
    MailEntwurf e;
    e.an_adresse = "eva@mueller-mobil.de";
    e.betreff = gutschrift_betreff_fuellen(GUTSCHRIFT_BETREFF_STANDARD, werte, {"GS-2027-0001", -11900});
    e.text = gutschrift_entwurf_fuellen(GUTSCHRIFT_TEXT_STANDARD, werte, {"GS-2027-0001", -11900});
    e.zeit = {1798934400, 60};
    schreibe_entwurf(ordner / "g.eml", e);
    const json m = lies_entwurf(ordner / "g.eml");
    ASSERT_TRUE(m.contains("text"));
    const std::string text = m["text"];
    EXPECT_NE(text.find("Betrag zu Ihren Lasten: 119,00 €"), std::string::npos) << text;
    // Without its first letter the word matches in upper and lower case. A dealer who owes money
    // must not read anywhere in the text that an amount is paid out.
    EXPECT_EQ(text.find("uszuzahlen"), std::string::npos) << text;
    EXPECT_EQ(m["betreff"], "Gutschrift GS-2027-0001 – Provisionen Dezember 2026");
}
