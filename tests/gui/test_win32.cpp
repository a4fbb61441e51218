// Windows owner and modality helpers: neutral off Windows, owner-and-disable on Windows.
#include "vardelo/gui/win95/win32.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QApplication>

#include <gtest/gtest.h>

using namespace vardelo::gui;

// Off Windows the helpers must leave the widgets alone: no handle even for a shown window, no lock
// taken, and bedienbar(false) without effect. The Modal still remembers its owner, and beenden()
// may be called repeatedly.
TEST(Modal, AusserhalbVonWindowsTutEsNichts)
{
    if (IS_WIN)
        GTEST_SKIP() << "nur ausserhalb von Windows";
    QWidget besitzer;
    QWidget fenster;
    besitzer.show();
    fenster.show();
    EXPECT_EQ(hwnd(&fenster), 0u);
    EXPECT_TRUE(ist_bedienbar(&besitzer));
    Modal sperre(&fenster, &besitzer);
    EXPECT_FALSE(sperre.gesperrt());
    EXPECT_EQ(sperre.besitzer, &besitzer);
    bedienbar(&besitzer, false);
    EXPECT_TRUE(ist_bedienbar(&besitzer));
    EXPECT_TRUE(besitzer.isEnabled()); // Qt's own enabled state is untouched
    sperre.beenden();
    sperre.beenden();
    EXPECT_TRUE(ist_bedienbar(&besitzer));
}

// The following run on Windows only, with real windows.
class AufWindows : public ::testing::Test {
protected:
    // A skip in SetUp() also keeps the test body from running, so the tests below need no platform
    // check of their own. Both windows are shown and their events processed before a test works
    // with them.
    void SetUp() override
    {
        if (!IS_WIN)
            GTEST_SKIP() << "nur unter Windows";
        besitzer.show();
        fenster.show();
        QApplication::processEvents();
    }
    // The fixture's widgets outlive the locals of a test body, so a Modal created there is
    // destroyed before its owner.
    QWidget besitzer;
    QWidget fenster;
};

// Only the Modal that actually disabled the owner may enable it again. The second finds it
// disabled already, holds no lock, and its beenden() therefore leaves the owner disabled until the
// first one ends.
TEST_F(AufWindows, ZweiSperrenAufDemselbenBesitzer)
{
    Modal erste(&fenster, &besitzer);
    EXPECT_TRUE(erste.gesperrt());
    EXPECT_FALSE(ist_bedienbar(&besitzer));
    QWidget zweites;
    zweites.show();
    Modal zweite(&zweites, &besitzer);
    EXPECT_FALSE(zweite.gesperrt()); // already disabled by the first
    zweite.beenden();
    EXPECT_FALSE(ist_bedienbar(&besitzer));
    erste.beenden();
    EXPECT_TRUE(ist_bedienbar(&besitzer));
}

// The first beenden() gives up the lock. A second call must not enable the owner again, since by
// then it may be disabled on someone else's behalf.
TEST_F(AufWindows, ZweimalBeendenGibtEinmalFrei)
{
    Modal sperre(&fenster, &besitzer);
    sperre.beenden();
    EXPECT_TRUE(ist_bedienbar(&besitzer));
    bedienbar(&besitzer, false); // someone else disables it meanwhile
    sperre.beenden();
    EXPECT_FALSE(ist_bedienbar(&besitzer));
    bedienbar(&besitzer, true);
}

TEST_F(AufWindows, OhneSperrenNurBesitzerSetzen)
{
    // With false as the third argument the owner stays usable and no lock is held.
    Modal sperre(&fenster, &besitzer, false);
    EXPECT_FALSE(sperre.gesperrt());
    EXPECT_TRUE(ist_bedienbar(&besitzer));
    EXPECT_NE(hwnd(&fenster), 0u);
}

// The owner is created on the heap so that it can be deleted while the lock is still active.
// beenden() then has nothing to enable, but must still drop its own lock state.
TEST_F(AufWindows, BeendenNachDemBesitzerIstHarmlos)
{
    auto* vergaenglich = new QWidget;
    vergaenglich->show();
    Modal sperre(&fenster, vergaenglich);
    delete vergaenglich;
    sperre.beenden();
    EXPECT_FALSE(sperre.gesperrt());
}
