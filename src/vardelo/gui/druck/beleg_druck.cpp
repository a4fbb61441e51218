// The statement on paper and as PDF (see beleg_druck.hpp).
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/pfad.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>

#include <fmt/format.h>

#include <algorithm>
#include <array>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vardelo::gui {

using namespace Qt::StringLiterals;

namespace {

// Heights in points.
constexpr double ZEILE = 12.5;
constexpr double KOPFZEILE = 12.5;  // a line of the letterhead
constexpr double TABELLENKOPF = 16;
constexpr double ABSCHNITT = 28;
constexpr double SUMME = 18;
constexpr double ZF_TITEL = 32;
constexpr double GESAMT = 26;
constexpr double UEBERSCHRIFT_ABSTAND = 18;
constexpr double UEBERSCHRIFT = 20;
constexpr double DATUMSZEILE = 14;
constexpr double NACH_KOPF = 6;
// Space between a cell's text and its column's edges.
constexpr double ABSTAND = 3;

// Column widths in points; the last column takes the rest of the text width.
constexpr std::array<double, 5> SPALTEN = {60, 112, 74, 100, 86};
constexpr std::array<double, 3> ZF_SPALTEN = {80, 226, 70};

QFont schrift(double punkte, bool fett = false)
{
    QFont f(u"Arial"_s);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(punkte);
    f.setBold(fett);
    return f;
}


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

const auto TABELLE_X = spalten_x(SPALTEN);
const auto ZF_X = spalten_x(ZF_SPALTEN);
double spalte_breite(const double* x, std::size_t i, std::size_t n)
{
    return (i + 1 < n ? x[i + 1] : BelegLayout::BREITE - BelegLayout::RAND_RECHTS) - x[i];
}

// Sets text on one device: positions in points, converted to the device's units.  The rows of
// the tables can go through prepared glyphs: one glyph run per row instead of one text layout
// per cell, the shapes of each distinct text made once.
class Setzer {
public:
    Setzer(QPainter& maler, QPaintDevice& geraet, bool glyphen)
        : maler_(maler), geraet_(geraet), punkt_(geraet.logicalDpiY() / 72.0), glyphen_(glyphen),
          zeilen_schrift_(schrift(8.5))
    {
        if (glyphen_) {
            roh_ = QRawFont::fromFont(zeilen_schrift_);
            roh_.setPixelSize(zeilen_schrift_.pointSizeF() * punkt_);
            leer_ = roh_.glyphIndexesForString(u" "_s).value(0);
            const QList<quint32> punkte = roh_.glyphIndexesForString(u"…"_s);
            ellipse_ = punkte.value(0);
            ellipse_breite_ = roh_.advancesForGlyphIndexes(punkte).value(0).x();
        }
    }

    double d(double punkte) const { return punkte * punkt_; }

    // A text at its baseline, cut with "…" to the width, left or right in it.
    void text(const QFont& f, double x, double grundlinie, double breite, const QString& text, bool rechts = false)
    {
        maler_.setFont(f);
        const QFontMetricsF m(f, &geraet_);
        QString s = text;
        double w = m.horizontalAdvance(s);
        if (w > d(breite)) {
            s = m.elidedText(s, Qt::ElideRight, d(breite));
            w = m.horizontalAdvance(s);
        }
        maler_.drawText(QPointF(rechts ? d(x + breite) - w : d(x), d(grundlinie)), s);
    }

    // Baseline of a line of the given height whose top is at y, for the font.
    double grundlinie(const QFont& f, double y, double hoehe) const
    {
        const QFontMetricsF m(f, &geraet_);
        return y + (hoehe - m.height() / punkt_) / 2 + m.ascent() / punkt_;
    }

    // One row of a table: the cells into their columns (x: left edges, the last one the right end).
    template <std::size_t N>
    void zeile(const std::array<std::string, N>& zellen, const double* x, std::size_t rechts_ab, double y)
    {
        const double basis = grundlinie(zeilen_schrift_, y, ZEILE);
        if (!glyphen_) {
            for (std::size_t i = 0; i < N; ++i)
                text(zeilen_schrift_, x[i] + ABSTAND, basis, spalte_breite(x, i, N) - 2 * ABSTAND, u8(zellen[i]),
                     i >= rechts_ab);
            return;
        }
        glyphen_lauf_.clear();
        positionen_.clear();
        for (std::size_t i = 0; i < N; ++i) {
            if (zellen[i].empty())
                continue;
            const Form& form = geformt(zellen[i]);
            const double platz = d(spalte_breite(x, i, N) - 2 * ABSTAND);
            qsizetype n = form.glyphen.size();
            double breite = form.breite;
            const bool gekuerzt = breite > platz;
            if (gekuerzt) {
                while (n > 0 && breite + ellipse_breite_ > platz)
                    breite -= form.vorschub[--n];
                breite += ellipse_breite_;
            }
            double links = i >= rechts_ab ? d(x[i] + spalte_breite(x, i, N) - ABSTAND) - breite : d(x[i] + ABSTAND);
            for (qsizetype k = 0; k < n; ++k) {
                // A blank paints nothing; leaving it out makes the page smaller.
                if (form.glyphen[k] != leer_) {
                    glyphen_lauf_.push_back(form.glyphen[k]);
                    positionen_.push_back(QPointF(links, 0));
                }
                links += form.vorschub[k];
            }
            if (gekuerzt) {
                glyphen_lauf_.push_back(ellipse_);
                positionen_.push_back(QPointF(links, 0));
            }
        }
        if (glyphen_lauf_.isEmpty())
            return;
        QGlyphRun lauf;
        lauf.setRawFont(roh_);
        lauf.setGlyphIndexes(glyphen_lauf_);
        lauf.setPositions(positionen_);
        maler_.drawGlyphRun(QPointF(0, d(basis)), lauf);
    }

    QPainter& maler() { return maler_; }

private:
    struct Form {
        QList<quint32> glyphen;
        QList<double> vorschub;
        double breite = 0;
    };

    const Form& geformt(const std::string& text)
    {
        const QString s = u8(text);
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

// Dealer name and contact person, left in the letterhead.
std::vector<std::string> haendler_zeilen(const Beleg& b)
{
    std::vector<std::string> zeilen = {b.haendler};
    if (!b.ansprechpartner.empty())
        zeilen.push_back("Ansprechpartner: " + b.ansprechpartner);
    return zeilen;
}

class SeitenMaler {
public:
    SeitenMaler(Setzer& s, const Beleg& b) : s_(s), b_(b) {}

    void teil(const BelegBaustein& t)
    {
        const double y = BelegLayout::RAND_OBEN + t.y;
        switch (t.teil) {
        case BelegTeil::Briefkopf: briefkopf(y); break;
        case BelegTeil::Abschnitt:
            ueberschrift(y, ABSCHNITT, b_.tabellen[t.tabelle].anbieter, t.fortsetzung);
            break;
        case BelegTeil::Tabellenkopf: kopf(y, BELEG_SPALTEN, TABELLE_X.data(), 5); break;
        case BelegTeil::Zeile: s_.zeile(b_.tabellen[t.tabelle].zeilen[t.zeile].zellen, TABELLE_X.data(), 5, y); break;
        case BelegTeil::Tabellensumme:
            summe(y, SUMME, "Summe " + b_.tabellen[t.tabelle].anbieter, b_.tabellen[t.tabelle].summe, 10);
            break;
        case BelegTeil::ZusammenfassungTitel:
            ueberschrift(y, ZF_TITEL, "Zusammenfassung nach Provisionsart", t.fortsetzung);
            break;
        case BelegTeil::ZusammenfassungKopf: kopf(y, ZUSAMMENFASSUNG_SPALTEN, ZF_X.data(), 2); break;
        case BelegTeil::Posten: s_.zeile(b_.posten_zellen(t.zeile), ZF_X.data(), 2, y); break;
        case BelegTeil::Gesamt: summe(y, GESAMT, "Gesamt auszuzahlen", b_.gesamt, 11); break;
        }
    }

    void fuss(std::size_t seite, std::size_t seiten)
    {
        const double oben = BelegLayout::HOEHE - BelegLayout::RAND_UNTEN - BelegLayout::FUSS;
        linie(oben + 6, 0.5);
        const QFont f = schrift(8);
        const double basis = s_.grundlinie(f, oben + 8, 12);
        const double breite = BelegLayout::textbreite();
        s_.text(f, BelegLayout::RAND_LINKS, basis, breite * 0.7, u8(b_.haendler + " – " + b_.ueberschrift()));
        s_.text(f, BelegLayout::RAND_LINKS, basis, breite, u"Seite %1 von %2"_s.arg(seite).arg(seiten), true);
    }

private:
    void linie(double y, double staerke)
    {
        QPainter& p = s_.maler();
        p.setPen(QPen(farbe(Rolle::DruckLinie), s_.d(staerke)));
        p.drawLine(QPointF(s_.d(BelegLayout::RAND_LINKS), s_.d(y)),
                   QPointF(s_.d(BelegLayout::BREITE - BelegLayout::RAND_RECHTS), s_.d(y)));
    }

    void briefkopf(double y)
    {
        const double breite = BelegLayout::textbreite();
        const QFont normal = schrift(9);
        const std::vector<std::string> shop = b_.absender_zeilen();
        for (std::size_t i = 0; i < shop.size(); ++i)
            s_.text(i == 0 ? schrift(9, true) : normal, BelegLayout::RAND_LINKS + breite / 2,
                    s_.grundlinie(normal, y + static_cast<double>(i) * KOPFZEILE, KOPFZEILE), breite / 2, u8(shop[i]),
                    true);
        const std::vector<std::string> haendler = haendler_zeilen(b_);
        for (std::size_t i = 0; i < haendler.size(); ++i)
            s_.text(i == 0 ? schrift(10, true) : normal, BelegLayout::RAND_LINKS,
                    s_.grundlinie(normal, y + static_cast<double>(i) * KOPFZEILE, KOPFZEILE), breite / 2 - 10,
                    u8(haendler[i]));
        double unten = y + static_cast<double>(std::max(shop.size(), haendler.size())) * KOPFZEILE + UEBERSCHRIFT_ABSTAND;
        const QFont gross = schrift(15, true);
        s_.text(gross, BelegLayout::RAND_LINKS, s_.grundlinie(gross, unten, UEBERSCHRIFT), breite, u8(b_.ueberschrift()));
        unten += UEBERSCHRIFT;
        const QString datum = u"Datum: %1"_s.arg(u8(b_.datum));
        const QString anzahl = b_.positionen == 1 ? u"1 Position"_s : u"%1 Positionen"_s.arg(b_.positionen);
        s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, unten, DATUMSZEILE), breite / 2, datum);
        s_.text(normal, BelegLayout::RAND_LINKS, s_.grundlinie(normal, unten, DATUMSZEILE), breite, anzahl, true);
    }

    void ueberschrift(double y, double hoehe, const std::string& text, bool fortsetzung)
    {
        const QFont f = schrift(11, true);
        const double zeile = 16;
        s_.text(f, BelegLayout::RAND_LINKS, s_.grundlinie(f, y + hoehe - zeile - 2, zeile), BelegLayout::textbreite(),
                u8(text) + (fortsetzung ? u" (Fortsetzung)"_s : QString()));
    }

    template <std::size_t N>
    void kopf(double y, const std::array<std::string_view, N>& spalten, const double* x, std::size_t rechts_ab)
    {
        QPainter& p = s_.maler();
        p.fillRect(QRectF(s_.d(BelegLayout::RAND_LINKS), s_.d(y + 1), s_.d(BelegLayout::textbreite()),
                          s_.d(TABELLENKOPF - 2)),
                   farbe(Rolle::DruckKopf));
        const QFont f = schrift(8.5, true);
        const double basis = s_.grundlinie(f, y, TABELLENKOPF);
        for (std::size_t i = 0; i < N; ++i)
            s_.text(f, x[i] + ABSTAND, basis, spalte_breite(x, i, N) - 2 * ABSTAND,
                    QString::fromUtf8(spalten[i].data(), static_cast<qsizetype>(spalten[i].size())), i >= rechts_ab);
    }

    void summe(double y, double hoehe, const std::string& text, Cent betrag, double punkte)
    {
        linie(y + 3, punkte > 10 ? 1.0 : 0.5);
        const QFont f = schrift(punkte, true);
        const double basis = s_.grundlinie(f, y + 4, hoehe - 4);
        s_.text(f, BelegLayout::RAND_LINKS + ABSTAND, basis, BelegLayout::textbreite() * 0.6, u8(text));
        s_.text(f, BelegLayout::RAND_LINKS, basis, BelegLayout::textbreite() - ABSTAND, u8(fmt(betrag)), true);
    }

    Setzer& s_;
    const Beleg& b_;
};

} // namespace

BelegMasse BelegLayout::masse(const Beleg& beleg)
{
    BelegMasse m;
    m.nutzhoehe = HOEHE - RAND_OBEN - RAND_UNTEN - FUSS;
    const std::size_t kopfzeilen = std::max(beleg.absender_zeilen().size(), haendler_zeilen(beleg).size());
    m.briefkopf = static_cast<double>(kopfzeilen) * KOPFZEILE + UEBERSCHRIFT_ABSTAND + UEBERSCHRIFT + DATUMSZEILE
                  + NACH_KOPF;
    m.abschnitt = ABSCHNITT;
    m.tabellenkopf = TABELLENKOPF;
    m.zeile = ZEILE;
    m.summe = SUMME;
    m.zusammenfassung_titel = ZF_TITEL;
    m.gesamt = GESAMT;
    return m;
}

void belege_malen(QPainter& maler, QPagedPaintDevice& geraet, const std::vector<Beleg>& belege, bool glyphen)
{
    Setzer setzer(maler, geraet, glyphen);
    bool erste = true;
    for (const Beleg& beleg : belege) {
        const std::vector<BelegSeite> seiten = beleg_seiten(beleg, BelegLayout::masse(beleg));
        SeitenMaler seite(setzer, beleg);
        for (std::size_t s = 0; s < seiten.size(); ++s) {
            if (!erste)
                geraet.newPage();
            erste = false;
            maler.setPen(farbe(Rolle::DruckLinie));
            for (const BelegBaustein& teil : seiten[s])
                seite.teil(teil);
            seite.fuss(s + 1, seiten.size());
        }
    }
}

void drucker_einrichten(QPrinter& drucker)
{
    drucker.setPageSize(QPageSize(QPageSize::A4));
    drucker.setPageOrientation(QPageLayout::Portrait);
    // Our margins are part of the drawing; the sheet's corner is the origin.
    drucker.setFullPage(true);
}

void schreibe_beleg_pdf(const std::filesystem::path& ziel, const Beleg& beleg)
{
#ifdef __GLIBC__
    // Qt's PDF writer compresses every page through a fresh 10 MB buffer; glibc would hand that
    // memory back to the system after each page and fault it in again for the next, which costs
    // more than drawing the page.  Kept up to 64 MB, the buffers are reused.
    static const bool eingestellt = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)eingestellt;
#endif
    export_datei::ersetze_vollstaendig(ziel, [&](const std::filesystem::path& temp) {
        QPdfWriter pdf(QString::fromStdString(utf8_aus_pfad(temp)));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        pdf.setResolution(300);
        pdf.setTitle(u8(beleg.haendler + " – " + beleg.ueberschrift()));
        pdf.setCreator(u"Vardelo"_s);
        QPainter maler;
        if (!maler.begin(&pdf))
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden.", utf8_aus_pfad(ziel)),
                               ziel, false);
        belege_malen(maler, pdf, {beleg}, true);
        if (!maler.end())
            throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden.", utf8_aus_pfad(ziel)),
                               ziel, false);
    });
}

} // namespace vardelo::gui
