// "Verlauf" (see verlauf_dialog.hpp).
#include "vardelo/gui/dialogs/verlauf_dialog.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

namespace {


// "2026-11-30 14:05:09" → "30.11.2026 14:05".
QString zeit_de(const std::string& zeit)
{
    // 16 characters reach just to the end of the minutes. Shorter text is shown as it stands,
    // because cutting it could throw or lose parts.
    if (zeit.size() < 16)
        return u8(zeit);
    // Day, month and year are read from offsets 8, 5 and 0 and the time from 11; the seconds are
    // dropped.
    return u8(zeit.substr(8, 2) + '.' + zeit.substr(5, 2) + '.' + zeit.substr(0, 4) + ' ' + zeit.substr(11, 5));
}

// One line as shown: the cells' texts.
struct Zeile {
    QString zeit;
    QString was;
    QString betrag;
    // Holds "manuell" instead of a percentage when the amount itself was set by hand.
    QString prozent;
    QString haendler;
};

} // namespace

// Shows rows that are complete when the model is built, so it only picks the text for a column.
// Unlike TrefferModell it overrides data() itself and therefore decides which roles get an answer.
class VerlaufModell : public ZeilenModell<Zeile> {
public:
    // The order must match the column titles below and the widths in VerlaufDialog.
    enum Spalte { Zeit, Was, Auszahlung, Prozent, Haendler, SPALTEN };

    explicit VerlaufModell(std::vector<Zeile> zeilen, QObject* eltern)
        : ZeilenModell({u"Zeit"_s, u"Was"_s, u"Auszahlung vorher → nachher"_s, u"%"_s, u"Händler"_s}, eltern,
                       std::move(zeilen))
    {
    }

    QVariant data(const QModelIndex& index, int rolle) const override
    {
        // An index without a row gives null and is answered with an empty value.
        const Zeile* z = zeile(index);
        if (!z)
            return {};
        if (rolle == Qt::TextAlignmentRole)
            return QVariant::fromValue((index.column() == Auszahlung || index.column() == Prozent ? Qt::AlignRight
                                                                                                   : Qt::AlignLeft)
                                       | Qt::AlignVCenter);
        // The tooltip repeats the cell's text, so an entry cut off by a narrow column can still be
        // read.
        if (rolle != Qt::DisplayRole && rolle != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case Zeit:
            return z->zeit;
        case Was:
            return z->was;
        case Auszahlung:
            return z->betrag;
        case Prozent:
            return z->prozent;
        case Haendler:
            return z->haendler;
        default:
            return {};
        }
    }
};

// Turns the history entries into finished texts first, then builds the heading and the table from
// them. The names are needed only during construction, as each row keeps its own copy of the text.
VerlaufDialog::VerlaufDialog(QWidget* master, const PositionsZeile& p, std::vector<VerlaufZeile> verlauf,
                             const std::map<std::int64_t, QString>& haendler_namen, const QString& ursprung)
    : Dialog(master, u"Verlauf"_s, true)
{
    std::vector<Zeile> zeilen;
    // Walks backwards, so the last entry passed in becomes the top row.
    for (auto it = verlauf.rbegin(); it != verlauf.rend(); ++it) {
        const VerlaufZeile& v = *it;
        QString haendler = u"(Nicht zugeordnet)"_s;
        if (v.haendler_id != 0) {
            // A dealer missing from the map is shown by the bare id, so the entry does not look
            // unassigned.
            const auto name = haendler_namen.find(v.haendler_id);
            haendler = name != haendler_namen.end() ? name->second : QString::number(v.haendler_id);
        }
        // Describes the state after the change, as do the dealer, the percentage and the amount on
        // the right of the arrow.
        if (v.haendler_fest_nachher)
            haendler += u" (fest)"_s;
        const QString nachher = u8(fmt(v.betrag_nachher));
        // With an earlier amount the cell reads "before → after"; without one it shows the new
        // amount alone.
        zeilen.push_back({zeit_de(v.zeit), u8(v.was),
                          v.betrag_vorher ? u8(fmt(*v.betrag_vorher)) + u" → "_s + nachher : nachher,
                          v.manuell_nachher == Manuell::Betrag ? u"manuell"_s : u8(fmt_percent(v.prozent_nachher)),
                          haendler});
    }

    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);
    // Empty fields get a text in brackets so that the heading has no gaps. All four parts are
    // filled in by one arg() call, so a percent sign in the data is not taken for a placeholder.
    QString kopf = u"%1 · %2 · Kennung %3\nProvision laut Abrechnung: %4"_s.arg(
        _kunde(p), u8(p.provisionsart.empty() ? "(ohne Provisionsart)" : p.provisionsart),
        u8(p.kennung.empty() ? "(leer)" : p.kennung), u8(fmt(p.betrag_orig)));
    if (!ursprung.isEmpty())
        kopf += u'\n' + ursprung;
    kopf_ = new QLabel(kopf, inhalt);
    kopf_->setObjectName(u"verlauf_kopf"_s);
    // Customer and commission type come from the data and must not be read as rich text.
    kopf_->setTextFormat(Qt::PlainText);
    spalte->addWidget(kopf_);
    spalte->addSpacing(8);

    modell_ = new VerlaufModell(std::move(zeilen), this);
    // Has a settings key of its own, so widths dragged here do not affect the search list. The
    // columns for the change and the dealer take the extra space.
    const ListenTabelle tabelle = listen_tabelle(inhalt, modell_, {130, 220, 200, 60, 170},
                                                 {VerlaufModell::Was, VerlaufModell::Haendler}, 10, "spalten_verlauf");
    tabelle_ = tabelle.ansicht;
    spalte->addWidget(tabelle.rahmen, 1);

    spalte->addSpacing(10);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(knoepfe);
    // There is nothing to confirm, so Return closes the dialog just as the button does.
    bei_eingabetaste = [this] { abbrechen(); };
    // The table gets the focus, so the arrow keys move through the entries at once.
    setFocusProxy(tabelle_);
}

VerlaufDialog::~VerlaufDialog() = default;

QString VerlaufDialog::kopf_text() const
{
    return kopf_->text();
}

QStringList VerlaufDialog::zeilen_text() const
{
    QStringList aus;
    // One string per row in the order shown, with the cells in column order, so a change to the
    // columns has to be made here too.
    for (const Zeile& z : modell_->zeilen())
        aus << QStringList{z.zeit, z.was, z.betrag, z.prozent, z.haendler}.join(u" | "_s);
    return aus;
}

} // namespace vardelo::gui
