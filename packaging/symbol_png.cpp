// Writes the program's pixel icon "app" as PNG files for the desktop's icon theme, drawn by the same
// code as the window icon so the two never differ. Every size is a whole-number multiple of the
// 16-pixel original: each pixel becomes a square block, nothing is smoothed.
//
//   vardelo_symbol ZIELORDNER NAME   writes ZIELORDNER/<n>x<n>/apps/NAME.png for every size below

#include <cstdio>

#include <QDir>
#include <QImage>
#include <QString>

#include "vardelo/gui/win95.hpp"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: vardelo_symbol ZIELORDNER NAME\n");
        return 2;
    }
    const QString ziel = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int groesse : {16, 32, 48, 64, 128, 256}) {
        const QImage bild = vardelo::gui::make_icon(QStringLiteral("app"), groesse / 16);
        const QString ordner = QStringLiteral("%1/%2x%2/apps").arg(ziel).arg(groesse);
        const QString datei = QStringLiteral("%1/%2.png").arg(ordner, name);
        if (!QDir().mkpath(ordner) || !bild.save(datei, "PNG")) {
            std::fprintf(stderr, "Kann %s nicht schreiben\n", qPrintable(datei));
            return 1;
        }
    }
    return 0;
}
