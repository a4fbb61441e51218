// The dealer's statement on paper and as PDF: draws the document that the core lays out
// (export/beleg.hpp) on an A4 portrait page with QPainter, for the printer and the print preview
// (QPrinter) and for the PDF file (QPdfWriter).
//
// Each statement begins on a page of its own and numbers its pages by itself ("Seite n von m").
// A long commission type wraps within its cell and is never cut; its row grows.
// Drawing runs on the interface thread and throws nothing but ExportFehler from the PDF writer.
#pragma once

#include "vardelo/export/beleg.hpp"

#include <filesystem>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace vardelo::gui {

// Paper, margins and heights of the document in points (1/72 inch): A4 portrait.
struct BelegLayout {
    static constexpr double BREITE = 595.28;
    static constexpr double HOEHE = 841.89;
    static constexpr double RAND_LINKS = 56.69;  // 20 mm
    static constexpr double RAND_RECHTS = 42.52; // 15 mm
    static constexpr double RAND_OBEN = 42.52;
    static constexpr double RAND_UNTEN = 42.52;
    static constexpr double FUSS = 22;  // the line with the page number, above the lower margin

    static double textbreite() { return BREITE - RAND_LINKS - RAND_RECHTS; }
    // The heights the page plan works with; the letterhead grows with the shop's lines.
    static BelegMasse masse(const Beleg& beleg);
};

// Draws the statements one after another on the device, which the painter has begun on.  With
// glyphen the rows are set from prepared glyphs (the PDF writer: much faster for long
// statements); without, through QPainter::drawText (printers and the preview, which records
// text, not glyphs).
void belege_malen(QPainter& maler, QPagedPaintDevice& geraet, const std::vector<Beleg>& belege, bool glyphen);

// Prepares a printer for the statements: A4 portrait, the whole sheet as drawing area.
void drucker_einrichten(QPrinter& drucker);

// The PDF's form: plain, or PDF/A-1b for documents that are archived and may become e-invoices
// (XMP metadata, an sRGB output intent, a file identifier; Qt embeds the fonts in both).
enum class PdfArt { Einfach, A1b };

// One statement as PDF bytes, drawn in memory: the same statement gives the same bytes.  datum
// (ISO) is the PDF's creation date; empty: now.  Throws ExportFehler when the writer fails.
std::string beleg_pdf(const Beleg& beleg, const std::string& datum, PdfArt art = PdfArt::Einfach);

// Writes PDF bytes to ziel: under a temporary name beside it, its size checked, then moved over
// it, as the workbooks are.  Throws ExportFehler naming ziel when it cannot be written
// (read-only, locked, folder missing rights, disk full).
void schreibe_pdf(const std::filesystem::path& ziel, const std::string& bytes);

// Writes one statement as PDF to ziel (beleg_pdf with today's date, then schreibe_pdf).
void schreibe_beleg_pdf(const std::filesystem::path& ziel, const Beleg& beleg);

} // namespace vardelo::gui
