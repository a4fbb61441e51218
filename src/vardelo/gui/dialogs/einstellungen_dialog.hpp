// "Einstellungen": the location of the database file, the choice between the self-drawn
// Windows-95 title bar and the system's own, the shop's own lines on the printed statement and
// the subject and text of the e-mail drafts.
//
// The dialog reads the settings and changes nothing: it hands back an EinstellungenWahl, and the
// settings command stores the title-bar choice, the shop's lines and the drafts' texts and
// switches the database. It checks only the shop's e-mail address (the drafts' sender). The save-file chooser
// is a parameter so that the dialog can be driven without a system file dialog.
#pragma once

#include "vardelo/config.hpp"
#include "vardelo/gui/win95/dialog.hpp"

#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace vardelo::gui {

// The path field stripped of surrounding blanks (empty: keep the open database), whether the
// self-drawn title bar is wanted, the shop's lines (each stripped; the address keeps its line
// breaks) and the drafts' subject and text as typed.
struct EinstellungenWahl {
    QString pfad;
    bool klassisch = true;
    QString firma;
    QString anschrift;
    QString telefon;
    QString email;
    QString betreff;
    QString text;
};

class EinstellungenDialog : public Dialog {
    Q_OBJECT
public:
    // Chooses a database file to use or create: owner, title, start path -> the chosen path, or an
    // empty text when cancelled. Must not ask about an existing file and must not create it.
    using Dateiwahl = std::function<QString(QWidget* eltern, const QString& titel, const QString& start)>;

    // Without `dateiwahl` the system's save-file dialog is used.
    EinstellungenDialog(QWidget* master, const Einstellungen& einstellungen, const QString& db_pfad,
                        Dateiwahl dateiwahl = {});

    // The choice after "OK"; nullopt while open and after cancelling.
    std::optional<EinstellungenWahl> wahl() const;

    // The operations of the buttons.
    void aendern();
    void ok();

    QLineEdit* pfad_feld() const { return pfad_feld_; }
    QCheckBox* klassisch_box() const { return klassisch_; }
    QLineEdit* firma_feld() const { return firma_; }
    QPlainTextEdit* anschrift_feld() const { return anschrift_; }
    QLineEdit* telefon_feld() const { return telefon_; }
    QLineEdit* email_feld() const { return email_; }
    QLineEdit* betreff_feld() const { return betreff_; }
    QPlainTextEdit* text_feld() const { return text_; }

private:
    QWidget* absender_bauen(const Einstellungen& einstellungen);
    QWidget* entwurf_bauen(const Einstellungen& einstellungen);

    Dateiwahl dateiwahl_;
    QLineEdit* pfad_feld_ = nullptr;
    QCheckBox* klassisch_ = nullptr;
    QLineEdit* firma_ = nullptr;
    QPlainTextEdit* anschrift_ = nullptr;
    QLineEdit* telefon_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* betreff_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

} // namespace vardelo::gui

Q_DECLARE_METATYPE(vardelo::gui::EinstellungenWahl)
