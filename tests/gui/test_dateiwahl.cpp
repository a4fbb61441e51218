// Where the program's file dialogs start: the folder chosen last time, else the user's Documents,
// never the working folder (a program started from the Start menu has its install folder there).
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fs = std::filesystem;
using namespace vardelo;
using namespace vardelo::gui;
using fensterhilfe::q;

namespace {

// A home folder of its own with a Documents folder, and a working folder elsewhere (the
// "program folder"), for one test; everything restored afterwards.
class EigenesHome {
public:
    EigenesHome() : alt_home_(qgetenv("HOME")), alt_xdg_(qgetenv("XDG_CONFIG_HOME")), alt_cwd_(QDir::currentPath())
    {
        fs::create_directories(dokumente());
        fs::create_directories(programmordner());
        qputenv("HOME", QByteArray::fromStdString(ordner_.pfad().string()));
        qunsetenv("XDG_CONFIG_HOME");
        QDir::setCurrent(q(programmordner()));
    }
    ~EigenesHome()
    {
        QDir::setCurrent(alt_cwd_);
        qputenv("HOME", alt_home_);
        if (alt_xdg_.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", alt_xdg_);
    }
    EigenesHome(const EigenesHome&) = delete;
    EigenesHome& operator=(const EigenesHome&) = delete;

    fs::path home() const { return ordner_.pfad(); }
    fs::path dokumente() const { return ordner_ / "Documents"; }
    fs::path programmordner() const { return ordner_ / "Programme" / "Vardelo"; }

private:
    testhilfe::TempOrdner ordner_;
    QByteArray alt_home_;
    QByteArray alt_xdg_;
    QString alt_cwd_;
};

// What a file dialog showed when it opened: its folder and, for a save, the proposed name.
struct Geoeffnet {
    QString ordner;
    QString name;
    QFileDialog::AcceptMode art = QFileDialog::AcceptOpen;
    QFileDialog::FileMode modus = QFileDialog::AnyFile;
};

// Runs befehl, which opens one file dialog, and cancels that dialog; what it showed, or nothing
// when no dialog came.
std::optional<Geoeffnet> dialog_ansehen(const std::function<void()>& befehl)
{
    std::optional<Geoeffnet> gesehen;
    QTimer fang;
    QObject::connect(&fang, &QTimer::timeout, [&] {
        if (auto* wahl = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            const auto* name = wahl->findChild<QLineEdit*>(q("fileNameEdit"));
            gesehen = Geoeffnet{wahl->directory().absolutePath(), name ? name->text() : QString(), wahl->acceptMode(),
                                wahl->fileMode()};
            wahl->reject();
        }
    });
    fang.start(5);
    befehl();
    fang.stop();
    return gesehen;
}

} // namespace

TEST(Startordner, ZuletztGewaehltSonstDokumenteNieDerArbeitsordner)
{
    EigenesHome h;
    const fs::path zuletzt = h.home() / "Abrechnungen 2026";
    fs::create_directories(zuletzt);
    testhilfe::schreibe_datei(zuletzt / "liste.csv", "x");
    // A folder of that name in the working folder: a relative path must not lead there.
    fs::create_directories(h.programmordner() / "Abrechnungen");
    const struct {
        QString zuletzt;
        fs::path erwartet;
    } faelle[] = {
        {QString(), h.dokumente()},
        {q(zuletzt), zuletzt},
        {q(zuletzt) + q("/"), zuletzt},
        {q(zuletzt / "liste.csv"), zuletzt},
        {q(zuletzt / "neu.db"), h.dokumente()},
        {q(h.home() / "weg"), h.dokumente()},
        {q(h.home() / "weg" / "neu.db"), h.dokumente()},
        {q("Abrechnungen"), h.dokumente()},
        {q("."), h.dokumente()},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(QDir(startordner(f.zuletzt)).absolutePath(), q(f.erwartet)) << f.zuletzt.toStdString();

    // Without a Documents folder: the home folder.
    fs::remove_all(h.dokumente());
    EXPECT_EQ(QDir(startordner({})).absolutePath(), q(h.home()));
    EXPECT_EQ(QDir(startordner(q("Abrechnungen"))).absolutePath(), q(h.home()));
}

// Every chooser of the program opens its dialog there, with nothing remembered and with a
// folder remembered.
TEST(Startordner, JedeDateiwahlOeffnetDort)
{
    EigenesHome h;
    const fs::path zuletzt = h.home() / "Sicherungen";
    fs::create_directories(zuletzt);
    const QString filter = q("Datenbank (*.db)");
    const struct {
        const char* name;
        std::function<void(const QString& zuletzt)> oeffnen;
        QFileDialog::AcceptMode art;
        QFileDialog::FileMode modus;
    } waehler[] = {
        {"dateien_oeffnen", [&](const QString& z) { dateien_oeffnen(nullptr, q("t"), z, filter); },
         QFileDialog::AcceptOpen, QFileDialog::ExistingFiles},
        {"datei_oeffnen", [&](const QString& z) { datei_oeffnen(nullptr, q("t"), z, filter); }, QFileDialog::AcceptOpen,
         QFileDialog::ExistingFile},
        {"ordner_waehlen", [&](const QString& z) { ordner_waehlen(nullptr, q("t"), z); }, QFileDialog::AcceptOpen,
         QFileDialog::Directory},
        {"datei_speichern",
         [&](const QString& z) {
             datei_speichern(nullptr, q("t"), z.isEmpty() ? q("s.db") : QDir(z).filePath(q("s.db")), filter, q("db"),
                             true);
         },
         QFileDialog::AcceptSave, QFileDialog::AnyFile},
    };
    for (const auto& w : waehler) {
        for (const auto& [z, erwartet] : {std::pair{QString(), h.dokumente()}, std::pair{q(zuletzt), zuletzt}}) {
            const auto gesehen = dialog_ansehen([&] { w.oeffnen(z); });
            ASSERT_TRUE(gesehen) << w.name;
            EXPECT_EQ(gesehen->ordner, q(erwartet)) << w.name << " " << z.toStdString();
            EXPECT_EQ(gesehen->art, w.art) << w.name;
            EXPECT_EQ(gesehen->modus, w.modus) << w.name;
            if (w.art == QFileDialog::AcceptSave)
                EXPECT_EQ(gesehen->name, q("s.db")) << w.name;
        }
    }
}

namespace {
struct DateiwahlApp : fensterhilfe::AppBasis {};
} // namespace

// The main window's backup and restore through the system's dialogs: Documents at first, then
// the folder of the backup just written, also after a restart.
TEST_F(DateiwahlApp, SicherungUndWiederherstellenBeginnenInDokumentenDannImLetztenOrdner)
{
    EigenesHome h;
    starten();
    auto sicherung = dialog_ansehen([&] { app->befehl_ausfuehren("sicherung"); });
    ASSERT_TRUE(sicherung);
    EXPECT_EQ(sicherung->ordner, q(h.dokumente()));
    EXPECT_EQ(sicherung->art, QFileDialog::AcceptSave);
    EXPECT_TRUE(sicherung->name.startsWith(q("Provisionen-Sicherung-"))) << sicherung->name.toStdString();
    auto einspielen = dialog_ansehen([&] { app->befehl_ausfuehren("wiederherstellen"); });
    ASSERT_TRUE(einspielen);
    EXPECT_EQ(einspielen->ordner, q(h.dokumente()));

    // A backup written elsewhere: both start there from now on.
    const fs::path woanders = h.home() / "USB";
    fs::create_directories(woanders);
    app->hooks().sicherung_ziel_waehlen = [&](QWidget*, const QString&, const QString& v) { return q(woanders) + q("/") + v; };
    fensterhilfe::mit_antworten([&] { app->befehl_ausfuehren("sicherung"); }, {fensterhilfe::bestaetigen()});
    app->hooks().sicherung_ziel_waehlen = nullptr;
    app->beenden();
    ASSERT_TRUE(fensterhilfe::warten_bis([this] { return root.isNull(); }));
    starten();
    sicherung = dialog_ansehen([&] { app->befehl_ausfuehren("sicherung"); });
    ASSERT_TRUE(sicherung);
    EXPECT_EQ(sicherung->ordner, q(woanders));
    einspielen = dialog_ansehen([&] { app->befehl_ausfuehren("wiederherstellen"); });
    ASSERT_TRUE(einspielen);
    EXPECT_EQ(einspielen->ordner, q(woanders));
}
