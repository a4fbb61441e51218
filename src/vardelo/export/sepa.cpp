// The SEPA credit transfer file and the shop's account in the settings (see sepa.hpp).

#include "vardelo/export/sepa.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QXmlStreamWriter>
#include <fmt/format.h>

#include <functional>
#include <stdexcept>

#include "vardelo/export/versand.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/stammdaten_pruefen.hpp"
#include "vardelo/text.hpp"
#include "vardelo/utf8.hpp"

namespace vardelo::sepa {

using namespace Qt::StringLiterals;

namespace {

// The test c < 0x80 has to come before the cast: narrowed to a char, U+012B (ī) would be 0x2B, the
// plus sign, and would pass for one. Both sepa_text and ersatz ask here, so this set decides what
// is copied unchanged and what is replaced.
bool im_zeichensatz(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c < 0x80 && std::string_view("/-?:().,'+ ").find(static_cast<char>(c)) != std::string_view::npos);
}

// An index past the end counts as no capital, so callers may look at i + 1 without a check; before
// looking at i - 1 they test i > 0 themselves.
bool ist_gross(const std::u32string& s, std::size_t i)
{
    return i < s.size() && QChar::isUpper(s[i]);
}

bool ist_buchstabe(const std::u32string& s, std::size_t i)
{
    return i < s.size() && QChar::isLetter(s[i]);
}

// A capital umlaut (or ẞ) in a word written in capitals becomes two capitals: "MÜLLER" →
// "MUELLER", "GRÜN" → "GRUEN"; otherwise a capital and a small letter: "Öl" → "Oel".
std::string gross_ersetzt(const std::u32string& s, std::size_t i, char erster, char zweiter)
{
    // The letter after decides; the one before counts only where no letter follows. "MENÜ" ends
    // after a capital N and gives "MENUE", "Öl" goes on with a small letter and gives "Oel", and a
    // lone "Ö" gives "Oe".
    const bool nur_gross = ist_gross(s, i + 1) || (!ist_buchstabe(s, i + 1) && i > 0 && ist_gross(s, i - 1));
    return {erster, nur_gross ? static_cast<char>(zweiter - 'a' + 'A') : zweiter};
}

// What one character outside the set becomes.
std::string ersatz(const std::u32string& s, std::size_t i)
{
    const char32_t c = s[i];
    // These cases come before the general decomposition below because it would give something
    // else: "ä" would only lose its dots and become "a", while "ø" and "ł" do not decompose and
    // would end as ".".
    switch (c) {
    case U'ä': return "ae";
    case U'ö': return "oe";
    case U'ü': return "ue";
    case U'Ä': return gross_ersetzt(s, i, 'A', 'e');
    case U'Ö': return gross_ersetzt(s, i, 'O', 'e');
    case U'Ü': return gross_ersetzt(s, i, 'U', 'e');
    // Unlike the capitals above, ß says nothing about its own word, so a capital must stand before
    // it and no small letter after it: "STRAßE" and "GROß" become "STRASSE" and "GROSS", "Straße"
    // becomes "Strasse".
    case U'ß': return i > 0 && ist_gross(s, i - 1) && (ist_gross(s, i + 1) || !ist_buchstabe(s, i + 1)) ? "SS" : "ss";
    case U'ẞ': return gross_ersetzt(s, i, 'S', 's');
    case U'æ': return "ae";
    case U'Æ': return gross_ersetzt(s, i, 'A', 'e');
    case U'œ': return "oe";
    case U'Œ': return gross_ersetzt(s, i, 'O', 'e');
    case U'ø': return "o";
    case U'Ø': return "O";
    case U'ł': return "l";
    case U'Ł': return "L";
    case U'đ': case U'ð': return "d";
    case U'Đ': case U'Ð': return "D";
    case U'þ': return "th";
    case U'Þ': return "Th";
    case U'ı': return "i";
    case U'ħ': return "h";
    case U'Ħ': return "H";
    case U'&': return "+";
    case U'"': case U'„': case U'“': case U'”': case U'«': case U'»': case U'‹': case U'›':
    case U'‘': case U'’': case U'‚': case U'`': case U'´':
        return "'";
    case U'–': case U'—': case U'‐': case U'‑': case U'‒': case U'−': case U'_':
        return "-";
    case U'[': case U'{': return "(";
    case U']': case U'}': return ")";
    case U';': return ",";
    case U'€': return "EUR";
    default: break;
    }
    // Other letters without their accent: "é" is "e" and a combining mark.
    const QString zerlegt = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    // The KD form also splits compatibility characters: "²" gives "2" and the ligature "ﬁ" gives
    // "fi". One part that is neither in the set nor a mark turns the whole character into ".": "½"
    // splits into 1, U+2044 and 2, and the 1 collected so far is dropped.
    std::string aus;
    for (const uint z : zerlegt.toUcs4()) {
        if (im_zeichensatz(z))
            aus += static_cast<char>(z);
        else if (!QChar::isMark(z))
            return ".";
    }
    return aus.empty() ? "." : aus;
}

// An identifier (MsgId, PmtInfId, EndToEndId): in the set, neither beginning nor ending with "/"
// and without "//", which the banks' rules forbid there.
std::string kennung(std::string_view text, std::size_t hoechstens = KENNUNG_LAENGE)
{
    // The cut comes first and the later steps only remove characters, so the result stays within
    // hoechstens. It can end up empty ("//" becomes "/" and then nothing): ueberweisung_pruefen
    // then writes NOTPROVIDED, and pain001 throws for the message's own id.
    std::string k = sepa_text(text, hoechstens);
    // One slash goes per round and the search starts again, so longer runs shrink too: "a///b"
    // becomes "a//b" and then "a/b".
    for (std::size_t p; (p = k.find("//")) != std::string::npos;)
        k.erase(p, 1);
    // Blanks go together with slashes because removing one can lay the other bare: "AB /" loses
    // the slash and then the blank.
    while (!k.empty() && (k.front() == '/' || k.front() == ' '))
        k.erase(0, 1);
    while (!k.empty() && (k.back() == '/' || k.back() == ' '))
        k.pop_back();
    return k;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// A transfer as ueberweisung_pruefen leaves it, ready to be written. An empty bic, plz or zweck
// means that its element is left out of the file; the other texts are filled.
struct Geprueft {
    std::string name, iban, bic, ort, land, plz, e2e, zweck;
    Cent betrag = 0;
};

// The IBAN, compact and checked, from the SEPA area.
std::string iban_fuer(const std::string& iban, const std::string& wer)
{
    if (text::trimme(iban).empty())
        throw UngueltigerWert(fmt::format("{}: Es ist keine IBAN angegeben.", wer));
    std::string geprueft;
    try {
        geprueft = iban_pruefen(iban);
    } catch (const UngueltigerWert& e) {
        // The same exception type goes on with wer in front, so that the message tells which
        // transfer, or the shop's own account, holds the bad value. bic_fuer and land_fuer do the
        // same.
        throw UngueltigerWert(fmt::format("{}: {}", wer, e.what()));
    }
    // Tested on the checked form, whose first two characters are the country code that the message
    // names.
    if (!iban_im_sepa_raum(geprueft))
        throw UngueltigerWert(fmt::format("{}: Die IBAN „{}“ ist aus {}; eine SEPA-Überweisung geht nur in "
                                          "Länder des SEPA-Raums.",
                                          wer, iban_gruppiert(geprueft), geprueft.substr(0, 2)));
    return geprueft;
}

// The BIC is optional, so later steps allow for an empty result: bank writes NOTPROVIDED for the
// shop's bank, and a transfer goes without its CdtrAgt.
std::string bic_fuer(const std::string& bic, const std::string& wer)
{
    try {
        return bic_pruefen(bic);
    } catch (const UngueltigerWert& e) {
        throw UngueltigerWert(fmt::format("{}: {}", wer, e.what()));
    }
}

std::string land_fuer(const std::string& land, const std::string& wer)
{
    try {
        return land_pruefen(land);
    } catch (const UngueltigerWert& e) {
        throw UngueltigerWert(fmt::format("{}: {}", wer, e.what()));
    }
}

Geprueft ueberweisung_pruefen(const Ueberweisung& u)
{
    Geprueft g;
    // Uses the name as it was entered, not the transliterated one, so that the user recognises the
    // transfer in the message.
    const std::string wer = fmt::format("Überweisung an „{}“", text::trimme(u.empfaenger));
    g.name = sepa_text(u.empfaenger, NAME_LAENGE);
    // The name can be missing for two reasons: nothing was entered, or the entry holds only
    // characters that sepa_text drops, such as soft hyphens. Each has its own message.
    if (g.name.empty())
        throw UngueltigerWert(text::trimme(u.empfaenger).empty()
                                  ? std::string("Eine Überweisung hat keinen Empfänger.")
                                  : fmt::format("{}: Der Name enthält keinen Buchstaben, den eine Bank lesen kann.", wer));
    if (u.betrag <= 0)
        throw UngueltigerWert(fmt::format("{}: Der Betrag {} ist nicht überweisbar; er muss größer als 0 sein.", wer,
                                          fmt(u.betrag)));
    // pain001 relies on this limit as well: it bounds each summand of the control sum.
    if (u.betrag > HOECHSTBETRAG)
        throw UngueltigerWert(fmt::format("{}: Der Betrag {} ist größer als der Höchstbetrag einer "
                                          "SEPA-Überweisung ({}).",
                                          wer, fmt(u.betrag), fmt(HOECHSTBETRAG)));
    g.betrag = u.betrag;
    g.iban = iban_fuer(u.iban, wer);
    g.bic = bic_fuer(u.bic, wer);
    g.ort = sepa_text(u.ort, ORT_LAENGE);
    // Required for a dealer, whereas the shop's own town may be missing; pain001 then writes no
    // address for it.
    if (g.ort.empty())
        throw UngueltigerWert(fmt::format("{}: Es fehlt der Ort des Empfängers; die Bank verlangt Ort und Land.",
                                          wer));
    g.land = land_fuer(u.land, wer);
    g.plz = sepa_text(u.plz, PLZ_LAENGE);
    g.e2e = kennung(u.ende_zu_ende);
    // Covers both an identifier that was not given and one of which kennung leaves nothing, such
    // as "/".
    if (g.e2e.empty())
        g.e2e = "NOTPROVIDED";
    g.zweck = sepa_text(u.verwendungszweck, ZWECK_LAENGE);
    return g;
}

void datum_pruefen(const Zahlungsdatei& d)
{
    // The file gets the given string, not the parsed date, so its form matters: Qt's ISO parser
    // would also accept a date followed by a time, which the length of 10 keeps out. isValid
    // checks the calendar, so "2027-02-30" fails.
    const QDate ausfuehrung = QDate::fromString(q(d.ausfuehrung), Qt::ISODate);
    if (d.ausfuehrung.size() != 10 || !ausfuehrung.isValid())
        throw UngueltigerWert(fmt::format("Das Ausführungsdatum „{}“ ist kein Datum der Form JJJJ-MM-TT.",
                                          d.ausfuehrung));
    const QDateTime erstellt = QDateTime::fromString(q(d.erstellt), Qt::ISODate);
    // "2027-01-03T10:15:00" has 19 characters; a fraction of a second or a trailing "Z", which the
    // parser accepts, makes the string longer and is refused.
    if (d.erstellt.size() != 19 || !erstellt.isValid())
        throw UngueltigerWert(fmt::format("Der Zeitpunkt der Erstellung „{}“ hat nicht die Form "
                                          "JJJJ-MM-TTThh:mm:ss.",
                                          d.erstellt));
}

void element(QXmlStreamWriter& x, const char* name, const std::string& text)
{
    x.writeTextElement(QLatin1StringView(name), q(text));
}

// Opens the elements of the path, calls innen, closes them again.
void in(QXmlStreamWriter& x, std::initializer_list<const char*> pfad, const std::function<void()>& innen)
{
    // innen must close whatever it opens itself: writeEndElement takes no name and closes the
    // innermost open element, so one left open would shift every closing after it. {"DbtrAcct",
    // "Id"} puts Id inside DbtrAcct and closes Id first.
    for (const char* name : pfad)
        x.writeStartElement(QLatin1StringView(name));
    innen();
    for (std::size_t i = 0; i < pfad.size(); ++i)
        x.writeEndElement();
}

void anschrift(QXmlStreamWriter& x, const std::string& plz, const std::string& ort, const std::string& land)
{
    // The schema defines these elements as a sequence: postcode, town, country. A new part of the
    // address has to go in at its place in that sequence.
    in(x, {"PstlAdr"}, [&] {
        if (!plz.empty())
            element(x, "PstCd", plz);
        element(x, "TwnNm", ort);
        element(x, "Ctry", land);
    });
}

// The bank of an account: its BIC, or "NOTPROVIDED" where the bank finds it from the IBAN.
void bank(QXmlStreamWriter& x, const char* name, const std::string& bic)
{
    in(x, {name, "FinInstnId"}, [&] {
        if (!bic.empty())
            element(x, "BICFI", bic);
        else
            in(x, {"Othr"}, [&] { element(x, "Id", "NOTPROVIDED"); });
    });
}

} // namespace

std::string sepa_text(std::string_view utf8, std::size_t hoechstens)
{
    // Working on code points makes s[i - 1] and s[i + 1] whole characters, which the capital
    // checks behind ersatz depend on.
    const QList<uint> zeichen = u8(text::utf8_repariert(utf8)).toUcs4();
    const std::u32string s(zeichen.begin(), zeichen.end());
    std::string aus;
    const auto anhaengen = [&](std::string_view teil) {
        for (const char c : teil) {
            // One blank for a run of white space, none at the start.
            if (c == ' ' && (aus.empty() || aus.back() == ' '))
                continue;
            aus += c;
        }
    };
    // The loop runs on while aus is exactly full and stops once it is too long; the cut below
    // removes the excess. White space is caught by the first branch, so the direct append further
    // down never sees a blank and cannot double one. Control characters count as white space:
    // "A\r\nB" becomes "A B".
    for (std::size_t i = 0; i < s.size() && aus.size() <= hoechstens; ++i) {
        const char32_t c = s[i];
        if (QChar::isSpace(c) || c < 0x20 || (c >= 0x7f && c < 0xa0))
            anhaengen(" ");
        else if (QChar::isMark(c) || QChar::category(c) == QChar::Other_Format)
            continue;  // an accent written on its own, a soft hyphen, a zero-width space
        else if (im_zeichensatz(c))
            aus += static_cast<char>(c);
        else
            anhaengen(ersatz(s, i));
    }
    // aus is pure ASCII by now, so a cut by bytes is a cut by characters. It may halve a
    // replacement: "Öl" with a limit of 1 leaves "O".
    if (aus.size() > hoechstens)
        aus.resize(hoechstens);
    // Has to follow the cut, which can leave a blank at the end: "Haus Ä" with a limit of 5 is cut
    // to "Haus " and ends as "Haus".
    while (!aus.empty() && aus.back() == ' ')
        aus.pop_back();
    return aus;
}

std::string betrag_text(Cent betrag)
{
    const bool negativ = betrag < 0;
    // Adding 1 before the negation keeps the smallest Cent value from overflowing; the 1 is given
    // back in unsigned arithmetic. For -5 this is 4 + 1 = 5, written "-0.05".
    const auto wert = negativ ? static_cast<std::uint64_t>(-(betrag + 1)) + 1 : static_cast<std::uint64_t>(betrag);
    return fmt::format("{}{}.{:02d}", negativ ? "-" : "", wert / 100, wert % 100);
}

std::string pain001(const Zahlungsdatei& d)
{
    // All checks run before the writer is created. The first one that fails throws, so no
    // half-written file can result.
    if (d.ueberweisungen.empty())
        throw UngueltigerWert("Die Zahlungsdatei enthält keine Überweisung.");
    const std::string nachricht = kennung(d.nachricht_id);
    if (nachricht.empty())
        throw UngueltigerWert(fmt::format("Die Kennung der Zahlungsdatei „{}“ enthält kein Zeichen, das eine "
                                          "Bank lesen kann.",
                                          d.nachricht_id));
    datum_pruefen(d);
    const std::string wir = "Ihr Konto (Datei ▸ Einstellungen)";
    const std::string inhaber = sepa_text(d.auftraggeber.inhaber, NAME_LAENGE);
    if (inhaber.empty())
        throw UngueltigerWert(fmt::format("{}: Es ist kein Kontoinhaber angegeben.", wir));
    const std::string iban = iban_fuer(d.auftraggeber.iban, wir);
    const std::string bic = bic_fuer(d.auftraggeber.bic, wir);
    const std::string ort = sepa_text(d.auftraggeber.ort, ORT_LAENGE);
    // The town decides whether the shop's address is written at all; without it the country is not
    // used and therefore not checked either.
    const std::string land = ort.empty() ? std::string() : land_fuer(d.auftraggeber.land, wir);

    std::vector<Geprueft> ueberweisungen;
    ueberweisungen.reserve(d.ueberweisungen.size());
    Cent summe = 0;
    for (const Ueberweisung& u : d.ueberweisungen) {
        ueberweisungen.push_back(ueberweisung_pruefen(u));
        summe += u.betrag;  // at most 10^11 cents each: no overflow before 10^7 transfers
    }
    // Count and sum are written twice, in the header and in the batch. With a single batch both
    // places carry the same values; a second batch would need its own.
    const std::string anzahl = std::to_string(ueberweisungen.size());
    const std::string kontrollsumme = betrag_text(summe);
    // One batch: its id is the message's, marked as its first.
    const std::string sammler = kennung(nachricht.substr(0, KENNUNG_LAENGE - 2)) + "-1";

    QByteArray bytes;
    QXmlStreamWriter x(&bytes);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(2);
    x.writeStartDocument();
    // Called before any element is open, so the declaration lands on Document, the next element
    // started.
    x.writeDefaultNamespace(u"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"_s);
    in(x, {"Document", "CstmrCdtTrfInitn"}, [&] {
        in(x, {"GrpHdr"}, [&] {
            element(x, "MsgId", nachricht);
            element(x, "CreDtTm", d.erstellt);
            element(x, "NbOfTxs", anzahl);
            element(x, "CtrlSum", kontrollsumme);
            in(x, {"InitgPty"}, [&] { element(x, "Nm", inhaber); });
        });
        in(x, {"PmtInf"}, [&] {
            // The message's id is cut to 33 characters to leave room for "-1" within the 35
            // allowed. It passes through kennung once more because the cut can leave a "/" at the
            // end: with one in place 33, 32 characters remain and the id has 34.
            element(x, "PmtInfId", sammler);
            element(x, "PmtMtd", "TRF");
            element(x, "BtchBookg", d.sammelbuchung ? "true" : "false");
            element(x, "NbOfTxs", anzahl);
            element(x, "CtrlSum", kontrollsumme);
            in(x, {"PmtTpInf", "SvcLvl"}, [&] { element(x, "Cd", "SEPA"); });
            in(x, {"ReqdExctnDt"}, [&] { element(x, "Dt", d.ausfuehrung); });
            in(x, {"Dbtr"}, [&] {
                element(x, "Nm", inhaber);
                // Konto has no postcode, so anschrift gets an empty one and leaves PstCd out.
                if (!ort.empty())
                    anschrift(x, {}, ort, land);
            });
            in(x, {"DbtrAcct", "Id"}, [&] { element(x, "IBAN", iban); });
            bank(x, "DbtrAgt", bic);
            element(x, "ChrgBr", "SLEV");
            for (const Geprueft& u : ueberweisungen) {
                in(x, {"CdtTrfTxInf"}, [&] {
                    in(x, {"PmtId"}, [&] { element(x, "EndToEndId", u.e2e); });
                    in(x, {"Amt"}, [&] {
                        // Written by hand because element cannot set the Ccy attribute, which must
                        // follow the start tag before any text is written.
                        x.writeStartElement(u"InstdAmt"_s);
                        x.writeAttribute(u"Ccy"_s, u"EUR"_s);
                        x.writeCharacters(q(betrag_text(u.betrag)));
                        x.writeEndElement();
                    });
                    if (!u.bic.empty())
                        in(x, {"CdtrAgt", "FinInstnId"}, [&] { element(x, "BICFI", u.bic); });
                    in(x, {"Cdtr"}, [&] {
                        element(x, "Nm", u.name);
                        anschrift(x, u.plz, u.ort, u.land);
                    });
                    in(x, {"CdtrAcct", "Id"}, [&] { element(x, "IBAN", u.iban); });
                    if (!u.zweck.empty())
                        in(x, {"RmtInf"}, [&] { element(x, "Ustrd", u.zweck); });
                });
            }
        });
    });
    x.writeEndDocument();
    // Every text is in the banks' character set already; a writer's error is never passed on as a file.
    if (x.hasError())
        throw std::runtime_error("Die Zahlungsdatei konnte nicht als XML geschrieben werden.");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---- Settings ------------------------------------------------------------------------------

Konto konto_aus(const Einstellungen& e)
{
    // Supplies town and country, and the holder where none is stored or the stored one is blank.
    // Nothing is checked here; pain001 does that when a file is made.
    const Firmendaten firma = firmendaten_aus(e);
    Konto k;
    k.inhaber = text_einstellung(e, BANK_INHABER);
    if (text::trimme(k.inhaber).empty())
        k.inhaber = firma.firma;
    k.iban = text_einstellung(e, BANK_IBAN);
    k.bic = text_einstellung(e, BANK_BIC);
    k.ort = firma.ort;
    k.land = firma.land;
    return k;
}

bool sammelbuchung_aus(const Einstellungen& e) { return schalter_einstellung(e, SAMMELBUCHUNG, true); }

// Town and country of konto are not stored, as konto_aus takes them from the company data. Handing
// back a Konto from konto_aus unchanged stores the company name as a holder of its own, which then
// no longer follows a change of that name.
bool konto_setzen(Einstellungen& e, const Konto& konto, bool sammelbuchung)
{
    bool geaendert = false;
    const auto setzen = [&](const char* schluessel, const std::string& wert) {
        // A missing key reads as an empty text, so an empty value for a missing key counts as no
        // change.
        if (text_einstellung(e, schluessel) == wert)
            return;
        if (wert.empty())
            e.erase(schluessel);
        else
            e[schluessel] = wert;
        geaendert = true;
    };
    setzen(BANK_INHABER, konto.inhaber);
    setzen(BANK_IBAN, konto.iban);
    setzen(BANK_BIC, konto.bic);
    // Compared with the effective value, which is true where the key is missing: true then writes
    // nothing, false stores the key. Once stored, the flag is overwritten and not removed.
    if (sammelbuchung_aus(e) != sammelbuchung) {
        e[SAMMELBUCHUNG] = sammelbuchung;
        geaendert = true;
    }
    return geaendert;
}

} // namespace vardelo::sepa
