/*
 * Reads XML block by block and passes start tags, end tags and wanted text to a receiver. futtern
 * joins each new block to whatever the last one left unfinished; verarbeiten consumes complete
 * items and moves pos past them, and the rest waits in puffer_. Open elements are remembered as
 * name hashes so that end tags can be matched. Once the receiver returns false from start or ende,
 * gestoppt_ is set and further blocks are turned away. After the last block, abschluss tells a
 * complete document from one cut short.
 */
#include "vardelo/importer/xlsx/xml_scanner.hpp"

#include <algorithm>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"

namespace vardelo {

namespace {

// Markup or text that has not ended after this many bytes is refused (one cell's text is at
// most 32767 characters in a spreadsheet).
constexpr std::size_t MAX_OFFEN = 64u << 20;
// Workbook parts nest a handful of elements deep.
constexpr std::size_t MAX_TIEFE = 256;

bool leerzeichen(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names are short: a plain loop beats a library search call.
std::string_view lokal(std::string_view qname)
{
    // Cuts at the first colon, so "x:row" gives "row". The prefix is not resolved to a namespace:
    // names differing only in their prefix look alike to the receiver.
    for (std::size_t i = 0; i < qname.size(); ++i)
        if (qname[i] == ':')
            return qname.substr(i + 1);
    return qname;
}

// An element name as a number (FNV-1a), to match end tags to start tags without keeping the
// names themselves.
std::uint64_t fingerabdruck(std::string_view name)
{
    // Callers pass the qualified name, prefix included, so </c> does not close <x:c>.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

// The first "&" or CR at or after i, or the size.
std::size_t besonderes(std::string_view s, std::size_t i)
{
    while (i < s.size() && s[i] != '&' && s[i] != '\r')
        ++i;
    return i;
}

// Applied to numeric character references. It leaves out NUL, the surrogates D800 to DFFF, FFFE
// and FFFF, none of which XML 1.0 allows even when written as a reference.
bool gueltiges_zeichen(char32_t z)
{
    return z == 0x9 || z == 0xA || z == 0xD || (z >= 0x20 && z <= 0xD7FF) ||
           (z >= 0xE000 && z <= 0xFFFD) || (z >= 0x10000 && z <= 0x10FFFF);
}

} // namespace

XmlScanner::XmlScanner(XmlEmpfaenger& empfaenger, std::string wo)
    : empfaenger_(empfaenger), wo_(std::move(wo))
{
}

// wo_ is the beginning of a German sentence that this one completes, so it must name the place
// without a full stop.
void XmlScanner::fehler(const std::string& was) const
{
    throw LeseFehler(wo_ + " ist kein gültiges XML (" + was + ").");
}

// Appends to aus without clearing it. roh must be a whole text or attribute value: a reference or
// a CR LF pair split over two calls would be misread.
void XmlScanner::dekodieren(std::string_view roh, std::string& aus, const std::string& wo)
{
    std::size_t i = besonderes(roh, 0);
    aus.append(roh.substr(0, i));
    while (i < roh.size()) {
        const char c = roh[i];
        if (c == '\r') {
            aus += '\n';  // XML reads CR LF and a lone CR as LF
            // Only literal line ends are changed. A CR written as "&#13;" goes through the
            // reference branch below and stays a CR.
            i += (i + 1 < roh.size() && roh[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c != '&') {
            const std::size_t ende = besonderes(roh, i);
            aus.append(roh.substr(i, ende - i));
            i = ende;
            continue;
        }
        // The longest numeric reference accepted below is "#x" with 8 digits, which puts the
        // semicolon 11 bytes after the "&". The limit of 12 leaves room for it and keeps a stray
        // "&" from pairing with a distant semicolon.
        const std::size_t semikolon = roh.find(';', i);
        if (semikolon == std::string_view::npos || semikolon - i > 12)
            throw LeseFehler(wo + " ist kein gültiges XML (ein „&“ ohne Abschluss).");
        const std::string_view ref = roh.substr(i + 1, semikolon - i - 1);
        if (ref == "lt")
            aus += '<';
        else if (ref == "gt")
            aus += '>';
        else if (ref == "amp")
            aus += '&';
        else if (ref == "quot")
            aus += '"';
        else if (ref == "apos")
            aus += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view ziffern = ref.substr(hex ? 2 : 1);
            char32_t z = 0;
            // Eight digits are the most that cannot overflow 32 bits: hexadecimal FFFFFFFF just
            // fits. Longer references are refused whatever z comes to.
            bool ok = !ziffern.empty() && ziffern.size() <= 8;
            for (const char d : ziffern) {
                int wert;
                if (d >= '0' && d <= '9')
                    wert = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    wert = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    wert = d - 'A' + 10;
                else {
                    ok = false;
                    break;
                }
                // "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A.
                z = z * (hex ? 16 : 10) + static_cast<char32_t>(wert);
            }
            if (!ok || !gueltiges_zeichen(z))
                throw LeseFehler(wo + " ist kein gültiges XML (ungültiger Zeichenverweis).");
            text::utf8_anhaengen(aus, z);
        } else {
            throw LeseFehler(wo + " ist kein gültiges XML (unbekannte Entität „" +
                             std::string(ref) + "“).");
        }
        // Continues behind the semicolon, so a replacement is not decoded again: "&amp;lt;"
        // becomes the text "&lt;", not "<".
        i = semikolon + 1;
    }
}

// For attribute values, which reach the receiver with their references still in them.
std::string XmlScanner::wert(std::string_view roh) const
{
    std::string aus;
    dekodieren(roh, aus, wo_);
    return aus;
}

// Returns false once the receiver has stopped, and true while more input is welcome. True does not
// mean that every byte was consumed: an unfinished item stays in puffer_.
bool XmlScanner::futtern(const char* daten, std::size_t laenge)
{
    if (gestoppt_)
        return false;
    std::string_view neu(daten, laenge);
    // The mark itself may be split over blocks, so nothing is parsed before three bytes are there.
    // Blocks of 1 and 2 bytes, for example, are joined first.
    if (!angefangen_ && !neu.empty()) {
        // A byte-order mark tells the encoding; only UTF-8 is read here.
        if (puffer_.size() + neu.size() < 3) {
            puffer_.append(neu);
            return true;
        }
        puffer_.append(neu);
        // The whole first block now lies in puffer_. With neu empty the loop below is skipped and
        // the buffer is parsed after it.
        neu = {};
        angefangen_ = true;
        if (puffer_.rfind("\xEF\xBB\xBF", 0) == 0)
            puffer_.erase(0, 3);
        else if (puffer_.rfind("\xFF\xFE", 0) == 0 || puffer_.rfind("\xFE\xFF", 0) == 0)
            fehler("UTF-16 wird nicht unterstützt");
    }
    // First finish what the last block left over, with just enough of this one; the pieces
    // grow with the leftover so that a long text is not scanned again and again.
    while (!puffer_.empty() && !neu.empty()) {
        // A leftover of 100 bytes takes up to 4096 more, one of 1 MiB up to another 1 MiB. As soon
        // as puffer_ is empty the loop ends, and the rest of neu is parsed without copying.
        const std::size_t stueck = std::min(neu.size(), std::max<std::size_t>(puffer_.size(), 4096));
        puffer_.append(neu.substr(0, stueck));
        neu.remove_prefix(stueck);
        if (!puffer_verarbeiten())
            return false;
    }
    if (!puffer_.empty())
        return puffer_verarbeiten();
    // Then the rest of the block where it lies; only an unfinished end is kept.
    std::size_t pos = 0;
    if (!verarbeiten(neu, pos))
        return false;
    // neu only points into the caller's block, so the unfinished end has to be copied before
    // returning. The limit applies to this remainder, not to the size of the block.
    puffer_.assign(neu.substr(pos));
    if (puffer_.size() > MAX_OFFEN)
        fehler("ein Eintrag ist länger als 64 MiB");
    return true;
}

// Text reaches the receiver only as well-formed UTF-8 without the control characters XML
// forbids (a NUL byte, say), as an XML parser would insist.
void XmlScanner::text_weitergeben()
{
    // Can insist on complete characters because verarbeiten collects each text up to its closing
    // markup; a character split between blocks has been rejoined by now.
    if (!text::ist_utf8(text_))
        fehler("ungültige UTF-8-Zeichen");
    for (const char c : text_)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            fehler("unzulässiges Steuerzeichen");
    empfaenger_.text(text_);
}

bool XmlScanner::puffer_verarbeiten()
{
    std::size_t pos = 0;
    // On false, verarbeiten has already emptied puffer_, and pos no longer refers to anything in
    // it.
    if (!verarbeiten(puffer_, pos))
        return false;
    puffer_.erase(0, pos);
    if (puffer_.size() > MAX_OFFEN)
        fehler("ein Eintrag ist länger als 64 MiB");
    return true;
}

void XmlScanner::abschluss()
{
    if (gestoppt_)
        return;
    // Input of fewer than three bytes is still waiting for its byte-order mark and has not been
    // parsed at all.
    if (!angefangen_) {
        angefangen_ = true;
        puffer_verarbeiten();
    }
    // Whatever is left is markup or text that never ended.
    bool nur_leer = true;
    // White space may remain here if the receiver still wanted text at the end. Depth 0 alone
    // would not prove completeness, since empty input has it too; hence the check for a root
    // element.
    for (const char c : puffer_)
        if (!leerzeichen(c))
            nur_leer = false;
    if (!nur_leer || tiefe_ != 0 || !wurzel_gesehen_)
        throw LeseFehler(wo_ + " ist unvollständig.");
}

// Consumes complete items from pos on. A break leaves pos at the start of the unfinished item,
// which is then parsed again with more bytes, so nothing may be reported or pushed on offene_
// before an item is known to be complete. False means only that the receiver stopped.
bool XmlScanner::verarbeiten(const std::string_view s, std::size_t& pos)
{
    const std::size_t n = s.size();
    auto anhalten = [&] {
        gestoppt_ = true;
        // s may be a view of puffer_, so it must not be read after this; each caller returns at
        // once.
        puffer_.clear();
        return false;
    };
    while (pos < n) {
        if (s[pos] != '<') {
            // Texts in worksheets are short: a plain loop beats a library search call.
            std::size_t lt = pos;
            while (lt < n && s[lt] != '<')
                ++lt;
            // Unwanted text is skipped without decoding, even at the end of a block, so it does
            // not pile up in puffer_.
            if (empfaenger_.will_text()) {
                if (lt == n)
                    break;  // the text may go on in the next block: decode it whole
                text_.clear();
                dekodieren(s.substr(pos, lt - pos), text_, wo_);
                text_weitergeben();
            }
            pos = lt;
            continue;
        }
        if (pos + 1 >= n)
            break;
        const char art = s[pos + 1];
        if (art == '/') {
            std::size_t gt = pos + 2;
            while (gt < n && s[gt] != '>')
                ++gt;
            if (gt == n)
                break;
            // XML allows white space before the ">", as in "</row >".
            std::string_view qname = s.substr(pos + 2, gt - pos - 2);
            while (!qname.empty() && leerzeichen(qname.back()))
                qname.remove_suffix(1);
            if (offene_.empty() || offene_.back() != fingerabdruck(qname))
                fehler("Ende-Tag „" + std::string(qname) + "“ passt nicht");
            offene_.pop_back();
            --tiefe_;
            pos = gt + 1;
            if (!empfaenger_.ende(lokal(qname)))
                return anhalten();
        } else if (art == '?') {
            const std::size_t e = s.find("?>", pos + 2);
            if (e == std::string_view::npos)
                break;
            const std::string_view pi = s.substr(pos + 2, e - pos - 2);
            // The white space after "xml" keeps other instructions such as "xml-stylesheet" out. A
            // declaration without an encoding passes, as UTF-8 is XML's default.
            if (pi.rfind("xml", 0) == 0 && pi.size() > 3 && leerzeichen(pi[3])) {
                const auto enc = pi.find("encoding");
                if (enc != std::string_view::npos) {
                    const auto q = pi.find_first_of("\"'", enc);
                    const auto q2 = q == std::string_view::npos ? q : pi.find(pi[q], q + 1);
                    if (q2 != std::string_view::npos) {
                        const std::string kodierung = text::ascii_klein(pi.substr(q + 1, q2 - q - 1));
                        if (kodierung != "utf-8" && kodierung != "utf8")
                            fehler("Zeichenkodierung " + kodierung + " wird nicht unterstützt");
                    }
                }
            }
            pos = e + 2;
        } else if (art == '!') {
            // Nine bytes is the length of both "<![CDATA[" and "<!DOCTYPE". A cut-off "<![CD" must
            // wait here, or it would be refused below as unknown markup.
            if (n - pos < 9 && s.find('>', pos) == std::string_view::npos)
                break;  // too short to tell what it is
            if (s.compare(pos, 4, "<!--") == 0) {
                // Searching behind the opening four characters keeps "<!-->" from counting as a
                // finished comment.
                const std::size_t e = s.find("-->", pos + 4);
                if (e == std::string_view::npos)
                    break;
                pos = e + 3;
            } else if (s.compare(pos, 9, "<![CDATA[") == 0) {
                const std::size_t e = s.find("]]>", pos + 9);
                if (e == std::string_view::npos)
                    break;
                if (empfaenger_.will_text()) {
                    text_.clear();
                    // References stay as they are in CDATA; only line ends are unified. The
                    // section is a text call of its own, so a receiver must append the pieces:
                    // "a<![CDATA[b]]>" arrives as "a" and then "b".
                    for (std::size_t i = pos + 9; i < e; ++i) {
                        if (s[i] != '\r')
                            text_ += s[i];
                        else if (i + 1 >= e || s[i + 1] != '\n')
                            text_ += '\n';
                    }
                    text_weitergeben();
                }
                pos = e + 3;
            } else if (s.compare(pos, 9, "<!DOCTYPE") == 0) {
                fehler("Dokumenttyp-Deklarationen sind nicht erlaubt");
            } else {
                fehler("unbekannte Markierung");
            }
        } else {
            // A start tag, read in one pass: name, attributes, end.  When the block ends
            // inside it, it is read again with the next block.
            std::size_t j = pos + 1;
            while (j < n && !leerzeichen(s[j]) && s[j] != '>' && s[j] != '/')
                ++j;
            if (j >= n)
                break;
            const std::string_view qname = s.substr(pos + 1, j - pos - 1);
            if (qname.empty())
                fehler("Tag ohne Namen");
            // Also drops attributes collected when this same tag was cut off by the end of the
            // previous block.
            attribute_.clear();
            bool leer = false, unvollstaendig = false;
            for (;;) {
                while (j < n && leerzeichen(s[j]))
                    ++j;
                if (j >= n) {
                    unvollstaendig = true;
                    break;
                }
                if (s[j] == '>') {
                    ++j;
                    break;
                }
                if (s[j] == '/') {
                    // The ">" of "/>" may be the first byte of the next block, so this is not yet
                    // an error.
                    if (j + 1 >= n) {
                        unvollstaendig = true;
                        break;
                    }
                    if (s[j + 1] != '>')
                        fehler("„/“ im Tag");
                    leer = true;
                    j += 2;
                    break;
                }
                const std::size_t name_anfang = j;
                while (j < n && s[j] != '=' && !leerzeichen(s[j]) && s[j] != '>' && s[j] != '/')
                    ++j;
                const std::string_view aname = s.substr(name_anfang, j - name_anfang);
                while (j < n && leerzeichen(s[j]))
                    ++j;
                if (j >= n) {
                    unvollstaendig = true;
                    break;
                }
                if (s[j] != '=')
                    fehler("Attribut ohne Wert");
                ++j;
                while (j < n && leerzeichen(s[j]))
                    ++j;
                if (j >= n) {
                    unvollstaendig = true;
                    break;
                }
                const char q = s[j];
                if (q != '"' && q != '\'')
                    fehler("Attributwert ohne Anführungszeichen");
                const std::size_t wert_anfang = ++j;
                // Only the same kind of quote ends the value; a ">" or "/" inside it does not end
                // the tag.
                while (j < n && s[j] != q)
                    ++j;
                if (j >= n) {
                    unvollstaendig = true;
                    break;
                }
                // The value stays undecoded and the name loses its prefix: "r:id" arrives as "id",
                // just like a plain "id".
                attribute_.push_back(XmlAttribut{lokal(aname), s.substr(wert_anfang, j - wert_anfang)});
                ++j;
            }
            if (unvollstaendig)
                break;
            if (tiefe_ == 0 && wurzel_gesehen_)
                fehler("mehr als ein Wurzelelement");
            wurzel_gesehen_ = true;
            // An element closed by "/>" is never put on the stack and gets no ende call; the
            // receiver must finish it in start when leer is true.
            if (!leer) {
                if (offene_.size() >= MAX_TIEFE)
                    fehler("Elemente zu tief verschachtelt");
                offene_.push_back(fingerabdruck(qname));
                ++tiefe_;
            }
            pos = j;
            if (!empfaenger_.start(lokal(qname), attribute_, leer))
                return anhalten();
        }
    }
    // Reached after an unfinished item as well; the caller keeps what lies from pos on.
    return true;
}

} // namespace vardelo
