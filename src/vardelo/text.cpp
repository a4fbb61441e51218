/*
 * Works on UTF-8 text byte by byte, without locale or shared state. Two private helpers carry most
 * of it: one measures the white-space character at a position and serves trimming from both ends,
 * the other measures a well-formed sequence and decides what the validity check accepts and what
 * the two repairing functions replace. In both, length 0 means "no match", so a caller must break,
 * return or step on by itself. Cutting and counting characters only look for continuation bytes
 * and validate nothing.
 */
#include "vardelo/text.hpp"

namespace vardelo::text {

namespace {

// Length of the white-space character at s[i], or 0.
std::size_t leerraum_vorn(std::string_view s, std::size_t i)
{
    // Needs i < s.size(). Without the cast, bytes from 0x80 up would be negative where char is
    // signed and match none of the lead bytes below.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= '\t' && b <= '\r') || (b >= 0x1C && b <= 0x1F))
        return 1;
    const auto rest = s.size() - i;
    if (b == 0xC2 && rest >= 2) {
        const auto c = static_cast<unsigned char>(s[i + 1]);
        return c == 0x85 || c == 0xA0 ? 2 : 0;
    }
    if (rest < 3)
        return 0;
    const auto c = static_cast<unsigned char>(s[i + 1]);
    const auto d = static_cast<unsigned char>(s[i + 2]);
    if (b == 0xE1 && c == 0x9A && d == 0x80)
        return 3;  // U+1680
    if (b == 0xE2 && c == 0x80 && ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF))
        return 3;  // U+2000–U+200A, U+2028, U+2029, U+202F
    if (b == 0xE2 && c == 0x81 && d == 0x9F)
        return 3;  // U+205F
    if (b == 0xE3 && c == 0x80 && d == 0x80)
        return 3;  // U+3000
    return 0;
}

// Length of the white-space character that ends at s[ende - 1], or 0.
std::size_t leerraum_hinten(std::string_view s, std::size_t ende)
{
    const auto b = static_cast<unsigned char>(s[ende - 1]);
    // A trailing byte from 0x80 up may end a two-byte or three-byte space, so both starts are
    // tried. The length must match exactly: s is not cut at ende, and a shorter or longer match
    // would not end there.
    if (b < 0x80)
        return leerraum_vorn(s, ende - 1);
    if (ende >= 2 && leerraum_vorn(s, ende - 2) == 2)
        return 2;
    if (ende >= 3 && leerraum_vorn(s, ende - 3) == 3)
        return 3;
    return 0;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8_laenge(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    std::size_t n;
    // The second byte's range depends on the lead byte: E0 and F0 raise the minimum to exclude
    // overlong forms, ED lowers the maximum to exclude surrogates, and F4 lowers it to stop at
    // U+10FFFF. C0 and C1 could only begin overlong forms and match no branch.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            min2 = 0xA0;
        else if (b == 0xED)
            max2 = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            min2 = 0x90;
        else if (b == 0xF4)
            max2 = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the text counts as malformed; this also keeps the reads
    // below in bounds.
    if (s.size() - i < n)
        return 0;
    const auto c = static_cast<unsigned char>(s[i + 1]);
    if (c < min2 || c > max2)
        return 0;
    for (std::size_t k = 2; k < n; ++k) {
        const auto f = static_cast<unsigned char>(s[i + k]);
        if (f < 0x80 || f > 0xBF)
            return 0;
    }
    return n;
}

} // namespace

std::string_view trimme(std::string_view s)
{
    std::size_t anfang = 0;
    while (anfang < s.size()) {
        const std::size_t n = leerraum_vorn(s, anfang);
        if (n == 0)
            break;
        anfang += n;
    }
    std::size_t ende = s.size();
    while (ende > anfang) {
        const std::size_t n = leerraum_hinten(s, ende);
        // ende must not drop below anfang, or the unsigned length passed to substr would wrap.
        if (n == 0 || ende - n < anfang)
            break;
        ende -= n;
    }
    // The result points into the caller's bytes and is valid only as long as they are.
    return s.substr(anfang, ende - anfang);
}

bool ist_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8_laenge(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string utf8_repariert(std::string_view s)
{
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_laenge(s, i);
        if (n == 0) {
            aus += "\xEF\xBF\xBD";
            // Advances one byte only, so a valid character right after a broken one survives; a
            // cut-off E2 82 gives two U+FFFD.
            ++i;
        } else {
            aus.append(s.substr(i, n));
            i += n;
        }
    }
    return aus;
}

std::string xml_tauglich(std::string_view s)
{
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                aus += "\xEF\xBF\xBD";
            else
                aus += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t n = utf8_laenge(s, i);
        // EF BF BE and EF BF BF: U+FFFE and U+FFFF.
        if (n == 0 || (n == 3 && b == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF
                       && static_cast<unsigned char>(s[i + 2]) >= 0xBE)) {
            aus += "\xEF\xBF\xBD";
            // U+FFFE and U+FFFF are well-formed, so their three bytes go together and leave one
            // replacement.
            i += n == 0 ? 1 : n;
        } else {
            aus.append(s.substr(i, n));
            i += n;
        }
    }
    return aus;
}

char* utf8_schreiben(char* aus, char32_t z)
{
    if ((z >= 0xD800 && z <= 0xDFFF) || z > 0x10FFFF)
        z = 0xFFFD;
    // U+20AC takes the three-byte branch: E0|2, 80|02, 80|2C gives E2 82 AC.
    if (z < 0x80) {
        *aus++ = static_cast<char>(z);
    } else if (z < 0x800) {
        *aus++ = static_cast<char>(0xC0 | (z >> 6));
        *aus++ = static_cast<char>(0x80 | (z & 0x3F));
    } else if (z < 0x10000) {
        *aus++ = static_cast<char>(0xE0 | (z >> 12));
        *aus++ = static_cast<char>(0x80 | ((z >> 6) & 0x3F));
        *aus++ = static_cast<char>(0x80 | (z & 0x3F));
    } else {
        *aus++ = static_cast<char>(0xF0 | (z >> 18));
        *aus++ = static_cast<char>(0x80 | ((z >> 12) & 0x3F));
        *aus++ = static_cast<char>(0x80 | ((z >> 6) & 0x3F));
        *aus++ = static_cast<char>(0x80 | (z & 0x3F));
    }
    return aus;
}

void utf8_anhaengen(std::string& aus, char32_t z)
{
    char puffer[4];
    aus.append(puffer, utf8_schreiben(puffer, z));
}

std::string ascii_klein(std::string_view s)
{
    std::string aus(s);
    // Bytes of multi-byte characters are all 0x80 or above, so they never fall into A–Z.
    for (char& c : aus)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return aus;
}

std::string erste_zeichen(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    // Each round takes one whole character: "aäb" with n = 2 yields three bytes.
    for (std::size_t zeichen = 0; i < s.size() && zeichen < n; ++zeichen) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;  // continuation bytes belong to the character just begun
    }
    return std::string(s.substr(0, i));
}

std::size_t zeichen_zahl(std::string_view s, std::size_t bis)
{
    std::size_t zeichen = 0;
    for (std::size_t i = 0; i < s.size() && zeichen <= bis; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            ++zeichen;
    return zeichen;
}

std::string gruppiert(std::uint64_t zahl)
{
    const std::string ziffern = std::to_string(zahl);
    std::string aus;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // and i = 4. i > 0 prevents ".123".
        if (i > 0 && (ziffern.size() - i) % 3 == 0)
            aus += '.';
        aus += ziffern[i];
    }
    return aus;
}

} // namespace vardelo::text
