// The drawing that the statement and the Gutschrift share (see belegsatz.hpp).
#include "vardelo/gui/druck/belegsatz.hpp"

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"
#include "vardelo/utf8.hpp"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHashSeed>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fmt/format.h>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vardelo::gui::belegsatz {

using namespace Qt::StringLiterals;

namespace {

// Column widths in points; the last column takes the rest of the text width.
constexpr std::array<double, 5> SPALTEN = {60, 112, 74, 100, 86};
// Three widths for four columns: their left edges lie at 56.69, 136.69, 362.69 and 432.69 points,
// which leaves 120.07 for the last one up to the right margin.
constexpr std::array<double, 3> ZF_SPALTEN = {80, 226, 70};

// Adds up N widths from the left margin into the left edges of N + 1 columns. The five widths of
// SPALTEN give 56.69, 116.69, 228.69, 302.69, 402.69 and 488.69.
template <std::size_t N>
std::array<double, N + 1> spalten_x(const std::array<double, N>& breiten)
{
    std::array<double, N + 1> x{};
    double links = BelegLayout::RAND_LINKS;
    for (std::size_t i = 0; i < N; ++i) {
        x[i] = links;
        links += breiten[i];
    }
    x[N] = links;
    return x;
}

// Outlines are measured at this size, where hinting no longer shifts an advance, then scaled.
constexpr double MASS_PIXEL = 1000;
// Kept free at a wrapped line's end: devices measure a hair wider than the outlines.
constexpr double UMBRUCH_RESERVE = 1;

} // namespace

QString belegschrift()
{
    // Loaded once, from the first folder that has it: "fonts" beside the program (the Windows
    // program and its portable folder), else Debian's fonts-liberation2.
    static const QString familie = [] {
        std::vector<std::filesystem::path> ordner;
        // An empty program path adds no folder; the search then starts with the system's.
        if (const std::filesystem::path programm = plattform::programmdatei(); !programm.empty())
            ordner.push_back(programm.parent_path() / "fonts");
        ordner.emplace_back("/usr/share/fonts/truetype/liberation2");
        for (const std::filesystem::path& o : ordner) {
            QString gefunden;
            // Both cuts are registered so that setBold() in schrift() finds a real bold face. The
            // family name comes from the first file that loads.
            for (const char* datei : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
                // With the error code a folder that cannot be read counts as one without the font,
                // instead of throwing.
                std::error_code fehler;
                if (!std::filesystem::is_regular_file(o / datei, fehler))
                    continue;
                const int id = QFontDatabase::addApplicationFont(u8(utf8_aus_pfad(o / datei)));
                // Qt returns -1 for a file it cannot load as a font; that file then contributes no
                // name.
                if (id >= 0 && gefunden.isEmpty())
                    gefunden = QFontDatabase::applicationFontFamilies(id).value(0);
            }
            if (!gefunden.isEmpty())
                return gefunden;
        }
        // Without it: the system's Arial or what stands in for it.
        return u"Arial"_s;
    }();
    return familie;
}

// The size is in points, so Qt scales it to the resolution of the device it is drawn on. Line
// breaks, page plan and drawing all take their font from here, which keeps their measures
// comparable.
QFont schrift(double punkte, bool fett)
{
    QFont f(belegschrift());
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(punkte);
    f.setBold(fett);
    return f;
}

// Computed on the first call and kept, so pointers into the array stay valid for later callers.
const std::array<double, 6>& tabelle_x()
{
    static const auto x = spalten_x(SPALTEN);
    return x;
}

const std::array<double, 4>& zusammenfassung_x()
{
    static const auto x = spalten_x(ZF_SPALTEN);
    return x;
}

// n is the number of columns. An inner column ends where the next begins, the last one at the
// right margin: for i = 5 of 6 in the statement's table that is 552.76 - 488.69 = 64.07 points.
double spalte_breite(const double* x, std::size_t i, std::size_t n)
{
    return (i + 1 < n ? x[i + 1] : BelegLayout::BREITE - BelegLayout::RAND_RECHTS) - x[i];
}

// The height left for blocks between the upper margin and the footer: 841.89 - 42.52 - 42.52 - 22
// = 734.85 points.
double nutzhoehe()
{
    return BelegLayout::HOEHE - BelegLayout::RAND_OBEN - BelegLayout::RAND_UNTEN - BelegLayout::FUSS;
}

// ---- Umbrueche ----------------------------------------------------------------------------

Umbrueche::Umbrueche(const Beleg& beleg)
{
    // Has to be set up before the first brechen(), which measures with this font.
    mass_ = QRawFont::fromFont(schrift(ZEILEN_PUNKTE));
    mass_.setPixelSize(MASS_PIXEL);
    // The same width that Setzer::zeile() leaves for the cell, padding taken off on both sides. If
    // the two differed, wrapped lines would run over the column or break too early.
    const double art_breite = spalte_breite(tabelle_x().data(), ART_SPALTE, 6) - 2 * ABSTAND;
    const double zf_breite = spalte_breite(zusammenfassung_x().data(), ZF_ART_SPALTE, 4) - 2 * ABSTAND;
    zeilen_.reserve(beleg.tabellen.size());
    // One inner list per table and one count per row, in the statement's order, because zeilen()
    // is asked by these two positions.
    for (const BelegTabelle& t : beleg.tabellen) {
        std::vector<std::uint8_t>& zeilen = zeilen_.emplace_back();
        zeilen.reserve(t.zeilen.size());
        // Rows of one commission type follow each other in export order: the last one is at hand.
        const std::string* letzte = nullptr;
        std::uint8_t anzahl = 1;
        for (const BelegZeile& z : t.zeilen) {
            const std::string& art = z.zellen[ART_SPALTE];
            if (!letzte || *letzte != art) {
                // The count is kept in one byte, so it is capped at 255. Without the cap 256 lines
                // would turn into 0, and in_masse() subtracts one from the count.
                anzahl = static_cast<std::uint8_t>(std::min<std::size_t>(brechen(tabelle_, art, art_breite).size(), 255));
                letzte = &art;
            }
            zeilen.push_back(anzahl);
        }
    }
    for (const BelegPosten& p : beleg.zusammenfassung)
        posten_.push_back(
            static_cast<std::uint8_t>(std::min<std::size_t>(brechen(zusammenfassung_, p.provisionsart, zf_breite).size(), 255)));
}

std::size_t Umbrueche::zeilen(std::size_t tabelle, std::size_t zeile) const
{
    return zeilen_.at(tabelle).at(zeile);
}

std::size_t Umbrueche::posten_zeilen(std::size_t i) const
{
    return posten_.at(i);
}

// Knows only the commission types of the statement given to the constructor and throws for any
// other. The object and the statement being drawn must therefore belong together.
const std::vector<QString>& Umbrueche::tabelle(const std::string& art) const
{
    return tabelle_.at(art);
}

const std::vector<QString>& Umbrueche::zusammenfassung(const std::string& art) const
{
    return zusammenfassung_.at(art);
}

// Lets the page plan ask for the height of a single row. The functions hold the shared pointer
// themselves, so the counts live as long as masse does. A row of three lines is ZEILE + 2 *
// UMBRUCHZEILE high; one line adds nothing.
void Umbrueche::in_masse(const std::shared_ptr<const Umbrueche>& u, BelegMasse& masse)
{
    masse.zeilenhoehe = [u](std::size_t t, std::size_t r) {
        return ZEILE + static_cast<double>(u->zeilen(t, r) - 1) * UMBRUCHZEILE;
    };
    masse.postenhoehe = [u](std::size_t i) {
        return ZEILE + static_cast<double>(u->posten_zeilen(i) - 1) * UMBRUCHZEILE;
    };
}

// Fills lines word by word as far as the width allows and keeps the result under the text. The
// width is not part of the key, so one map must always be used with the same width; the
// constructor keeps one map per table form for that.
const std::vector<QString>& Umbrueche::brechen(Texte& texte, const std::string& art, double breite)
{
    if (const auto it = texte.find(art); it != texte.end())
        return it->second;
    const QString text = u8(art);
    const double skala = ZEILEN_PUNKTE / MASS_PIXEL;
    // Adds up the glyph advances at MASS_PIXEL and scales them to points. At a text size of 9
    // points, an advance of 500 pixels would count as 500 * 9 / 1000 = 4.5 points.
    const auto weite = [&](const QString& s) {
        double w = 0;
        for (const QPointF& v : mass_.advancesForGlyphIndexes(mass_.glyphIndexesForString(s)))
            w += v.x();
        return w * skala;
    };
    const double platz = breite - UMBRUCH_RESERVE;
    std::vector<QString> zeilen;
    QString zeile;
    // A word wider than the column goes on lines of its own, cut between characters (never
    // inside a surrogate pair).
    const auto wort_brechen = [&](QString wort) {
        // The second condition ends the loop for a column narrower than a single character, which
        // could otherwise never be satisfied.
        while (weite(wort) > platz && wort.size() > 1) {
            // Starts at one, so every round removes something from the word even when its first
            // character is already too wide.
            qsizetype n = 1;
            while (n < wort.size()) {
                // The next possible cut lies one unit further, or two when a surrogate pair begins
                // here.
                qsizetype m = n + (wort[n].isHighSurrogate() && n + 1 < wort.size() ? 2 : 1);
                if (weite(wort.left(m)) > platz)
                    break;
                n = m;
            }
            // Needed when not even the first character fits: n is then still 1 and may stand in
            // the middle of a pair.
            if (wort[n - 1].isHighSurrogate() && n < wort.size())
                ++n;
            // A compound ("Hardware-Subvention") is cut after its hyphen rather than inside a word.
            if (const qsizetype strich = wort.lastIndexOf(u'-', n - 1); strich > 0 && strich + 1 < wort.size())
                n = strich + 1;
            // If the width allows 12 characters of "Hardware-Subvention", the hyphen at index 8
            // pulls n back to 9: "Hardware-" becomes a line and "Subvention" is measured again.
            zeilen.push_back(wort.left(n));
            wort.remove(0, n);
        }
        // The rest is not a finished line: the caller goes on with it, so the next word may still
        // join it.
        return wort;
    };
    // Several blanks in a row count as one, as empty parts are skipped.
    for (const QString& wort : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString probe = zeile.isEmpty() ? wort : zeile + u' ' + wort;
        if (weite(probe) <= platz) {
            zeile = probe;
            continue;
        }
        // The line so far is complete and goes out before the word that did not fit. At the very
        // start there is none, and no empty line is made.
        if (!zeile.isEmpty())
            zeilen.push_back(zeile);
        zeile = wort_brechen(wort);
    }
    // An empty text still gives one empty line, so the count is at least 1 and the row keeps its
    // normal height.
    if (!zeile.isEmpty() || zeilen.empty())
        zeilen.push_back(zeile);
    return texte.emplace(art, std::move(zeilen)).first->second;
}

// ---- Setzer -------------------------------------------------------------------------------

Setzer::Setzer(QPainter& maler, QPaintDevice& geraet, bool glyphen)
    : maler_(maler), geraet_(geraet), punkt_(geraet.logicalDpiY() / 72.0), glyphen_(glyphen),
      zeilen_schrift_(schrift(ZEILEN_PUNKTE))
{
    // Prepared only for drawing glyphs; the path through drawText() needs none of it. The pixel
    // size is the point size times the device's pixels per point, 300 / 72 = 4.17 at 300 dpi.
    if (glyphen_) {
        roh_ = QRawFont::fromFont(zeilen_schrift_);
        roh_.setPixelSize(zeilen_schrift_.pointSizeF() * punkt_);
        leer_ = roh_.glyphIndexesForString(u" "_s).value(0);
        const QList<quint32> punkte = roh_.glyphIndexesForString(u"…"_s);
        ellipse_ = punkte.value(0);
        ellipse_breite_ = roh_.advancesForGlyphIndexes(punkte).value(0).x();
    }
}

// Takes its positions in points and measures in the units of the device, which d() converts to.
// With kuerzen a text that is too wide ends in "…"; wrapped lines switch that off because they
// were already broken to fit.
void Setzer::text(const QFont& f, double x, double grundlinie, double breite, const QString& text, bool rechts,
                  bool kuerzen)
{
    maler_.setFont(f);
    const QFontMetricsF m(f, &geraet_);
    QString s = text;
    double w = m.horizontalAdvance(s);
    if (kuerzen && w > d(breite)) {
        s = m.elidedText(s, Qt::ElideRight, d(breite));
        // Measured again, since right alignment subtracts this width from the right edge; the old
        // one would shift the shortened text to the left.
        w = m.horizontalAdvance(s);
    }
    maler_.drawText(QPointF(rechts ? d(x + breite) - w : d(x), d(grundlinie)), s);
}

// Centres a line of the font in a box of the given height and returns its baseline in points. For
// a box of 12 with a font height of 10 and an ascent of 8 that is y + 1 + 8.
double Setzer::grundlinie(const QFont& f, double y, double hoehe) const
{
    const QFontMetricsF m(f, &geraet_);
    return y + (hoehe - m.height() / punkt_) / 2 + m.ascent() / punkt_;
}

// Draws one table row. Columns from rechts_ab on are right-aligned, and the column umbruch shows
// the broken lines in zeilen instead of its cell. Both ways of drawing use the same column edges
// and baseline.
template <std::size_t N>
void Setzer::zeile(const std::array<std::string, N>& zellen, const double* x, std::size_t rechts_ab, double y,
                   std::size_t umbruch, const std::vector<QString>& zeilen)
{
    // Taken from the height of a single line, not of the whole row, so in a wrapped row the other
    // cells stand level with the first line.
    const double basis = grundlinie(zeilen_schrift_, y, ZEILE);
    if (!glyphen_) {
        for (std::size_t i = 0; i < N; ++i) {
            const double breite = spalte_breite(x, i, N) - 2 * ABSTAND;
            if (i != umbruch) {
                text(zeilen_schrift_, x[i] + ABSTAND, basis, breite, u8(zellen[i]), i >= rechts_ab);
                continue;
            }
            for (std::size_t k = 0; k < zeilen.size(); ++k)
                text(zeilen_schrift_, x[i] + ABSTAND, basis + static_cast<double>(k) * UMBRUCHZEILE, breite, zeilen[k],
                     i >= rechts_ab, false);
        }
        return;
    }
    // The two buffers are members and serve row after row; without clearing them the previous row
    // would be drawn again.
    glyphen_lauf_.clear();
    positionen_.clear();
    for (std::size_t i = 0; i < N; ++i) {
        const double links = d(x[i] + ABSTAND);
        const double rechts = d(x[i] + spalte_breite(x, i, N) - ABSTAND);
        if (i != umbruch) {
            if (!zellen[i].empty())
                glyphen_setzen(geformt(u8(zellen[i])), links, rechts, i >= rechts_ab, 0, rechts - links);
            continue;
        }
        // Further lines only move down by their offset from the common baseline. Without a limit
        // they are not shortened.
        for (std::size_t k = 0; k < zeilen.size(); ++k)
            glyphen_setzen(geformt(zeilen[k]), links, rechts, i >= rechts_ab, d(static_cast<double>(k) * UMBRUCHZEILE),
                           std::nullopt);
    }
    // Empty cells and blanks add no glyphs, so a row may have nothing to draw.
    if (glyphen_lauf_.isEmpty())
        return;
    // The whole row goes out as one run. The glyph positions carry x within the page but y
    // relative to the baseline, which is why the run is placed at x = 0 and the row's baseline.
    QGlyphRun lauf;
    lauf.setRawFont(roh_);
    lauf.setGlyphIndexes(glyphen_lauf_);
    lauf.setPositions(positionen_);
    maler_.drawGlyphRun(QPointF(0, d(basis)), lauf);
}

// The template's body is in this source file, so other files can link only the column counts
// instantiated here. A table with another number of columns needs a line of its own.
template void Setzer::zeile<6>(const std::array<std::string, 6>&, const double*, std::size_t, double, std::size_t,
                               const std::vector<QString>&);
template void Setzer::zeile<4>(const std::array<std::string, 4>&, const double*, std::size_t, double, std::size_t,
                               const std::vector<QString>&);

// Appends one cell's glyphs to the row's buffers, all in device units. Without platz the text is
// taken whole.
void Setzer::glyphen_setzen(const Form& form, double links, double rechts, bool rechtsbuendig, double y,
                            std::optional<double> platz)
{
    qsizetype n = form.glyphen.size();
    double breite = form.breite;
    const bool gekuerzt = platz && breite > *platz;
    if (gekuerzt) {
        // Drops glyphs from the end until the rest and the "…" fit. Five glyphs of 10 with an
        // ellipsis of 10 in a space of 42: the width falls from 50 to 40 to 30, three glyphs stay,
        // and the result is 40 wide.
        while (n > 0 && breite + ellipse_breite_ > *platz)
            breite -= form.vorschub[--n];
        breite += ellipse_breite_;
    }
    double x = rechtsbuendig ? rechts - breite : links;
    for (qsizetype k = 0; k < n; ++k) {
        // A blank paints nothing; leaving it out makes the page smaller.
        if (form.glyphen[k] != leer_) {
            glyphen_lauf_.push_back(form.glyphen[k]);
            positionen_.push_back(QPointF(x, y));
        }
        // Moves on for blanks as well, although they are not stored; otherwise the words would run
        // together.
        x += form.vorschub[k];
    }
    if (gekuerzt) {
        glyphen_lauf_.push_back(ellipse_);
        positionen_.push_back(QPointF(x, y));
    }
}

// Shapes a text once and keeps its glyphs, advances and total width. The reference holds only
// until the next call, which may clear or enlarge the cache, so callers use it up before asking
// for another text.
const Setzer::Form& Setzer::geformt(const QString& s)
{
    if (const auto it = formen_.constFind(s); it != formen_.constEnd())
        return *it;
    // Phone numbers and names rarely repeat: the cache is emptied now and then.
    if (formen_.size() > 50000)
        formen_.clear();
    Form form;
    form.glyphen = roh_.glyphIndexesForString(s);
    for (const QPointF& v : roh_.advancesForGlyphIndexes(form.glyphen)) {
        form.vorschub.push_back(v.x());
        form.breite += v.x();
    }
    return *formen_.insert(s, std::move(form));
}

// ---- SeitenMaler --------------------------------------------------------------------------

std::vector<std::string> haendler_zeilen(const Beleg& b)
{
    // Both masse_mit() and briefkopf() take their lines from here, so the planned height fits what
    // is drawn.
    std::vector<std::string> zeilen = {b.haendler};
    if (!b.ansprechpartner.empty())
        zeilen.push_back("Ansprechpartner: " + b.ansprechpartner);
    return zeilen;
}

void SeitenMaler::teil(const BelegBaustein& t)
{
    // The page plan counts from the top of the usable area; the drawing counts from the corner of
    // the sheet.
    const double y = BelegLayout::RAND_OBEN + t.y;
    switch (t.teil) {
    case BelegTeil::Briefkopf: briefkopf(y); break;
    case BelegTeil::Abschnitt: ueberschrift(y, ABSCHNITT, b_.tabellen[t.tabelle].anbieter, t.fortsetzung); break;
    case BelegTeil::Tabellenkopf: kopf(y, BELEG_SPALTEN, tabelle_x().data(), 5); break;
    case BelegTeil::Zeile: {
        const BelegZeile& z = b_.tabellen[t.tabelle].zeilen[t.zeile];
        // Only the last of the six columns is right-aligned. The lines of the commission type are
        // looked up by the cell's text.
        s_.zeile(z.zellen, tabelle_x().data(), 5, y, ART_SPALTE, u_.tabelle(z.zellen[ART_SPALTE]));
        break;
    }
    case BelegTeil::Tabellensumme:
        summe(y, SUMME, "Summe " + b_.tabellen[t.tabelle].anbieter, b_.tabellen[t.tabelle].summe, 10);
        break;
    case BelegTeil::ZusammenfassungTitel:
        ueberschrift(y, ZF_TITEL, "Zusammenfassung nach Provisionsart", t.fortsetzung);
        break;
    case BelegTeil::ZusammenfassungKopf: kopf(y, ZUSAMMENFASSUNG_SPALTEN, zusammenfassung_x().data(), 2); break;
    // For these blocks t.zeile is the index into the summary, not a row of a table. Columns 2 and
    // 3 are right-aligned.
    case BelegTeil::Posten:
        s_.zeile(b_.posten_zellen(t.zeile), zusammenfassung_x().data(), 2, y, ZF_ART_SPALTE,
                 u_.zusammenfassung(b_.zusammenfassung[t.zeile].provisionsart));
        break;
    case BelegTeil::Gesamt: schluss(y); break;
    }
}

void SeitenMaler::fuss(std::size_t seite, std::size_t seiten)
{
    // The footer begins at 841.89 - 42.52 - 22 = 777.37 points, exactly where nutzhoehe() ends, so
    // blocks that keep to the plan do not reach it.
    const double oben = BelegLayout::HOEHE - BelegLayout::RAND_UNTEN - BelegLayout::FUSS;
    linie(oben + 6, 0.5);
    const QFont f = schrift(8);
    const double basis = s_.grundlinie(f, oben + 8, 12);
    const double breite = BelegLayout::textbreite();
    // The left text is limited to 70 % of the width and shortened beyond that, which keeps it
    // clear of the page number set at the right edge.
    s_.text(f, BelegLayout::RAND_LINKS, basis, breite * 0.7, u8(fusstext()));
    s_.text(f, BelegLayout::RAND_LINKS, basis, breite, u"Seite %1 von %2"_s.arg(seite).arg(seiten), true);
}

std::string SeitenMaler::fusstext() const
{
    return b_.haendler + " – " + b_.ueberschrift();
}

// The pen stays changed afterwards. Its colour is the one seiten_malen() sets, so text drawn later
// keeps its colour.
void SeitenMaler::linie(double y, double staerke)
{
    QPainter& p = s_.maler();
    p.setPen(QPen(farbe(Rolle::DruckLinie), s_.d(staerke)));
    p.drawLine(QPointF(s_.d(BelegLayout::RAND_LINKS), s_.d(y)),
               QPointF(s_.d(BelegLayout::BREITE - BelegLayout::RAND_RECHTS), s_.d(y)));
}

// Sets the dealer in the left half and the shop in the right half, then the heading and the date
// line below. The steps taken downwards are the ones masse_mit() adds up for this block; a change
// here needs the same change there, or the first table overlaps or leaves a gap.
void SeitenMaler::briefkopf(double y)
{
    const double breite = BelegLayout::textbreite();
    const QFont normal = schrift(9);
    const std::vector<std::string> shop = b_.absender_zeilen();
    // The first line is bold, but its baseline comes from the normal font too, so the lines of
    // both halves stand level.
    for (std::size_t i = 0; i < shop.size(); ++i)
        s_.text(i == 0 ? schrift(9, true) : normal, BelegLayout::RAND_LINKS + breite / 2,
                s_.grundlinie(normal, y + static_cast<double>(i) * KOPFZEILE, KOPFZEILE), breite / 2, u8(shop[i]),
                true);
    const std::vector<std::string> haendler = haendler_zeilen(b_);
    for (std::size_t i = 0; i < haendler.size(); ++i)
        s_.text(i == 0 ? schrift(10, true) : normal, BelegLayout::RAND_LINKS,
                s_.grundlinie(normal, y + static_cast<double>(i) * KOPFZEILE, KOPFZEILE), breite / 2 - 10,
                u8(haendler[i]));
    // The longer of the two blocks decides: four shop lines beside two dealer lines push the
    // heading down by four.
    double unten = y + static_cast<double>(std::max(shop.size(), haendler.size())) * KOPFZEILE + UEBERSCHRIFT_ABSTAND;
    const QFont gross = schrift(15, true);
    s_.text(gross, BelegLayout::RAND_LINKS, s_.grundlinie(gross, unten, UEBERSCHRIFT), breite, u8(b_.ueberschrift()));
    unten += UEBERSCHRIFT;
    const QString datum = u"Datum: %1"_s.arg(u8(b_.datum));
    const QString anzahl = b_.positionen == 1 ? u"1 Position"_s : u"%1 Positionen"_s.arg(b_.positionen);
    s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, unten, DATUMSZEILE), breite / 2, datum);
    s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, unten, DATUMSZEILE), breite, anzahl, true);
}

void SeitenMaler::schluss(double y)
{
    const auto [text, betrag] = b_.gesamt_zeile();
    summe(y, GESAMT, text, betrag, 11, true, 1.0);
}

void SeitenMaler::ueberschrift(double y, double hoehe, const std::string& text, bool fortsetzung)
{
    const QFont f = schrift(11, true);
    const double zeile = 16;
    // The text sits in a box of 16 points that ends 2 points above the block's lower edge. Extra
    // height thus falls above the heading and sets it apart from what came before: with a height
    // of 30 the box runs from y + 12 to y + 28.
    s_.text(f, BelegLayout::RAND_LINKS, s_.grundlinie(f, y + hoehe - zeile - 2, zeile), BelegLayout::textbreite(),
            u8(text) + (fortsetzung ? u" (Fortsetzung)"_s : QString()));
}

template <std::size_t N>
void SeitenMaler::kopf(double y, const std::array<std::string_view, N>& spalten, const double* x, std::size_t rechts_ab)
{
    QPainter& p = s_.maler();
    // The band is drawn one point smaller at the top and at the bottom than the block, so it does
    // not touch its neighbours.
    p.fillRect(QRectF(s_.d(BelegLayout::RAND_LINKS), s_.d(y + 1), s_.d(BelegLayout::textbreite()),
                      s_.d(TABELLENKOPF - 2)),
               farbe(Rolle::DruckKopf));
    const QFont f = schrift(8.5, true);
    const double basis = s_.grundlinie(f, y, TABELLENKOPF);
    // The length is passed along because a string_view need not end in a null character.
    for (std::size_t i = 0; i < N; ++i)
        s_.text(f, x[i] + ABSTAND, basis, spalte_breite(x, i, N) - 2 * ABSTAND,
                QString::fromUtf8(spalten[i].data(), static_cast<qsizetype>(spalten[i].size())), i >= rechts_ab);
}

// Draws a total line: an optional rule, the text at the left and the amount at the right. A strich
// of 0 leaves the rule out, and without an amount the text may use the full width instead of 60 %.
void SeitenMaler::summe(double y, double hoehe, const std::string& text, std::optional<Cent> betrag, double punkte,
                        bool fett, double strich)
{
    if (strich > 0)
        linie(y + 3, strich);
    const QFont f = schrift(punkte, fett);
    // The upper 4 points of the block stay free for the rule at y + 3.
    const double basis = s_.grundlinie(f, y + 4, hoehe - 4);
    const double breite = BelegLayout::textbreite();
    s_.text(f, BelegLayout::RAND_LINKS + ABSTAND, basis, betrag ? breite * 0.6 : breite - 2 * ABSTAND, u8(text));
    if (betrag)
        s_.text(f, BelegLayout::RAND_LINKS, basis, breite - ABSTAND, u8(fmt(*betrag)), true);
}

// Gathers the heights with which beleg_seiten() distributes the blocks. They are the same
// constants SeitenMaler draws with, and the row heights come from the same Umbrueche, so planning
// and drawing agree.
BelegMasse masse_mit(const Beleg& beleg, const std::shared_ptr<const Umbrueche>& umbrueche)
{
    BelegMasse m;
    m.nutzhoehe = nutzhoehe();
    // The letterhead is the one fixed block whose height depends on the content: the longer of its
    // two halves counts.
    const std::size_t kopfzeilen = std::max(beleg.absender_zeilen().size(), haendler_zeilen(beleg).size());
    m.briefkopf = static_cast<double>(kopfzeilen) * KOPFZEILE + UEBERSCHRIFT_ABSTAND + UEBERSCHRIFT + DATUMSZEILE
                  + NACH_KOPF;
    m.abschnitt = ABSCHNITT;
    m.tabellenkopf = TABELLENKOPF;
    m.zeile = ZEILE;
    m.summe = SUMME;
    m.zusammenfassung_titel = ZF_TITEL;
    m.gesamt = GESAMT;
    Umbrueche::in_masse(umbrueche, m);
    return m;
}

void seiten_malen(QPainter& maler, QPagedPaintDevice& geraet, SeitenMaler& seite, const std::vector<BelegSeite>& seiten,
                  bool& erste)
{
    for (std::size_t s = 0; s < seiten.size(); ++s) {
        // The painter already stands on a first page after begin(), so the very first page asks
        // for none. erste belongs to the caller and stays false for later documents, each of which
        // then begins on a new page.
        if (!erste)
            geraet.newPage();
        erste = false;
        maler.setPen(farbe(Rolle::DruckLinie));
        for (const BelegBaustein& teil : seiten[s])
            seite.teil(teil);
        // Numbers run from 1 and count this document's pages only, even when several are drawn in
        // one go.
        seite.fuss(s + 1, seiten.size());
    }
}

// ---- PDF ----------------------------------------------------------------------------------

namespace {

// Hash tables made while this lives are seeded fixed; afterwards new ones are seeded at random
// again (unless the process was started with a fixed seed).
class FesteHashes {
public:
    // The old state is read in the initializer, before the fixed seed replaces it; a seed of 0
    // means that hashing was already fixed and must stay so.
    FesteHashes() : war_zufall_(QHashSeed::globalSeed() != 0) { QHashSeed::setDeterministicGlobalSeed(); }
    ~FesteHashes()
    {
        if (war_zufall_)
            QHashSeed::resetRandomGlobalSeed();
    }
    // A copy would put the random seed back when it dies, while the original is still relied upon.
    FesteHashes(const FesteHashes&) = delete;
    FesteHashes& operator=(const FesteHashes&) = delete;

private:
    bool war_zufall_;
};

// Sets the writer's time stamp after marke to the document's date at midnight: stempel is that
// date in the stamp's own form ("20270103000000", "2027-01-03T00:00:00"), its digits replace the
// stamp's; the zone's digits become zeros ("+01'00'" -> "+00'00'", "-05:00" -> "+00:00").  The text
// keeps its length, so that the cross-reference table stays right.
void stempel_setzen(QByteArray& pdf, const QByteArray& marke, char ende_zeichen, const std::string& stempel)
{
    const qsizetype anfang = pdf.indexOf(marke);
    // Without the mark, as with the XMP marks in a plain PDF, nothing is changed.
    if (anfang < 0)
        return;
    const qsizetype ziffern = anfang + marke.size();
    const qsizetype laenge = static_cast<qsizetype>(stempel.size());
    const qsizetype ende = pdf.indexOf(ende_zeichen, ziffern);
    // Leaves a stamp alone that is shorter than the new text, and also covers the case that the
    // closing character is not found, where ende is -1.
    if (ende < ziffern + laenge)
        return;
    const auto ziffer = [](char c) { return c >= '0' && c <= '9'; };
    // A digit replaces only a digit. A separator in a different place is kept, so the form of the
    // stamp survives.
    for (qsizetype i = 0; i < laenge; ++i)
        if (ziffer(stempel[static_cast<std::size_t>(i)]) && ziffer(pdf[ziffern + i]))
            pdf[ziffern + i] = stempel[static_cast<std::size_t>(i)];
    for (qsizetype i = ziffern + laenge; i < ende; ++i) {
        if (ziffer(pdf[i]))
            pdf[i] = '0';
        else if (pdf[i] == '-')
            pdf[i] = '+';
    }
}

// "/CreationDate (D:20270103101500+01'00')" -> the document's date at midnight, and the same in the
// XMP metadata of a PDF/A.  Without an ISO date the writer's stamps stay.
void erstellungsdatum_setzen(QByteArray& pdf, const std::string& datum)
{
    // Checks the length and the two hyphens. An empty date fails here, which is how the current
    // time stays in the PDF.
    if (datum.size() != 10 || datum[4] != '-' || datum[7] != '-')
        return;
    // "2027-01-03" becomes "20270103", the form without separators that the document information
    // uses.
    const std::string tag = datum.substr(0, 4) + datum.substr(5, 2) + datum.substr(8, 2);
    stempel_setzen(pdf, "/CreationDate (D:"_ba, ')', tag + "000000");
    const std::string xmp = datum + "T00:00:00";
    stempel_setzen(pdf, "xmp:CreateDate=\""_ba, '"', xmp);
    stempel_setzen(pdf, "xmp:ModifyDate=\""_ba, '"', xmp);
}

// The PDF/A writer's file identifier is drawn at random; it becomes the MD5 digest of everything
// before it, so that the same document keeps its identifier.
void kennung_setzen(QByteArray& pdf)
{
    static const QByteArray marke = "/ID [ <"_ba;
    // Searched from the back, because the identifier belongs to the trailer at the end of the
    // file.
    const qsizetype anfang = pdf.lastIndexOf(marke);
    if (anfang < 0)
        return;
    const QByteArray kennung =
        QCryptographicHash::hash(QByteArrayView(pdf.constData(), anfang), QCryptographicHash::Md5).toHex();
    const qsizetype erste = anfang + marke.size();
    const qsizetype zweite = pdf.indexOf('<', erste);
    // Both parts of the identifier must be exactly as long as the 32 hex digits that replace them.
    // Anything else is left as it is, since a different length would move the bytes behind it.
    if (zweite < 0 || pdf.size() < zweite + 1 + kennung.size() || pdf.indexOf('>', erste) != erste + kennung.size()
        || pdf.indexOf('>', zweite) != zweite + 1 + kennung.size())
        return;
    pdf.replace(erste, kennung.size(), kennung);
    pdf.replace(zweite + 1, kennung.size(), kennung);
}

} // namespace

// Draws through malen into memory and returns the finished file. The stamps and the identifier are
// changed only after the writer is done, and the result is checked for completeness before it is
// handed out.
std::string pdf_bytes(const QString& titel, const std::string& datum,
                      const std::function<void(QPainter&, QPdfWriter&)>& malen, PdfArt art)
{
#ifdef __GLIBC__
    // Qt's PDF writer compresses every page through a fresh 10 MB buffer; glibc would hand that
    // memory back to the system after each page and fault it in again for the next, which costs
    // more than drawing the page.  Kept up to 64 MB, the buffers are reused.
    static const bool eingestellt = [] {
        // The limit of 32 MB lies above the 10 MB buffer, so that buffer comes from the heap
        // instead of a mapping of its own. The settings hold for the whole process and are made
        // once.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)eingestellt;
#endif
    QByteArray bytes;
    {
        // Declared first in the block and so destroyed last: the seed stays fixed for the whole
        // life of the writer, including what it still does when it is destroyed.
        const FesteHashes feste_hashes;
        QBuffer puffer(&bytes);
        puffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&puffer);
        if (art == PdfArt::A1b)
            pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        // No margins, because the layout draws its own and counts from the corner of the sheet.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Sets the scale of the drawing: a point becomes 300 / 72 = 4.17 pixels, and the sheet is
        // about 2480 pixels wide.
        pdf.setResolution(300);
        pdf.setTitle(titel);
        pdf.setCreator(u"Vardelo"_s);
        QPainter maler;
        if (!maler.begin(&pdf))
            throw ExportFehler(fmt::format("Das PDF „{}“ konnte nicht erstellt werden.", utf8(titel)), {}, false);
        malen(maler, pdf);
        // end() makes the writer finish the document, so it has to succeed before bytes is read.
        if (!maler.end())
            throw ExportFehler(fmt::format("Das PDF „{}“ konnte nicht erstellt werden.", utf8(titel)), {}, false);
    }
    // The date comes before the identifier: the digest covers the stamps too, and with the
    // writer's own time in them the same document would get another identifier on every run.
    erstellungsdatum_setzen(bytes, datum);
    if (art == PdfArt::A1b)
        kennung_setzen(bytes);
    std::string pdf(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The writer does not report a failure of its device: a PDF without its end is no PDF.
    if (!export_datei::pdf_vollstaendig(pdf))
        throw ExportFehler(fmt::format("Das PDF „{}“ konnte nicht erstellt werden.", utf8(titel)), {}, false);
    return pdf;
}

} // namespace vardelo::gui::belegsatz
