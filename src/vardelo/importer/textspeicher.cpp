#include "vardelo/importer/textspeicher.hpp"

#include <algorithm>
#include <cstring>

namespace vardelo {

namespace {
// Blocks grow with the store, so a small file takes little and a large one few blocks; the large
// ones are backed by huge pages where the system has them, as every byte of them is written
// once and each first write of a small page would cost a fault.
constexpr std::size_t ERSTER_BLOCK = 16u << 10;
constexpr std::size_t GROESSTER_BLOCK = 4u << 20;
} // namespace

char* Textspeicher::platz(std::size_t n)
{
    if (n > rest_) {
        // The rest of the old block is given up: at most one row's worth per block.
        const std::size_t ueblich =
            bloecke_.empty() ? ERSTER_BLOCK : std::min(2 * bloecke_.back().groesse, GROESSTER_BLOCK);
        Block block{grosser_puffer(std::max(n, ueblich)), std::max(n, ueblich)};
        frei_ = reinterpret_cast<char*>(block.daten.get());
        rest_ = block.groesse;
        bloecke_.push_back(std::move(block));
    }
    return frei_;
}

std::string_view Textspeicher::behalten(const char* anfang, std::size_t n)
{
    frei_ += n;
    rest_ -= n;
    groesse_ += n;
    return {anfang, n};
}

void Textspeicher::zuruecknehmen(std::string_view text)
{
    if (text.empty() || text.data() + text.size() != frei_)
        return;
    frei_ -= text.size();
    rest_ += text.size();
    groesse_ -= text.size();
}

std::string_view Textspeicher::ablegen(std::string_view text)
{
    if (text.empty())
        return {};
    char* ziel = platz(text.size());
    std::memcpy(ziel, text.data(), text.size());
    return behalten(ziel, text.size());
}

} // namespace vardelo
