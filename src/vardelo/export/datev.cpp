// The DATEV booking batch: header, column names and booking lines as Windows-1252 bytes.

#include "vardelo/export/datev.hpp"

#include <QLocale>
#include <QString>
#include <fmt/format.h>

#include <cstdlib>

#include "vardelo/fehler.hpp"
#include "vardelo/text.hpp"

namespace vardelo::datev {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 marks the five it leaves undefined.
constexpr char16_t CP1252_80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte of one character, or 0 when Windows-1252 has none for it.
char byte_fuer(char32_t c)
{
    // ASCII and the range from 0xA0 have the same numbers in Windows-1252 as in Unicode, so "ü"
    // (U+00FC) is simply byte 0xFC.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // The index in the table gives the byte: the en dash U+2013 stands at index 22, so it becomes
    // 0x96. The test for 0 keeps the undefined places from ever matching.
    for (int i = 0; i < 32; ++i)
        if (CP1252_80[i] != 0 && CP1252_80[i] == c)
            return static_cast<char>(0x80 + i);
    // U+0000 would give 0 as well, so callers have to sort out control characters first.
    return 0;
}

// The period's fiscal year must hold the whole batch: the adviser's program books a batch into
// one fiscal year.
void zeitraum_pruefen(const Zeitraum& z, int wj_monat)
{
    // Validity comes first, because the comparison of the fiscal years below needs real dates.
    if (!z.von.isValid() || !z.bis.isValid() || z.bis < z.von)
        throw UngueltigerWert("Der Zeitraum des Buchungsstapels ist ungültig.");
    // With a fiscal year from July, 01.06.2026 belongs to the year begun on 01.07.2025 and
    // 31.07.2026 to the one begun on 01.07.2026, so that period is refused. The message names the
    // later of the two starts.
    if (wj_beginn(z.von, wj_monat) != wj_beginn(z.bis, wj_monat))
        throw UngueltigerWert(fmt::format(
            "Der Zeitraum {} bis {} reicht über den Beginn des Wirtschaftsjahres am {}. Bitte einen Zeitraum "
            "innerhalb eines Wirtschaftsjahres wählen.",
            z.von.toString(u"dd.MM.yyyy").toStdString(), z.bis.toString(u"dd.MM.yyyy").toStdString(),
            wj_beginn(z.bis, wj_monat).toString(u"dd.MM.yyyy").toStdString()));
}

// A minus sign would count as a digit, so callers test for a positive number first.
int stellen(std::int64_t konto) { return static_cast<int>(std::to_string(konto).size()); }

// G/L accounts have at most the account length, personal accounts (the creditors) exactly one
// digit more.
void konto_pruefen(std::int64_t konto, const Mandant& m)
{
    // Accepts any length up to the personal accounts' one: with account length 4, 70001 passes and
    // 700001 is refused.
    if (konto <= 0 || stellen(konto) > m.sachkontenlaenge + 1)
        throw UngueltigerWert(fmt::format(
            "Das Konto {} passt nicht zur Sachkontenlänge {}: Sachkonten haben höchstens {}, Kreditorenkonten "
            "genau {} Stellen.",
            konto, m.sachkontenlaenge, m.sachkontenlaenge, m.sachkontenlaenge + 1));
}

// Belegfeld 1 takes letters, digits and $ & % * + - / only; anything else is left out.
std::string belegfeld(std::string_view utf8)
{
    // Works byte by byte on UTF-8: every byte of a character beyond ASCII is outside the allowed
    // ranges, so such a character drops out whole. "RE 2026/17" becomes "RE2026/17". The result is
    // pure ASCII and needs no conversion to Windows-1252.
    std::string aus;
    for (const char c : utf8) {
        const bool erlaubt = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                             || std::string_view("$&%*+-/").find(c) != std::string_view::npos;
        // The limit counts the characters kept, not those read, so blanks left out cost no room.
        if (erlaubt && aus.size() < BELEGFELD_LAENGE)
            aus += c;
    }
    return aus;
}

// At most n characters of Windows-1252 text (one byte each), without a blank at the end.
std::string gekuerzt(std::string text, std::size_t n)
{
    // Cut first and trim afterwards, since the cut itself can leave a blank at the end. The text
    // must already be Windows-1252; in UTF-8 the cut could split a character.
    if (text.size() > n)
        text.resize(n);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string datum_feld(const QDate& d) { return d.toString(u"yyyyMMdd").toStdString(); }

std::int64_t kreditor(const std::map<std::int64_t, std::int64_t>& kreditoren, std::int64_t haendler_id)
{
    // A dealer without a stored creditor number gets one derived from his id, so the same dealer
    // gets the same account in credit notes and payments. Whether it fits the account length is
    // tested only when the batch is written.
    const auto it = kreditoren.find(haendler_id);
    return it != kreditoren.end() ? it->second : KREDITOR_BASIS + haendler_id;
}

std::int64_t zahl_einstellung(const Einstellungen& e, const char* schluessel, std::int64_t standard)
{
    // A value of another type, such as a number stored as text, counts as not set.
    const auto it = e.find(schluessel);
    if (it == e.end() || !it->is_number_integer())
        return standard;
    return it->get<std::int64_t>();
}

} // namespace

// The order is part of the format: buchungsstapel fills a booking line by index, for example 6 for
// "Konto" and 13 for "Buchungstext". A name missing here would shift the headings against the
// values, and the array would compile all the same with an empty last entry.
const std::array<std::string_view, SPALTEN_ANZAHL> SPALTEN = {
    "Umsatz (ohne Soll/Haben-Kz)", "Soll/Haben-Kennzeichen", "WKZ Umsatz", "Kurs", "Basis-Umsatz",
    "WKZ Basis-Umsatz", "Konto", "Gegenkonto (ohne BU-Schlüssel)", "BU-Schlüssel", "Belegdatum", "Belegfeld 1",
    "Belegfeld 2", "Skonto", "Buchungstext", "Postensperre", "Diverse Adressnummer", "Geschäftspartnerbank",
    "Sachverhalt", "Zinssperre", "Beleglink", "Beleginfo - Art 1", "Beleginfo - Inhalt 1", "Beleginfo - Art 2",
    "Beleginfo - Inhalt 2", "Beleginfo - Art 3", "Beleginfo - Inhalt 3", "Beleginfo - Art 4",
    "Beleginfo - Inhalt 4", "Beleginfo - Art 5", "Beleginfo - Inhalt 5", "Beleginfo - Art 6",
    "Beleginfo - Inhalt 6", "Beleginfo - Art 7", "Beleginfo - Inhalt 7", "Beleginfo - Art 8",
    "Beleginfo - Inhalt 8", "KOST1 - Kostenstelle", "KOST2 - Kostenstelle", "Kost-Menge",
    "EU-Land u. UStID (Bestimmung)", "EU-Steuersatz (Bestimmung)", "Abw. Versteuerungsart", "Sachverhalt L+L",
    "Funktionsergänzung L+L", "BU 49 Hauptfunktionstyp", "BU 49 Hauptfunktionsnummer", "BU 49 Funktionsergänzung",
    "Zusatzinformation - Art 1", "Zusatzinformation- Inhalt 1", "Zusatzinformation - Art 2",
    "Zusatzinformation- Inhalt 2", "Zusatzinformation - Art 3", "Zusatzinformation- Inhalt 3",
    "Zusatzinformation - Art 4", "Zusatzinformation- Inhalt 4", "Zusatzinformation - Art 5",
    "Zusatzinformation- Inhalt 5", "Zusatzinformation - Art 6", "Zusatzinformation- Inhalt 6",
    "Zusatzinformation - Art 7", "Zusatzinformation- Inhalt 7", "Zusatzinformation - Art 8",
    "Zusatzinformation- Inhalt 8", "Zusatzinformation - Art 9", "Zusatzinformation- Inhalt 9",
    "Zusatzinformation - Art 10", "Zusatzinformation- Inhalt 10", "Zusatzinformation - Art 11",
    "Zusatzinformation- Inhalt 11", "Zusatzinformation - Art 12", "Zusatzinformation- Inhalt 12",
    "Zusatzinformation - Art 13", "Zusatzinformation- Inhalt 13", "Zusatzinformation - Art 14",
    "Zusatzinformation- Inhalt 14", "Zusatzinformation - Art 15", "Zusatzinformation- Inhalt 15",
    "Zusatzinformation - Art 16", "Zusatzinformation- Inhalt 16", "Zusatzinformation - Art 17",
    "Zusatzinformation- Inhalt 17", "Zusatzinformation - Art 18", "Zusatzinformation- Inhalt 18",
    "Zusatzinformation - Art 19", "Zusatzinformation- Inhalt 19", "Zusatzinformation - Art 20",
    "Zusatzinformation- Inhalt 20", "Stück", "Gewicht", "Zahlweise", "Forderungsart", "Veranlagungsjahr",
    "Zugeordnete Fälligkeit", "Skontotyp", "Auftragsnummer", "Buchungstyp", "USt-Schlüssel (Anzahlungen)",
    "EU-Land (Anzahlungen)", "Sachverhalt L+L (Anzahlungen)", "EU-Steuersatz (Anzahlungen)",
    "Erlöskonto (Anzahlungen)", "Herkunft-Kz", "Buchungs GUID", "KOST-Datum", "SEPA-Mandatsreferenz",
    "Skontosperre", "Gesellschaftername", "Beteiligtennummer", "Identifikationsnummer", "Zeichnernummer",
    "Postensperre bis", "Bezeichnung SoBil-Sachverhalt", "Kennzeichen SoBil-Buchung", "Festschreibung",
    "Leistungsdatum", "Datum Zuord. Steuerperiode", "Fälligkeit", "Generalumkehr (GU)", "Steuersatz", "Land",
    "Abrechnungsreferenz", "BVV-Position", "EU-Land u. UStID (Ursprung)", "EU-Steuersatz (Ursprung)",
    "Abw. Skontokonto",
};

// ---- Settings ----------------------------------------------------------------------------

Mandant mandant_aus(const Einstellungen& e)
{
    // Begins with the defaults of Mandant, so each missing setting keeps its default. Apart from
    // the month, the values are taken as stored; mandant_pruefen judges them before a batch is
    // written.
    Mandant m;
    m.beraternummer = zahl_einstellung(e, BERATERNUMMER, m.beraternummer);
    m.mandantennummer = zahl_einstellung(e, MANDANTENNUMMER, m.mandantennummer);
    m.wj_beginn_monat = static_cast<int>(zahl_einstellung(e, WJ_BEGINN_MONAT, m.wj_beginn_monat));
    // A month outside 1 to 12 would make wj_beginn return an invalid date, so it falls back to
    // January.
    if (m.wj_beginn_monat < 1 || m.wj_beginn_monat > 12)
        m.wj_beginn_monat = 1;
    m.sachkontenlaenge = static_cast<int>(zahl_einstellung(e, SACHKONTENLAENGE, m.sachkontenlaenge));
    m.aufwandskonto = zahl_einstellung(e, AUFWANDSKONTO, m.aufwandskonto);
    m.bankkonto = zahl_einstellung(e, BANKKONTO, m.bankkonto);
    const auto schluessel = e.find(STEUERSCHLUESSEL);
    if (schluessel != e.end() && schluessel->is_string())
        m.steuerschluessel = schluessel->get<std::string>();
    return m;
}

bool mandant_setzen(Einstellungen& e, const Mandant& m)
{
    const Mandant standard;
    // Read before anything is written, as the return value compares the new data with this state.
    const Mandant vorher = mandant_aus(e);
    // Stores only what differs from the default and erases the key otherwise, so mandant_aus reads
    // the same value back either way.
    const auto zahl = [&](const char* schluessel, std::int64_t wert, std::int64_t standardwert) {
        if (wert == standardwert)
            e.erase(schluessel);
        else
            e[schluessel] = wert;
    };
    zahl(BERATERNUMMER, m.beraternummer, standard.beraternummer);
    zahl(MANDANTENNUMMER, m.mandantennummer, standard.mandantennummer);
    zahl(WJ_BEGINN_MONAT, m.wj_beginn_monat, standard.wj_beginn_monat);
    zahl(SACHKONTENLAENGE, m.sachkontenlaenge, standard.sachkontenlaenge);
    zahl(AUFWANDSKONTO, m.aufwandskonto, standard.aufwandskonto);
    zahl(BANKKONTO, m.bankkonto, standard.bankkonto);
    if (m.steuerschluessel == standard.steuerschluessel)
        e.erase(STEUERSCHLUESSEL);
    else
        e[STEUERSCHLUESSEL] = m.steuerschluessel;
    return !(vorher == m);
}

// Throws at the first value that does not fit, with a message for the user. The account length is
// tested before the two accounts, because their limits are derived from it.
void mandant_pruefen(const Mandant& m)
{
    // 0 stands for "not entered" and is shown as an empty pair of quotes in the message; the
    // client number below works the same way.
    if (m.beraternummer < 1001 || m.beraternummer > 9999999)
        throw UngueltigerWert(fmt::format("Die Beraternummer „{}“ muss eine Zahl von 1001 bis 9999999 sein; Sie "
                                          "erhalten sie von Ihrem Steuerberater.",
                                          m.beraternummer == 0 ? std::string() : std::to_string(m.beraternummer)));
    if (m.mandantennummer < 1 || m.mandantennummer > 99999)
        throw UngueltigerWert(fmt::format("Die Mandantennummer „{}“ muss eine Zahl von 1 bis 99999 sein; Sie "
                                          "erhalten sie von Ihrem Steuerberater.",
                                          m.mandantennummer == 0 ? std::string() : std::to_string(m.mandantennummer)));
    if (m.wj_beginn_monat < 1 || m.wj_beginn_monat > 12)
        throw UngueltigerWert("Der Beginn des Wirtschaftsjahres muss ein Monat von 1 bis 12 sein.");
    if (m.sachkontenlaenge < 4 || m.sachkontenlaenge > 8)
        throw UngueltigerWert(fmt::format("Die Sachkontenlänge „{}“ muss 4 bis 8 Stellen sein.", m.sachkontenlaenge));
    // A G/L account may be shorter than the account length but not longer: with length 4, 4900 is
    // accepted and 49000 refused.
    if (m.aufwandskonto <= 0 || stellen(m.aufwandskonto) > m.sachkontenlaenge)
        throw UngueltigerWert(fmt::format("Das Aufwandskonto „{}“ muss eine Kontonummer mit höchstens {} Stellen "
                                          "sein.",
                                          m.aufwandskonto, m.sachkontenlaenge));
    if (m.bankkonto <= 0 || stellen(m.bankkonto) > m.sachkontenlaenge)
        throw UngueltigerWert(fmt::format("Das Bankkonto „{}“ muss eine Kontonummer mit höchstens {} Stellen sein.",
                                          m.bankkonto, m.sachkontenlaenge));
    // An empty key passes both tests and means that bookings carry no tax key.
    const bool ziffern = m.steuerschluessel.find_first_not_of("0123456789") == std::string::npos;
    if (!ziffern || m.steuerschluessel.size() > 4)
        throw UngueltigerWert(fmt::format("Der Steuerschlüssel „{}“ muss aus höchstens 4 Ziffern bestehen, z. B. 9 "
                                          "für 19 % Vorsteuer.",
                                          m.steuerschluessel));
}

// ---- Periods -----------------------------------------------------------------------------

Zeitraum monat(int jahr, int monat)
{
    // The last day is found by going one month on and one day back, which gets February right in
    // leap years. The month name is German whatever the system's language is.
    const QDate von(jahr, monat, 1);
    return {von, von.addMonths(1).addDays(-1), fmt::format("{:04}-{:02}", jahr, monat),
            QStringLiteral("%1 %2").arg(QLocale(QLocale::German).standaloneMonthName(monat)).arg(jahr).toStdString()};
}

Zeitraum quartal(int jahr, int quartal)
{
    // Quarter 3 gives month 3 * 2 + 1 = 7, so the period runs from 1 July to 30 September.
    const QDate von(jahr, 3 * (quartal - 1) + 1, 1);
    return {von, von.addMonths(3).addDays(-1), fmt::format("{:04}-Q{}", jahr, quartal),
            fmt::format("{}. Quartal {}", quartal, jahr)};
}

Zeitraum wirtschaftsjahr(int jahr, int wj_beginn_monat)
{
    // jahr is the year in which the fiscal year begins: 2026 with month 7 runs from 01.07.2026 to
    // 30.06.2027 and is named "2026-2027". When it begins in January, the plain year is enough as
    // a name.
    const QDate von(jahr, wj_beginn_monat, 1);
    const QDate bis = von.addYears(1).addDays(-1);
    if (wj_beginn_monat == 1)
        return {von, bis, fmt::format("{:04}", jahr), fmt::format("Jahr {}", jahr)};
    return {von, bis, fmt::format("{:04}-{:04}", jahr, jahr + 1),
            fmt::format("Wirtschaftsjahr {}/{}", jahr, jahr + 1)};
}

// Finds the start of the fiscal year that holds the day. With month 7, 10.05.2026 gives
// 01.07.2025, while 01.07.2026 gives itself.
QDate wj_beginn(const QDate& tag, int wj_beginn_monat)
{
    const int jahr = tag.month() >= wj_beginn_monat ? tag.year() : tag.year() - 1;
    return QDate(jahr, wj_beginn_monat, 1);
}

std::string dateiname(const Zeitraum& z) { return "EXTF_Buchungsstapel_" + z.name + ".csv"; }

// ---- Bookings ----------------------------------------------------------------------------

std::vector<Buchung> gutschrift_buchungen(const std::vector<GutschriftZeile>& belege,
                                          const std::map<std::int64_t, std::int64_t>& kreditoren, const Mandant& m)
{
    std::vector<Buchung> aus;
    for (const GutschriftZeile& g : belege) {
        // A dealer's own invoice (and its cancellation) has no number of ours.
        if (g.art == DokumentArt::Rechnung || (g.art == DokumentArt::Storno && g.nummer.empty()))
            continue;
        Buchung b;
        // The sign is kept here; buchungsstapel turns it into the debit or credit mark and writes
        // the amount without it.
        b.betrag = g.brutto;
        b.konto = m.aufwandskonto;
        b.gegenkonto = kreditor(kreditoren, g.haendler_id);
        // Without VAT on the document there is no input tax to claim, so the key stays empty.
        if (g.satz > 0)
            b.bu_schluessel = m.steuerschluessel;
        // A text that is no ISO date gives an invalid QDate, which buchungsstapel refuses with the
        // document number in the message.
        b.belegdatum = QDate::fromString(QString::fromStdString(g.ausgestellt), Qt::ISODate);
        b.belegfeld1 = g.nummer;
        b.buchungstext = "Provision " + g.abrechnung_titel + " " + g.haendler_name;
        aus.push_back(std::move(b));
    }
    return aus;
}

// Books each payment with the creditor as account and the bank as contra account. In
// gutschrift_buchungen the creditor is the contra account, so a credit note of 119,00 and its
// payment of 119,00 cancel out on his account. Both must therefore be given the same kreditoren.
std::vector<Buchung> zahlung_buchungen(const std::vector<std::pair<ZahlungslaufZeile, std::vector<ZahlungZeile>>>& laeufe,
                                       const std::map<std::int64_t, std::int64_t>& kreditoren, const Mandant& m)
{
    std::vector<Buchung> aus;
    for (const auto& [lauf, zahlungen] : laeufe)
        for (const ZahlungZeile& z : zahlungen) {
            Buchung b;
            b.betrag = z.betrag;
            b.konto = kreditor(kreditoren, z.haendler_id);
            b.gegenkonto = m.bankkonto;
            // All payments of a run carry the run's execution date.
            b.belegdatum = QDate::fromString(QString::fromStdString(lauf.ausfuehrung), Qt::ISODate);
            b.belegfeld1 = z.ende_zu_ende;
            b.buchungstext = "Zahlung " + z.empfaenger + " " + z.verwendungszweck;
            aus.push_back(std::move(b));
        }
    return aus;
}

// ---- The file ----------------------------------------------------------------------------

std::string cp1252(std::string_view utf8)
{
    std::string aus;
    aus.reserve(utf8.size());
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Goes by whole code points, so a character outside the basic plane is handled once and gives
    // one "?", not two.
    for (const char32_t c : text.toUcs4()) {
        // A line break or tab inside a text becomes a blank; kept as it is, a line break would
        // reach into the structure of the file.
        if (c < 0x20 || c == 0x7F) {
            aus += ' ';
            continue;
        }
        if (const char b = byte_fuer(c)) {
            aus += b;
            continue;
        }
        // A letter with an accent Windows-1252 lacks keeps its letter ("ł" has none: "?").
        const QString zerlegt = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        // Collects the base characters left once the accents are dropped: "ć" falls apart into "c"
        // and an accent and gives "c". Compatibility forms can give several letters, as the
        // ligature "ﬁ" gives "fi", so the result may be longer than the input. Lengths must
        // therefore be cut after the conversion.
        std::string ersatz;
        for (const char32_t t : zerlegt.toUcs4()) {
            if (QChar::category(t) == QChar::Mark_NonSpacing)
                continue;
            const char b = t >= 0x20 ? byte_fuer(t) : 0;
            // One part without a byte discards the whole replacement, so that a character is never
            // shown by a fragment of itself.
            if (!b) {
                ersatz.clear();
                break;
            }
            ersatz += b;
        }
        aus += ersatz.empty() ? std::string("?") : ersatz;
    }
    return aus;
}

std::string betrag_text(Cent betrag)
{
    // The smallest value has no positive counterpart, so 1 is added before negating and again
    // afterwards in the unsigned type: -1234 gives 1233 and then 1234, written as "12,34". An
    // amount of 5 cents gives "0,05".
    const std::uint64_t b = betrag < 0 ? static_cast<std::uint64_t>(-(betrag + 1)) + 1 : static_cast<std::uint64_t>(betrag);
    return fmt::format("{},{:02}", b / 100, b % 100);
}

std::string text_feld(std::string_view text)
{
    // Quotes inside the text are doubled, so A"B becomes "A""B". Texts are cut to length before
    // they come here; a later cut could split such a pair or lose the closing quote.
    std::string aus = "\"";
    for (const char c : text) {
        if (c == '"')
            aus += '"';
        aus += c;
    }
    aus += '"';
    return aus;
}

// Writes the header line, the column names and one line per booking. Everything is tested on the
// way, and the first booking that does not fit throws, so the caller gets a complete batch or
// none. With no bookings the result is just the first two lines.
std::string buchungsstapel(const Stapel& s)
{
    const Mandant& m = s.mandant;
    mandant_pruefen(m);
    zeitraum_pruefen(s.zeitraum, m.wj_beginn_monat);
    std::string aus;
    // Joins the fields as they are; quoting and conversion to Windows-1252 must be done before.
    const auto zeile = [&](const std::vector<std::string>& felder) {
        for (std::size_t i = 0; i < felder.size(); ++i) {
            if (i)
                aus += ';';
            aus += felder[i];
        }
        aus += "\r\n";
    };

    // Date and time down to the millisecond without separators, 17 digits in all.
    const std::string erzeugt = s.erzeugt.toString(u"yyyyMMddHHmmsszzz").toStdString();
    // The fields are known by position alone, so empty ones must stay in place. A bare "" leaves a
    // field entirely empty, while text_feld("") writes an empty pair of quotes for a text field.
    zeile({text_feld("EXTF"), std::to_string(HEADER_VERSION), std::to_string(KATEGORIE_BUCHUNGSSTAPEL),
           text_feld("Buchungsstapel"), std::to_string(FORMAT_VERSION), erzeugt, "", text_feld("RE"),
           text_feld(APP_NAME), text_feld(""), std::to_string(m.beraternummer), std::to_string(m.mandantennummer),
           datum_feld(wj_beginn(s.zeitraum.von, m.wj_beginn_monat)), std::to_string(m.sachkontenlaenge),
           datum_feld(s.zeitraum.von), datum_feld(s.zeitraum.bis),
           text_feld(gekuerzt(cp1252(s.bezeichnung), BEZEICHNUNG_LAENGE)), text_feld(""), "1", "0", "0",
           text_feld("EUR"), "", text_feld(""), "", "", text_feld(""), "", "", text_feld(""), text_feld("")});

    std::vector<std::string> namen;
    // The names contain umlauts, so they need the conversion too, but no semicolon, so they can go
    // without quotes.
    for (const std::string_view n : SPALTEN)
        namen.push_back(cp1252(n));
    zeile(namen);

    for (const Buchung& b : s.buchungen) {
        if (b.betrag == 0 || b.betrag > 9'999'999'999'99 || b.betrag < -9'999'999'999'99)
            throw UngueltigerWert(fmt::format("Die Buchung „{}“ hat einen Betrag, den das DATEV-Format nicht "
                                              "aufnimmt ({}).",
                                              b.belegfeld1, vardelo::fmt(b.betrag)));
        // The booking line gives only day and month of the date, so the year has to follow from
        // the period. As that lies within one fiscal year, each day and month can occur only once
        // in it.
        if (!b.belegdatum.isValid() || b.belegdatum < s.zeitraum.von || b.belegdatum > s.zeitraum.bis)
            throw UngueltigerWert(fmt::format("Die Buchung „{}“ vom {} liegt nicht im Zeitraum {}.", b.belegfeld1,
                                              b.belegdatum.toString(u"dd.MM.yyyy").toStdString(), s.zeitraum.text));
        konto_pruefen(b.konto, m);
        konto_pruefen(b.gegenkonto, m);
        // Starts with every column empty, so each line has as many fields as there are names, and
        // only the used ones are filled below.
        std::vector<std::string> felder(SPALTEN_ANZAHL);
        felder[0] = betrag_text(b.betrag);
        // The mark refers to konto: a positive amount debits it, a negative one credits it.
        felder[1] = text_feld(b.betrag > 0 ? "S" : "H");
        felder[2] = text_feld("EUR");
        felder[6] = std::to_string(b.konto);
        felder[7] = std::to_string(b.gegenkonto);
        // Without a key the field stays entirely empty rather than holding a pair of quotes.
        felder[8] = b.bu_schluessel.empty() ? std::string() : text_feld(b.bu_schluessel);
        felder[9] = b.belegdatum.toString(u"ddMM").toStdString();
        felder[10] = text_feld(belegfeld(b.belegfeld1));
        // Convert, cut, quote, in this order: the limit counts Windows-1252 characters and must
        // not count the quotes.
        felder[13] = text_feld(gekuerzt(cp1252(b.buchungstext), BUCHUNGSTEXT_LAENGE));
        zeile(felder);
    }
    return aus;
}

} // namespace vardelo::datev
