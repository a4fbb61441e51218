#include "vardelo/speicher.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vardelo {

namespace {
constexpr std::size_t GROSSE_SEITE = std::size_t{2} << 20;
} // namespace

void grosse_seiten([[maybe_unused]] void* anfang, [[maybe_unused]] std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t GROSS = GROSSE_SEITE;
    const auto a = (reinterpret_cast<std::uintptr_t>(anfang) + GROSS - 1) & ~(GROSS - 1);
    const auto e = (reinterpret_cast<std::uintptr_t>(anfang) + bytes) & ~(GROSS - 1);
    if (e > a)
        madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
}

#ifdef __linux__

GrosserPuffer grosser_puffer(std::size_t bytes)
{
    // Whole huge pages, aligned to them: a hint on an unaligned block leaves its ends in small
    // pages, and those ends are a good part of a block of a few megabytes.  A block smaller than
    // one huge page stays as it is.
    if (bytes < GROSSE_SEITE) {
        auto* klein = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
        if (!klein)
            throw std::bad_alloc();
        return GrosserPuffer(klein);
    }
    const std::size_t seiten = (bytes + GROSSE_SEITE - 1) / GROSSE_SEITE;
    const std::size_t groesse = seiten * GROSSE_SEITE;
    auto* puffer = static_cast<std::uint8_t*>(std::aligned_alloc(GROSSE_SEITE, groesse));
    if (!puffer)
        throw std::bad_alloc();
    grosse_seiten(puffer, groesse);
    return GrosserPuffer(puffer);
}

void PufferFreigabe::operator()(std::uint8_t* puffer) const { std::free(puffer); }

#else

GrosserPuffer grosser_puffer(std::size_t bytes)
{
    return GrosserPuffer(new std::uint8_t[bytes == 0 ? 1 : bytes]);
}

void PufferFreigabe::operator()(std::uint8_t* puffer) const { delete[] puffer; }

#endif

} // namespace vardelo
