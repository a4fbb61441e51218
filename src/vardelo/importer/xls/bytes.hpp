/*
 * Builds integers from single bytes by shifting, so neither host byte order nor pointer alignment
 * matters; the eight-byte reads rest on le32.
 */
#pragma once
// Little-endian numbers from byte buffers.  Callers check the bounds before reading.

#include <bit>
#include <cstdint>
#include <cstring>

namespace vardelo::xls {

inline std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(const std::uint8_t* p)
{
    // Widened before shifting: a promoted int would take a top byte from 0x80 up into its sign
    // bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Reinterprets the bits without converting: 0x3FF0000000000000 gives 1.0.
inline double le_double(const std::uint8_t* p) { return std::bit_cast<double>(le64(p)); }

} // namespace vardelo::xls
