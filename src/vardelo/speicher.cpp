#include "vardelo/speicher.hpp"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vardelo {

void grosse_seiten([[maybe_unused]] void* anfang, [[maybe_unused]] std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t GROSS = std::uintptr_t{2} << 20;
    const auto a = (reinterpret_cast<std::uintptr_t>(anfang) + GROSS - 1) & ~(GROSS - 1);
    const auto e = (reinterpret_cast<std::uintptr_t>(anfang) + bytes) & ~(GROSS - 1);
    if (e > a)
        madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
}

} // namespace vardelo
