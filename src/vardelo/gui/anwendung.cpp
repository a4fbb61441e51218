/*
 * Catches what escapes an event handler, turns it into a Fehlerbericht and passes that to
 * fehler_handler or standard error, so that the event loop survives.
 */
#include "vardelo/gui/anwendung.hpp"

#include "vardelo/gui/fehlerverlauf.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

namespace vardelo::gui {

namespace {

QString typname(const std::type_info* typ)
{
    if (!typ)
        return QStringLiteral("unbekannter Fehler");
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free. If demangling fails, the raw
    // name is shown.
    const std::unique_ptr<char, void (*)(void*)> lesbar(abi::__cxa_demangle(typ->name(), nullptr, nullptr, &status),
                                                        std::free);
    return QString::fromUtf8(status == 0 && lesbar ? lesbar.get() : typ->name());
}

} // namespace

Fehlerbericht fehlerbericht(const std::exception_ptr& fehler)
{
    Fehlerbericht bericht;
    // Asks the runtime for the exception now being handled, not for the argument; outside a catch
    // block the type is null and the kind reads as unknown.
    bericht.art = typname(abi::__cxa_current_exception_type());
    try {
        // Throwing it again is the way to reach the message behind an exception_ptr.
        std::rethrow_exception(fehler);
    } catch (const std::exception& e) {
        bericht.meldung = QString::fromUtf8(e.what());
    } catch (...) {
        bericht.meldung = QStringLiteral("(ohne Meldung)");
    }
    bericht.verlauf = letzter_verlauf("::notify");
    bericht.fehler = fehler;
    return bericht;
}

Anwendung::Anwendung(int& argc, char** argv) : QApplication(argc, argv) {}

Anwendung::~Anwendung() = default;

Anwendung* Anwendung::instanz()
{
    // The cast gives null for a plain QApplication and also before any application object exists.
    return qobject_cast<Anwendung*>(QCoreApplication::instance());
}

bool Anwendung::notify(QObject* empfaenger, QEvent* ereignis)
{
    try {
        return QApplication::notify(empfaenger, ereignis);
    } catch (...) {
        // Reported, not swallowed: the handler logs it and tells the user; the loop goes on.
        const Fehlerbericht bericht = fehlerbericht(std::current_exception());
        if (fehler_handler) {
            // An exception from the handler itself must not leave notify either, so it ends here
            // with a line on standard error.
            try {
                fehler_handler(bericht);
            } catch (...) {
                std::cerr << "Fehler im Fehlerbehandler\n";
            }
        } else {
            std::cerr << bericht.verlauf.toStdString() << bericht.art.toStdString() << ": "
                      << bericht.meldung.toStdString() << '\n';
        }
        // The event counts as not handled.
        return false;
    }
}

} // namespace vardelo::gui
