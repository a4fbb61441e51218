#pragma once
// A small streaming scanner for the large, flat XML parts of a workbook (worksheets, shared
// strings).  It knows elements, attributes, text, character references, CDATA, comments and
// processing instructions; it refuses document type declarations (and with them every entity
// but the five predefined ones).  Input is UTF-8, fed in blocks of any size.  Element and
// attribute names arrive without their namespace prefix.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo {

struct XmlAttribut {
    std::string_view name;  // local name
    std::string_view wert;  // raw, character references not yet resolved
};

// name == wort, with the length known at compile time so that no library call is made.
template <std::size_t N>
inline bool ist(std::string_view name, const char (&wort)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), wort, N - 1) == 0;
}

class XmlEmpfaenger {
public:
    virtual ~XmlEmpfaenger() = default;
    // Return false to stop scanning.  `leer` marks <x/>, which gets no ende() call.
    virtual bool start(std::string_view name, const std::vector<XmlAttribut>& attribute,
                       bool leer) = 0;
    virtual bool ende(std::string_view name) = 0;
    // Whether text at this point matters; other text is skipped without decoding.
    virtual bool will_text() const = 0;
    // Decoded text (references resolved, line ends normalised), possibly in several pieces.
    virtual void text(std::string_view stueck) = 0;
};

class XmlScanner {
public:
    // wo: the part and file for error messages.
    XmlScanner(XmlEmpfaenger& empfaenger, std::string wo);

    // Feeds the next block.  Returns false once the receiver asked to stop.  Throws LeseFehler
    // for XML that is not well-formed in the ways the scanner notices.
    bool futtern(const char* daten, std::size_t laenge);
    // The input has ended: throws LeseFehler when it stopped inside markup or an element.
    void abschluss();

    // Resolves character and predefined entity references; throws LeseFehler for others.
    static void dekodieren(std::string_view roh, std::string& aus, const std::string& wo);
    std::string wert(std::string_view roh) const;

private:
    // Scans complete markup and text of s from pos on; pos ends where an unfinished piece
    // begins.  Returns false when the receiver asked to stop.
    bool verarbeiten(std::string_view s, std::size_t& pos);
    bool puffer_verarbeiten();
    void text_weitergeben();
    [[noreturn]] void fehler(const std::string& was) const;

    XmlEmpfaenger& empfaenger_;
    std::string wo_;
    std::string puffer_;
    std::vector<XmlAttribut> attribute_;
    std::string text_;
    std::vector<std::uint64_t> offene_;  // the open elements, by their names' fingerprints
    std::size_t tiefe_ = 0;
    bool angefangen_ = false;
    bool gestoppt_ = false;
    bool wurzel_gesehen_ = false;
};

} // namespace vardelo
