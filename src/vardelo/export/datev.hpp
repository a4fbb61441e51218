#pragma once
// The booking batch ("Buchungsstapel") for the shop's tax adviser in the DATEV format: the
// header line (EXTF, header version 700, category 21, format version 13, 31 fields), the line
// of the 125 column names, then one line per booking.  Semicolons, CRLF, Windows-1252, texts in
// quotes with inner quotes doubled, amounts with a decimal comma from whole cents.
//
// A Gutschrift is an expense of the shop: the expense account (default 4760
// "Verkaufsprovisionen", SKR03) is debited ("S", the side refers to Konto) and the dealer's
// creditor account credited, with the gross amount and the tax key of the input VAT (default 9,
// 19 %; none on a document without VAT, a Kleinunternehmer's).  A cancellation carries the
// amounts negated, so its booking turns the side ("H"); a Gutschrift with a negative total is
// booked on "H" in the same way.  A dealer's own invoice (a statement without self-billing) is
// not booked here: the adviser books it from the dealer's invoice.  A transfer of a payment run
// debits the creditor account against the bank account.
//
// Core only (QtCore for dates and text): the caller collects the documents and runs of the
// period and writes the bytes.  What the adviser's program would refuse is refused here with a
// German message (UngueltigerWert): numbers out of their range, account numbers longer than
// the account length allows, a booking dated outside the period, a period across the start of
// the fiscal year.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDate>
#include <QDateTime>

#include "vardelo/config.hpp"
#include "vardelo/db/gutschriftzeile.hpp"
#include "vardelo/db/zahlungslauf.hpp"
#include "vardelo/money.hpp"

namespace vardelo::datev {

inline constexpr int HEADER_VERSION = 700;
inline constexpr int KATEGORIE_BUCHUNGSSTAPEL = 21;
inline constexpr int FORMAT_VERSION = 13;
inline constexpr std::size_t KOPF_FELDER = 31;
inline constexpr std::size_t SPALTEN_ANZAHL = 125;
// The column names of format version 13, field n at n - 1.
extern const std::array<std::string_view, SPALTEN_ANZAHL> SPALTEN;

// The format's lengths: booking text, Belegfeld 1, Bezeichnung of the header.
inline constexpr std::size_t BUCHUNGSTEXT_LAENGE = 60;
inline constexpr std::size_t BELEGFELD_LAENGE = 36;
inline constexpr std::size_t BEZEICHNUNG_LAENGE = 30;

// What the adviser gives the shop, and the accounts it books on.
struct Mandant {
    std::int64_t beraternummer = 0;    // 1001 … 9999999; 0: not given yet
    std::int64_t mandantennummer = 0;  // 1 … 99999; 0: not given yet
    int wj_beginn_monat = 1;           // the fiscal year begins on the first of this month
    int sachkontenlaenge = 4;          // 4 … 8 digits; creditor accounts have one more
    std::int64_t aufwandskonto = 4760;
    std::string steuerschluessel = "9";  // BU-Schlüssel of the input VAT; empty: none
    std::int64_t bankkonto = 1200;

    bool operator==(const Mandant&) const = default;
};

// The settings keys (absent: the default above).
inline constexpr const char* BERATERNUMMER = "datev_beraternummer";
inline constexpr const char* MANDANTENNUMMER = "datev_mandantennummer";
inline constexpr const char* WJ_BEGINN_MONAT = "datev_wj_beginn_monat";
inline constexpr const char* SACHKONTENLAENGE = "datev_sachkontenlaenge";
inline constexpr const char* AUFWANDSKONTO = "datev_aufwandskonto";
inline constexpr const char* STEUERSCHLUESSEL = "datev_steuerschluessel";
inline constexpr const char* BANKKONTO = "datev_bankkonto";

// The values the settings hold; a missing or malformed value gives its default.
Mandant mandant_aus(const Einstellungen& e);
// Stores each value that differs from what e holds; a default removes its key.  Returns whether
// anything changed.  Check the values first (mandant_pruefen).
bool mandant_setzen(Einstellungen& e, const Mandant& m);
// Throws UngueltigerWert naming the first value out of its range (a missing adviser or client
// number too: the adviser's program refuses a batch without them).
void mandant_pruefen(const Mandant& m);

// The period of one batch; it lies in one fiscal year.
struct Zeitraum {
    QDate von;
    QDate bis;
    std::string name;  // for the file name: "2027-01", "2027-Q1", "2027"
    std::string text;  // for people: "Januar 2027", "1. Quartal 2027", "Wirtschaftsjahr 2027"
};
Zeitraum monat(int jahr, int monat);
Zeitraum quartal(int jahr, int quartal);
// The fiscal year that begins in `jahr` on the first of `wj_beginn_monat`.
Zeitraum wirtschaftsjahr(int jahr, int wj_beginn_monat);
// The first day of the fiscal year holding `tag`.
QDate wj_beginn(const QDate& tag, int wj_beginn_monat);

// "EXTF_Buchungsstapel_2027-01.csv".
std::string dateiname(const Zeitraum& z);

// One booking line.  betrag above 0 is booked on "S" of konto, below 0 its amount on "H".
struct Buchung {
    Cent betrag = 0;
    std::int64_t konto = 0;
    std::int64_t gegenkonto = 0;
    std::string bu_schluessel;  // empty: none
    QDate belegdatum;
    std::string belegfeld1;    // UTF-8; written in the characters the field allows, cut to 36
    std::string buchungstext;  // UTF-8; cut to 60 characters
};

// The bookings of the documents (Gutschriften and cancellations; a dealer's own invoice and its
// cancellation are left out) in the given order.  kreditoren gives each dealer's creditor
// account; a dealer missing there gets KREDITOR_BASIS + his id.  Booking text "Provision
// {Titel} {Händler}", the settlement's title and the dealer's name.
std::vector<Buchung> gutschrift_buchungen(const std::vector<GutschriftZeile>& belege,
                                          const std::map<std::int64_t, std::int64_t>& kreditoren, const Mandant& m);

// The bookings of the transfers of payment runs: each run with its transfers, dated on the
// requested execution date, the creditor debited against the bank account, Belegfeld 1 the
// EndToEndId, booking text "Zahlung {Empfänger} {Verwendungszweck}".
std::vector<Buchung> zahlung_buchungen(const std::vector<std::pair<ZahlungslaufZeile, std::vector<ZahlungZeile>>>& laeufe,
                                       const std::map<std::int64_t, std::int64_t>& kreditoren, const Mandant& m);

struct Stapel {
    Mandant mandant;
    Zeitraum zeitraum;
    QDateTime erzeugt;        // "Erzeugt am", to the millisecond
    std::string bezeichnung;  // the batch's name in the adviser's program, cut to 30
    std::vector<Buchung> buchungen;
};

// The file's bytes (Windows-1252).  Throws UngueltigerWert for a Mandant mandant_pruefen
// refuses, a period across a fiscal year's start, an account longer than the account length
// allows (G/L accounts have at most sachkontenlaenge digits, creditor accounts one more), a
// booking of 0 or above the format's 10 digits, or dated outside the period.
std::string buchungsstapel(const Stapel& s);

// Parts of the format, for the tests and whoever reads a batch.
// UTF-8 to Windows-1252: what it cannot hold is replaced by its letter without accent, else "?";
// control characters become a blank.
std::string cp1252(std::string_view utf8);
// "1234,56" from 123456 cents (the sign is the side's business: the amount without it).
std::string betrag_text(Cent betrag);
// A text field: in quotes, inner quotes doubled.
std::string text_feld(std::string_view cp1252_text);

} // namespace vardelo::datev
