/*
 * Reads the globals of a workbook stream, from the BOF record at its start to the first EOF
 * record, into a Mappe. One pass over the records fills the sheet list, shared strings, code page
 * and date system as they come, while number formats and cell formats are collected in local
 * tables and joined after the loop. Record order matters for 8-bit texts, which are converted with
 * the code page known at that moment. Damaged input ends in Beschaedigt, intact but unsupported
 * input in NichtLesbar.
 */
#include "vardelo/importer/xls/mappe.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "vardelo/importer/xls/biff.hpp"
#include "vardelo/importer/xls/bytes.hpp"
#include "vardelo/importer/xls/text.hpp"

namespace vardelo::xls {

namespace {

constexpr std::uint16_t VERSION_BIFF8 = 0x0600;
constexpr std::uint16_t VERSION_BIFF5 = 0x0500;
constexpr std::uint16_t TEIL_GLOBALE = 0x0005;
constexpr std::uint8_t BLATT_ARBEITSBLATT = 0x00;

const char* const ALTE_VERSION =
    "ist im Format einer Excel-Version vor Excel 5.0 gespeichert und kann nicht gelesen werden. "
    "Bitte die Datei in Excel als Arbeitsmappe (.xlsx) speichern und erneut einlesen.";

// Needed before satz.daten is read with le16, which gets a bare pointer and so cannot check the
// length itself.
void mindestens(const Satz& satz, std::size_t laenge)
{
    if (satz.daten.size() < laenge)
        throw Beschaedigt(fmt::format("ein Datensatz (Typ 0x{:04X}) ist zu kurz", satz.typ));
}

void sst_lesen(Mappe& mappe, std::span<const std::uint8_t> strom,
               const std::vector<std::span<const std::uint8_t>>& teile)
{
    std::size_t bytes = 0;
    for (const auto& teil : teile)
        bytes += teil.size();
    FeldLeser leser(teile);
    leser.u32();  // count of uses, not needed
    const std::uint32_t anzahl = leser.u32();
    // The stated count is not trusted for the allocation: a text takes at least three bytes.
    // Room reserved but not written costs address space only.
    GeteilteTexte& texte = mappe.texte;
    texte.strom = strom;
    // A stated count of 4,000,000 in a table of 300 bytes reserves min(4,000,000, 300 / 3 + 1) =
    // 101 places.
    texte.orte.reserve(std::min<std::size_t>(anzahl, bytes / 3 + 1));
    texte.umgewandelt.reserve(bytes);
    for (std::uint32_t i = 0; i < anzahl; ++i) {
        // A table that ends early after a whole text is taken as it is; a missing text is only
        // an error when a cell refers to it.
        if (leser.am_ende())
            break;
        std::span<const std::uint8_t> ascii;
        // Positions are stored rather than pointers, because umgewandelt can outgrow its reserve
        // and move. A text converted at position 40 with 12 bytes becomes {40, 0x8000000C}. Each
        // round appends exactly one entry, so the index in orte stays the text's number in the
        // table.
        const std::size_t anfang = texte.umgewandelt.size();
        if (leser.text_biff8_ascii(ascii, texte.umgewandelt))
            texte.orte.push_back({static_cast<std::uint32_t>(ascii.data() - strom.data()),
                                  static_cast<std::uint32_t>(ascii.size())});
        else
            texte.orte.push_back(
                {static_cast<std::uint32_t>(anfang),
                 static_cast<std::uint32_t>(texte.umgewandelt.size() - anfang) |
                     GeteilteTexte::UMGEWANDELT});
    }
}

} // namespace

Mappe mappe_lesen(std::span<const std::uint8_t> strom)
{
    Mappe mappe;
    SatzLeser leser(strom, 0);
    Satz satz;
    if (!leser.naechster(satz))
        throw Beschaedigt("die Arbeitsmappe ist leer");
    if (satz.typ == satz::BOF_BIFF2 || satz.typ == satz::BOF_BIFF3 || satz.typ == satz::BOF_BIFF4)
        throw NichtLesbar(ALTE_VERSION);
    if (satz.typ != satz::BOF)
        throw Beschaedigt("die Arbeitsmappe beginnt nicht mit einem BOF-Datensatz");
    mindestens(satz, 4);
    const std::uint16_t version = le16(satz.daten.data());
    if (version == VERSION_BIFF5)
        mappe.biff8 = false;
    else if (version < VERSION_BIFF5)
        throw NichtLesbar(ALTE_VERSION);
    // Later versions than 8 keep the BIFF8 records; they are read as BIFF8.
    if (le16(satz.daten.data() + 2) != TEIL_GLOBALE)
        throw Beschaedigt("der erste Teil der Arbeitsmappe ist nicht der globale Teil");

    std::map<std::uint16_t, Zahlart> formate;
    std::vector<std::uint16_t> xf_formate;
    for (;;) {
        if (!leser.naechster(satz))
            throw Beschaedigt("der globale Teil der Arbeitsmappe endet ohne EOF-Datensatz");
        if (satz.typ == satz::EOF_)
            break;
        switch (satz.typ) {
        case satz::FILEPASS:
            // Reading has to stop here, since the contents of the records that follow are
            // encrypted and would be parsed as nonsense.
            throw NichtLesbar("ist mit einem Kennwort geschützt und kann nicht gelesen werden. "
                              "Bitte den Kennwortschutz in Excel aufheben und erneut einlesen.");
        case satz::CODEPAGE:
            mindestens(satz, 2);
            mappe.codepage = le16(satz.daten.data());
            // BIFF8 texts are read without the code page, so an unknown one does not matter there.
            // For BIFF5 it is refused, since codepage_anhaengen would quietly read the texts as
            // Windows-1252.
            if (!mappe.biff8 && !codepage_bekannt(mappe.codepage))
                throw NichtLesbar(fmt::format(
                    "verwendet die Zeichenkodierung (Codepage {}), die nicht unterstützt wird. "
                    "Bitte die Datei in Excel als Arbeitsmappe (.xlsx) speichern und erneut "
                    "einlesen.",
                    mappe.codepage));
            break;
        case satz::DATEMODE:
            mindestens(satz, 2);
            mappe.system1904 = le16(satz.daten.data()) == 1;
            break;
        case satz::BOUNDSHEET: {
            FeldLeser f(satz.daten);
            Blattverweis blatt;
            blatt.position = f.u32();
            f.u8();  // visibility: hidden sheets are read too
            const std::uint8_t art = f.u8();
            blatt.name = getrimmt(mappe.biff8 ? f.text_biff8(true)
                                              : f.text_biff5(mappe.codepage, true));
            // Charts, macro sheets and other kinds are dropped after their name has been read, so
            // blaetter lists the worksheets in the order of their records.
            if (art == BLATT_ARBEITSBLATT)
                mappe.blaetter.push_back(std::move(blatt));
            break;
        }
        case satz::SST: {
            // sst_lesen subtracts strom.data() from the addresses of the ASCII texts, so the
            // pieces have to be views into this same stream and not copies.
            std::vector<std::span<const std::uint8_t>> teile = {satz.daten};
            leser.fortsetzungen(teile);
            sst_lesen(mappe, strom, teile);
            break;
        }
        case satz::FORMAT: {
            FeldLeser f(satz.daten);
            const std::uint16_t nummer = f.u16();
            const std::string code =
                mappe.biff8 ? f.text_biff8() : f.text_biff5(mappe.codepage, true);
            // A later FORMAT record with the same number replaces the earlier one.
            formate[nummer] = art_des_formats(code);
            break;
        }
        case satz::XF:
            mindestens(satz, 4);
            // Each XF record adds one entry in record order, because cells name their format by
            // that position.
            xf_formate.push_back(le16(satz.daten.data() + 2));
            break;
        default:
            break;
        }
    }

    // A format spelled out in the workbook decides; otherwise the built-in list.
    mappe.xf_art.reserve(xf_formate.size());
    // Resolved after the loop so that a FORMAT record counts wherever it stands relative to the XF
    // records. If three XF records carry the numbers 0, 164 and 14 and just 164 has a FORMAT
    // record, the second entry comes from formate and the other two from the built-in list.
    for (const std::uint16_t nummer : xf_formate) {
        const auto it = formate.find(nummer);
        mappe.xf_art.push_back(it != formate.end() ? it->second
                                                   : art_des_eingebauten_formats(nummer));
    }
    return mappe;
}

} // namespace vardelo::xls
