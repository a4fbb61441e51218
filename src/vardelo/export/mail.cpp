/*
 * Builds an e-mail draft as MIME text and fills the templates for its subject and body.
 * mime_nachricht checks both addresses first, then writes the headers, the text part and one part
 * per attachment, each body in base64; schreibe_entwurf puts the result into a file. Names and
 * subjects are first reduced to one line by eine_zeile and then quoted or encoded, so no value can
 * break out of its header. Templates go through fuellen, which asks a callback for each
 * placeholder's value. The functions share no state; the clock is read in mail_zeit_jetzt, and
 * mail_datum works from the time it is handed.
 */
#include "vardelo/export/mail.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <utility>
#include <sstream>

#include <fmt/format.h>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CRLF = "\r\n";
// Bytes of text per encoded word: 39 bytes give 52 base64 characters, with "=?UTF-8?B?" and
// "?=" 64, so that a header name or parameter before it still keeps the line within 78.
constexpr std::size_t WORT_BYTES = 39;

std::string base64(std::string_view daten)
{
    static constexpr char ZEICHEN[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string aus;
    // Each group of three bytes, the last one perhaps incomplete, gives four characters: 4 bytes
    // need (4 + 2) / 3 * 4 = 8.
    aus.reserve((daten.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= daten.size(); i += 3) {
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(daten[i])) << 16)
                       | (static_cast<std::uint32_t>(static_cast<unsigned char>(daten[i + 1])) << 8)
                       | static_cast<unsigned char>(daten[i + 2]);
        aus += ZEICHEN[(n >> 18) & 63];
        aus += ZEICHEN[(n >> 12) & 63];
        aus += ZEICHEN[(n >> 6) & 63];
        aus += ZEICHEN[n & 63];
    }
    // One or two bytes are left over. They are padded with zero bits, and "=" stands for the
    // missing bytes: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < daten.size()) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(daten[i])) << 16;
        if (i + 1 < daten.size())
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(daten[i + 1])) << 8;
        aus += ZEICHEN[(n >> 18) & 63];
        aus += ZEICHEN[(n >> 12) & 63];
        aus += i + 1 < daten.size() ? ZEICHEN[(n >> 6) & 63] : '=';
        aus += '=';
    }
    return aus;
}

// A body in base64, 76 characters a line, every line ended by CRLF.
std::string base64_zeilen(std::string_view daten)
{
    const std::string kodiert = base64(daten);
    std::string aus;
    aus.reserve(kodiert.size() + kodiert.size() / 76 * 2 + 2);
    // 76 is a multiple of four, so no group of four characters is split between lines. Empty data
    // gives no line at all.
    for (std::size_t i = 0; i < kodiert.size(); i += 76) {
        aus.append(kodiert, i, 76);
        aus += CRLF;
    }
    return aus;
}

// True for printable ASCII alone, 0x20 to 0x7E: a tab, CR or LF counts as not plain too. An empty
// text passes.
bool nur_ascii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

// Pieces of at most `bytes` bytes that never cut a UTF-8 character.
std::vector<std::string_view> utf8_stuecke(std::string_view text, std::size_t bytes)
{
    std::vector<std::string_view> stuecke;
    while (!text.empty()) {
        std::size_t n = std::min(bytes, text.size());
        // A byte of the form 10xxxxxx continues a character, so the cut moves left until the next
        // piece starts with a first byte. With a limit of 39 and an "ü" in bytes 38 and 39, the
        // piece ends after 38 bytes and the "ü" opens the next one.
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        // Nothing but continuation bytes, which is not valid UTF-8: cut at the limit anyway, as a
        // piece of length 0 would keep the loop running forever.
        if (n == 0)
            n = std::min(bytes, text.size());
        stuecke.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return stuecke;
}

// Encoded words, separated by a folding line break.
std::string kodierte_woerter(std::string_view text)
{
    std::string aus;
    for (const std::string_view stueck : utf8_stuecke(text, WORT_BYTES)) {
        // The blank after the line break marks the next line as a continuation of the header.
        // Readers drop white space between two encoded words, so the text comes back without a
        // gap.
        if (!aus.empty())
            aus += "\r\n ";
        aus += "=?UTF-8?B?" + base64(stueck) + "?=";
    }
    return aus;
}

// "Name <adresse>": an ASCII name as quoted string, any other as encoded words.
std::string mailbox(const std::string& name, const std::string& adresse)
{
    if (name.empty())
        return adresse;
    std::string phrase;
    if (nur_ascii(name)) {
        phrase = "\"";
        for (const char c : name) {
            // Inside a quoted string a quote would end the name and a backslash would escape the
            // next character, so both get a backslash in front.
            if (c == '"' || c == '\\')
                phrase += '\\';
            phrase += c;
        }
        phrase += '"';
    } else {
        phrase = kodierte_woerter(name);
    }
    return phrase + " <" + adresse + ">";
}

// RFC 2231 value: UTF-8 bytes, every byte outside the unreserved characters as %XX.
std::string prozent_kodiert(std::string_view text)
{
    std::string aus;
    for (const char c : text) {
        // The test runs byte by byte, so a character of several bytes becomes several groups: "ü"
        // is written as %C3%BC.
        const auto b = static_cast<unsigned char>(c);
        const bool frei = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
                          || b == '.' || b == '_' || b == '~';
        if (frei)
            aus += c;
        else
            aus += fmt::format("%{:02X}", b);
    }
    return aus;
}

// filename*0*=UTF-8''…; filename*1*=…: the value in pieces that keep the header lines short,
// never cutting a %XX.
std::string dateiname_parameter(const std::string& name)
{
    const std::string wert = prozent_kodiert(name);
    std::vector<std::string> stuecke;
    std::size_t i = 0;
    while (i < wert.size()) {
        // A piece has up to 48 characters. A "%" at index 47 or 46 would lose hex digits to the
        // cut, so the piece shrinks to 47 or 46 and the next one starts with that "%". At index 45
        // its two digits still fit. The last piece ends with the value and needs no such step.
        std::size_t n = std::min<std::size_t>(48, wert.size() - i);
        // Back off to the start of a %XX that the cut would split.
        for (std::size_t k = 1; k <= 2 && k <= n; ++k)
            if (wert[i + n - k] == '%' && i + n < wert.size()) {
                n -= k;
                break;
            }
        stuecke.push_back(wert.substr(i, n));
        i += n;
    }
    // A short value, or an empty one, needs no numbered pieces.
    if (stuecke.size() <= 1)
        return " filename*=UTF-8''" + wert;
    std::string aus;
    for (std::size_t k = 0; k < stuecke.size(); ++k) {
        // Pieces are numbered from 0, and the character set stands in the first one alone. Each
        // begins with a blank, since the caller has just broken the line and later pieces break it
        // themselves.
        aus += fmt::format("{} filename*{}*={}{}", k == 0 ? "" : ";\r\n", k, k == 0 ? "UTF-8''" : "", stuecke[k]);
    }
    return aus;
}

// Chosen by the extension in any case, so ".PDF" counts as ".pdf"; an unknown or absent extension
// gives the general binary type.
std::string mime_typ(const fs::path& datei)
{
    std::string endung = utf8_aus_pfad(datei.extension());
    for (char& c : endung)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (endung == ".pdf")
        return "application/pdf";
    if (endung == ".xlsx")
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return "application/octet-stream";
}

std::string lies_anhang(const fs::path& datei)
{
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    // Copying an empty file sets the fail bit of inhalt, not of ein, so an empty attachment is
    // read as an empty string and not reported. A file that cannot be opened fails the check
    // below.
    if (ein)
        inhalt << ein.rdbuf();
    if (!ein || ein.bad())
        throw ExportFehler(fmt::format("Die Datei „{}“ für den Anhang konnte nicht gelesen werden.",
                                       utf8_aus_pfad(datei)),
                           datei, false);
    return std::move(inhalt).str();
}

std::string zufall_hex(int stellen)
{
    std::random_device zufall;
    std::string aus;
    // Each call adds eight digits, and the surplus is cut off at the end: for 20 digits three
    // calls give 24.
    while (static_cast<int>(aus.size()) < stellen)
        aus += fmt::format("{:08x}", zufall());
    return aus.substr(0, static_cast<std::size_t>(stellen));
}

// Days from 1970-01-01 to the given civil date.
std::int64_t tage_seit_1970(std::int64_t jahr, unsigned monat, unsigned tag)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    jahr -= monat <= 2;
    // The calendar repeats every 400 years, or 146097 days. The subtraction of 399 makes the
    // division round down for negative years as well.
    const std::int64_t aera = (jahr >= 0 ? jahr : jahr - 399) / 400;
    const auto jahr_der_aera = static_cast<unsigned>(jahr - aera * 400);
    const unsigned tag_des_jahres = (153 * (monat > 2 ? monat - 3 : monat + 9) + 2) / 5 + tag - 1;
    const unsigned tag_der_aera = jahr_der_aera * 365 + jahr_der_aera / 4 - jahr_der_aera / 100 + tag_des_jahres;
    // 719468 is the day number of 1970-01-01 in this count. For that date the year becomes 1969,
    // the era 4, the year in the era 369, the day of the year 306 and the day of the era 135080; 4
    // * 146097 + 135080 - 719468 = 0.
    return aera * 146097 + static_cast<std::int64_t>(tag_der_aera) - 719468;
}

// Reads the fields as if they were UTC, without any time zone. The difference between two such
// values for the same moment is therefore the zone's offset.
std::int64_t sekunden_von(const std::tm& t)
{
    return tage_seit_1970(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday))
               * 86400
           + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// Bytes from 0x80 up are let through, so a domain with umlauts may be written in UTF-8.
bool label_zeichen(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80;
}

} // namespace

namespace {

// The code point at text[i] and its length in bytes; length 0 for a byte that starts no valid
// UTF-8 sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> utf8_zeichen(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    // 0xC0 and 0xC1 could start overlong forms alone and bytes above 0xF4 would lead beyond
    // U+10FFFF, so neither is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
    } else {
        return {0, 0};
    }
    if (i + n > text.size())
        return {0, 0};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return {0, 0};
        // Each further byte adds six bits: for "ü", C3 BC, 0x03 shifted by six and joined with
        // 0x3C gives 0xFC.
        c = (c << 6) | (b & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, n};
}

// Besides the ASCII control characters this covers DEL, the range 0x80 to 0x9F and the Unicode
// line and paragraph separators, which some programs treat as line ends.
bool steuerzeichen(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

// Returns the end of a German sentence that says what is wrong with the address, or an empty
// string when it is acceptable. mime_nachricht puts it after the address in its error message. The
// first fault found decides, so the order of the checks determines which message the user sees.
std::string adresse_mangel(std::string_view text)
{
    if (text.empty())
        return "ist leer";
    // What could end the header or add a recipient first, so that the message says that.
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, n] = utf8_zeichen(text, i);
        if (n == 0)
            return "ist kein gültiger UTF-8-Text";
        if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029)
            return "enthält einen Zeilenumbruch";
        if (steuerzeichen(c))
            return "enthält ein Steuerzeichen";
        if (c == ' ' || c == 0xA0)
            return "enthält ein Leerzeichen";
        // Quotes and brackets are refused outright, so quoted local parts and addresses with a
        // bracketed IP are not accepted. "@" is missing from the list because it is counted below.
        if (c < 0x80 && std::string_view("\"<>(),;:\\[]").find(static_cast<char>(c)) != std::string_view::npos)
            return fmt::format("enthält das Zeichen „{}“", static_cast<char>(c));
        i += n;
    }
    if (text.size() > 254)
        return "ist länger als 254 Zeichen";
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos)
        return "enthält kein „@“";
    if (text.find('@', at + 1) != std::string_view::npos)
        return "enthält mehr als ein „@“";
    const std::string_view lokal = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    if (lokal.empty() || lokal.front() == '.' || lokal.back() == '.' || lokal.find("..") != std::string_view::npos)
        return "hat vor dem „@“ keinen gültigen Namen";
    std::vector<std::string_view> labels;
    std::size_t anfang = 0;
    // Splits the domain at its dots and keeps empty labels, so that domain_falsch can refuse them:
    // "shop.example." gives "shop", "example" and "".
    while (true) {
        const std::size_t punkt = domain.find('.', anfang);
        labels.push_back(domain.substr(anfang, punkt == std::string_view::npos ? std::string_view::npos : punkt - anfang));
        if (punkt == std::string_view::npos)
            break;
        anfang = punkt + 1;
    }
    const auto domain_falsch = [&] {
        // At least one dot is required, so "localhost" is refused, and so is an empty domain,
        // which yields a single empty label.
        if (labels.size() < 2)
            return true;
        for (const std::string_view label : labels) {
            if (label.empty() || label.front() == '-' || label.back() == '-')
                return true;
            for (const char c : label)
                if (!label_zeichen(static_cast<unsigned char>(c)))
                    return true;
        }
        // The last label needs two bytes or more, and its ASCII characters must be letters. This
        // turns away a bare IP address such as 10.0.0.25.
        const std::string_view tld = labels.back();
        if (tld.size() < 2)
            return true;
        for (const char c : tld)
            if (static_cast<unsigned char>(c) < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return true;
        return false;
    };
    if (domain_falsch())
        return "hat nach dem „@“ keinen gültigen Domainnamen";
    return {};
}

bool ist_email_adresse(std::string_view text)
{
    return adresse_mangel(text).empty();
}

// Makes a refused address printable for an error message: each invalid byte and each control
// character becomes U+FFFD, so the result is valid UTF-8 on one line.
std::string adresse_zum_zeigen(std::string_view text)
{
    std::string aus;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, n] = utf8_zeichen(text, i);
        if (n == 0 || steuerzeichen(c))
            aus += "\xEF\xBF\xBD";
        else
            aus.append(text.substr(i, n));
        // An invalid byte has length 0 and must still be stepped over, or the loop would not end.
        i += n == 0 ? 1 : n;
    }
    return aus;
}

MailZeit mail_zeit_jetzt()
{
    const std::time_t jetzt = std::time(nullptr);
    std::tm lokal{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&lokal, &jetzt);
    gmtime_s(&utc, &jetzt);
#else
    localtime_r(&jetzt, &lokal);
    gmtime_r(&jetzt, &utc);
#endif
    // Both times describe the same moment, so their difference is the offset including summer
    // time: 14:00 local against 12:00 UTC gives 7200 seconds, or 120 minutes. Full dates are
    // compared, so a change of day between the two does no harm.
    return {static_cast<std::int64_t>(jetzt), static_cast<int>((sekunden_von(lokal) - sekunden_von(utc)) / 60)};
}

std::string mail_datum(const MailZeit& zeit)
{
    static constexpr const char* TAGE[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01: Thursday
    static constexpr const char* MONATE[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t lokal = zeit.sekunden + std::int64_t{zeit.versatz_minuten} * 60;
    std::int64_t tage = lokal / 86400;
    std::int64_t rest = lokal % 86400;
    // Division rounds towards zero, which puts times before 1970 on the wrong day. For -1 second,
    // day 0 and rest -1 become day -1 and rest 86399, that is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --tage;
    }
    // Civil date from the day count.
    const std::int64_t z = tage + 719468;
    const std::int64_t aera = (z >= 0 ? z : z - 146096) / 146097;
    const auto tag_der_aera = static_cast<unsigned>(z - aera * 146097);
    // Reverses the day count of tage_seit_1970. The three corrections take out the leap days, so
    // that dividing by 365 gives the year within the era.
    const unsigned jahr_der_aera = (tag_der_aera - tag_der_aera / 1460 + tag_der_aera / 36524 - tag_der_aera / 146096) / 365;
    const unsigned tag_des_jahres = tag_der_aera - (365 * jahr_der_aera + jahr_der_aera / 4 - jahr_der_aera / 100);
    // Months counted from March as 0. Day 306 of such a year gives mp = 1532 / 153 = 10, tag = 306
    // - 306 + 1 = 1 and monat = 1, the first of January; the year is then raised by one below.
    const unsigned mp = (5 * tag_des_jahres + 2) / 153;
    const unsigned tag = tag_des_jahres - (153 * mp + 2) / 5 + 1;
    const unsigned monat = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t jahr = static_cast<std::int64_t>(jahr_der_aera) + aera * 400 + (monat <= 2);
    // The second modulo keeps the index positive for days before 1970: day -1 gives 6, a
    // Wednesday.
    const int wochentag = static_cast<int>(((tage % 7) + 7) % 7);
    // The sign is printed separately, so hours and minutes come from the absolute value: -210
    // minutes become "-0330".
    const int versatz = zeit.versatz_minuten < 0 ? -zeit.versatz_minuten : zeit.versatz_minuten;
    return fmt::format("{}, {:02d} {} {} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}", TAGE[wochentag], tag, MONATE[monat - 1],
                       jahr, rest / 3600, rest / 60 % 60, rest % 60, zeit.versatz_minuten < 0 ? '-' : '+',
                       versatz / 60, versatz % 60);
}

namespace {

// A name or subject is one line: each run of line breaks and control characters becomes one
// blank, before it is quoted or encoded (a decoded CR or LF in a name is refused by careful mail
// readers, and a careless one might take it for a line end).
std::string eine_zeile(std::string_view text)
{
    std::string aus;
    aus.reserve(text.size());
    bool luecke = false;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, n] = utf8_zeichen(text, i);
        // Must be tested before steuerzeichen: an invalid byte comes back as code point 0, which
        // would otherwise count as a control character and turn into a blank.
        if (n == 0) {
            // Not UTF-8: the byte stays, the encoding carries it as it is.
            c = static_cast<unsigned char>(text[i]);
            n = 1;
        } else if (steuerzeichen(c)) {
            // The first character of a run writes the blank and the rest are skipped, so
            // "a\r\n\tb" becomes "a b".
            if (!luecke)
                aus += ' ';
            luecke = true;
            i += n;
            continue;
        }
        luecke = false;
        aus.append(text.substr(i, n));
        i += n;
    }
    return aus;
}

} // namespace

std::string kopf_text(std::string_view text)
{
    // Plain text may stay as it is when it is short enough for one header line. Text with "=?" is
    // encoded even if it is ASCII, because a reader could take it for an encoded word and decode
    // it.
    if (nur_ascii(text) && text.find("=?") == std::string_view::npos && text.size() <= 60)
        return std::string(text);
    return kodierte_woerter(text);
}

std::string mime_nachricht(const MailEntwurf& entwurf)
{
    // An address is written as it is, so only a plain one may be: anything else could end the
    // header and start another (a Bcc) or add a recipient.
    const auto pruefen = [](std::string_view wer, const std::string& adresse) {
        // An empty address is allowed, as a draft may lack sender or recipient; its header is then
        // left out below.
        if (adresse.empty())
            return;
        if (const std::string mangel = adresse_mangel(adresse); !mangel.empty())
            throw MailAdressFehler(fmt::format("Die {} „{}“ {}.", wer, adresse_zum_zeigen(adresse), mangel));
    };
    pruefen("Absenderadresse", entwurf.von_adresse);
    pruefen("Empfängeradresse", entwurf.an_adresse);
    // The bodies are base64, which contains neither "-" nor "_", so no line of a body can be
    // mistaken for this boundary.
    const std::string grenze = "=_Vardelo_" + zufall_hex(24);
    // Domain for the Message-ID when the sender is missing or not plain ASCII; ".invalid" is
    // reserved and belongs to nobody.
    std::string domain = "vardelo.invalid";
    if (const std::size_t at = entwurf.von_adresse.rfind('@');
        at != std::string::npos && nur_ascii(entwurf.von_adresse))
        domain = entwurf.von_adresse.substr(at + 1);
    const std::string message_id = entwurf.message_id.empty()
                                       ? fmt::format("<{}.{}@{}>", zufall_hex(20), entwurf.zeit.sekunden, domain)
                                       : entwurf.message_id;

    std::string m;
    // Writes the value unchanged, so callers must pass text without stray line breaks; the ones it
    // does receive are folds followed by a blank.
    const auto kopf = [&m](std::string_view name, std::string_view wert) {
        m.append(name).append(": ").append(wert).append(CRLF);
    };
    kopf("Date", mail_datum(entwurf.zeit));
    if (!entwurf.von_adresse.empty())
        kopf("From", mailbox(eine_zeile(entwurf.von_name), entwurf.von_adresse));
    if (!entwurf.an_adresse.empty())
        kopf("To", mailbox(eine_zeile(entwurf.an_name), entwurf.an_adresse));
    kopf("Subject", kopf_text(eine_zeile(entwurf.betreff)));
    kopf("Message-ID", message_id);
    // Mail programs that know this header open the file as a draft to be sent, not as a received
    // message.
    kopf("X-Unsent", "1");
    kopf("MIME-Version", "1.0");
    kopf("Content-Type", "multipart/mixed;\r\n boundary=\"" + grenze + "\"");
    m += CRLF;
    m += "This is a multi-part message in MIME format.\r\n";

    // The text with CRLF line ends.
    std::string text;
    // Every CR is dropped and every LF becomes CRLF, so texts with either kind of line end come
    // out alike.
    for (const char c : entwurf.text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            text += CRLF;
        else
            text += c;
    }
    // The line break before the two hyphens belongs to the delimiter, not to the part above it.
    // The empty line after the part's headers starts its body.
    m += "\r\n--" + grenze + "\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += base64_zeilen(text);

    for (const MailAnhang& anhang : entwurf.anhaenge) {
        // Without a name of its own the attachment is shown under its file name. The type below is
        // taken from the file's path in either case.
        const std::string name = eine_zeile(anhang.name.empty() ? utf8_aus_pfad(anhang.datei.filename()) : anhang.name);
        const std::string inhalt = lies_anhang(anhang.datei);
        m += "\r\n--" + grenze + "\r\n";
        // A long type goes on a line of its own.
        const std::string typ = mime_typ(anhang.datei);
        // Inside the quoted parameter a quote or backslash would end or bend it: such a name is encoded.
        const bool quotbar = name.find_first_of("\"\\") == std::string::npos;
        // The .xlsx type has 65 characters and would push the first line past 78. The name is
        // given here and again as filename* below, for readers that understand just one of the
        // two.
        m += std::string("Content-Type:") + (typ.size() > 60 ? "\r\n " : " ") + typ + ";\r\n name=\""
             + (quotbar ? kopf_text(name) : kodierte_woerter(name)) + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment;\r\n" + dateiname_parameter(name) + "\r\n\r\n";
        m += base64_zeilen(inhalt);
    }
    // The two hyphens after the boundary mark the end of the last part.
    m += "\r\n--" + grenze + "--\r\n";
    return m;
}

void schreibe_entwurf(const fs::path& ziel, const MailEntwurf& entwurf)
{
    // The message is complete before anything is written, so a refused address or an unreadable
    // attachment throws without touching ziel.
    const std::string nachricht = mime_nachricht(entwurf);
    export_datei::schreibe_ganz(ziel, nachricht);
}

namespace {

// The template with the placeholders that wert knows replaced; unknown braces stay as they are,
// blanks and empty lines at the end go.  A replaced value is never read as a template again.
template <typename Wert>
std::string fuellen(std::string_view vorlage, const Wert& wert)
{
    std::string aus;
    std::size_t i = 0;
    while (i < vorlage.size()) {
        const std::size_t auf = vorlage.find('{', i);
        if (auf == std::string_view::npos) {
            aus.append(vorlage.substr(i));
            break;
        }
        aus.append(vorlage.substr(i, auf - i));
        const std::size_t zu = vorlage.find('}', auf);
        if (zu == std::string_view::npos) {
            aus.append(vorlage.substr(auf));
            break;
        }
        // The name runs from the first "{" to the next "}". In "{a{Titel}" it is "a{Titel", which
        // no callback here knows, so the whole stretch is copied unchanged.
        const std::string_view name = vorlage.substr(auf + 1, zu - auf - 1);
        if (const std::optional<std::string> text = wert(name))
            aus += *text;
        else
            aus.append(vorlage.substr(auf, zu - auf + 1));
        i = zu + 1;
    }
    while (!aus.empty() && (aus.back() == ' ' || aus.back() == '\n' || aus.back() == '\r' || aus.back() == '\t'))
        aus.pop_back();
    return aus;
}

// None means an unknown placeholder, which fuellen leaves standing. A known one with an empty
// value is replaced by nothing.
std::optional<std::string> entwurf_wert(std::string_view name, const EntwurfWerte& werte)
{
    if (name == "Titel")
        return werte.titel;
    if (name == "Händler")
        return werte.haendler;
    if (name == "Ansprechpartner")
        return werte.ansprechpartner;
    if (name == "Firma")
        return werte.firma;
    if (name == "Anrede")
        return werte.ansprechpartner.empty() ? std::string("Guten Tag,") : "Hallo " + werte.ansprechpartner + ",";
    return std::nullopt;
}

// Adds the document's number and amount to the general placeholders. The amount keeps its sign
// here, unlike in zahlung_text.
std::optional<std::string> beleg_wert(std::string_view name, const EntwurfWerte& werte, const BelegWerte& beleg)
{
    if (name == "Nummer")
        return beleg.nummer;
    if (name == "Betrag")
        return fmt(beleg.betrag);
    return entwurf_wert(name, werte);
}

} // namespace

std::string entwurf_fuellen(std::string_view vorlage, const EntwurfWerte& werte)
{
    return fuellen(vorlage, [&](std::string_view name) { return entwurf_wert(name, werte); });
}

std::string zahlung_text(Cent betrag)
{
    // A negative amount is what the dealer owes; the wording says so and the sign is turned, so
    // -1250 cents appear as 1250. Zero counts as a payout.
    if (betrag < 0)
        return "Betrag zu Ihren Lasten: " + fmt(-betrag);
    return "Auszuzahlender Betrag: " + fmt(betrag);
}

// Fills the template and makes sure the payment line is in the text. If the template has no
// "{Zahlung}", the line becomes a paragraph of its own after the second paragraph, or at the end
// when there are fewer gaps.
std::string gutschrift_entwurf_fuellen(std::string_view vorlage, const EntwurfWerte& werte, const BelegWerte& beleg)
{
    const std::string zahlung = zahlung_text(beleg.betrag);
    bool gesagt = false;
    std::string text = fuellen(vorlage, [&](std::string_view name) -> std::optional<std::string> {
        if (name == "Zahlung") {
            // Set while fuellen runs, so gesagt may be read only after it has returned.
            gesagt = true;
            return zahlung;
        }
        return beleg_wert(name, werte, beleg);
    });
    if (gesagt)
        return text;
    // After the salutation's paragraph and the one under it; lines between paragraphs may hold blanks.
    std::size_t absaetze = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t ende = text.find('\n', i);
        if (ende == std::string::npos)
            break;
        std::size_t naechste = ende + 1;
        bool leerzeile = false;
        while (naechste < text.size()) {
            const std::size_t zeilen_ende = std::min(text.find('\n', naechste), text.size());
            // The search stops at a line's "\n" at the latest, so a position before zeilen_ende
            // means the line has visible text and starts the next paragraph.
            if (text.find_first_not_of(" \t\r", naechste) < zeilen_ende)
                break;
            leerzeile = true;
            naechste = zeilen_ende + 1;
        }
        // Each run of blank lines counts once, however long. In "Anrede\n\nText\n\nGruß" the
        // second gap lies after "Text", and the payment goes between "Text" and "Gruß". The min
        // keeps the start within the text, since substr throws beyond its end.
        if (leerzeile && ++absaetze == 2)
            return text.substr(0, ende) + "\n\n" + zahlung + "\n\n" + text.substr(std::min(naechste, text.size()));
        i = naechste;
    }
    return text.empty() ? zahlung : text + "\n\n" + zahlung;
}

std::string gutschrift_betreff_fuellen(std::string_view vorlage, const EntwurfWerte& werte, const BelegWerte& beleg)
{
    // "{Zahlung}" is not known to beleg_wert, so in a subject it stays as written.
    return fuellen(vorlage, [&](std::string_view name) { return beleg_wert(name, werte, beleg); });
}

} // namespace vardelo
