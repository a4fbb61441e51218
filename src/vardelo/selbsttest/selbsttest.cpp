// The whole self-check run: base folder, both scenarios, result file and exit code.
#include "vardelo/selbsttest/selbsttest.hpp"

#include "vardelo/pfad.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <iostream>
#include <stdexcept>

namespace vardelo::selbsttest {

namespace {

// A new folder in the system's temporary folder, left in place for inspection.
std::filesystem::path basisordner()
{
    // Qt falls back to an empty path (the file system's root) for a TMPDIR that does not exist.
    QString temp = QDir::tempPath();
#ifndef _WIN32
    if (const QString tmpdir = qEnvironmentVariable("TMPDIR"); !tmpdir.isEmpty())
        temp = QDir::cleanPath(tmpdir);
#endif
    const auto fehlt = [&temp] {
        return std::runtime_error("Der Ordner für den Selbsttest kann in „" + temp.toStdString() +
                                  "“ nicht angelegt werden.");
    };
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        throw fehlt();
    QTemporaryDir ordner(temp + QStringLiteral("/vardelo-selbsttest-XXXXXX"));
    if (!ordner.isValid())
        throw fehlt();
    ordner.setAutoRemove(false);
    return pfad_aus_utf8(ordner.path().toStdString());
}

QString als_text(const std::filesystem::path& pfad)
{
    return QString::fromStdString(utf8_aus_pfad(pfad));
}

// Whether the result file can be written at all: there is no point in running first.
bool schreibbar(const std::filesystem::path& ziel)
{
    QSaveFile datei(als_text(ziel));
    if (!datei.open(QIODevice::WriteOnly))
        return false;
    datei.cancelWriting();
    return true;
}

bool schreiben(const std::filesystem::path& ziel, const QString& text)
{
    // Written beside the target and renamed over it: an old result is replaced whole or not at all.
    QSaveFile datei(als_text(ziel));
    if (!datei.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (datei.write(bytes) != bytes.size()) {
        datei.cancelWriting();
        return false;
    }
    return datei.commit();
}

void nicht_schreibbar(const std::filesystem::path& ziel)
{
    std::cerr << "Selbsttest: Die Ergebnisdatei „" << utf8_aus_pfad(ziel) << "“ kann nicht geschrieben werden.\n";
}

} // namespace

QString ergebnis_text(const QStringList& fehler)
{
    if (fehler.isEmpty())
        return QStringLiteral("OK\n");
    return QStringLiteral("FEHLER\n\n") + fehler.join(QStringLiteral("\n\n"));
}

int ausfuehren(const std::filesystem::path& ergebnisdatei, const Optionen& optionen)
{
    if (!schreibbar(ergebnisdatei)) {
        nicht_schreibbar(ergebnisdatei);
        return 1;
    }
    // Whatever escapes outside the scenarios' steps ends the run as one error.
    QStringList fehler;
    try {
        std::filesystem::path basis = optionen.basis;
        if (basis.empty())
            basis = basisordner();
        else
            std::filesystem::create_directories(basis);
        szenarien(basis, optionen, fehler);
    } catch (...) {
        // Recorded, not swallowed: it is the run's result.
        fehler << fehlertext(gui::fehlerbericht(std::current_exception()));
    }
    // The result file and the exit code; a result that cannot be written goes to stderr.
    const QString text = ergebnis_text(fehler);
    if (!schreiben(ergebnisdatei, text)) {
        nicht_schreibbar(ergebnisdatei);
        std::cerr << text.toStdString() << '\n';
        return 1;
    }
    return fehler.isEmpty() ? 0 : 1;
}

} // namespace vardelo::selbsttest
