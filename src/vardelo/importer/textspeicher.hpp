#pragma once
// The texts of one file's positions in a few large blocks: a field or a row is appended at the
// end of the current block, never moved and never freed on its own, so reading a statement
// costs no allocation per field and the positions can refer to their texts by views.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "vardelo/speicher.hpp"

namespace vardelo {

class Textspeicher {
public:
    Textspeicher() = default;
    Textspeicher(const Textspeicher&) = delete;
    Textspeicher& operator=(const Textspeicher&) = delete;

    // A copy of text that lives as long as the store.  The empty text takes no room.
    std::string_view ablegen(std::string_view text);

    // Room for at most n bytes at the end of the store, for a text whose length is known only
    // once written; keep the written part with behalten(), before the next call.
    char* platz(std::size_t n);
    std::string_view behalten(const char* anfang, std::size_t n);
    // Gives back the room of text, when it is the last text kept; else does nothing.
    void zuruecknehmen(std::string_view text);

    // Keeps an object the views or the positions refer to alive as long as the store.
    template <typename T>
    const T* aufbewahren(std::shared_ptr<const T> objekt)
    {
        const T* zeiger = objekt.get();
        objekte_.push_back(std::move(objekt));
        return zeiger;
    }

    // Bytes of text held.
    std::size_t groesse() const { return groesse_; }

private:
    struct Block {
        GrosserPuffer daten;
        std::size_t groesse = 0;
    };
    std::vector<Block> bloecke_;
    char* frei_ = nullptr;       // the first unused byte of the last block
    std::size_t rest_ = 0;       // unused bytes behind it
    std::size_t groesse_ = 0;
    std::vector<std::shared_ptr<const void>> objekte_;
};

} // namespace vardelo
