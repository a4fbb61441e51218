// The German dates of Qt's own file dialog (see dateiwahl.hpp).
#include "vardelo/gui/dateiwahl.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>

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

// Runs the dialog; on the heap, because a shutdown may delete its owner while it waits.  The
// chosen files, empty when cancelled or gone.
QStringList ausfuehren(QFileDialog* roh)
{
    QPointer<QFileDialog> wahl = roh;
    const bool gewaehlt = wahl->exec() == QDialog::Accepted;
    if (!wahl)
        return {};
    const QStringList dateien = gewaehlt ? wahl->selectedFiles() : QStringList();
    delete wahl.data();
    return dateien;
}

QString erste(const QStringList& dateien)
{
    return dateien.isEmpty() ? QString() : dateien.constFirst();
}

} // namespace

void dateiwahl_deutsch(QObject* besitzer)
{
    qApp->installEventFilter(new DateiwahlWaechter(besitzer));
}

QString startordner(const QString& zuletzt)
{
    if (!zuletzt.isEmpty()) {
        const QFileInfo info(QDir::fromNativeSeparators(zuletzt));
        // A relative path would be read against the working folder, the very place to avoid.
        if (info.isAbsolute()) {
            if (info.isDir())
                return info.absoluteFilePath();
            if (info.isFile())
                return info.absolutePath();
        }
    }
    const QString dokumente = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!dokumente.isEmpty() && QFileInfo(dokumente).isDir())
        return dokumente;
    return QDir::homePath();
}

QStringList dateien_oeffnen(QWidget* eltern, const QString& titel, const QString& zuletzt, const QString& filter)
{
    auto* wahl = new QFileDialog(eltern, titel, startordner(zuletzt), filter);
    wahl->setFileMode(QFileDialog::ExistingFiles);
    return ausfuehren(wahl);
}

QString datei_oeffnen(QWidget* eltern, const QString& titel, const QString& zuletzt, const QString& filter)
{
    auto* wahl = new QFileDialog(eltern, titel, startordner(zuletzt), filter);
    wahl->setFileMode(QFileDialog::ExistingFile);
    return erste(ausfuehren(wahl));
}

QString ordner_waehlen(QWidget* eltern, const QString& titel, const QString& zuletzt)
{
    auto* wahl = new QFileDialog(eltern, titel, startordner(zuletzt));
    wahl->setFileMode(QFileDialog::Directory);
    wahl->setOption(QFileDialog::ShowDirsOnly);
    return erste(ausfuehren(wahl));
}

QString datei_speichern(QWidget* eltern, const QString& titel, const QString& vorschlag, const QString& filter,
                        const QString& endung, bool ueberschreiben_fragen)
{
    const QFileInfo name(QDir::fromNativeSeparators(vorschlag));
    // A bare name starts where nothing is remembered, a path in its folder.
    const QString ordner = name.isDir() ? vorschlag : name.isAbsolute() ? name.absolutePath() : QString();
    auto* wahl = new QFileDialog(eltern, titel, startordner(ordner), filter);
    wahl->setAcceptMode(QFileDialog::AcceptSave);
    if (!endung.isEmpty())
        wahl->setDefaultSuffix(endung);
    if (!ueberschreiben_fragen)
        wahl->setOption(QFileDialog::DontConfirmOverwrite);
    if (!vorschlag.isEmpty() && !name.isDir())
        wahl->selectFile(name.fileName());
    return erste(ausfuehren(wahl));
}

} // namespace vardelo::gui
