#pragma once
// SHA-256 by the system's own means: OpenSSL's on Linux (it uses the processor's SHA
// instructions), Windows' CNG (bcrypt.dll) on Windows, so the Windows program needs no OpenSSL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vardelo::plattform {

class Sha256 {
public:
    using Pruefsumme = std::array<std::uint8_t, 32>;

    // Throws std::runtime_error when the system offers no SHA-256.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void dazu(const void* daten, std::size_t laenge);
    // The digest of everything added; the object is spent afterwards.
    Pruefsumme ende();

private:
    struct Zustand;
    std::unique_ptr<Zustand> z_;
};

// A digest as 64 lower-case hex digits.
inline std::string hex(const Sha256::Pruefsumme& summe)
{
    static constexpr char ZIFFERN[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(2 * summe.size());
    for (const std::uint8_t byte : summe) {
        aus += ZIFFERN[byte >> 4];
        aus += ZIFFERN[byte & 0xF];
    }
    return aus;
}

} // namespace vardelo::plattform
