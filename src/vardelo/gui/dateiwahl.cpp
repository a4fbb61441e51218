// The German dates of Qt's own file dialog (see dateiwahl.hpp).
#include "vardelo/gui/dateiwahl.hpp"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace vardelo::gui {

namespace {

// The file system model's column of the modification date.
constexpr int DATUM_SPALTE = 3;

class DeutscheDaten : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == DATUM_SPALTE)
            if (const auto* dateien = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return QLocale().toString(dateien->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

class DateiwahlWaechter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override
    {
        // Before the dialog is first shown; a native dialog ignores the proxy.
        if (ereignis->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(objekt); dialog && !dialog->proxyModel())
                dialog->setProxyModel(new DeutscheDaten(dialog));
        return false;
    }
};

} // namespace

void dateiwahl_deutsch(QObject* besitzer)
{
    qApp->installEventFilter(new DateiwahlWaechter(besitzer));
}

} // namespace vardelo::gui
