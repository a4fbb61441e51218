// "Importierte Dateien" (see dateien_dialog.hpp).
#include "vardelo/gui/dialogs/dateien_dialog.hpp"
#include "vardelo/gui/dialogs/zeilen_modell.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace vardelo::gui {

// The settlement's imported files in import order.
class DateienModell : public ZeilenModell<DateiZeile> {
public:
    // The values double as column indices, so their order has to match the four headings below and
    // the four widths the dialog passes to listen_tabelle.
    enum Spalte { Datei, Format, Positionen, Importiert, SPALTEN };

    explicit DateienModell(QObject* eltern)
        : ZeilenModell({u"Datei"_s, u"Format"_s, u"Positionen"_s, u"Importiert"_s}, eltern)
    {
    }

    QVariant data(const QModelIndex& index, int rolle) const override
    {
        // zeile() gives a null pointer for an index without a row, so this check has to come
        // before the dereference.
        if (!zeile(index))
            return {};
        const DateiZeile& d = *zeile(index);
        switch (rolle) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case Datei:
                return QString::fromStdString(d.dateiname);
            case Format:
                return QString::fromStdString(d.format);
            case Positionen:
                return QString::number(d.anzahl);
            case Importiert:
                return QString::fromStdString(d.importiert).left(16); // date, hours and minutes
            default:
                return {};
            }
        case Qt::TextAlignmentRole:
            return ausrichtung(index.column());
        case Qt::ToolTipRole:
            // What the user chose for its rows that stood in the store already.
            return d.wiederholung.empty() ? QVariant() : QVariant(QString::fromStdString(d.wiederholung));
        // The id identifies the file independently of its row number, which shifts when a file
        // above it is removed.
        case Qt::UserRole:
            return QVariant::fromValue<qint64>(d.id);
        default:
            return {};
        }
    }

private:
    // The column is ignored: the number of positions is left-aligned like the text columns.
    QVariant ausrichtung(int /*spalte*/) const override
    {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
};

DateienDialog::DateienDialog(QWidget* master, vardelo::Datenbank& db, std::int64_t abrechnung_id)
    : Dialog(master, u"Importierte Dateien"_s, true), db_(db), abrechnung_id_(abrechnung_id)
{
    // entfernt() reads this as a bool, so it is false from the start and does not depend on
    // abbrechen() having run.
    result = false;
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(10, 10, 10, 10);
    spalte->setSpacing(0);

    modell_ = new DateienModell(this);
    const ListenTabelle tabelle = listen_tabelle(inhalt, modell_, {260, 80, 70, 120},
                                                 {DateienModell::Datei}, 8, "spalten_dateien");
    tabelle_ = tabelle.ansicht;
    spalte->addWidget(tabelle.rahmen, 1);

    spalte->addSpacing(10);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    knoepfe->addWidget(knopf(inhalt, u"Datei entfernen"_s, [this] { entfernen(); }));
    knoepfe->addStretch(1);
    knoepfe->addWidget(knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(knoepfe);

    setFocusProxy(tabelle_);
    laden();
}

DateienDialog::~DateienDialog() = default;

// Refills the model from the store and then drops the selection. Row -1 stands for no row, which
// entfernen() and gewaehlte_id() answer by doing nothing, so a repeated click cannot hit the file
// that moved up into the removed one's place.
void DateienDialog::laden()
{
    std::vector<DateiZeile> zeilen = db_.dateien(abrechnung_id_);
    modell_->setzen(std::move(zeilen));
    tabelle_->zeile_waehlen(-1);
}

// The view's row number is used directly as an index into the model's rows, so both must keep the
// same order.
std::optional<std::int64_t> DateienDialog::gewaehlte_id() const
{
    const int zeile = tabelle_->gewaehlte_zeile();
    if (zeile < 0)
        return std::nullopt;
    return modell_->zeilen()[static_cast<std::size_t>(zeile)].id;
}

void DateienDialog::entfernen()
{
    const int zeile = tabelle_->gewaehlte_zeile();
    if (zeile < 0)
        return;
    // A copy, not a reference: the question below keeps processing events, and the name and id
    // must stay valid whatever happens to the model's rows meanwhile.
    const DateiZeile d = modell_->zeilen()[static_cast<std::size_t>(zeile)];
    const QPointer<DateienDialog> selbst(this);
    const bool ja = frage(this, u"Datei entfernen"_s,
                          u"Alle Positionen aus „%1“ aus dieser Abrechnung entfernen?\n"
                          u"Rückgängig mit Strg+Z (Bearbeiten ▸ Rückgängig)."_s
                              .arg(QString::fromStdString(d.dateiname)),
                          u"Ja"_s, u"Nein"_s, false);
    // The dialog may have been destroyed while the question was open. selbst is then null, and no
    // member may be touched any more.
    if (!selbst || !ja)
        return;
    try {
        db_.datei_entfernen(d.id);
    } catch (const PositionAbgerechnet& e) {
        // Its positions are settled by an issued Gutschrift: nothing was removed.
        warnung(this, u"Datei entfernen"_s, QString::fromStdString(e.what()));
        // Leaving here skips the flag and the reload, so a refused removal does not count as a
        // change and the selection stays.
        return;
    }
    // geaendert_ is what abbrechen() copies into the result; setting the result here as well keeps
    // entfernt() right if the dialog goes away without abbrechen().
    geaendert_ = true;
    result = true;
    laden();
}

void DateienDialog::abbrechen()
{
    result = geaendert_;
    destroy();
}

} // namespace vardelo::gui
