// "Verlauf": the history of one position, newest first: when, what was done, the payout before
// and after, the percentage and the dealer. It only shows; the store delivers the lines
// (Datenbank::verlauf) and the caller the names of the dealers.
#pragma once

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/db/schritt.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#include <QString>

class QLabel;

#include <cstdint>
#include <map>
#include <vector>

namespace vardelo::gui {

class ListenAnsicht;
class VerlaufModell;

class VerlaufDialog : public Dialog {
    Q_OBJECT
public:
    // `zeilen` oldest first, as the store gives them; `haendler_namen` by dealer id; `ursprung`
    // what a cancellation follows ("Storno zu …"), shown under the heading, empty for none.
    VerlaufDialog(QWidget* master, const PositionsZeile& position, std::vector<VerlaufZeile> zeilen,
                  const std::map<std::int64_t, QString>& haendler_namen, const QString& ursprung = {});
    ~VerlaufDialog() override;

    ListenAnsicht* tabelle() const { return tabelle_; }
    // The heading as shown: the position, its commission and what a cancellation follows.
    QString kopf_text() const;
    // The text of every line as shown, cells joined by " | ", newest first.
    QStringList zeilen_text() const;

private:
    VerlaufModell* modell_ = nullptr;
    QLabel* kopf_ = nullptr;
    ListenAnsicht* tabelle_ = nullptr;
};

} // namespace vardelo::gui
