/*
 * Checks, counts and trims UTF-8 by hand. folge_laenge decides what is well-formed, and
 * zeichen_wert decodes only sequences it has accepted. The trimming stops at malformed bytes,
 * while gueltiges_utf8 replaces them.
 */
#include "vardelo/export/text.hpp"

#include <cstdint>

namespace vardelo::export_text {

namespace {

constexpr std::string_view ERSATZZEICHEN = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF count as malformed).
std::size_t folge_laenge(std::string_view text, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    // Tests the bounds before reading, so a sequence cut off by the end of the text counts as
    // malformed.
    const auto folgebyte = [&](std::size_t k) { return i + k < text.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    // C0 and C1 are left out: they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return folgebyte(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!folgebyte(1) || !folgebyte(2))
            return 0;
        // E0 with a second byte below A0 would encode a value under U+0800 (overlong); ED with A0
        // or more gives the surrogates from U+D800.
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!folgebyte(1) || !folgebyte(2) || !folgebyte(3))
            return 0;
        // F0 with a second byte below 90 stays under U+10000 (overlong); F4 with 90 or more passes
        // U+10FFFF.
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Needs a complete, valid sequence, since the length alone picks the case. E2 82 AC gives 0x2000 |
// 0x80 | 0x2C = U+20AC.
std::uint32_t zeichen_wert(std::string_view folge)
{
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(folge[k])); };
    switch (folge.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

bool ist_leerraum(std::uint32_t z)
{
    return (z >= 0x09 && z <= 0x0D) || (z >= 0x1C && z <= 0x20) || z == 0x85 || z == 0xA0
           || z == 0x1680 || (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029
           || z == 0x202F || z == 0x205F || z == 0x3000;
}

bool ist_folgebyte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

std::string gueltiges_utf8(std::string_view text)
{
    std::string ergebnis;
    ergebnis.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = folge_laenge(text, i);
        if (n == 0) {
            ergebnis += ERSATZZEICHEN;
            // Skips one byte only, so a valid character right after the bad byte survives: E2 82
            // 41 becomes two U+FFFD and "A".
            ++i;
        } else {
            ergebnis.append(text.substr(i, n));
            i += n;
        }
    }
    return ergebnis;
}

std::string erste_zeichen(std::string_view text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t gezaehlt = 0; i < text.size(); ++i) {
        // Stops at the first byte of character n + 1, which keeps all bytes of character n. "aäb"
        // with n = 2 stops at index 3.
        if (!ist_folgebyte(text[i]) && gezaehlt++ == n)
            break;
    }
    return std::string(text.substr(0, i));
}

std::string_view ohne_leerraum(std::string_view text)
{
    // From the front: decode forwards.
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        const std::size_t n = folge_laenge(text, anfang);
        if (n == 0 || !ist_leerraum(zeichen_wert(text.substr(anfang, n))))
            break;
        anfang += n;
    }
    // From the back: step to the start of the last character.
    std::size_t ende = text.size();
    while (ende > anfang) {
        std::size_t start = ende - 1;
        // Goes back over at most three continuation bytes, as no sequence is longer than four.
        while (start > anfang && ist_folgebyte(text[start]) && ende - start < 4)
            --start;
        const std::size_t n = folge_laenge(text, start);
        // The length must match exactly, otherwise stray bytes follow the character and trimming
        // ends there. This test also keeps length 0 away from zeichen_wert.
        if (n != ende - start || !ist_leerraum(zeichen_wert(text.substr(start, n))))
            break;
        ende = start;
    }
    // A view into the caller's text, valid only as long as that is; empty when everything was
    // white space.
    return text.substr(anfang, ende - anfang);
}

} // namespace vardelo::export_text
