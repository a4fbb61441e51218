// Page 2 of the setup wizard: where the database lives, and the switch when it is left.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <system_error>

namespace vardelo::gui {

using namespace seitenbau;

namespace {

// The database beside the program's own data. Page text, radio button and ort_pruefen all take the
// standard location from here, so they cannot drift apart.
std::filesystem::path standard_pfad()
{
    return app_dir() / "provisionen.db";
}

// Two spellings of the same file count as the same place.
bool gleicher_ort(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // weakly_canonical also accepts a path whose last parts do not exist yet, as with a database
    // still to be created. If either path cannot be resolved, both are compared by spelling alone,
    // where "a/../b.db" still equals "b.db".
    std::error_code f1;
    std::error_code f2;
    const auto ka = std::filesystem::weakly_canonical(a, f1);
    const auto kb = std::filesystem::weakly_canonical(b, f2);
    if (f1 || f2)
        return a.lexically_normal() == b.lexically_normal();
    return ka == kb;
}

} // namespace

// Builds the page from eigener_ort and db_pfad and keeps both up to date as the user chooses and
// types. Nothing is switched here; that waits for ort_pruefen.
void Einrichtungsassistent::seite_ort(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Wo sollen die Daten gespeichert werden?"));
    textzeile(s, spalte,
              QStringLiteral("In der Datenbank liegen Ihre Händler, die Auszahlungsregeln und alle "
                             "Abrechnungen mit Ihren Änderungen."));

    v_standard = new QRadioButton(QStringLiteral("Auf diesem Computer (empfohlen)"), s);
    spalte->addWidget(v_standard);
    auto* standard = new QLabel(pfad_text(standard_pfad()), s);
    standard->setTextFormat(Qt::PlainText);
    standard->setWordWrap(true);
    standard->setMaximumWidth(UMBRUCH_EINZUG);
    farbig(standard, SHADOW);
    auto* standard_zeile = new QHBoxLayout;
    standard_zeile->setContentsMargins(EINZUG, 0, 0, 0);
    standard_zeile->addWidget(standard, 1);
    spalte->addLayout(standard_zeile);

    spalte->addSpacing(10);
    v_eigen = new QRadioButton(QStringLiteral("An einem eigenen Ort, z. B. auf einem Netzlaufwerk:"), s);
    spalte->addWidget(v_eigen);
    auto* pfad_zeile = new QHBoxLayout;
    pfad_zeile->setContentsMargins(EINZUG, 0, 0, 0);
    pfad_zeile->setSpacing(4);
    v_pfad = new QLineEdit(db_pfad, s);
    pfad_zeile->addWidget(v_pfad, 1);
    pfad_zeile->addWidget(knopf(s, QStringLiteral("Durchsuchen…"), [this] { _durchsuchen(); }));
    spalte->addLayout(pfad_zeile);
    textzeile(s, spalte,
              QStringLiteral("\nTipp: Auf einem Netzlaufwerk können mehrere PCs dieselben Händler nutzen – "
                             "bitte aber nicht gleichzeitig damit arbeiten."),
              6, SHADOW);
    spalte->addStretch(1);

    (eigener_ort ? v_eigen : v_standard)->setChecked(true);
    // Connected only after the initial choice is set, so building the page does not run
    // _ort_waehlen. Choosing one button also unchecks the other, and the test for an lets only the
    // newly checked one act.
    connect(v_standard, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            _ort_waehlen(false);
    });
    connect(v_eigen, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            _ort_waehlen(true);
    });
    // textChanged fires for setText as well, so db_pfad follows the field however it was filled.
    // textEdited below fires for the user's typing only; otherwise putting the standard path into
    // the field would flip the choice back to the own location.
    connect(v_pfad, &QLineEdit::textChanged, this, [this](const QString& text) { db_pfad = text; });
    // Typing a path means the own location.
    connect(v_pfad, &QLineEdit::textEdited, this, [this] {
        if (v_eigen)
            v_eigen->setChecked(true);
    });
}

// Records the choice and brings buttons and field into line with it. It may be called from the
// buttons' own signals: checking a button that is already checked emits nothing, so the calls end.
// The standard location overwrites the path, the own one leaves it as it is.
void Einrichtungsassistent::_ort_waehlen(bool eigener)
{
    eigener_ort = eigener;
    if (v_eigen && v_standard)
        (eigener ? v_eigen : v_standard)->setChecked(true);
    if (!eigener) {
        db_pfad = pfad_text(standard_pfad());
        if (v_pfad)
            v_pfad->setText(db_pfad);
    }
}

void Einrichtungsassistent::_durchsuchen()
{
    // Where the database in the field lies: usually the folder chosen last time.
    const QString ordner = db_pfad.trimmed().isEmpty() ? QString() : QFileInfo(db_pfad.trimmed()).absolutePath();
    const QString pfad = speicherwahl_(this, QStringLiteral("Speicherort der Datenbank"), ordner);
    if (pfad.isEmpty() || ist_zerstoert())
        return;
    // Stored directly too, so the choice holds even when the field is not there to pass it on.
    db_pfad = pfad;
    if (v_pfad)
        v_pfad->setText(pfad);
    _ort_waehlen(true);
}

// Switches the database if the chosen place differs from the open one, and returns whether the
// page may be left. An empty path or a failed switch keeps the user here.
bool Einrichtungsassistent::ort_pruefen()
{
    const std::filesystem::path standard = standard_pfad();
    const QString ziel_text = eigener_ort ? db_pfad.trimmed() : pfad_text(standard);
    if (ziel_text.isEmpty()) {
        warnung(this, QStringLiteral("Speicherort"), QStringLiteral("Bitte einen Speicherort angeben."));
        return false;
    }
    const std::filesystem::path ziel = zu_pfad(ziel_text);
    // Without this, merely paging through the wizard would switch to the database that is already
    // open.
    if (gleicher_ort(ziel, db().path()))
        return true;

    // The main window switches; the standard location is asked for without a path.
    try {
        umgebung_.db_wechseln(eigener_ort ? std::optional<std::filesystem::path>(ziel) : std::nullopt);
    } catch (const DatenbankFehler& e) {
        fehler(this, QStringLiteral("Speicherort"),
               QStringLiteral("Die Datenbank konnte nicht angelegt werden:\n%1").arg(u8(e.what())));
        return false;
    }
    // Takes over the path of the database now open, so the field shows that one and not the
    // spelling typed.
    db_pfad = pfad_text(db().path());
    return true;
}

} // namespace vardelo::gui
