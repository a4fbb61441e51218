// Pixel icons drawn from text: 16 rows of 16 letters, each letter a colour of the icon palette.
#include "vardelo/gui/win95/win95.hpp"

#include <QPainter>

#include <stdexcept>

namespace vardelo::gui {

// Turns small text grids into images. A name is looked up in the icon table, icon_zeilen brings
// its text to exactly 16 rows of 16 letters, and icon_aus_text paints each letter that PALETTE
// knows as a square of pixels. make_icon joins these steps and throws for a name it does not find.
// Icons::operator() puts a cache of pixmaps in front, keyed by name and scale. Both tables are
// built on first use and handed out as const references.
const std::map<QChar, QColor>& PALETTE()
{
    // Case matters: 'y' is bright yellow and 'Y' its dark form, while 'b' is dark blue and 'B' the
    // bright one. The '.' used in the grids has no entry here on purpose: a missing entry is what
    // leaves a pixel transparent, so adding one would fill the background of the icons.
    static const std::map<QChar, QColor> palette{
        {u'k', QColor(0x00, 0x00, 0x00)}, {u'w', QColor(0xff, 0xff, 0xff)},
        {u'g', QColor(0xc0, 0xc0, 0xc0)}, {u'd', QColor(0x80, 0x80, 0x80)},
        {u'y', QColor(0xff, 0xff, 0x00)}, {u'Y', QColor(0x80, 0x80, 0x00)},
        {u'b', QColor(0x00, 0x00, 0x80)}, {u'B', QColor(0x00, 0x00, 0xff)},
        {u'R', QColor(0x80, 0x00, 0x00)}, {u'G', QColor(0x00, 0x80, 0x00)},
        {u'L', QColor(0x00, 0xff, 0x00)}, {u't', QColor(0x00, 0x80, 0x80)},
        {u'c', QColor(0x00, 0xff, 0xff)}, {u's', QColor(0xff, 0xcc, 0x99)},
        {u'o', QColor(0xff, 0x80, 0x00)}, {u'r', QColor(0xff, 0x00, 0x00)},
    };
    return palette;
}

const std::vector<std::pair<QString, QString>>& ICONS()
{
    // make_icon takes the first entry whose name matches, so a second entry with the same name
    // would not be reached. The indentation of the raw strings is free, because icon_zeilen trims
    // each row. Transparent pixels at a row's edge must therefore be written as dots: leading
    // spaces would be cut and the row would slide to the left.
    static const std::vector<std::pair<QString, QString>> icons{
        {QStringLiteral("neu"), QStringLiteral(R"(
            ..kkkkkkkkk.....
            ..kwwwwwwwkk....
            ..kwwwwwwwkwk...
            ..kwwwwwwwkkkk..
            ..kwwwwwwwwwwk..
            ..kwkkkkkkkwwk..
            ..kwwwwwwwwwwk..
            ..kwkkkkkkkkwk..
            ..kwwwwwwwwwwk..
            ..kwkkkkkkkkwk..
            ..kwwwwwwwwwwk..
            ..kwkkkkkwwwwk..
            ..kwwwwwwwwwwk..
            ..kwwwwwwwwwwk..
            ..kkkkkkkkkkkk..
            ................
        )")},
        {QStringLiteral("oeffnen"), QStringLiteral(R"(
            ................
            ..........kkk...
            .........k...k.k
            ..............kk
            .kkkk........kkk
            kyYyYk..........
            kYyYyYkkkkkkk...
            kyYyYyYyYyYyk...
            kYyYyYkkkkkkkkkk
            kyYyYkyyyyyyyyyk
            kYyYkyyyyyyyyyk.
            kyYkyyyyyyyyyk..
            kYkyyyyyyyyyk...
            kkyyyyyyyyyk....
            kkkkkkkkkkk.....
            ................
        )")},
        {QStringLiteral("import"), QStringLiteral(R"(
            ......kkkk......
            ......kGGk......
            ......kGGk......
            ......kGGk......
            ......kGGk......
            ...kkkkGGkkkk...
            ....kGGGGGGk....
            .....kGGGGk.....
            ......kGGk......
            .......kk.......
            kkkkkk....kkkkkk
            kwwwwwkkkkwwwwwk
            kwkkwwwwwwwwkkwk
            kwwwwwwwwwwwwwwk
            kkkkkkkkkkkkkkkk
            .ddddddddddddddd
        )")},
        {QStringLiteral("export"), QStringLiteral(R"(
            ................
            .kkkkkkkkkkkkkk.
            .kbwwwwwwwwwwbk.
            .kbwkkkkkkkkwbk.
            .kbwwwwwwwwwwbk.
            .kbwkkkkkkkkwbk.
            .kbwwwwwwwwwwbk.
            .kbbbbbbbbbbbbk.
            .kbbbbbbbbbbbbk.
            .kbbbggggggbbbk.
            .kbbbgkkgggbbbk.
            .kbbbgkkgggbbbk.
            .kbbbgkkgggbbbk.
            .kbbbggggggbbbk.
            .kkkkkkkkkkkkkk.
            ................
        )")},
        {QStringLiteral("haendler"), QStringLiteral(R"(
            ................
            .........kkkk...
            ........kssssk..
            ........kssssk..
            ...kkkk.kssssk..
            ..kssssk.kssk...
            ..kssssk.kkkkk..
            ..kssssk.kRRRRk.
            ...kssk.kRRRRRRk
            ..kkkkkkkRRRRRRk
            .kbbbbbbkRRRRRRk
            kbbbbbbbbkRRRRRk
            kbbbbbbbbkRRRRRk
            kbbbbbbbbkkkkkkk
            kbbbbbbbbk......
            kkkkkkkkkk......
        )")},
        {QStringLiteral("prozent"), QStringLiteral(R"(
            ................
            ..kkk......kk...
            .kwwwk....kk....
            .kwwwk....kk....
            .kwwwk...kk.....
            ..kkk...kk......
            ........kk......
            .......kk.......
            ......kk........
            ......kk..kkk...
            .....kk..kwwwk..
            ....kk...kwwwk..
            ....kk...kwwwk..
            ...kk.....kkk...
            ................
            ................
        )")},
        {QStringLiteral("rechner"), QStringLiteral(R"(
            ..kkkkkkkkkkkk..
            ..kddddddddddk..
            ..kdkkkkkkkkdk..
            ..kdkLLLLLLkdk..
            ..kdkkkkkkkkdk..
            ..kddddddddddk..
            ..kdwwdwwdrrdk..
            ..kddddddddddk..
            ..kdwwdwwdkkdk..
            ..kddddddddddk..
            ..kdwwdwwdkkdk..
            ..kddddddddddk..
            ..kdwwdwwdkkdk..
            ..kddddddddddk..
            ..kkkkkkkkkkkk..
            ................
        )")},
        {QStringLiteral("info"), QStringLiteral(R"(
            .....kkkkkk.....
            ...kkBBBBBBkk...
            ..kBBBBwwBBBBk..
            .kBBBBBwwBBBBBk.
            .kBBBBBBBBBBBBk.
            kBBBBBwwwBBBBBBk
            kBBBBBBwwBBBBBBk
            kBBBBBBwwBBBBBBk
            kBBBBBBwwBBBBBBk
            kBBBBBBwwBBBBBBk
            .kBBBBBwwBBBBBk.
            .kBBBBwwwwBBBBk.
            ..kBBBBBBBBBBk..
            ...kkBBBBBBkk...
            .....kkkkkk.....
            ................
        )")},
        {QStringLiteral("warnung"), QStringLiteral(R"(
            .......kk.......
            ......kyyk......
            ......kyyk......
            .....kyyyyk.....
            .....kykkyk.....
            ....kyykkyyk....
            ....kyykkyyk....
            ...kyyykkyyyk...
            ...kyyykkyyyk...
            ..kyyyykkyyyyk..
            ..kyyyyyyyyyyk..
            .kyyyyykkyyyyyk.
            .kyyyyykkyyyyyk.
            kyyyyyyyyyyyyyyk
            kkkkkkkkkkkkkkkk
            ................
        )")},
        {QStringLiteral("fehler"), QStringLiteral(R"(
            .....kkkkkk.....
            ...kkrrrrrrkk...
            ..krrrrrrrrrrk..
            .krrrrrrrrrrrrk.
            .krrwwrrrrwwrrk.
            krrrrwwrrwwrrrrk
            krrrrrwwwwrrrrrk
            krrrrrrwwrrrrrrk
            krrrrrwwwwrrrrrk
            krrrrwwrrwwrrrrk
            .krrwwrrrrwwrrk.
            .krrrrrrrrrrrrk.
            ..krrrrrrrrrrk..
            ...kkrrrrrrkk...
            .....kkkkkk.....
            ................
        )")},
        {QStringLiteral("frage"), QStringLiteral(R"(
            .....kkkkkk.....
            ...kkwwwwwwkk...
            ..kwwwwwwwwwwk..
            .kwwwwBBBBwwwwk.
            .kwwwBBwwBBwwwk.
            kwwwwBBwwBBwwwwk
            kwwwwwwwBBwwwwwk
            kwwwwwwBBwwwwwwk
            kwwwwwwBBwwwwwwk
            kwwwwwwwwwwwwwwk
            .kwwwwwBBwwwwwk.
            .kwwwwwBBwwwwwk.
            ..kwwwwwwwwwwk..
            ...kkwwwwwwkk...
            .....kkkkkk.....
            ................
        )")},
        {QStringLiteral("birne"), QStringLiteral(R"(
            .....kkkkkk.....
            ....kyyyyyyk....
            ...kywwyyyyyk...
            ..kywwyyyyyyyk..
            ..kywyyyyyyyyk..
            ..kyyyyyyyyyyk..
            ..kyyyyyyyyyyk..
            ...kyyyyyyyyk...
            ....kyyyyyyk....
            .....kyyyyk.....
            .....kggggk.....
            .....kddddk.....
            .....kggggk.....
            .....kddddk.....
            ......kkkk......
            ................
        )")},
        {QStringLiteral("app"), QStringLiteral(R"(
            .........d......
            ....ddddddd.....
            ....dgggggd.....
            ....dLLLLLd.....
            ....dLLLLLd.....
            ....dgggggd.....
            ....dwgwgwd.....
            ....dgggggd.....
            ....dwgwgwd.....
            ....dgggggd.....
            ....dwgwgwd.....
            ....ddddddd.....
            ..cccccccccccc..
            .tttttttttttttt.
            .tyyyyyyyyyyyyt.
            tttttttttttttttt
        )")},
    };
    return icons;
}

// Whatever the text holds, the result has 16 rows of 16 characters. icon_aus_text indexes rows and
// columns without a check of its own and depends on this.
QStringList icon_zeilen(const QString& text)
{
    QStringList zeilen;
    for (const QString& roh : text.split(u'\n')) {
        const QString zeile = roh.trimmed();
        // Drops the line break after the opening bracket and the indentation before the closing
        // one. It also means that an empty row inside a picture has to be written as dots; left
        // blank, it would vanish and the rows below would move up.
        if (zeile.isEmpty())
            continue;
        // The last argument also cuts rows that are too long: "kk" becomes "kk" plus 14 dots, and
        // a row of 20 letters loses its last four.
        zeilen.append(zeile.leftJustified(16, u'.', true));
        if (zeilen.size() == 16)
            break;
    }
    // Short pictures are filled up at the bottom. An empty text ends here as 16 rows of dots,
    // which gives a fully transparent icon.
    while (zeilen.size() < 16)
        zeilen.append(QString(16, u'.'));
    return zeilen;
}

// Each letter becomes a block of scale by scale pixels. With scale 2 the image is 32 x 32, and the
// letter in column 3 of row 1 covers the 2 x 2 block that starts at (6, 2).
QImage icon_aus_text(const QString& text, int scale)
{
    // Zero or a negative scale would give a null image that cannot be painted on, so it is raised
    // to 1.
    scale = std::max(1, scale);
    QImage bild(16 * scale, 16 * scale, QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels. The loop below skips the dots, so they get their
    // transparency only from this fill.
    bild.fill(Qt::transparent);
    // Declared after the image and thus destroyed before it; a painter must not outlive the device
    // it paints on.
    QPainter maler(&bild);
    const QStringList zeilen = icon_zeilen(text);
    const auto& palette = PALETTE();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A letter without a colour is treated like a dot, so a typing error in a grid shows
            // up as a hole and not as an exception.
            const auto farbe = palette.find(zeilen[y][x]);
            if (farbe != palette.end())
                maler.fillRect(x * scale, y * scale, scale, scale, farbe->second);
        }
    }
    return bild;
}

// The name must match exactly, including case. The scale is passed on as it is, since
// icon_aus_text sets its lower limit.
QImage make_icon(const QString& name, int scale)
{
    for (const auto& [icon_name, text] : ICONS()) {
        if (icon_name == name)
            return icon_aus_text(text, scale);
    }
    throw std::invalid_argument("Unbekanntes Symbol: " + name.toStdString());
}

QPixmap Icons::operator()(const QString& name, int scale)
{
    // The key holds the scale as requested, before icon_aus_text adjusts it: 0 and 1 give equal
    // pictures but take two entries.
    const auto schluessel = std::make_pair(name, scale);
    auto gefunden = bilder_.find(schluessel);
    // The picture is made before emplace runs, so an unknown name throws out of here and leaves no
    // entry behind. A later call with the same name searches and throws again.
    if (gefunden == bilder_.end())
        gefunden = bilder_.emplace(schluessel, QPixmap::fromImage(make_icon(name, scale))).first;
    return gefunden->second;
}

} // namespace vardelo::gui
