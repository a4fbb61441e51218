/*
 * Handles modal dialogs from inside the call that opened them: while a command blocks in a
 * dialog's event loop, the watcher's timer keeps firing there, finds the active modal widget,
 * records it and passes it to the next queued step. mit_antworten() wraps this around a command,
 * and the step factories supply the reactions. Lookup, key and waiting helpers serve these steps
 * as well as tests that work on windows directly.
 */
#include "fensterhilfe.hpp"

#include "vardelo/utf8.hpp"

#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/pfad.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using vardelo::gui::Dialog;

void PrintTo(const QString& text, std::ostream* aus)
{
    *aus << '"' << text.toStdString() << '"';
}

void PrintTo(const QPoint& p, std::ostream* aus)
{
    *aus << '(' << p.x() << ", " << p.y() << ')';
}

void PrintTo(const QRect& r, std::ostream* aus)
{
    *aus << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}

namespace fensterhilfe {

QString q(const char* text)
{
    return vardelo::u8(text);
}

QString q(const std::filesystem::path& pfad)
{
    return QString::fromStdString(vardelo::utf8_aus_pfad(pfad));
}

void danach(std::function<void()> schritt)
{
    QTimer::singleShot(0, qApp, std::move(schritt));
}

bool warten_bis(const std::function<bool()>& bedingung, int ms)
{
    QElapsedTimer uhr;
    uhr.start();
    while (!bedingung() && uhr.elapsed() < ms)
        QTest::qWait(5);
    // Asked once more, so that a condition that came true during the last 5 ms wait still counts.
    return bedingung();
}

Dialog* offener_dialog()
{
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

Dialog* sichtbarer_dialog()
{
    Dialog* d = offener_dialog();
    return d && d->isVisible() && !d->ist_zerstoert() ? d : nullptr;
}

QString dialogtext(QWidget* d)
{
    auto* dialog = qobject_cast<Dialog*>(d);
    QString text;
    // For a plain widget, or a dialog without a title bar, every label counts, hidden ones
    // included. The texts are joined without a separator.
    for (QLabel* l : d->findChildren<QLabel*>())
        if (!dialog || !dialog->titelleiste || !dialog->titelleiste->isAncestorOf(l))
            text += l->text();
    return text;
}

void taste(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mod)
{
    QKeyEvent druck(QEvent::KeyPress, k, mod);
    QApplication::sendEvent(w, &druck);
    QKeyEvent los(QEvent::KeyRelease, k, mod);
    QApplication::sendEvent(w, &los);
}

QPushButton* knopf_mit_text(QWidget* w, const QString& text)
{
    for (auto* k : w->findChildren<QPushButton*>())
        if (k->text() == text)
            return k;
    return nullptr;
}

bool klicke(QWidget* w, const char* knopf)
{
    if (QPushButton* k = knopf_mit_text(w, q(knopf))) {
        k->click();
        return true;
    }
    ADD_FAILURE() << "kein Knopf " << knopf;
    return false;
}

void id_waehlen(vardelo::gui::ListenAnsicht* liste, std::int64_t id)
{
    for (int z = 0; z < liste->model()->rowCount(); ++z)
        if (liste->model()->index(z, 0).data(Qt::UserRole).toLongLong() == id)
            liste->zeile_waehlen(z);
}

Waechter::Waechter(int takt_ms)
{
    QObject::connect(&uhr_, &QTimer::timeout, [this] { pruefen(); });
    uhr_.start(takt_ms);
}

QStringList Waechter::gesehen() const
{
    QStringList texte;
    for (const Box& b : boxen)
        texte << b.titel + QStringLiteral(" | ") + b.text;
    return texte;
}

void Waechter::pruefen()
{
    Dialog* d = sichtbarer_dialog();
    // A dialog stays open over many ticks; letzter_ makes sure that it takes only one step. Being
    // a QPointer, it turns null when the dialog is destroyed, so a new dialog at the same address
    // still counts as new.
    if (!d || d == letzter_ || (uebergehen && uebergehen(d)))
        return;
    letzter_ = d;
    // Recorded before the step runs, because the step may change or close the dialog.
    boxen.push_back({d->windowTitle(), dialogtext(d)});
    if (schritte_.empty()) {
        d->abbrechen();
        return;
    }
    Schritt s = std::move(schritte_.front());
    schritte_.pop_front();
    s(d);
}

std::vector<Box> mit_antworten(const std::function<void()>& befehl, std::vector<Antwort> antworten)
{
    Waechter w(5);
    // Otherwise a progress window would use up the answer meant for the dialog after it.
    w.uebergehen = [](Dialog* d) { return qobject_cast<vardelo::gui::FortschrittFenster*>(d) != nullptr; };
    for (Antwort& a : antworten)
        w.dann(std::move(a));
    befehl();
    // With two answers and one dialog, one step is left over and the test fails. With two answers
    // and three dialogs, the third is cancelled and shows up only in the returned list.
    EXPECT_TRUE(w.fertig()) << "nicht jede Antwort gebraucht";
    return w.boxen;
}

Waechter::Schritt bestaetigen()
{
    return [](Dialog* d) { QTest::keyClick(d, Qt::Key_Return); };
}

Waechter::Schritt eingeben(const QString& text)
{
    return [text](Dialog* d) {
        auto* feld = d->findChild<QLineEdit*>();
        ASSERT_TRUE(feld);
        feld->setText(text);
        QTest::keyClick(feld, Qt::Key_Return);
    };
}

Waechter::Schritt knopf_druecken(const char* text)
{
    // Captures the pointer, not the characters, so the text must outlive the step, as a string
    // literal does.
    return [=](Dialog* d) {
        // The watcher does not come back to a dialog it has handled, so without the cancel the
        // command would wait on.
        if (!klicke(d, text))
            d->abbrechen();
    };
}

std::set<std::string> dateien_in(const std::filesystem::path& ordner)
{
    std::set<std::string> namen;
    // Subfolders are listed too. The set sorts the names, so the result does not depend on the
    // directory's order.
    if (std::filesystem::exists(ordner))
        for (const auto& eintrag : std::filesystem::directory_iterator(ordner))
            namen.insert(vardelo::utf8_aus_pfad(eintrag.path().filename()));
    return namen;
}

void FensterBasis::SetUp()
{
    fenster.setGeometry(QRect(QPoint(100, 80), groesse_));
    fenster.show();
    QApplication::processEvents();
}

} // namespace fensterhilfe
