// "Import abgeschlossen" (see import_bericht.hpp).
#include "vardelo/gui/dialogs/import_bericht.hpp"
#include "vardelo/utf8.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {


QVariant links()
{
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
}

QVariant rechts()
{
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
}

// Lays a cell's text out in lines of the given width, broken between words and, where a word
// is longer than the line (a file name), inside it; the lines keep the cell's alignment.
// Returns the height of the lines.
qreal umbrechen(QTextLayout& satz, qreal breite, Qt::Alignment ausrichtung)
{
    QTextOption option(ausrichtung & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    satz.setTextOption(option);
    qreal hoehe = 0;
    satz.beginLayout();
    for (QTextLine zeile = satz.createLine(); zeile.isValid(); zeile = satz.createLine()) {
        zeile.setLineWidth(breite);
        zeile.setPosition({0, hoehe});
        hoehe += zeile.height();
    }
    satz.endLayout();
    return hoehe;
}

// Shows every cell's text whole, wrapped at its column's width: a row is as high as its longest
// cell. The view lays its rows out again whenever a column changes its width. (The style's own
// wrapping cannot break a long file name and cuts it off instead.)
class UmbruchDelegate : public QStyledItemDelegate {
public:
    explicit UmbruchDelegate(ListenAnsicht* ansicht) : QStyledItemDelegate(ansicht), ansicht_(ansicht)
    {
        ansicht->setUniformRowHeights(false);
        ansicht->setItemDelegate(this);
        connect(ansicht->header(), &QHeaderView::sectionResized, ansicht, [ansicht] { ansicht->doItemsLayout(); });
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The look gives every row the height of one line; a wrapped text adds its further lines.
        const QSize zeile = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem zelle(option);
        initStyleOption(&zelle, index);
        const qreal breite = ansicht_->header()->sectionSize(index.column()) - 2 * rand(zelle);
        QTextLayout text(zelle.text, zelle.font);
        QTextLayout eine(u"X"_s, zelle.font);
        const qreal mehr = umbrechen(text, breite, zelle.displayAlignment) - umbrechen(eine, breite, {});
        return {zeile.width(), zeile.height() + std::max(0, qCeil(mehr))};
    }

    void paint(QPainter* maler, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the cell without its text, the lines come on top, centred in the row.
        QStyleOptionViewItem zelle(option);
        initStyleOption(&zelle, index);
        const QString text = zelle.text;
        zelle.text.clear();
        ansicht_->style()->drawControl(QStyle::CE_ItemViewItem, &zelle, maler, ansicht_);

        const QRectF feld = QRectF(zelle.rect).adjusted(rand(zelle), 0, -rand(zelle), 0);
        QTextLayout satz(text, zelle.font);
        const qreal hoehe = umbrechen(satz, feld.width(), zelle.displayAlignment);
        const QPalette::ColorGroup gruppe = !(zelle.state & QStyle::State_Enabled) ? QPalette::Disabled
                                            : (zelle.state & QStyle::State_Active) ? QPalette::Normal
                                                                                   : QPalette::Inactive;
        maler->save();
        maler->setClipRect(zelle.rect);
        maler->setPen(zelle.palette.color(gruppe, (zelle.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                          : QPalette::Text));
        satz.draw(maler, {feld.left(), feld.top() + (feld.height() - hoehe) / 2});
        maler->restore();
    }

private:
    // The room the style leaves at either side of a cell's text.
    int rand(const QStyleOptionViewItem& zelle) const
    {
        return ansicht_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &zelle, ansicht_) + 1;
    }

    ListenAnsicht* ansicht_;
};

// A table's headings and rows as tab-separated lines. A cell's own tabs and line breaks
// become blanks, so that each row stays one line.
QStringList als_zeilen(const QAbstractItemModel& modell)
{
    const auto zelle = [](QString text) {
        return text.replace(u'\t', u' ').replace(u'\n', u' ');
    };
    QStringList zeilen;
    QStringList felder;
    for (int s = 0; s < modell.columnCount(); ++s)
        felder << zelle(modell.headerData(s, Qt::Horizontal).toString());
    zeilen << felder.join(u'\t');
    for (int r = 0; r < modell.rowCount(); ++r) {
        felder.clear();
        for (int s = 0; s < modell.columnCount(); ++s)
            felder << zelle(modell.index(r, s).data().toString());
        zeilen << felder.join(u'\t');
    }
    return zeilen;
}

bool etwas_eingelesen(const std::vector<BerichtZeile>& zeilen)
{
    return std::any_of(zeilen.begin(), zeilen.end(), [](const BerichtZeile& z) { return z.eingelesen(); });
}

// The settlements the files went into, each once, in the order of the lines.
QStringList abrechnungen_von(const std::vector<BerichtZeile>& zeilen)
{
    QStringList titel;
    for (const BerichtZeile& z : zeilen)
        if (!z.abrechnung.empty() && !titel.contains(u8(z.abrechnung)))
            titel << u8(z.abrechnung);
    return titel;
}

} // namespace

// One line per chosen file.
class BerichtModell : public ZeilenModell<BerichtZeile> {
public:
    // Abrechnung: only when the files went into different settlements.
    enum Spalte { Datei, Format, Anzahl, Summe, Hinweis, Abrechnung, SPALTEN };

    BerichtModell(QObject* eltern, std::vector<BerichtZeile> zeilen, bool mit_abrechnung)
        : ZeilenModell(mit_abrechnung ? std::vector<QString>{u"Datei"_s, u"Format"_s, u"Pos."_s, u"Summe"_s,
                                                             u"Hinweis"_s, u"Abrechnung"_s}
                                      : std::vector<QString>{u"Datei"_s, u"Format"_s, u"Pos."_s, u"Summe"_s,
                                                             u"Hinweis"_s},
                       eltern, std::move(zeilen))
    {
    }

    QVariant data(const QModelIndex& index, int rolle) const override
    {
        if (!zeile(index))
            return {};
        const BerichtZeile& z = *zeile(index);
        if (rolle == Qt::TextAlignmentRole)
            return ausrichtung(index.column());
        // A text longer than its column: the whole of it under the pointer.
        if (rolle == Qt::ToolTipRole
            && (index.column() == Datei || index.column() == Format || index.column() == Hinweis
                || index.column() == Abrechnung))
            return data(index, Qt::DisplayRole);
        if (rolle != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case Datei:
            return u8(z.datei);
        case Format:
            return u8(z.format);
        case Anzahl:
            return QString::number(z.anzahl);
        case Summe:
            // A file that brought nothing shows no sum.
            return z.anzahl == 0 ? QString() : u8(fmt(z.summe));
        case Hinweis:
            return u8(z.hinweis);
        case Abrechnung:
            return u8(z.abrechnung);
        default:
            return {};
        }
    }

private:
    QVariant ausrichtung(int spalte) const override
    {
        return spalte == Anzahl || spalte == Summe ? rechts() : links();
    }
};

// The identifiers without dealer, in the order given (provider key, then identifier).
class UnzugeordnetModell : public ZeilenModell<UnzugeordneteKennung> {
public:
    enum Spalte { Anbieter, Kennung, Anzahl, Summe, SPALTEN };

    UnzugeordnetModell(QObject* eltern, std::vector<UnzugeordneteKennung> zeilen)
        : ZeilenModell({u"Anbieter"_s, u"Kennung"_s, u"Pos."_s, u"Summe"_s}, eltern, std::move(zeilen))
    {
    }

    QVariant data(const QModelIndex& index, int rolle) const override
    {
        if (!zeile(index))
            return {};
        const UnzugeordneteKennung& k = *zeile(index);
        if (rolle == Qt::TextAlignmentRole)
            return ausrichtung(index.column());
        if (rolle != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case Anbieter:
            return u8(anbieter_name(k.anbieter));
        case Kennung:
            return k.kennung.empty() ? u"(leer)"_s : u8(k.kennung);
        case Anzahl:
            return QString::number(k.anzahl);
        case Summe:
            return u8(fmt(k.summe));
        default:
            return {};
        }
    }

private:
    QVariant ausrichtung(int spalte) const override
    {
        return spalte == Anzahl || spalte == Summe ? rechts() : links();
    }
};

ImportBericht::ImportBericht(QWidget* master, std::vector<BerichtZeile> zeilen,
                             std::vector<UnzugeordneteKennung> unzugeordnet)
    : Dialog(master, etwas_eingelesen(zeilen) ? u"Import abgeschlossen"_s : u"Import fehlgeschlagen"_s, true)
{
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    einleitung_ = new QLabel(etwas_eingelesen(zeilen) ? u"Folgende Dateien wurden eingelesen:"_s
                                                      : u"Es wurde keine Datei eingelesen:"_s,
                             inhalt);
    spalte->addWidget(einleitung_);
    spalte->addSpacing(2);
    const int datei_zeilen = std::clamp(static_cast<int>(zeilen.size()), MIN_ZEILEN, MAX_ZEILEN);
    // Where the files went: one settlement under the table, several per file in a column.
    const QStringList abrechnungen = abrechnungen_von(zeilen);
    const bool je_datei = abrechnungen.size() > 1;
    bericht_modell_ = new BerichtModell(this, std::move(zeilen), je_datei);
    const ListenTabelle dateien =
        je_datei ? listen_tabelle(inhalt, bericht_modell_, {220, 70, 50, 90, 260, 140},
                                  {BerichtModell::Datei, BerichtModell::Hinweis, BerichtModell::Abrechnung},
                                  datei_zeilen, "spalten_bericht_abrechnungen")
                 : listen_tabelle(inhalt, bericht_modell_, {220, 70, 50, 90, 260},
                                  {BerichtModell::Datei, BerichtModell::Hinweis}, datei_zeilen, "spalten_bericht");
    dateien_ = dateien.ansicht;
    // Only the identifiers are chosen from; the file lines are to be read, every word of them.
    dateien_->setSelectionMode(QAbstractItemView::NoSelection);
    new UmbruchDelegate(dateien_);
    // No stretch factors: they would share the height by factor, not by requested rows; both
    // tables start at their rows and share what the user adds.
    spalte->addWidget(dateien.rahmen);
    if (abrechnungen.size() == 1) {
        spalte->addSpacing(4);
        abrechnung_ = new QLabel(u"Importiert in die Abrechnung „%1“."_s.arg(abrechnungen.front()), inhalt);
        abrechnung_->setObjectName(u"abrechnung"_s);
        spalte->addWidget(abrechnung_);
    }

    const bool mit_kennungen = !unzugeordnet.empty();
    if (mit_kennungen) {
        spalte->addSpacing(10);
        kennungen_titel_ = new QLabel(
            u"Nicht zugeordnete Kennungen (kein Händler hinterlegt – z. B. eigene Filiale):"_s, inhalt);
        spalte->addWidget(kennungen_titel_);
        spalte->addSpacing(2);
        const int kennungen_zeilen = std::min(static_cast<int>(unzugeordnet.size()), MAX_ZEILEN);
        kennungen_modell_ = new UnzugeordnetModell(this, std::move(unzugeordnet));
        const ListenTabelle kennungen = listen_tabelle(inhalt, kennungen_modell_, {90, 140, 50, 90},
                                                       {UnzugeordnetModell::Kennung},
                                                       kennungen_zeilen, "spalten_bericht_kennungen");
        kennungen_ = kennungen.ansicht;
        spalte->addWidget(kennungen.rahmen, 0, Qt::AlignLeft);
    }

    spalte->addSpacing(10);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    if (mit_kennungen) {
        zuordnen_knopf_ = knopf(inhalt, u"Kennung einem Händler zuordnen…"_s, [this] { zuordnen(); });
        knoepfe->addWidget(zuordnen_knopf_);
    }
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Kopieren"_s, [this] { kopieren(); }, {}, 10));
    knoepfe->addSpacing(6);
    QPushButton* ok_knopf = knopf(inhalt, u"OK"_s, [this] { ok(); }, {}, 10);
    ok_knopf->setDefault(true);
    knoepfe->addWidget(ok_knopf);
    spalte->addLayout(knoepfe);

    bei_eingabetaste = [this] { ok(); };
    // Also where a table has the focus, whose own copy would take a single cell.
    auto* kopieren_taste = new QShortcut(QKeySequence::Copy, this);
    kopieren_taste->setContext(Qt::WindowShortcut);
    connect(kopieren_taste, &QShortcut::activated, this, [this] { kopieren(); });
    if (kennungen_)
        setFocusProxy(kennungen_);
}

ImportBericht::~ImportBericht() = default;

std::optional<vardelo::Kennung> ImportBericht::kennung() const
{
    const QStringList paar = result.toStringList();
    if (!result.isValid() || paar.size() != 2)
        return std::nullopt;
    return vardelo::Kennung{paar[0].toStdString(), paar[1].toStdString()};
}

void ImportBericht::zuordnen()
{
    if (!kennungen_)
        return;
    const int zeile = kennungen_->gewaehlte_zeile();
    if (zeile < 0)
        return;
    const UnzugeordneteKennung& k = kennungen_modell_->zeilen()[static_cast<std::size_t>(zeile)];
    result = QStringList{u8(k.anbieter), u8(k.kennung)};
    destroy();
}

void ImportBericht::ok()
{
    abbrechen();
}

void ImportBericht::kopieren()
{
    QApplication::clipboard()->setText(als_text());
}

QString ImportBericht::als_text() const
{
    QStringList zeilen{windowTitle(), einleitung_->text()};
    zeilen << als_zeilen(*bericht_modell_);
    if (abrechnung_)
        zeilen << abrechnung_->text();
    if (kennungen_modell_)
        zeilen << QString() << kennungen_titel_->text() << als_zeilen(*kennungen_modell_);
    return zeilen.join(u'\n') + u'\n';
}

} // namespace vardelo::gui
