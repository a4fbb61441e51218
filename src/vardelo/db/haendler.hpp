#pragma once
// Dealers, their identifiers and the capitals test.  The records are plain values; the
// database operations on them are members of Datenbank.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardelo {

// Dealer id that means "no dealer"; as a view, the unassigned positions.
inline constexpr std::int64_t UNZUGEORDNET = 0;

// The identifier pair that stands for the capitals rule: a Vodafone position whose customer
// name is written in capitals belongs to the one (active) dealer holding this pair.
inline constexpr const char* CAPS_ANBIETER = "vodafone_caps";
inline constexpr const char* CAPS_WERT = "*";

// One dealer.  id 0 means "not stored yet".
struct Haendler {
    std::int64_t id = 0;
    std::string name;
    std::string ansprechpartner;
    std::string email;
    std::string notiz;
    double standard_prozent = 100.0;
    bool aktiv = true;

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
