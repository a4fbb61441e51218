// Writes the program's pixel icon "app" as PNG files for the desktop's icon theme, drawn by the same
// code as the window icon so the two never differ. Every size is a whole-number multiple of the
// 16-pixel original: each pixel becomes a square block, nothing is smoothed.
//
//   vardelo_symbol ZIELORDNER NAME   writes ZIELORDNER/<n>x<n>/apps/NAME.png for every size below
//   vardelo_symbol --ico DATEI       writes the Windows program icon (16, 32, 48 and 256 pixels)

#include <cstdint>
#include <cstdio>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include "vardelo/gui/win95/win95.hpp"

namespace {

void klein_endian(QByteArray& aus, std::uint32_t wert, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        aus.append(static_cast<char>((wert >> (8 * i)) & 0xFF));
}

// An .ico file whose images are PNG-compressed, as Windows reads them since Vista: a directory
// of entries (width and height 0 stand for 256), then the PNG files one after another.
int ico_schreiben(const QString& datei)
{
    std::vector<QByteArray> bilder;
    for (const int groesse : {16, 32, 48, 256}) {
        QByteArray png;
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        vardelo::gui::make_icon(QStringLiteral("app"), groesse / 16).save(&puffer, "PNG");
        bilder.push_back(png);
    }
    QByteArray aus;
    klein_endian(aus, 0, 2);  // reserved
    klein_endian(aus, 1, 2);  // type: icon
    klein_endian(aus, static_cast<std::uint32_t>(bilder.size()), 2);
    std::uint32_t abstand = 6 + 16 * static_cast<std::uint32_t>(bilder.size());
    int i = 0;
    for (const int groesse : {16, 32, 48, 256}) {
        const QByteArray& png = bilder[static_cast<std::size_t>(i++)];
        klein_endian(aus, groesse == 256 ? 0 : static_cast<std::uint32_t>(groesse), 1);
        klein_endian(aus, groesse == 256 ? 0 : static_cast<std::uint32_t>(groesse), 1);
        klein_endian(aus, 0, 1);   // no palette
        klein_endian(aus, 0, 1);   // reserved
        klein_endian(aus, 1, 2);   // colour planes
        klein_endian(aus, 32, 2);  // bits per pixel
        klein_endian(aus, static_cast<std::uint32_t>(png.size()), 4);
        klein_endian(aus, abstand, 4);
        abstand += static_cast<std::uint32_t>(png.size());
    }
    for (const QByteArray& png : bilder)
        aus.append(png);
    QSaveFile ziel(datei);
    if (!ziel.open(QIODevice::WriteOnly) || ziel.write(aus) != aus.size() || !ziel.commit()) {
        std::fprintf(stderr, "Kann %s nicht schreiben\n", qPrintable(datei));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--ico")
        return ico_schreiben(QString::fromLocal8Bit(argv[2]));
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: vardelo_symbol ZIELORDNER NAME | vardelo_symbol --ico DATEI\n");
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
