/*
 * Opens an OLE compound file held in memory and hands out its streams by name. The constructor
 * checks the header, then loads the FAT and then the directory, in that order because the
 * directory is itself a sector chain followed through the FAT. strom walks the directory tree and
 * sends small streams to lies_mini and the others to lies_normal, and both use kette to turn a
 * start sector into a checked list of sectors. A stream in consecutive sectors is given as a view
 * into the file's bytes, which must outlive it, while scattered and small streams are copied.
 */
#include "vardelo/importer/xls/verbunddatei.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vardelo/importer/xls/bytes.hpp"

namespace vardelo::xls {

namespace {

constexpr std::uint8_t SIGNATUR[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t ENDE_DER_KETTE = 0xFFFFFFFE;
constexpr std::uint32_t FREI = 0xFFFFFFFF;
constexpr std::uint32_t KEIN_EINTRAG = 0xFFFFFFFF;
constexpr std::uint32_t HOECHSTE_SEKTORNUMMER = 0xFFFFFFFA;
constexpr std::size_t KOPF_GROESSE = 512;
constexpr std::size_t EINTRAG_GROESSE = 128;
constexpr std::uint32_t MINI_SEKTOR = 64;
constexpr std::uint8_t TYP_STROM = 2;
constexpr std::uint8_t TYP_WURZEL = 5;

// Folds A to Z and nothing else, which is enough for finding ASCII names such as "Workbook". Other
// letters have to match exactly.
char16_t klein(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool gleicher_name(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return klein(x) == klein(y); });
}

} // namespace

bool hat_verbund_signatur(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof SIGNATUR && std::equal(SIGNATUR, SIGNATUR + 8, bytes.begin());
}

Verbunddatei::Verbunddatei(std::span<const std::uint8_t> datei) : datei_(datei)
{
    // The header fields are read by raw offset from here on. The last of them, the 109 FAT sector
    // numbers from 0x4C, end at byte 76 + 436 = 512, so this one length check covers them all.
    if (datei_.size() < KOPF_GROESSE || !hat_verbund_signatur(datei_))
        throw Beschaedigt("der Dateikopf ist unvollständig");
    const std::uint8_t* kopf = datei_.data();
    if (le16(kopf + 0x1C) != 0xFFFE)
        throw Beschaedigt("unbekannte Byte-Reihenfolge im Dateikopf");
    const std::uint16_t verschiebung = le16(kopf + 0x1E);
    if (verschiebung != 9 && verschiebung != 12)
        throw Beschaedigt(fmt::format("ungültige Sektorgröße 2^{}", verschiebung));
    if (le16(kopf + 0x20) != 6)
        throw Beschaedigt("ungültige Größe der kleinen Sektoren");
    sektor_groesse_ = 1u << verschiebung;
    // The header takes up one whole sector, also at 4096 bytes. With 512-byte sectors a file of
    // 1600 bytes leaves 1088, which round up to 3 sectors, the last holding 64 bytes. A file no
    // longer than one sector has 0 sectors and is then rejected by fat_lesen.
    const std::size_t nach_kopf = datei_.size() > sektor_groesse_ ? datei_.size() - sektor_groesse_ : 0;
    const std::size_t sektoren = (nach_kopf + sektor_groesse_ - 1) / sektor_groesse_;
    // The limit keeps real sector numbers below reserved markers such as ENDE_DER_KETTE and FREI,
    // and makes the cast to 32 bits lossless.
    if (sektoren > HOECHSTE_SEKTORNUMMER)
        throw Beschaedigt("die Datei ist zu groß");
    anzahl_sektoren_ = static_cast<std::uint32_t>(sektoren);
    mini_grenze_ = le32(kopf + 0x38);
    fat_lesen();
    verzeichnis_lesen();
}

std::span<const std::uint8_t> Verbunddatei::sektor(std::uint32_t nummer) const
{
    if (nummer >= anzahl_sektoren_)
        throw Beschaedigt(fmt::format("Sektor {} liegt hinter dem Dateiende", nummer));
    // Sector 0 follows the header, hence the + 1. The rounding in the constructor guarantees that
    // anfang lies before the end of the file, so the subtraction below cannot wrap. The last
    // sector can still be short, which callers have to check.
    const std::size_t anfang = (static_cast<std::size_t>(nummer) + 1) * sektor_groesse_;
    const std::size_t laenge = std::min<std::size_t>(sektor_groesse_, datei_.size() - anfang);
    return {datei_.data() + anfang, laenge};
}

void Verbunddatei::fat_lesen()
{
    const std::uint8_t* kopf = datei_.data();
    const std::uint32_t anzahl_fat = le32(kopf + 0x2C);
    // Every FAT sector is a sector of the file.
    if (anzahl_fat == 0 || anzahl_fat > anzahl_sektoren_)
        throw Beschaedigt(fmt::format("ungültige Anzahl von FAT-Sektoren ({})", anzahl_fat));

    std::vector<std::uint32_t> fat_sektoren;
    for (std::uint32_t i = 0; i < 109 && fat_sektoren.size() < anzahl_fat; ++i)
        fat_sektoren.push_back(le32(kopf + 0x4C + 4 * i));

    // The DIFAT chain lists the FAT sectors beyond the first 109; its last entry links on.
    const std::uint32_t pro_sektor = sektor_groesse_ / 4 - 1;
    std::uint32_t difat = le32(kopf + 0x44);
    std::vector<bool> besucht(anzahl_sektoren_, false);
    // Not entered when the header's list is enough. For 200 FAT sectors of 512 bytes the header
    // gives 109, and one DIFAT sector with room for 127 numbers gives the other 91.
    while (fat_sektoren.size() < anzahl_fat) {
        if (difat == ENDE_DER_KETTE || difat == FREI)
            throw Beschaedigt("die DIFAT-Kette endet zu früh");
        if (difat >= anzahl_sektoren_)
            throw Beschaedigt(fmt::format("DIFAT-Sektor {} liegt hinter dem Dateiende", difat));
        if (besucht[difat])
            throw Beschaedigt("die DIFAT-Kette bildet eine Schleife");
        besucht[difat] = true;
        const auto daten = sektor(difat);
        if (daten.size() < sektor_groesse_)
            throw Beschaedigt("ein DIFAT-Sektor ist unvollständig");
        for (std::uint32_t i = 0; i < pro_sektor && fat_sektoren.size() < anzahl_fat; ++i)
            fat_sektoren.push_back(le32(daten.data() + 4 * i));
        difat = le32(daten.data() + 4 * pro_sektor);
    }

    fat_.reserve(static_cast<std::size_t>(anzahl_fat) * (sektor_groesse_ / 4));
    // The sectors are appended in the order listed, so that entry n of fat_ holds the successor of
    // sector n.
    for (const std::uint32_t nummer : fat_sektoren) {
        const auto daten = sektor(nummer);
        if (daten.size() < sektor_groesse_)
            throw Beschaedigt("ein FAT-Sektor ist unvollständig");
        for (std::size_t i = 0; i < sektor_groesse_; i += 4)
            fat_.push_back(le32(daten.data() + i));
    }
}

// Follows tabelle from start and returns the sector numbers in stream order. It stops at the end
// marker or after hoechstens sectors: a chain 5, 6, 7 with hoechstens 2 gives 5, 6, and a start at
// the end marker gives an empty list. vorhanden is checked besides the table's size, since a table
// can have entries for sectors past the end of the data.
std::vector<std::uint32_t> Verbunddatei::kette(std::uint32_t start,
                                               const std::vector<std::uint32_t>& tabelle,
                                               std::size_t vorhanden, std::size_t hoechstens) const
{
    std::vector<std::uint32_t> glieder;
    // A chain holds every existing sector at most once: room for that many at once rather than
    // growing step by step (room not written costs no memory).
    glieder.reserve(std::min(hoechstens, vorhanden));
    std::vector<bool> besucht(tabelle.size(), false);
    for (std::uint32_t s = start; s != ENDE_DER_KETTE && glieder.size() < hoechstens;
         s = tabelle[s]) {
        if (s == FREI)
            throw Beschaedigt("eine Sektorkette führt auf einen freien Sektor");
        if (s >= tabelle.size())
            throw Beschaedigt(fmt::format("Verweis auf Sektor {} außerhalb der Tabelle", s));
        if (s >= vorhanden)
            throw Beschaedigt(fmt::format("Sektor {} liegt hinter dem Dateiende", s));
        if (besucht[s])
            throw Beschaedigt("eine Sektorkette bildet eine Schleife");
        besucht[s] = true;
        glieder.push_back(s);
    }
    return glieder;
}

Strom Verbunddatei::lies_normal(std::uint32_t start, std::uint64_t groesse) const
{
    // Rounded up, so 1025 bytes need 3 sectors of 512. The number also limits the walk along the
    // chain, and sectors beyond the stated size are not visited.
    const std::uint64_t noetig = (groesse + sektor_groesse_ - 1) / sektor_groesse_;
    if (noetig > anzahl_sektoren_)
        throw Beschaedigt("ein Datenstrom ist größer als die Datei");
    const auto glieder = kette(start, fat_, anzahl_sektoren_, static_cast<std::size_t>(noetig));
    // A chain shorter than the stated size gives what it holds; the records inside are checked.
    const std::size_t laenge = static_cast<std::size_t>(
        std::min<std::uint64_t>(groesse, glieder.size() * std::uint64_t{sektor_groesse_}));
    if (glieder.empty())
        return Strom(std::span<const std::uint8_t>{});

    bool am_stueck = true;
    for (std::size_t i = 1; i < glieder.size() && am_stueck; ++i)
        am_stueck = glieder[i] == glieder[i - 1] + 1;
    if (am_stueck) {
        const std::size_t anfang = (static_cast<std::size_t>(glieder.front()) + 1) * sektor_groesse_;
        if (datei_.size() - anfang < laenge)
            throw Beschaedigt("die Datei ist abgeschnitten");
        return Strom(std::span<const std::uint8_t>(datei_.data() + anfang, laenge));
    }

    Bytes strom;
    strom.reserve(laenge);
    for (const std::uint32_t s : glieder) {
        const auto daten = sektor(s);
        const std::size_t rest = laenge - strom.size();
        // A short last sector is accepted as long as it covers the bytes still wanted from it.
        if (daten.size() < std::min<std::size_t>(rest, sektor_groesse_))
            throw Beschaedigt("die Datei ist abgeschnitten");
        strom.insert(strom.end(), daten.begin(), daten.begin() + std::min(rest, daten.size()));
    }
    return Strom(std::move(strom));
}

Strom Verbunddatei::lies_mini(std::uint32_t start, std::uint64_t groesse) const
{
    // The small sectors lie in a stream of their own, described by the root entry. It is loaded on
    // first use and kept for later calls, although the method is const. lies_normal is called
    // directly because this stream is chained through the FAT whatever its size.
    if (!mini_strom_) {
        const Eintrag& wurzel = eintraege_.front();
        mini_strom_.emplace(lies_normal(wurzel.start, wurzel.groesse));
    }
    const std::span<const std::uint8_t> mini = mini_strom_->bytes();
    const auto glieder = kette(start, mini_fat_, (mini.size() + MINI_SEKTOR - 1) / MINI_SEKTOR,
                               static_cast<std::size_t>((groesse + 63) / 64));
    // The stated size is trusted only as far as the chain reaches.
    const std::size_t laenge = static_cast<std::size_t>(
        std::min<std::uint64_t>(groesse, glieder.size() * std::uint64_t{MINI_SEKTOR}));
    Bytes strom;
    strom.reserve(laenge);
    for (const std::uint32_t s : glieder) {
        const std::size_t anfang = static_cast<std::size_t>(s) * MINI_SEKTOR;
        const std::size_t rest = laenge - strom.size();
        // This laenge hides the outer one from here on, so rest has to be computed before it. For
        // a stream of 150 bytes the three rounds take 64, 64 and 22 bytes.
        const std::size_t laenge = std::min<std::size_t>(rest, MINI_SEKTOR);
        if (anfang + laenge > mini.size())
            throw Beschaedigt(fmt::format("kleiner Sektor {} liegt hinter dem Ende", s));
        strom.insert(strom.end(), mini.begin() + static_cast<std::ptrdiff_t>(anfang),
                     mini.begin() + static_cast<std::ptrdiff_t>(anfang + laenge));
    }
    return Strom(std::move(strom));
}

void Verbunddatei::verzeichnis_lesen()
{
    const std::uint8_t* kopf = datei_.data();
    // The directory's length is not stated: it is its whole chain.
    const Strom strom = lies_normal(le32(kopf + 0x30),
                                    static_cast<std::uint64_t>(anzahl_sektoren_) * sektor_groesse_);
    const auto verzeichnis = strom.bytes();
    const std::size_t anzahl = verzeichnis.size() / EINTRAG_GROESSE;
    if (anzahl == 0)
        throw Beschaedigt("das Verzeichnis ist leer");
    eintraege_.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        const std::uint8_t* e = verzeichnis.data() + i * EINTRAG_GROESSE;
        Eintrag eintrag;
        // The field counts bytes and includes the closing zero, so "Workbook" has 18. The cap at
        // 64 keeps the loop inside the name field when an entry states more.
        const std::uint16_t name_bytes = std::min<std::uint16_t>(le16(e + 0x40), 64);
        for (std::size_t k = 0; k + 1 < name_bytes; k += 2) {
            const char16_t c = static_cast<char16_t>(le16(e + k));
            if (c == 0)
                break;
            eintrag.name.push_back(c);
        }
        eintrag.typ = e[0x42];
        eintrag.links = le32(e + 0x44);
        eintrag.rechts = le32(e + 0x48);
        eintrag.kind = le32(e + 0x4C);
        eintrag.start = le32(e + 0x74);
        // Files with 512-byte sectors keep only the low 32 bits of the size meaningful.
        eintrag.groesse = sektor_groesse_ == 512 ? le32(e + 0x78) : le64(e + 0x78);
        // Unused entries are kept too, because links, rechts and kind are positions in this list.
        eintraege_.push_back(std::move(eintrag));
    }
    // strom and lies_mini both start from entry 0, so it has to be the root.
    if (eintraege_.front().typ != TYP_WURZEL)
        throw Beschaedigt("der Wurzeleintrag fehlt");

    const std::uint32_t mini_fat_start = le32(kopf + 0x3C);
    // Without a mini FAT the table stays empty, and kette then rejects a small stream that starts
    // at a real sector number.
    if (mini_fat_start != ENDE_DER_KETTE && mini_fat_start != FREI) {
        const Strom strom = lies_normal(
            mini_fat_start, static_cast<std::uint64_t>(anzahl_sektoren_) * sektor_groesse_);
        const auto roh = strom.bytes();
        mini_fat_.reserve(roh.size() / 4);
        for (std::size_t i = 0; i + 4 <= roh.size(); i += 4)
            mini_fat_.push_back(le32(roh.data() + i));
    }
}

std::optional<Strom> Verbunddatei::strom(std::u16string_view name) const
{
    // The root's children form a tree over the left/right links; walk it without recursion.
    std::vector<std::uint32_t> offen = {eintraege_.front().kind};
    std::vector<bool> besucht(eintraege_.size(), false);
    // The sorting of the tree is not relied on: both links are followed until a match turns up.
    // The kind link of entries below the root is not followed, so streams inside sub-storages are
    // not found.
    while (!offen.empty()) {
        const std::uint32_t nummer = offen.back();
        offen.pop_back();
        if (nummer == KEIN_EINTRAG)
            continue;
        if (nummer >= eintraege_.size() || nummer == 0)
            throw Beschaedigt(fmt::format("Verweis auf Verzeichniseintrag {} außerhalb", nummer));
        if (besucht[nummer])
            throw Beschaedigt("das Verzeichnis bildet eine Schleife");
        besucht[nummer] = true;
        const Eintrag& e = eintraege_[nummer];
        if (e.typ == TYP_STROM && gleicher_name(e.name, name)) {
            // With a limit of 4096, a stream of 4095 bytes is read from small sectors and one of
            // 4096 bytes from normal ones.
            if (e.groesse < mini_grenze_)
                return lies_mini(e.start, e.groesse);
            return lies_normal(e.start, e.groesse);
        }
        offen.push_back(e.links);
        offen.push_back(e.rechts);
    }
    return std::nullopt;
}

} // namespace vardelo::xls
