// The application object: Qt's QApplication with one safety net. Every exception that escapes
// an event callback (menu command, button, key, mouse or timer) is caught in notify() and handed,
// with the call trace of the place where it was thrown, to `fehler_handler`; the event loop goes
// on. Without a handler the report goes to standard error.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace vardelo::gui {

// What the error handler gets: the kind of the error, its message and the calls that led to it
// (innermost last, one per line, each line ending in a line break; empty when the platform
// gives none).
struct Fehlerbericht {
    QString art;
    QString meldung;
    QString verlauf;
    // The error itself, for a handler that treats some kinds on their own.
    std::exception_ptr fehler;
};

// The report of the exception being handled (call it inside a catch block): its type name, its
// message, and the trace recorded when it was thrown, cut at the event dispatch.
Fehlerbericht fehlerbericht(const std::exception_ptr& fehler);

class Anwendung : public QApplication {
    Q_OBJECT
public:
    Anwendung(int& argc, char** argv);
    ~Anwendung() override;

    bool notify(QObject* empfaenger, QEvent* ereignis) override;

    // The running application object, or null when the QApplication is not an Anwendung.
    static Anwendung* instanz();

    std::function<void(const Fehlerbericht&)> fehler_handler;
};

} // namespace vardelo::gui
