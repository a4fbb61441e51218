#pragma once
// Dealers, their identifiers and the capitals test.  The records are plain values; the
// database operations on them are members of Datenbank.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vardelo {

// Dealer id that means "no dealer"; as a view, the unassigned positions.
inline constexpr std::int64_t UNZUGEORDNET = 0;

// The identifier pair that stands for the capitals rule: a Vodafone position whose customer
// name is written in capitals belongs to the one (active) dealer holding this pair.
inline constexpr const char* CAPS_ANBIETER = "vodafone_caps";
inline constexpr const char* CAPS_WERT = "*";

// A dealer's creditor account in the shop's bookkeeping when none is stored: this plus his id.
inline constexpr std::int64_t KREDITOR_BASIS = 70000;

// One dealer.  id 0 means "not stored yet".  The address, tax and bank data are what his
// Gutschrift prints; empty texts are "not given" (stammdaten_pruefen.hpp checks them).
struct Haendler {
    Haendler() = default;
    // The short form of the demo and the tests: the list's fields, the others left empty.
    Haendler(std::int64_t id_, std::string name_, std::string ansprechpartner_, std::string email_,
             std::string notiz_, double standard_prozent_, bool aktiv_)
        : id(id_), name(std::move(name_)), ansprechpartner(std::move(ansprechpartner_)),
          email(std::move(email_)), notiz(std::move(notiz_)), standard_prozent(standard_prozent_), aktiv(aktiv_)
    {
    }

    std::int64_t id = 0;
    std::string name;
    std::string ansprechpartner;
    std::string email;
    std::string notiz;
    double standard_prozent = 100.0;
    bool aktiv = true;
    std::string strasse;  // street and number
    std::string plz;
    std::string ort;
    std::string land = "DE";  // ISO 3166 country code
    std::string telefon;
    std::string steuernummer;
    std::string ust_idnr;
    bool kleinunternehmer = false;  // § 19 UStG: no VAT on his Gutschrift
    std::string iban;               // without blanks
    std::string bic;
    std::string kontoinhaber;       // empty: the dealer's name
    bool gutschriftverfahren = true;  // he agreed to self-billing
    std::optional<std::int64_t> kreditor;  // creditor account for the tax adviser; none: the default

    // The creditor account the bookings name: the stored one, else KREDITOR_BASIS + id.
    std::int64_t kreditor_konto() const { return kreditor.value_or(KREDITOR_BASIS + id); }

    // The account holder as printed: the stored one, else the name.
    const std::string& kontoinhaber_text() const { return kontoinhaber.empty() ? name : kontoinhaber; }

    bool operator==(const Haendler&) const = default;
};

// An identifier: provider key ("freenet", "vodafone" or CAPS_ANBIETER) and value text.
// Values are compared as exact texts.
struct Kennung {
    std::string anbieter;
    std::string wert;

    auto operator<=>(const Kennung&) const = default;
};

// True when the name has at least two letters (Unicode sense, "ß" left out) and every one of
// them is an upper-case letter.  Digits, spaces and punctuation do not count.  An empty text
// stands for "no name" and gives false.  Invalid UTF-8 bytes count as no letter.
bool ist_grossgeschrieben(std::string_view name);

} // namespace vardelo
