// The wizard's frame: picture, page area, buttons, navigation and result. The pages are built
// in seite_*.cpp.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/abrechnungstitel.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/gui/dateiwahl.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vardelo::gui {

using namespace seitenbau;

namespace {

// The plain window title; _zeige() puts the step after it for the self-drawn title bar.
const QString TITEL = QStringLiteral("Vardelo – Einrichtung");

// Used when the constructor is given no Dateiwahl. A caller can pass its own function and so
// supply files without a file box.
QStringList system_dateiwahl(QWidget* eltern, const QString& titel, const QString& ordner)
{
    return dateien_oeffnen(eltern, titel, ordner, ABRECHNUNGEN_FILTER);
}

QString system_speicherwahl(QWidget* eltern, const QString& titel, const QString& ordner)
{
    // With a folder "D:/Daten" the box starts at "D:/Daten/provisionen.db"; without one only the
    // bare name is proposed.
    const QString name = QStringLiteral("provisionen.db");
    // Choosing an existing database is the usual case, not an overwrite.
    return datei_speichern(eltern, titel, ordner.isEmpty() ? name : QDir(ordner).filePath(name),
                           QStringLiteral("Datenbank (*.db);;Alle Dateien (*.*)"), QStringLiteral("db"), false);
}

// The picture at the left, drawn once.
QPixmap bild_malen(const QPixmap& app_icon)
{
    // The size must equal the fixed size of the label in the constructor, 150 by SEITE_HOEHE, or
    // the picture is cut or leaves a gap.
    QPixmap bild(150, Einrichtungsassistent::SEITE_HOEHE);
    bild.fill(TEAL);
    QPainter maler(&bild);
    maler.fillRect(0, bild.height() - 70, bild.width(), 70, farbe(Rolle::AssistentBild));
    // Position and edge length: {20, 30, 2} is a square of 2 by 2 pixels at (20, 30).
    const struct {
        int x, y, n;
    } punkte[] = {{20, 30, 2}, {120, 55, 3}, {35, 120, 2}, {128, 150, 3}, {60, 20, 2}};
    for (const auto& p : punkte)
        maler.fillRect(p.x, p.y, p.n, p.n, WHITE);
    // Centres the icon on (77, 160) whatever its size: one of 64 by 64 pixels starts at (45, 128).
    maler.drawPixmap(77 - app_icon.width() / 2, 160 - app_icon.height() / 2, app_icon);
    maler.setPen(WHITE);
    maler.setFont(FONT_BOLD());
    // The box starts at (2, 282) and is 150 wide, so the name is centred on x = 77 below the icon.
    maler.drawText(QRect(77 - 75, 302 - 20, 150, 40), Qt::AlignCenter, QStringLiteral("Vardelo"));
    return bild;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

Einrichtungsassistent::Einrichtungsassistent(AssistentUmgebung umgebung, Dateiwahl dateiwahl, Speicherwahl speicherwahl)
    : Dialog(umgebung.eltern, TITEL), umgebung_(std::move(umgebung)),
      dateiwahl_(dateiwahl ? std::move(dateiwahl) : Dateiwahl(system_dateiwahl)),
      speicherwahl_(speicherwahl ? std::move(speicherwahl) : Speicherwahl(system_speicherwahl))
{
    // The answers are kept in members and not in the fields, because _zeige() discards a page's
    // widgets on each change. They need their starting values before the first page is built.
    titel = vorschlag_titel(QDate::currentDate());
    const auto eigener = einstellungen().find("db_pfad");
    // Only a non-empty string counts as a location of the user's own; a missing key, another type
    // or "" does not. db_pfad shows the database in use in either case.
    eigener_ort = eigener != einstellungen().end() && eigener->is_string() && !eigener->get<std::string>().empty();
    db_pfad = pfad_text(db().path());
    firma = firmendaten_aus(einstellungen());

    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    auto* oben = new QHBoxLayout;
    oben->setContentsMargins(10, 10, 10, 10);
    oben->setSpacing(14);
    auto* rahmen = new Sunken(inhalt);
    auto* rahmen_spalte = new QVBoxLayout(rahmen);
    rahmen_spalte->setContentsMargins(2, 2, 2, 2);
    auto* bild = new QLabel(rahmen);
    // Must read umgebung_, as the parameter has been moved from. The icons pointer is dereferenced
    // without a test, so the caller has to supply it.
    bild->setPixmap(bild_malen((*umgebung_.icons)(QStringLiteral("app"), 7)));
    bild->setFixedSize(150, SEITE_HOEHE);
    rahmen_spalte->addWidget(bild);
    oben->addWidget(rahmen, 0, Qt::AlignTop);
    bereich_ = new QWidget(inhalt);
    // The fixed size keeps the window from changing its size between pages. _zeige() adds pages
    // through this widget's layout, which must therefore exist before the first call.
    bereich_->setFixedSize(SEITE_BREITE, SEITE_HOEHE);
    auto* bereich_spalte = new QVBoxLayout(bereich_);
    bereich_spalte->setContentsMargins(0, 0, 0, 0);
    oben->addWidget(bereich_, 0, Qt::AlignTop);
    spalte->addLayout(oben);

    auto* strich = new QHBoxLayout;
    strich->setContentsMargins(10, 0, 10, 0);
    strich->addWidget(trenner(inhalt, false));
    spalte->addLayout(strich);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(10, 10, 10, 10);
    knoepfe->setSpacing(0);
    knoepfe->addStretch(1);
    b_zurueck = knopf(inhalt, QStringLiteral("< Zurück"), [this] { _zurueck(); }, {}, 10);
    knoepfe->addWidget(b_zurueck);
    b_weiter = knopf(inhalt, QStringLiteral("Weiter >"), [this] { _weiter(); }, {}, 10);
    b_weiter->setDefault(true);
    knoepfe->addWidget(b_weiter);
    knoepfe->addSpacing(10);
    b_abbrechen = knopf(inhalt, QStringLiteral("Abbrechen"), [this] { abbrechen(); }, {}, 10);
    knoepfe->addWidget(b_abbrechen);
    spalte->addLayout(knoepfe);

    // Return anywhere, also in a field, is "Weiter >": a typed name or title followed by Return
    // means "go on", and the page's check asks about what is left unfinished (an unadded dealer).
    bei_eingabetaste = [this] { _weiter(); };
    // Comes last because it uses bereich_, its layout and the buttons created above.
    _zeige(0);
}

// _weiter() on the last page is what fills result; the type asked for here must be the one stored
// there.
std::optional<AssistentErgebnis> Einrichtungsassistent::ergebnis() const
{
    return ergebnis_als<AssistentErgebnis>();
}

// ---- Navigation -----------------------------------------------------------------------------

void Einrichtungsassistent::_zeige(int n)
{
    // The old page goes (later: one of its buttons may be calling), the new one is built.
    nr = n;
    // These point into the old page, which is about to be deleted. A new member for a page's
    // widget needs its line here, or it would dangle after the page changes.
    v_standard = nullptr;
    v_eigen = nullptr;
    v_pfad = nullptr;
    v_name = nullptr;
    v_prozent = nullptr;
    v_fn = nullptr;
    v_vo = nullptr;
    v_caps = nullptr;
    v_haendler = nullptr;
    v_anlegen = nullptr;
    v_titel = nullptr;
    v_dateien = nullptr;
    b_datei_dazu = nullptr;
    b_datei_weg = nullptr;
    v_firma = nullptr;
    v_strasse = nullptr;
    v_plz = nullptr;
    v_ort = nullptr;
    v_steuernummer = nullptr;
    v_ust_idnr = nullptr;
    v_rundgang_box = nullptr;
    haendler_ids_.clear();
    // There is no page yet on the first call. Hiding takes the old page out of the layout at once,
    // while its deletion waits for the event loop.
    if (seite) {
        seite->hide();
        seite->deleteLater();
    }
    auto* neu = new QWidget(bereich_);
    seite = neu;
    bereich_->layout()->addWidget(neu);
    // pruefen() uses the same numbers, and the focus rule below names page 2. Inserting or moving
    // a page means changing all three.
    switch (n) {
    case 0:
        seite_willkommen(neu);
        break;
    case 1:
        seite_ort(neu);
        break;
    case 2:
        seite_haendler(neu);
        break;
    case 3:
        seite_abrechnung(neu);
        break;
    case 4:
        seite_firma(neu);
        break;
    default:
        seite_fertig(neu);
        break;
    }
    neu->show();

    // No way back from the first page; the last one finishes.
    b_zurueck->setEnabled(n > 0);
    b_weiter->setText(n == SEITEN - 1 ? QStringLiteral("Fertig stellen") : QStringLiteral("Weiter >"));
    // Only the self-drawn title bar counts the steps.
    if (titelleiste)
        titelleiste->set_titel(QStringLiteral("%1 (Schritt %2 von %3)").arg(TITEL).arg(n + 1).arg(SEITEN));
    // The dealer page puts the focus into the name field; elsewhere Return must go on.
    if (n != 2)
        b_weiter->setFocus(Qt::OtherFocusReason);
}

void Einrichtungsassistent::_weiter()
{
    // Both the button and the Return key lead here, so a call may still arrive after the window
    // has been closed.
    if (ist_zerstoert())
        return;
    // A check may ask the user something, and the window can be gone when it returns; hence the
    // second test before the members are used.
    if (!pruefen() || ist_zerstoert())
        return;
    if (nr < SEITEN - 1) {
        _zeige(nr + 1);
        return;
    }
    // If no settlement is to be created, titel and dateien stay at their defaults, even if
    // something was entered. The choice about the tour is handed over in both cases.
    AssistentErgebnis e;
    if (anlegen) {
        e.titel = titel.trimmed();
        e.dateien = dateien;
    }
    e.rundgang = v_rundgang;
    // The result has to be stored before destroy() ends the dialog.
    result = QVariant::fromValue(e);
    destroy();
}

void Einrichtungsassistent::_zurueck()
{
    // Going back runs no check, so a page with unfinished input can be left this way.
    if (nr > 0 && !ist_zerstoert())
        _zeige(nr - 1);
}

QStringList Einrichtungsassistent::dateien_waehlen(const QString& titel_wahl)
{
    // Stays empty if the setting is missing or is not a string.
    QString ordner;
    if (const auto it = einstellungen().find("import_ordner"); it != einstellungen().end() && it->is_string())
        ordner = u8(it->get<std::string>());
    const QStringList pfade = dateiwahl_(this, titel_wahl, ordner);
    // The same setting as the import command's: saved with the next save of the settings.
    if (!pfade.isEmpty() && !ist_zerstoert())
        einstellungen()["import_ordner"] =
            QDir::toNativeSeparators(QFileInfo(pfade.front()).absolutePath()).toStdString();
    // The choice is returned even if the window closed meanwhile, when only the setting is left
    // alone. The caller must test ist_zerstoert() itself before touching the page. An empty list
    // means that nothing was chosen, and the remembered folder stays.
    return pfade;
}

void Einrichtungsassistent::abbrechen()
{
    if (ist_zerstoert())
        return;
    if (!frage(this, QStringLiteral("Einrichtung abbrechen"),
               QStringLiteral("Möchten Sie die Einrichtung wirklich abbrechen?\n\n"
                              "Bereits angelegte Händler bleiben gespeichert. Den Assistenten finden Sie "
                              "jederzeit unter  ?  ▸  Einrichtungs-Assistent."),
               QStringLiteral("Ja"), QStringLiteral("Nein"), false))
        return;
    // The qualified name calls the base class; without it the function would call itself and ask
    // again.
    Dialog::abbrechen();
}

bool Einrichtungsassistent::pruefen()
{
    // The welcome page and the last page have nothing to check and let the user go on.
    switch (nr) {
    case 1:
        return ort_pruefen();
    case 2:
        return haendler_pruefen();
    case 3:
        return abrechnung_pruefen();
    case 4:
        return firma_pruefen();
    default:
        return true;
    }
}

} // namespace vardelo::gui
