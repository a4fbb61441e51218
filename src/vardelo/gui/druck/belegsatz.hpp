// What the statement and the Gutschrift draw alike (gui/druck/ only): fonts and heights, the
// position tables with their wrapped commission types, headings, sums, the footer, the page loop,
// and the PDF in memory.  The statement's drawing (beleg_druck) uses it as it is; the Gutschrift
// (gutschrift_druck) replaces the letterhead, the closing lines and the footer's text.
#pragma once

#include "vardelo/export/beleg.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPdfWriter;

namespace vardelo::gui::belegsatz {

// Heights in points.
inline constexpr double ZEILE = 12.5;
inline constexpr double UMBRUCHZEILE = 10;  // every further line of a wrapped cell
inline constexpr double KOPFZEILE = 12.5;   // a line of the letterhead
inline constexpr double TABELLENKOPF = 16;
inline constexpr double ABSCHNITT = 28;
inline constexpr double SUMME = 18;
inline constexpr double ZF_TITEL = 32;
inline constexpr double GESAMT = 26;
inline constexpr double UEBERSCHRIFT_ABSTAND = 18;
inline constexpr double UEBERSCHRIFT = 20;
inline constexpr double DATUMSZEILE = 14;
inline constexpr double NACH_KOPF = 6;
// Space between a cell's text and its column's edges.
inline constexpr double ABSTAND = 3;
// The size of the rows' font.
inline constexpr double ZEILEN_PUNKTE = 8.5;

// The column of the commission type, which wraps instead of being cut: in the position tables
// and in the summary.
inline constexpr std::size_t ART_SPALTE = 4;
inline constexpr std::size_t ZF_ART_SPALTE = 1;

// The documents' font: Liberation Sans (metric-compatible with Arial, SIL Open Font License),
// shipped with the program so that a Gutschrift looks the same on every machine and in the tests;
// its family name, or "Arial" when its files are missing.  Needs the GUI application.
QString belegschrift();
QFont schrift(double punkte, bool fett = false);

// Left edges of the position tables' and the summary's columns; the last entry is the right end.
const std::array<double, 6>& tabelle_x();
const std::array<double, 4>& zusammenfassung_x();
double spalte_breite(const double* x, std::size_t i, std::size_t n);

// The commission types of one statement broken into lines that fit their column.  Measured in
// points on the font's outlines, not on a device: the page plan and every device (PDF, printer,
// preview) see the same lines.  Breaks at blanks; a word longer than the column is broken
// between its characters.
class Umbrueche {
public:
    explicit Umbrueche(const Beleg& beleg);

    // Lines of row (tabelle, zeile), of line i of the summary.
    std::size_t zeilen(std::size_t tabelle, std::size_t zeile) const;
    std::size_t posten_zeilen(std::size_t i) const;
    // The lines of a commission type in the tables, in the summary.
    const std::vector<QString>& tabelle(const std::string& art) const;
    const std::vector<QString>& zusammenfassung(const std::string& art) const;

    // The heights of rows and summary lines for the page plan, which keeps this alive.
    static void in_masse(const std::shared_ptr<const Umbrueche>& u, BelegMasse& masse);

private:
    using Texte = std::unordered_map<std::string, std::vector<QString>>;
    const std::vector<QString>& brechen(Texte& texte, const std::string& art, double breite);

    QRawFont mass_;
    Texte tabelle_;
    Texte zusammenfassung_;
    std::vector<std::vector<std::uint8_t>> zeilen_;  // per table, per row
    std::vector<std::uint8_t> posten_;
};

// Sets text on one device: positions in points, converted to the device's units.  The rows of
// the tables can go through prepared glyphs: one glyph run per row instead of one text layout
// per cell, the shapes of each distinct text made once.
class Setzer {
public:
    Setzer(QPainter& maler, QPaintDevice& geraet, bool glyphen);

    double d(double punkte) const { return punkte * punkt_; }

    // A text at its baseline, cut with "…" to the width (unless kuerzen is off), left or right in it.
    void text(const QFont& f, double x, double grundlinie, double breite, const QString& text, bool rechts = false,
              bool kuerzen = true);

    // Baseline of a line of the given height whose top is at y, for the font.
    double grundlinie(const QFont& f, double y, double hoehe) const;

    // One row of a table: the cells into their columns (x: left edges, the last one the right
    // end); the cell in spalte umbruch takes the given lines, one under the other, never cut.
    template <std::size_t N>
    void zeile(const std::array<std::string, N>& zellen, const double* x, std::size_t rechts_ab, double y,
               std::size_t umbruch, const std::vector<QString>& zeilen);

    QPainter& maler() { return maler_; }

private:
    struct Form {
        QList<quint32> glyphen;
        QList<double> vorschub;
        double breite = 0;
    };

    const Form& geformt(const QString& s);
    // Adds a cell's glyphs to the row's run; cut with "…" to platz when given.
    void glyphen_setzen(const Form& form, double links, double rechts, bool rechtsbuendig, double y,
                        std::optional<double> platz);

    QPainter& maler_;
    QPaintDevice& geraet_;
    double punkt_;
    bool glyphen_;
    QFont zeilen_schrift_;
    QRawFont roh_;
    quint32 leer_ = 0;
    quint32 ellipse_ = 0;
    double ellipse_breite_ = 0;
    QHash<QString, Form> formen_;
    QList<quint32> glyphen_lauf_;
    QList<QPointF> positionen_;
};

// Draws the parts of one statement's pages.  A document built on the statement replaces the
// letterhead, the closing part (BelegTeil::Gesamt) and the footer's text.
class SeitenMaler {
public:
    SeitenMaler(Setzer& s, const Beleg& b, const Umbrueche& u) : s_(s), b_(b), u_(u) {}
    virtual ~SeitenMaler() = default;

    void teil(const BelegBaustein& t);
    void fuss(std::size_t seite, std::size_t seiten);

protected:
    virtual void briefkopf(double y);
    virtual void schluss(double y);
    virtual std::string fusstext() const;

    void linie(double y, double staerke);
    void ueberschrift(double y, double hoehe, const std::string& text, bool fortsetzung);
    template <std::size_t N>
    void kopf(double y, const std::array<std::string_view, N>& spalten, const double* x, std::size_t rechts_ab);
    // A closing line: text left, amount right (none: the text alone), with a rule above.
    void summe(double y, double hoehe, const std::string& text, std::optional<Cent> betrag, double punkte,
               bool fett = true, double strich = 0.5);

    Setzer& s_;
    const Beleg& b_;
    const Umbrueche& u_;
};

// Dealer name and contact person, left in the statement's letterhead.
std::vector<std::string> haendler_zeilen(const Beleg& b);

// The usable height of a page, without margins and footer.
double nutzhoehe();

// The statement's heights for the page plan, its rows' from the line breaks.
BelegMasse masse_mit(const Beleg& beleg, const std::shared_ptr<const Umbrueche>& umbrueche);

// Draws one document's pages on the device, which the painter has begun on; every page but the
// device's very first starts with newPage (erste tells and is cleared).
void seiten_malen(QPainter& maler, QPagedPaintDevice& geraet, SeitenMaler& seite, const std::vector<BelegSeite>& seiten,
                  bool& erste);

// A PDF of A4 pages drawn by malen, as bytes: the same drawing gives the same bytes, whenever
// and in whichever process it is made.  The writer stamps the current time as creation date and
// lays out its fonts in the order of a hash table seeded per process; the date becomes datum's
// (ISO, midnight; an empty datum keeps the writer's stamp) and the hash tables are seeded fixed
// while the writer works.  As PDF/A-1b the writer also stamps the time into the XMP metadata and
// draws a random file identifier: the metadata get datum's date, the identifier becomes a digest
// of the document.  Throws ExportFehler when the writer cannot begin.
std::string pdf_bytes(const QString& titel, const std::string& datum,
                      const std::function<void(QPainter&, QPdfWriter&)>& malen, PdfArt art = PdfArt::Einfach);

} // namespace vardelo::gui::belegsatz
