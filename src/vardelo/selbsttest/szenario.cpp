// One scenario: its own application folder, main window and App, the error recorder, the search
// for open dialogs, and the poll that runs the steps.
#include "vardelo/selbsttest/selbsttest.hpp"

#include "vardelo/gui/app/app.hpp"
#include "vardelo/pfad.hpp"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace vardelo::selbsttest {

using gui::Anwendung;
using gui::App;
using gui::Dialog;
using gui::Fehlerbericht;

QString fehlertext(const Fehlerbericht& bericht)
{
    return bericht.verlauf + bericht.art + QStringLiteral(": ") + bericht.meldung;
}

_Szenario::_Szenario(QString name_, std::filesystem::path ordner_, std::chrono::milliseconds zeitlimit)
    : name(std::move(name_)), ordner(std::move(ordner_)), zeitlimit_(zeitlimit)
{
    // The folder, and the App's settings, database and fehler.log in it.
    std::filesystem::create_directories(ordner);
    qputenv("VARDELO_HOME", QByteArray::fromStdString(utf8_aus_pfad(ordner)));

    // A main window of its own and its App, as the program start builds them.
    Anwendung* anwendung = Anwendung::instanz();
    if (!anwendung)
        throw std::logic_error("Der Selbsttest braucht die laufende Anwendung.");
    root = new QWidget;
    root->setObjectName(QString::fromLatin1(FENSTERKLASSE));
    try {
        app = new App(root);
    } catch (...) {
        delete root.data();
        throw;
    }
    root->show();

    // The recorder in front of the App's own handler.
    app_handler = anwendung->fehler_handler;
    anwendung->fehler_handler = [this](const Fehlerbericht& bericht) { aufzeichnen(bericht); };
}

_Szenario::~_Szenario()
{
    // Normally the program's own shutdown has destroyed the window already.
    delete root.data();
}

void _Szenario::aufzeichnen(const Fehlerbericht& bericht)
{
    fehler(fehlertext(bericht));
    if (!app_handler)
        return;
    try {
        app_handler(bericht);
    } catch (...) {
        // Recorded, not swallowed: a failing handler is an error of the program like any other.
        fehler(QStringLiteral("Fehler-Handler ist abgestürzt:\n") +
               fehlertext(gui::fehlerbericht(std::current_exception())));
    }
}

void _Szenario::fehler(const QString& text)
{
    fehler_ << text;
}

bool _Szenario::lebt() const
{
    return !root.isNull();
}

Dialog* _Szenario::dialog(const char* klasse) const
{
    if (!lebt())
        return nullptr;
    // Depth first below the main window; a dialog that has been closed no longer counts.
    for (Dialog* d : root->findChildren<Dialog*>()) {
        if (d->inherits(klasse) && d->wurde_gezeigt() && !d->ist_zerstoert())
            return d;
    }
    return nullptr;
}

QStringList _Szenario::ablauf(std::vector<Schritt> schritte)
{
    // Start time, first poll, then the event loop until the main window is gone.
    offen_.assign(std::make_move_iterator(schritte.begin()), std::make_move_iterator(schritte.end()));
    uhr_.start();
    if (lebt()) {
        QEventLoop schleife;
        QObject::connect(root.data(), &QObject::destroyed, &schleife, &QEventLoop::quit);
        ebene_ = QThread::currentThread()->loopLevel() + 1;
        QTimer::singleShot(TAKT, &waechter_, [this] { takt(); });
        schleife.exec();
    }
    // Steps that never ran.
    if (!offen_.empty()) {
        QStringList namen;
        for (const Schritt& s : offen_)
            namen << s.name;
        fehler(QStringLiteral("Nicht ausgeführt: ") + namen.join(QStringLiteral(", ")));
        offen_.clear();
    }
    // What the program logged.
    const std::filesystem::path log = ordner / "fehler.log";
    std::ifstream datei(log, std::ios::binary);
    if (datei) {
        std::ostringstream inhalt;
        inhalt << datei.rdbuf();
        const QString text = QString::fromUtf8(inhalt.str());
        if (!text.trimmed().isEmpty())
            fehler(QStringLiteral("fehler.log:\n") + text);
    }
    // Every error with the scenario's name in front.
    QStringList aus;
    for (const QString& f : fehler_)
        aus << QStringLiteral("[%1] ").arg(name) + f;
    return aus;
}

void _Szenario::takt()
{
    // The window is gone: the loop ends by itself.
    if (!lebt())
        return;
    // Out of time: name the step that waited, then end the scenario by force.
    if (uhr_.elapsed() > zeitlimit_.count()) {
        fehler(QStringLiteral("Zeitüberschreitung bei: ") +
               (offen_.empty() ? QStringLiteral("Ende") : offen_.front().name));
        zerstoeren();
        return;
    }
    // The next step when it is ready; a readiness test that fails means "not yet".
    if (!offen_.empty()) {
        bool bereit = false;
        try {
            bereit = offen_.front().bereit();
        } catch (const std::exception&) {
            bereit = false;
        }
        if (bereit) {
            std::function<void()> aktion = std::move(offen_.front().aktion);
            offen_.pop_front();
            ausloesen(std::move(aktion));
        }
    }
    // The next poll is scheduled before the action runs, so a dialog the action opens and
    // waits for does not stop the polling.
    QTimer::singleShot(TAKT, &waechter_, [this] { takt(); });
}

void _Szenario::ausloesen(std::function<void()> aktion)
{
    QTimer::singleShot(0, &waechter_, [this, aktion = std::move(aktion)] {
        try {
            if (aktion)
                aktion();
        } catch (...) {
            // Recorded, not swallowed: the step failed, the run goes on with the next one.
            fehler(fehlertext(gui::fehlerbericht(std::current_exception())));
        }
    });
}

void _Szenario::zerstoeren()
{
    if (!lebt())
        return;
    // The program's own shutdown: from now on no dialog opens and the waiting commands give up;
    // the tour and every open window go, innermost first. Whether or not it gets to its end, the
    // window goes once every nested wait has returned.
    root->setProperty(gui::SCHLIESST_MARKE, true);
    if (app) {
        try {
            app->beenden();
        } catch (...) {
            // Recorded, not swallowed: a failing shutdown is an error of the program like any other.
            fehler(fehlertext(gui::fehlerbericht(std::current_exception())));
        }
    }
    zerstoeren_wenn_zurueck();
}

void _Szenario::zerstoeren_wenn_zurueck()
{
    // The window may only go once every nested wait of its commands has returned: their code
    // still runs on the App's members.
    if (!lebt())
        return;
    if (QThread::currentThread()->loopLevel() <= ebene_) {
        delete root.data();
        return;
    }
    QTimer::singleShot(TAKT, &waechter_, [this] { zerstoeren_wenn_zurueck(); });
}

} // namespace vardelo::selbsttest
