#pragma once
// The matcher: decides which dealer a position belongs to, on a snapshot of the dealers and
// identifiers taken when it was built (Datenbank::zuordner).  It never touches the database, so
// matching a position costs one capitals test and one hash lookup.  Build a new one for every
// bulk operation; it does not see later changes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "vardelo/db/haendler.hpp"

namespace vardelo {

class Zuordner {
public:
    // kennungen: identifier pair → dealer id, for active dealers only (Datenbank::kennung_map);
    // aktive: the ids of all active dealers.
    Zuordner(const std::map<Kennung, std::int64_t>& kennungen,
             std::unordered_set<std::int64_t> aktive);

    // The dealer of one position, or UNZUGEORDNET.  Precedence: the dealer a settled position
    // was settled for (`abgerechnet`, whatever became of him and his identifiers since), the
    // fixed assignment (0 or an active dealer; an inactive or deleted dealer gives 0), then the
    // capitals rule for provider "vodafone", then the identifier.  name is the customer name,
    // empty for none.
    std::int64_t finde(std::string_view anbieter, std::string_view kennung,
                       std::string_view name = {},
                       std::optional<std::int64_t> fest = std::nullopt,
                       std::optional<std::int64_t> abgerechnet = std::nullopt) const;

    // The dealer holding the capitals rule, if he is active.
    std::optional<std::int64_t> caps_haendler() const { return caps_; }

private:
    // Looked up with a string_view, so no key is built.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <typename Wert>
    using TextMap = std::unordered_map<std::string, Wert, Hash, std::equal_to<>>;
    // provider key → (value → dealer id); two levels so that a lookup needs no new string.
    TextMap<TextMap<std::int64_t>> kennungen_;
    std::unordered_set<std::int64_t> aktive_;
    std::optional<std::int64_t> caps_;
};

} // namespace vardelo
