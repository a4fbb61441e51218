// One window per application folder: the start's lock file and socket in this process, the
// program itself started twice, a killed one taken over, and the running window taking the files
// of a later start.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/start/instanz.hpp"

#include "app_basis.hpp"
#include "laufwerk.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A statement fixture written under that name with its period moved into October 2026, the
// month of the example settlement, so that it goes there without a question.
void im_oktober(const char* fixture, const fs::path& ziel, const std::string& zeitraum = "2026-10")
{
    std::string text = testhilfe::lies_datei(testhilfe::testdaten(fixture));
    for (std::size_t p = text.find("2024-03"); p != std::string::npos; p = text.find("2024-03", p + zeitraum.size()))
        text.replace(p, 7, zeitraum);
    testhilfe::schreibe_datei(ziel, text);
}

// A later start in a thread of its own, while this thread's event loop answers as the running
// program's does.
struct ZweiterStart {
    Instanz::Rolle rolle = Instanz::Rolle::Erste;
    qint64 andere_pid = 0;

    ZweiterStart(const fs::path& ordner, const QStringList& dateien)
    {
        std::atomic<bool> fertig = false;
        std::thread start([&] {
            Instanz zweite(ordner);
            rolle = zweite.anmelden(dateien, 5s);
            andere_pid = zweite.andere_pid();
            fertig = true;
        });
        warten_bis([&] { return fertig.load(); }, 10000);
        start.join();
    }
};

QProcess* programm(const fs::path& home, const QStringList& argumente, QObject* eltern)
{
    auto* p = new QProcess(eltern);
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(q("VARDELO_HOME"), q(home));
    umgebung.insert(q("QT_QPA_PLATFORM"), q("offscreen"));
    p->setProcessEnvironment(umgebung);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(q(testhilfe::vardelo_programm()), argumente);
    return p;
}

// The imported files' names in import order, read afresh; empty while the file cannot be read.
std::vector<std::string> importiert(const fs::path& db)
{
    try {
        Datenbank leser(db);
        std::vector<std::string> namen;
        for (const auto& a : leser.abrechnungen())
            for (const DateiZeile& d : leser.dateien(a.id))
                namen.push_back(d.dateiname);
        return namen;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// ---- The lock and the socket ------------------------------------------------------------------------

TEST(Instanz, ZweiterStartUebergibtSeineDateienDerErsten)
{
    testhilfe::TempOrdner ordner;
    testhilfe::schreibe_datei(ordner / "woche1.csv", "x");
    Instanz erste(ordner.pfad());
    ASSERT_EQ(erste.anmelden({}), Instanz::Rolle::Erste);
    EXPECT_TRUE(fs::exists(ordner / "vardelo.lock"));

    // Starts before the window takes them are kept for it; files that are gone are left out.
    const ZweiterStart mit_dateien(ordner.pfad(), {q(ordner / "woche1.csv"), q(ordner / "fehlt.csv")});
    EXPECT_EQ(mit_dateien.rolle, Instanz::Rolle::Uebergeben);
    EXPECT_EQ(mit_dateien.andere_pid, QCoreApplication::applicationPid());
    std::vector<QStringList> empfangen;
    erste.empfangen([&](const QStringList& dateien) { empfangen.push_back(dateien); });
    EXPECT_EQ(empfangen, std::vector<QStringList>{QStringList{q(ordner / "woche1.csv")}});

    // Without files: only to the front.
    const ZweiterStart ohne(ordner.pfad(), {});
    EXPECT_EQ(ohne.rolle, Instanz::Rolle::Uebergeben);
    ASSERT_EQ(empfangen.size(), 2U);
    EXPECT_TRUE(empfangen[1].isEmpty());

    // Another application folder is another instance.
    testhilfe::TempOrdner anderer;
    EXPECT_NE(Instanz::socket_name(anderer.pfad()), Instanz::socket_name(ordner.pfad()));
    Instanz dort(anderer.pfad());
    EXPECT_EQ(dort.anmelden({}), Instanz::Rolle::Erste);
}

// A running program holds the folder but does not answer (it has no socket): the later start
// waits its patience out and says so instead of opening a second window.
TEST(Instanz, LaufendeDieNichtAntwortet)
{
    testhilfe::TempOrdner ordner;
    QLockFile laufende(q(ordner / "vardelo.lock"));
    laufende.setStaleLockTime(0);
    ASSERT_TRUE(laufende.tryLock());
    Instanz spaete(ordner.pfad());
    EXPECT_EQ(spaete.anmelden({q(ordner / "woche1.csv")}, 300ms), Instanz::Rolle::KeineAntwort);
    EXPECT_EQ(spaete.andere_pid(), QCoreApplication::applicationPid());
}

// A write-protected application folder holds no lock: every start opens its window, as before,
// and none takes the socket of the one already running.
TEST(Instanz, SchreibgeschuetzterOrdnerOhneSperre)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    testhilfe::TempOrdner basis;
    const fs::path ordner = basis / "nur-lesen";
    fs::create_directory(ordner);
    testhilfe::Schreibschutz schutz(ordner);
    Instanz erste(ordner);
    ASSERT_EQ(erste.anmelden({}, 300ms), Instanz::Rolle::Erste);
    std::vector<QStringList> empfangen;
    erste.empfangen([&](const QStringList& dateien) { empfangen.push_back(dateien); });
    Instanz zweite(ordner);
    EXPECT_EQ(zweite.anmelden({}, 300ms), Instanz::Rolle::Erste);
    EXPECT_FALSE(fs::exists(ordner / "vardelo.lock"));

    // The first one's socket still answers.
    std::atomic<bool> fertig = false;
    QByteArray antwort;
    std::thread start([&] {
        QLocalSocket socket;
        socket.connectToServer(Instanz::socket_name(ordner));
        if (socket.waitForConnected(3000)) {
            socket.write("{\"dateien\": []}\n");
            socket.waitForBytesWritten(3000);
            while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
            }
            antwort = socket.readLine();
        }
        fertig = true;
    });
    warten_bis([&] { return fertig.load(); }, 10000);
    start.join();
    EXPECT_EQ(antwort, QByteArray("OK\n"));
    EXPECT_EQ(empfangen.size(), 1U);
}

// ---- The program started twice ------------------------------------------------------------------------

struct ProgrammTest : AppBasis {
    QObject prozesse;
};

TEST_F(ProgrammTest, ZweiterStartImportiertInsOffeneFenster)
{
    beispiel();
    im_oktober("csv/freenet_utf8.csv", home / "woche1.csv");
    const fs::path db = home / "provisionen.db";
    QProcess* erste = programm(home, {}, &prozesse);
    ASSERT_TRUE(erste->waitForStarted());
    ASSERT_TRUE(warten_bis([&] { return fs::exists(home / "vardelo.lock"); }, 10000));

    // A later start with a statement file hands it over and ends; the window imports it (its
    // report then waits for the user).
    QProcess* zweite = programm(home, {q(home / "woche1.csv")}, &prozesse);
    ASSERT_TRUE(zweite->waitForFinished(20000));
    EXPECT_EQ(zweite->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zweite->exitCode(), 0);
    ASSERT_TRUE(warten_bis([&] { return importiert(db).size() == 2; }, 20000));
    EXPECT_EQ(importiert(db), (std::vector<std::string>{"a.csv", "woche1.csv"}));

    // Without files it only brings the window to the front.
    QProcess* dritte = programm(home, {}, &prozesse);
    ASSERT_TRUE(dritte->waitForFinished(20000));
    EXPECT_EQ(dritte->exitCode(), 0);
    EXPECT_EQ(importiert(db).size(), 2U);
    EXPECT_EQ(erste->state(), QProcess::Running);

    // Reading statements on the command line has nothing to do with the window.
    QProcess* pruefen = programm(home, {q("--pruefen"), q(home / "woche1.csv")}, &prozesse);
    ASSERT_TRUE(pruefen->waitForFinished(20000));
    EXPECT_EQ(pruefen->exitCode(), 0);
    EXPECT_TRUE(pruefen->readAllStandardOutput().contains("woche1.csv"));

    // An ordered end gives the folder free.
    erste->terminate();
    ASSERT_TRUE(erste->waitForFinished(20000));
    EXPECT_EQ(erste->exitCode(), 0);
    EXPECT_FALSE(fs::exists(home / "vardelo.lock"));
}

// A window killed without a chance to clean up leaves its lock and socket; the next start takes
// them over and is the one later starts find.
TEST_F(ProgrammTest, GetoetetesFensterWirdAbgeloest)
{
    beispiel();
    QProcess* erste = programm(home, {}, &prozesse);
    ASSERT_TRUE(erste->waitForStarted());
    ASSERT_TRUE(warten_bis([&] { return fs::exists(home / "vardelo.lock"); }, 10000));
    erste->kill();
    ASSERT_TRUE(erste->waitForFinished(10000));
    EXPECT_EQ(erste->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(fs::exists(home / "vardelo.lock"));

    Instanz neue(home);
    ASSERT_EQ(neue.anmelden({}, 2s), Instanz::Rolle::Erste);
    std::vector<QStringList> empfangen;
    neue.empfangen([&](const QStringList& dateien) { empfangen.push_back(dateien); });
    QProcess* spaetere = programm(home, {}, &prozesse);
    ASSERT_TRUE(warten_bis([&] { return spaetere->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(spaetere->exitCode(), 0);
    EXPECT_EQ(empfangen, std::vector<QStringList>{QStringList{}});
}

// ---- The running window ------------------------------------------------------------------------------

struct FremdstartTest : AppBasis {};

// To the front from the taskbar; files handed over while a dialog is open wait for it to close
// and are then imported together in one run with its report.
TEST_F(FremdstartTest, HoltNachVornUndImportiertNachDemDialog)
{
    beispiel();
    starten();
    root->showMinimized();
    ASSERT_TRUE(warten_bis([&] { return root->isMinimized(); }));
    app->fremdstart({});
    EXPECT_FALSE(root->isMinimized());

    // Two weeks of October: the same rows in weeks that do not overlap are other contract lines.
    im_oktober("csv/freenet_utf8.csv", home / "woche1.csv", "2026.10.01-2026.10.07");
    im_oktober("csv/freenet_cp1252.csv", home / "woche2.csv", "2026.10.08-2026.10.14");
    QString waehrend_des_dialogs;
    std::size_t gespeichert_waehrend = 0;
    Waechter w;
    w.uebergehen = [](Dialog* d) { return qobject_cast<FortschrittFenster*>(d) != nullptr; };
    w.dann([&](Dialog* d) {
        app->fremdstart({q(home / "woche1.csv")});
        app->fremdstart({q(home / "woche2.csv")});
        QTest::qWait(300);
        gespeichert_waehrend = importiert(home / "provisionen.db").size();
        waehrend_des_dialogs = feld("info");
        QTest::keyClick(d, Qt::Key_Return);
    });
    w.dann(bestaetigen());
    QTimer::singleShot(0, app, [this] { app->befehl_ausfuehren("hilfe"); });
    ASSERT_TRUE(warten_bis([&] { return w.fertig() && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(gespeichert_waehrend, 1U);
    EXPECT_EQ(waehrend_des_dialogs,
              q(" 2 Datei(en) aus einem weiteren Programmstart werden importiert, sobald der offene Dialog "
                "geschlossen ist"));
    ASSERT_EQ(w.boxen.size(), 2U);
    EXPECT_EQ(w.boxen[0].titel, q("Kurzanleitung"));
    EXPECT_EQ(w.boxen[1].titel, q("Import abgeschlossen"));
    EXPECT_EQ(importiert(home / "provisionen.db"), (std::vector<std::string>{"a.csv", "woche1.csv", "woche2.csv"}));
    EXPECT_TRUE(app->start_dateien.isEmpty());
}
