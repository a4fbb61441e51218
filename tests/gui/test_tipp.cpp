// The tip of the day: rotation through tipp_nr, the start flag, the picture and its fallback.
#include "vardelo/config.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include "fensterhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace Qt::StringLiterals;

namespace {

// Base of the TEST_F cases below. GoogleTest builds a new object for each test, so each one starts
// from its own DEFAULTS() and a changed tipp_nr cannot leak into the next test.
struct Tipp : FensterBasis {
    Einstellungen einstellungen = DEFAULTS();
};

} // namespace

TEST(Tipps, ZwoelfTippsOhneDoppelte)
{
    // An ASSERT, because the lines below index the list directly and would read past the end of a
    // shorter one. Twelve is also the modulus behind the expected values in the rotation tests.
    ASSERT_EQ(TIPPS().size(), 12u);
    EXPECT_EQ(TIPPS().front().left(40), u"Sie können mehrere Dateien gleichzeitig "_s);
    EXPECT_EQ(TIPPS()[4], u"Eine Position soll gar nicht ausgezahlt werden? Rechtsklick ▸ „Auszahlung 0 €“."_s);
    EXPECT_EQ(TIPPS().back(),
              u"Ein Händler wurde erst nach dem Import angelegt? Kein Problem – die Zuordnung passt sich sofort an."_s);
}

// The constructor alone picks the tip and writes the next number back into the caller's settings;
// zeigen() is not called here. The index is the stored number modulo 12, always brought into 0 to
// 11, so -13 gives -13 + 24 = 11. A value that is not a whole number counts as 0: 2.5 shows tip 0,
// not tip 2.
TEST_F(Tipp, RotationUeberTippNr)
{
    struct Fall {
        const char* name;
        std::optional<Einstellungen> tipp_nr; // nullopt: missing
        int gezeigt;                          // index of the tip shown
        // One more than the index shown and not reduced, so tip 11 stores 12, which the next
        // opening reads as tip 0.
        std::int64_t gespeichert;
    };
    // The two extremes check the modulo without overflow. The int64 minimum leaves -8, which
    // becomes 4. The uint64 maximum leaves 3; squeezed into a signed 64-bit value it would turn
    // into -1 and show tip 11 instead.
    const std::vector<Fall> faelle{
        {"fehlt", std::nullopt, 0, 1},
        {"0", Einstellungen(0), 0, 1},
        {"11", Einstellungen(11), 11, 12},
        {"12", Einstellungen(12), 0, 1},
        {"25", Einstellungen(25), 1, 2},
        {"-1", Einstellungen(-1), 11, 12},
        {"-13", Einstellungen(-13), 11, 12},
        {"int64 min", Einstellungen(std::numeric_limits<std::int64_t>::min()), 4, 5},
        {"uint64 max", Einstellungen(std::numeric_limits<std::uint64_t>::max()), 3, 4},
        {"Text", Einstellungen("drei"), 0, 1},
        {"Bruch", Einstellungen(2.5), 0, 1},
        {"null", Einstellungen(nullptr), 0, 1},
    };
    for (const Fall& f : faelle) {
        Einstellungen e = DEFAULTS();
        if (f.tipp_nr)
            e["tipp_nr"] = *f.tipp_nr;
        TippDesTages d(&fenster, e);
        EXPECT_EQ(d.tipp(), f.gezeigt) << f.name;
        // The tip's text, a number and its "%" joined by a no-break space.
        EXPECT_EQ(d.tipp_label()->text(), zusammenhalten(TIPPS()[static_cast<std::size_t>(f.gezeigt)])) << f.name;
        EXPECT_EQ(e["tipp_nr"], f.gespeichert) << f.name;
    }
}

// One settings object passes through three dialogs. 11 shows tip 11 and stores 12, 12 shows tip 0
// and stores 1, 1 shows tip 1 and stores 2.
TEST_F(Tipp, JedeOeffnungZeigtDenNaechsten)
{
    einstellungen["tipp_nr"] = 11;
    std::vector<int> gezeigt;
    for (int i = 0; i < 3; ++i) {
        TippDesTages d(&fenster, einstellungen);
        // Has to be arranged before zeigen(), because this key press is what closes the dialog
        // that zeigen() opens.
        danach([&] { QTest::keyClick(&d, Qt::Key_Escape); });
        EXPECT_FALSE(d.zeigen().isValid()); // no result
        gezeigt.push_back(d.tipp());
    }
    EXPECT_EQ(gezeigt, (std::vector<int>{11, 0, 1}));
    EXPECT_EQ(einstellungen["tipp_nr"], 2);
}

// Opening at 5 stores 6. The clicks then show 6 to 11 and 0 to 5, storing 7 to 12 and 1 to 6, so
// the twelfth click ends on the first text with 6 stored again.
TEST_F(Tipp, ZwoelfmalNaechsterTippBringtDenErstenZurueck)
{
    einstellungen["tipp_nr"] = 5;
    TippDesTages d(&fenster, einstellungen);
    const QString anfang = d.tipp_label()->text();
    const QSize groesse = d.sizeHint();
    QPushButton* naechster = knopf_mit_text(&d, u"Nächster Tipp"_s);
    ASSERT_TRUE(naechster);
    QStringList gesehen{anfang};
    for (int i = 0; i < 12; ++i) {
        naechster->click();
        gesehen << d.tipp_label()->text();
        // Long and short tips alike: the dialog keeps its size.
        EXPECT_EQ(d.sizeHint(), groesse) << i;
    }
    EXPECT_EQ(gesehen.back(), anfang);
    // The list holds 13 texts, the first one repeated at the end. Twelve different ones mean that
    // no tip was skipped or shown twice on the way round.
    EXPECT_EQ(QSet<QString>(gesehen.begin(), gesehen.end()).size(), 12);
    EXPECT_EQ(einstellungen["tipp_nr"], 6);
}

// Each case sets the box to the opposite of its state at opening, so a way of closing that failed
// to store the switch would leave a wrong value behind.
TEST_F(Tipp, StartschalterWirdBeimSchliessenGespeichert)
{
    struct Fall {
        const char* name;
        std::optional<bool> vorher; // nullopt: missing
        bool anhaken;
        std::function<void(TippDesTages&)> schliessen;
    };
    const auto escape = [](TippDesTages& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    const std::vector<Fall> faelle{
        {"Escape nach Abwählen", std::nullopt, false, escape},
        {"Schließen", true, false, [](TippDesTages& d) { knopf_mit_text(&d, u"Schließen"_s)->click(); }},
        {"Return", false, true, [](TippDesTages& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Schließfeld", true, false, [](TippDesTages& d) { d.close(); }},
        {"abbrechen", false, true, [](TippDesTages& d) { d.abbrechen(); }},
    };
    for (const Fall& f : faelle) {
        Einstellungen e = DEFAULTS();
        if (f.vorher)
            e["tipps_beim_start"] = *f.vorher;
        TippDesTages d(&fenster, e);
        // A missing setting counts as switched on, so the box starts ticked.
        EXPECT_EQ(d.start_box()->isChecked(), f.vorher.value_or(true)) << f.name;
        EXPECT_TRUE(knopf_mit_text(&d, u"Schließen"_s)->isDefault());
        danach([&] {
            d.start_box()->setChecked(f.anhaken);
            f.schliessen(d);
        });
        EXPECT_FALSE(d.zeigen().isValid()) << f.name;
        // Closing tears the dialog down, while the C++ object d lives on until the end of the loop
        // body and can still be asked.
        EXPECT_TRUE(d.ist_zerstoert()) << f.name;
        EXPECT_EQ(e["tipps_beim_start"], f.anhaken) << f.name;
    }
}

// A picture that cannot be loaded is replaced by the bulb icon, and bild_ok() tells the two
// situations apart.
TEST_F(Tipp, BildAusDemProgrammUndBirneAlsErsatz)
{
    TippDesTages mit(&fenster, einstellungen);
    EXPECT_TRUE(mit.bild_ok());
    const QImage eigenes(QString::fromLatin1(TIPP_BILD));
    ASSERT_FALSE(eigenes.isNull());
    EXPECT_EQ(mit.bild_label()->pixmap().size(), eigenes.size());
    EXPECT_GT(eigenes.width(), 48); // not the bulb

    QTemporaryDir ordner;
    ASSERT_TRUE(ordner.isValid());
    const QString kaputt = ordner.filePath(u"tipp.png"_s);
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // dialog tries to read it. The file exists but cannot be decoded, unlike the path that was
    // never created.
    std::ofstream(kaputt.toStdString()) << "kein PNG";
    // 16 pixels times 3 gives the 48 expected below. Both images are brought to ARGB32 because
    // QImage compares unequal when the formats differ, and the way through a pixmap may change the
    // format.
    const QImage birne = make_icon(u"birne"_s, 3).convertToFormat(QImage::Format_ARGB32);
    for (const QString& pfad : {ordner.filePath(u"fehlt.png"_s), kaputt, QString()}) {
        TippDesTages ohne(&fenster, einstellungen, pfad);
        EXPECT_FALSE(ohne.bild_ok()) << pfad.toStdString();
        const QImage gezeigt = ohne.bild_label()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(gezeigt.size(), QSize(48, 48));
        EXPECT_EQ(gezeigt, birne) << pfad.toStdString();
        // The dialog works as usual.
        danach([&] { knopf_mit_text(&ohne, u"Nächster Tipp"_s)->click(); ohne.abbrechen(); });
        ohne.zeigen();
    }
}
