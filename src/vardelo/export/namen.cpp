/*
 * Gives the files of one export distinct names that fit the target system. Each request tries the
 * plain stem, then numbered ones, cuts a candidate that is too long, and takes the first whose
 * comparison key is new to the object's set. Only that set is consulted, not the folder's
 * contents, so one object must serve the whole export.
 */
#include "vardelo/export/namen.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/pfad.hpp"

#include <fmt/format.h>

namespace vardelo {

namespace fs = std::filesystem;

namespace {

std::size_t utf16_laenge(const std::string& text)
{
    return static_cast<std::size_t>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

// Removes the last character (a whole UTF-8 sequence).
void letztes_zeichen_weg(std::string& text)
{
    // Continuation bytes (10xxxxxx) go first, then the lead byte: "ü" is C3 BC, so BC falls here
    // and C3 below.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// Windows drops blanks and dots at a name's end; a cut stem must not end in them.
void ende_saeubern(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
}

} // namespace

Dateinamen::Dateinamen(fs::path ordner, bool windows)
    : ordner_(std::move(ordner)), windows_(windows), ordner_laenge_(0)
{
    if (windows_) {
        std::error_code fehler;
        const fs::path absolut = fs::absolute(ordner_, fehler);
        // The added 1 is the separator between folder and name. If the absolute path cannot be
        // found, the folder counts as given.
        ordner_laenge_ = utf16_laenge(utf8_aus_pfad(fehler ? ordner_ : absolut)) + 1;
    }
}

bool Dateinamen::passt(const std::string& name) const
{
    if (!windows_)
        return name.size() <= MAX_NAMENSLAENGE;
    const std::size_t laenge = utf16_laenge(name);
    // With ordner_laenge_ at 200, a name may have 59 units, well before its own limit of 255.
    return laenge <= MAX_NAMENSLAENGE && ordner_laenge_ + laenge <= MAX_WINDOWS_PFAD;
}

QString Dateinamen::schluessel(const std::string& name) const
{
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return windows_ ? text.toCaseFolded() : text;
}

std::string Dateinamen::gekuerzt(const std::string& stamm, const std::string& ende, std::size_t vorne) const
{
    std::string kopf = stamm.substr(0, vorne);
    const std::string rest = stamm.substr(vorne);
    // The dealer's part first: the title and what follows it stay whole as long as they can.
    while (!kopf.empty() && !passt(kopf + rest + ende)) {
        letztes_zeichen_weg(kopf);
        ende_saeubern(kopf);
    }
    std::string name = kopf + rest;
    // With the dealer's part gone, the separator would otherwise open the name.
    if (kopf.empty() && name.starts_with(" - "))
        name.erase(0, 3);
    while (!name.empty() && !passt(name + ende)) {
        letztes_zeichen_weg(name);
        ende_saeubern(name);
    }
    return name.empty() ? std::string("Export") : name;
}

Dateinamen::Name Dateinamen::vergeben(const std::string& stamm, const std::string& endung, const std::string& haendler)
{
    std::size_t vorne = 0;
    if (!haendler.empty()) {
        const std::string teil = dateiname(haendler);
        if (stamm.starts_with(teil))
            vorne = teil.size();
    }
    for (int n = 1;; ++n) {
        // The number is part of the ending before any cut, so shortening cannot remove it.
        const std::string ende = (n == 1 ? std::string() : fmt::format(" ({})", n)) + endung;
        Name ergebnis;
        std::string name = stamm + ende;
        if (!passt(name)) {
            name = gekuerzt(stamm, ende, vorne) + ende;
            ergebnis.gekuerzt = true;
        }
        // Two long stems can become equal once cut; the insert then fails and the next number is
        // tried, with a fresh cut.
        if (vergeben_.insert(schluessel(name)).second) {
            ergebnis.pfad = ordner_ / pfad_aus_utf8(name);
            return ergebnis;
        }
    }
}

} // namespace vardelo
