#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/config.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/money.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <system_error>

namespace vardelo::gui {

namespace {

const QString TITEL = QStringLiteral("Vardelo – Einrichtung");
const QString ABRECHNUNGEN_FILTER =
    QStringLiteral("Abrechnungen (CSV, Excel) (*.csv *.xlsx *.xlsm *.xls *.txt);;Alle Dateien (*.*)");
constexpr int EINZUG = 22;
constexpr int UMBRUCH_EINZUG = 440;

QString pfad_text(const std::filesystem::path& pfad)
{
    return QString::fromStdU16String(pfad.u16string());
}

std::filesystem::path zu_pfad(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

std::filesystem::path standard_pfad()
{
    return app_dir() / "provisionen.db";
}

// Two spellings of the same file count as the same place.
bool gleicher_ort(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code f1;
    std::error_code f2;
    const auto ka = std::filesystem::weakly_canonical(a, f1);
    const auto kb = std::filesystem::weakly_canonical(b, f2);
    if (f1 || f2)
        return a.lexically_normal() == b.lexically_normal();
    return ka == kb;
}

QString u8(const std::string& text)
{
    return QString::fromStdString(text);
}

void farbig(QWidget* widget, const QColor& farbe)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, farbe);
    widget->setPalette(p);
}

// A label wrapping at the page's width (or a smaller one), with `unten` pixels below.
QLabel* textzeile(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten = 6,
                  std::optional<QColor> farbe = std::nullopt)
{
    auto* label = new QLabel(text, seite);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (farbe)
        farbig(label, *farbe);
    spalte->addWidget(label);
    if (unten > 0)
        spalte->addSpacing(unten);
    return label;
}

QLabel* ueberschrift(QWidget* seite, QVBoxLayout* spalte, const QString& text, int unten = 10)
{
    QLabel* label = textzeile(seite, spalte, text, unten);
    label->setFont(FONT_BIG());
    return label;
}

QString punkt(const QString& text)
{
    return QStringLiteral("     •  ") + text;
}

// Check boxes do not wrap by themselves: break the text between words at `breite` pixels.
QString umbrochen(const QString& text, const QFontMetrics& masse, int breite)
{
    QStringList zeilen;
    QString zeile;
    for (const QString& wort : text.split(u' ')) {
        const QString probe = zeile.isEmpty() ? wort : zeile + u' ' + wort;
        if (!zeile.isEmpty() && masse.horizontalAdvance(probe) > breite) {
            zeilen << zeile;
            zeile = wort;
        } else {
            zeile = probe;
        }
    }
    zeilen << zeile;
    return zeilen.join(u'\n');
}

// A list view n lines high over a list of texts.
QListView* textliste(QWidget* eltern, int zeilen)
{
    auto* liste = new QListView(eltern);
    liste->setModel(new QStringListModel(liste));
    liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste->setSelectionMode(QAbstractItemView::SingleSelection);
    liste->setUniformItemSizes(true);
    const int zeile = liste->fontMetrics().height() + 2;
    liste->setMinimumHeight(zeile * zeilen + 2 * liste->frameWidth());
    return liste;
}

int gewaehlte_zeile(const QListView* liste)
{
    if (!liste || !liste->selectionModel())
        return -1;
    const QModelIndexList gewaehlt = liste->selectionModel()->selectedRows();
    return gewaehlt.isEmpty() ? -1 : gewaehlt.front().row();
}

// The German text of a refused dealer. SQLite speaks English; the name taken is the case the
// user causes, the rest are states of the file.
QString speicherfehler(const SQLite::Exception& e, const QString& name)
{
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE
        && std::string_view(e.what()).find("haendler.name") != std::string_view::npos)
        return QStringLiteral("Es gibt bereits einen Händler „%1“.").arg(name);
    switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank wird gerade von einem anderen Programm oder PC benutzt. "
                              "Bitte gleich noch einmal versuchen.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Die Datenbank ist schreibgeschützt; der Händler wurde nicht gespeichert.");
    default:
        return QStringLiteral("Der Händler wurde nicht gespeichert: Die Datenbank meldet den Fehler %1.")
            .arg(e.getExtendedErrorCode());
    }
}

QStringList system_dateiwahl(QWidget* eltern, const QString& titel)
{
    return QFileDialog::getOpenFileNames(eltern, titel, QString(), ABRECHNUNGEN_FILTER);
}

QString system_speicherwahl(QWidget* eltern, const QString& titel)
{
    QFileDialog wahl(eltern, titel, QString(), QStringLiteral("Datenbank (*.db);;Alle Dateien (*.*)"));
    wahl.setAcceptMode(QFileDialog::AcceptSave);
    wahl.setDefaultSuffix(QStringLiteral("db"));
    wahl.selectFile(QStringLiteral("provisionen.db"));
    // Choosing an existing database is the usual case, not an overwrite.
    wahl.setOption(QFileDialog::DontConfirmOverwrite);
    if (wahl.exec() != QDialog::Accepted || wahl.selectedFiles().isEmpty())
        return {};
    return wahl.selectedFiles().constFirst();
}

// The picture at the left, drawn once.
QPixmap bild_malen(const QPixmap& app_icon)
{
    QPixmap bild(150, Einrichtungsassistent::SEITE_HOEHE);
    bild.fill(TEAL);
    QPainter maler(&bild);
    maler.fillRect(0, bild.height() - 70, bild.width(), 70, QColor(0x00, 0x60, 0x60));
    const struct {
        int x, y, n;
    } punkte[] = {{20, 30, 2}, {120, 55, 3}, {35, 120, 2}, {128, 150, 3}, {60, 20, 2}};
    for (const auto& p : punkte)
        maler.fillRect(p.x, p.y, p.n, p.n, WHITE);
    maler.drawPixmap(77 - app_icon.width() / 2, 160 - app_icon.height() / 2, app_icon);
    maler.setPen(WHITE);
    maler.setFont(FONT_BOLD());
    maler.drawText(QRect(77 - 75, 302 - 20, 150, 40), Qt::AlignCenter, QStringLiteral("Vardelo"));
    return bild;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

Einrichtungsassistent::Einrichtungsassistent(App& app, Dateiwahl dateiwahl, Speicherwahl speicherwahl)
    : Dialog(app.root, TITEL), app_(app),
      dateiwahl_(dateiwahl ? std::move(dateiwahl) : Dateiwahl(system_dateiwahl)),
      speicherwahl_(speicherwahl ? std::move(speicherwahl) : Speicherwahl(system_speicherwahl))
{
    titel = app_._vorschlag_titel();
    const auto eigener = app_.settings.find("db_pfad");
    eigener_ort = eigener != app_.settings.end() && eigener->is_string() && !eigener->get<std::string>().empty();
    db_pfad = pfad_text(app_.db->path());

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
    bild->setPixmap(bild_malen(app_.icons(QStringLiteral("app"), 7)));
    bild->setFixedSize(150, SEITE_HOEHE);
    rahmen_spalte->addWidget(bild);
    oben->addWidget(rahmen, 0, Qt::AlignTop);
    bereich_ = new QWidget(inhalt);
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

    // Return goes on, except where it belongs to the text being typed.
    bei_eingabetaste = [this] {
        QWidget* fokus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(fokus))
            return;
        if (auto* auswahl = qobject_cast<QComboBox*>(fokus); auswahl && auswahl->isEditable())
            return;
        _weiter();
    };
    _zeige(0);
}

std::optional<AssistentErgebnis> Einrichtungsassistent::ergebnis() const
{
    if (!result.isValid() || !result.canConvert<AssistentErgebnis>())
        return std::nullopt;
    return result.value<AssistentErgebnis>();
}

// ---- Navigation -----------------------------------------------------------------------------

void Einrichtungsassistent::_zeige(int n)
{
    // 1. The old page goes (later: one of its buttons may be calling), the new one is built.
    nr = n;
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
    v_rundgang_box = nullptr;
    haendler_ids_.clear();
    if (seite) {
        seite->hide();
        seite->deleteLater();
    }
    auto* neu = new QWidget(bereich_);
    seite = neu;
    bereich_->layout()->addWidget(neu);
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
    default:
        seite_fertig(neu);
        break;
    }
    neu->show();

    // 2. The buttons.
    b_zurueck->setEnabled(n > 0);
    b_weiter->setText(n == SEITEN - 1 ? QStringLiteral("Fertig stellen") : QStringLiteral("Weiter >"));
    // 3. Only the self-drawn title bar counts the steps.
    if (titelleiste)
        titelleiste->set_titel(QStringLiteral("%1 (Schritt %2 von %3)").arg(TITEL).arg(n + 1).arg(SEITEN));
    // The dealer page puts the focus into the name field; elsewhere Return must go on.
    if (n != 2)
        b_weiter->setFocus(Qt::OtherFocusReason);
}

void Einrichtungsassistent::_weiter()
{
    if (ist_zerstoert())
        return;
    if (!pruefen() || ist_zerstoert())
        return;
    if (nr < SEITEN - 1) {
        _zeige(nr + 1);
        return;
    }
    AssistentErgebnis e;
    if (anlegen) {
        e.titel = titel.trimmed();
        e.dateien = dateien;
    }
    e.rundgang = v_rundgang;
    result = QVariant::fromValue(e);
    destroy();
}

void Einrichtungsassistent::_zurueck()
{
    if (nr > 0 && !ist_zerstoert())
        _zeige(nr - 1);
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
    Dialog::abbrechen();
}

bool Einrichtungsassistent::pruefen()
{
    switch (nr) {
    case 1:
        return ort_pruefen();
    case 2:
        return haendler_pruefen();
    case 3:
        return abrechnung_pruefen();
    default:
        return true;
    }
}

// ---- Page 1: welcome ------------------------------------------------------------------------

void Einrichtungsassistent::seite_willkommen(QWidget* s)
{
    auto* spalte = new QVBoxLayout(s);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(s, spalte, QStringLiteral("Willkommen bei Vardelo!"));
    textzeile(s, spalte, QStringLiteral("Dieser Assistent richtet das Programm in wenigen Schritten ein:"));
    textzeile(s, spalte, punkt(QStringLiteral("Speicherort der Daten festlegen")), 0);
    textzeile(s, spalte, punkt(QStringLiteral("Unterhändler mit ihren Kennungen anlegen")), 0);
    textzeile(s, spalte, punkt(QStringLiteral("die erste Abrechnung anlegen und Dateien importieren")));
    textzeile(s, spalte,
              QStringLiteral("\nDanach zeigt Ihnen ein kurzer Rundgang, wo Sie was finden.\n\n"
                             "Alle Angaben lassen sich später jederzeit ändern."));
    textzeile(s, spalte, QStringLiteral("Klicken Sie auf „Weiter“, um fortzufahren."), 6, NAVY);
    spalte->addStretch(1);
}

// ---- Page 2: database location --------------------------------------------------------------

void Einrichtungsassistent::seite_ort(QWidget* s)
{
    auto* spalte = new QVBoxLayout(s);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(s, spalte, QStringLiteral("Wo sollen die Daten gespeichert werden?"));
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
    connect(v_standard, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            _ort_waehlen(false);
    });
    connect(v_eigen, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            _ort_waehlen(true);
    });
    connect(v_pfad, &QLineEdit::textChanged, this, [this](const QString& text) { db_pfad = text; });
    // Typing a path means the own location.
    connect(v_pfad, &QLineEdit::textEdited, this, [this] {
        if (v_eigen)
            v_eigen->setChecked(true);
    });
}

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
    const QString pfad = speicherwahl_(this, QStringLiteral("Speicherort der Datenbank"));
    if (pfad.isEmpty() || ist_zerstoert())
        return;
    db_pfad = pfad;
    if (v_pfad)
        v_pfad->setText(pfad);
    _ort_waehlen(true);
}

bool Einrichtungsassistent::ort_pruefen()
{
    const std::filesystem::path standard = standard_pfad();
    const QString ziel_text = eigener_ort ? db_pfad.trimmed() : pfad_text(standard);
    if (ziel_text.isEmpty()) {
        warnung(this, QStringLiteral("Speicherort"), QStringLiteral("Bitte einen Speicherort angeben."));
        return false;
    }
    const std::filesystem::path ziel = zu_pfad(ziel_text);
    if (app_.db && gleicher_ort(ziel, app_.db->path()))
        return true;

    // The main window switches; the standard location is asked for without a path.
    try {
        app_.db_wechseln(eigener_ort ? std::optional<std::filesystem::path>(ziel) : std::nullopt);
    } catch (const DatenbankFehler& e) {
        fehler(this, QStringLiteral("Speicherort"),
               QStringLiteral("Die Datenbank konnte nicht angelegt werden:\n%1").arg(u8(e.what())));
        return false;
    }
    db_pfad = pfad_text(app_.db->path());
    return true;
}

// ---- Page 3: dealers ------------------------------------------------------------------------

void Einrichtungsassistent::seite_haendler(QWidget* s)
{
    auto* spalte = new QVBoxLayout(s);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(s, spalte, QStringLiteral("Unterhändler anlegen"), 0);
    textzeile(s, spalte,
              QStringLiteral("Für jeden Unterhändler: Name, Auszahlung und woran seine Positionen zu erkennen "
                             "sind. Ihre eigene Filiale legen Sie nicht an."),
              6, SHADOW);

    auto* raster = new QGridLayout;
    raster->setContentsMargins(0, 0, 0, 0);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(3);
    raster->setColumnStretch(1, 1);
    const auto beschriftung = [&](int zeile, const QString& text) {
        auto* label = new QLabel(text, s);
        label->setTextFormat(Qt::PlainText);
        raster->addWidget(label, zeile, 0);
    };
    const auto nummernwahl = [&](const std::string& anbieter) {
        auto* auswahl = new QComboBox(s);
        auswahl->setEditable(true);
        auswahl->setInsertPolicy(QComboBox::NoInsert);
        auswahl->addItems(vorschlaege[anbieter]);
        auswahl->setCurrentIndex(-1);
        auswahl->clearEditText();
        return auswahl;
    };
    beschriftung(0, QStringLiteral("Name / Firma:"));
    v_name = new QLineEdit(s);
    raster->addWidget(v_name, 0, 1, 1, 2);
    beschriftung(1, QStringLiteral("Auszahlung:"));
    v_prozent = new QLineEdit(QStringLiteral("100"), s);
    v_prozent->setAlignment(Qt::AlignRight);
    v_prozent->setFixedWidth(v_prozent->fontMetrics().horizontalAdvance(u'0') * 6 + 2 * 2 + 4);
    // The field and its unit side by side, however wide the column grows.
    auto* prozent_zeile = new QHBoxLayout;
    prozent_zeile->setSpacing(4);
    prozent_zeile->addWidget(v_prozent);
    prozent_zeile->addWidget(new QLabel(QStringLiteral("% der Provision"), s));
    prozent_zeile->addStretch(1);
    raster->addLayout(prozent_zeile, 1, 1, 1, 2);
    beschriftung(2, QStringLiteral("freenet Unterhändler-Nr.:"));
    v_fn = nummernwahl("freenet");
    raster->addWidget(v_fn, 2, 1, 1, 2);
    beschriftung(3, QStringLiteral("Vodafone VO-Nr.:"));
    v_vo = nummernwahl("vodafone");
    raster->addWidget(v_vo, 3, 1, 1, 2);

    v_caps = new QCheckBox(s);
    QString caps_text = QStringLiteral("Vodafone-Kunden mit Nachnamen in GROSSBUCHSTABEN gehören zu diesem Händler");
    if (caps_anzahl > 0)
        caps_text += QStringLiteral(" (%1 Pos. in der Datei)").arg(caps_anzahl);
    const std::map<Kennung, std::int64_t> vergeben = app_.db->kennung_map();
    if (const auto it = vergeben.find(Kennung{CAPS_ANBIETER, CAPS_WERT}); it != vergeben.end()) {
        const std::optional<Haendler> inhaber = app_.db->haendler(it->second);
        caps_text = QStringLiteral("GROSSBUCHSTABEN-Regel: bereits bei „%1“").arg(inhaber ? u8(inhaber->name) : QString());
        v_caps->setEnabled(false);
    }
    v_caps->setText(umbrochen(caps_text, v_caps->fontMetrics(), UMBRUCH_EINZUG - 24));
    raster->addWidget(v_caps, 4, 0, 1, 3);
    spalte->addLayout(raster);

    spalte->addSpacing(4);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    knoepfe->addWidget(knopf(s, QStringLiteral("Händler hinzufügen"), [this] { _haendler_dazu(); },
                             app_.icons(QStringLiteral("haendler"))));
    knoepfe->addWidget(knopf(s, QStringLiteral("Nummern aus Abrechnung vorschlagen…"), [this] { _vorschlagen(); }));
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);
    spalte->addSpacing(4);

    auto* angelegt = new QLabel(QStringLiteral("Bereits angelegt:"), s);
    spalte->addWidget(angelegt);
    auto* listen_zeile = new QHBoxLayout;
    listen_zeile->setSpacing(6);
    v_haendler = textliste(s, 4);
    QStringList zeilen;
    for (const Haendler& h : app_.db->haendler_liste()) {
        haendler_ids_.push_back(h.id);
        zeilen << _haendler_zeile(h.id);
    }
    static_cast<QStringListModel*>(v_haendler->model())->setStringList(zeilen);
    listen_zeile->addWidget(v_haendler, 1);
    listen_zeile->addWidget(knopf(s, QStringLiteral("Entfernen"), [this] { _haendler_entfernen(); }), 0,
                            Qt::AlignTop);
    spalte->addLayout(listen_zeile, 1);

    v_name->setFocus(Qt::OtherFocusReason);
}

QString Einrichtungsassistent::_haendler_zeile(std::int64_t haendler_id) const
{
    const std::optional<Haendler> h = app_.db->haendler(haendler_id);
    if (!h)
        return {};
    // Shortest general notation, at most six significant digits, German decimal comma.
    const QString prozent = QString::number(h->standard_prozent, 'g', 6).replace(u'.', u',') + QStringLiteral(" %");
    QStringList kennungen;
    for (const Kennung& k : app_.db->kennungen(haendler_id)) {
        if (k.anbieter == CAPS_ANBIETER && k.wert == CAPS_WERT)
            kennungen << QStringLiteral("GROSSBUCHSTABEN");
        else
            kennungen << u8(k.anbieter) + u' ' + u8(k.wert);
    }
    return QStringLiteral("%1  –  %2  –  %3")
        .arg(u8(h->name), prozent,
             kennungen.isEmpty() ? QStringLiteral("keine Kennung") : kennungen.join(QStringLiteral(", ")));
}

std::vector<std::string> Einrichtungsassistent::_nummern(const QString& text)
{
    // Parenthesised parts go (a suggestion's counts), also one left open at the end.
    QString rest;
    bool in_klammer = false;
    for (const QChar c : text) {
        if (in_klammer) {
            in_klammer = c != u')';
            continue;
        }
        if (c == u'(')
            in_klammer = true;
        else
            rest += c;
    }
    std::vector<std::string> nummern;
    for (const QString& stueck : rest.split(u',')) {
        int i = 0;
        while (i < stueck.size() && stueck[i].isSpace())
            ++i;
        std::string nummer;
        for (; i < stueck.size(); ++i) {
            const char16_t c = stueck[i].unicode();
            const bool ascii_alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (!ascii_alnum)
                break;
            nummer += static_cast<char>(c);
        }
        if (!nummer.empty())
            nummern.push_back(std::move(nummer));
    }
    return nummern;
}

bool Einrichtungsassistent::_haendler_dazu()
{
    if (!v_name || !v_prozent || !v_fn || !v_vo || !v_caps)
        return false;
    const QString titel_haendler = QStringLiteral("Händler");
    // 1.-2. Name and payout.
    const QString name = v_name->text().trimmed();
    if (name.isEmpty()) {
        warnung(this, titel_haendler, QStringLiteral("Bitte einen Namen eingeben."));
        return false;
    }
    double prozent = 100;
    try {
        prozent = parse_percent(v_prozent->text().toStdString());
    } catch (const UngueltigerWert&) {
        warnung(this, titel_haendler, QStringLiteral("Die Auszahlung muss eine Zahl sein, z. B. 100 oder 85."));
        return false;
    }
    // 3. The identifiers in the order of the fields.
    std::vector<Kennung> kennungen;
    for (std::string& n : _nummern(v_fn->currentText()))
        kennungen.push_back({"freenet", std::move(n)});
    for (std::string& n : _nummern(v_vo->currentText()))
        kennungen.push_back({"vodafone", std::move(n)});
    if (v_caps->isEnabled() && v_caps->isChecked())
        kennungen.push_back({CAPS_ANBIETER, CAPS_WERT});
    // 4. Without one, nothing would ever be his: ask.
    if (kennungen.empty()
        && !frage(this, titel_haendler,
                  QStringLiteral("Für „%1“ ist keine Kennung angegeben – ihm werden daher keine Positionen "
                                 "zugeordnet.\n\nTrotzdem anlegen?")
                      .arg(name),
                  QStringLiteral("Ja"), QStringLiteral("Nein"), true))
        return false;
    if (ist_zerstoert() || schliesst(this))
        return false;
    // 5. Stored at once; a refusal keeps the input.
    Haendler h;
    h.name = name.toStdString();
    h.standard_prozent = prozent;
    h.aktiv = true;
    QString meldung;
    try {
        app_.db->haendler_speichern(h, kennungen);
    } catch (const UngueltigerWert& e) {
        meldung = u8(e.what());
    } catch (const SQLite::Exception& e) {
        meldung = speicherfehler(e, name);
    } catch (const DatenbankFehler& e) {
        meldung = u8(e.what());
    }
    if (!meldung.isEmpty()) {
        fehler(this, titel_haendler, meldung);
        return false;
    }
    // 6. A fresh page with the new dealer in the list.
    if (!ist_zerstoert())
        _zeige(2);
    return true;
}

void Einrichtungsassistent::_haendler_entfernen()
{
    const int zeile = gewaehlte_zeile(v_haendler);
    if (zeile < 0 || zeile >= static_cast<int>(haendler_ids_.size()))
        return;
    app_.db->haendler_loeschen(haendler_ids_[static_cast<std::size_t>(zeile)]);
    _zeige(2);
}

void Einrichtungsassistent::_vorschlagen()
{
    const QStringList pfade = dateiwahl_(this, QStringLiteral("Abrechnung zum Auslesen der Nummern wählen"));
    if (pfade.isEmpty() || ist_zerstoert())
        return;
    _vorschlagen_aus(pfade);
}

void Einrichtungsassistent::_vorschlagen_aus(const QStringList& pfade)
{
    struct Zaehler {
        std::string kennung;
        int anzahl = 0;
        Cent summe = 0;
    };
    // Per provider, the identifiers in the order first met.
    std::map<std::string, std::vector<Zaehler>> gefunden;
    int caps = 0;
    QStringList unlesbar;
    {
        const Sanduhr sanduhr;
        for (const QString& pfad : pfade) {
            ImportErgebnis e;
            try {
                e = lies_datei(zu_pfad(pfad));
            } catch (const ImportFehler& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            } catch (const LeseFehler& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            } catch (const UngueltigerWert& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            }
            if (!dateien.contains(pfad))
                dateien << pfad;
            for (const Position& p : e.positionen) {
                std::vector<Zaehler>& liste = gefunden[std::string(p.anbieter)];
                auto it = std::find_if(liste.begin(), liste.end(),
                                       [&p](const Zaehler& z) { return z.kennung == p.kennung; });
                if (it == liste.end())
                    it = liste.insert(liste.end(), Zaehler{std::string(p.kennung)});
                ++it->anzahl;
                it->summe += p.betrag_cent;
                if (p.anbieter == "vodafone" && ist_grossgeschrieben(p.name))
                    ++caps;
            }
        }
    }
    // Most positions first; identifiers a dealer holds already are no suggestion.
    const std::map<Kennung, std::int64_t> vergeben = app_.db->kennung_map();
    for (const std::string anbieter : {"freenet", "vodafone"}) {
        std::vector<Zaehler> liste = gefunden[anbieter];
        std::stable_sort(liste.begin(), liste.end(),
                         [](const Zaehler& a, const Zaehler& b) { return a.anzahl > b.anzahl; });
        QStringList texte;
        for (const Zaehler& z : liste) {
            if (z.kennung.empty() || vergeben.count(Kennung{anbieter, z.kennung}))
                continue;
            texte << QStringLiteral("%1  (%2 Pos., %3)").arg(u8(z.kennung)).arg(z.anzahl).arg(u8(fmt(z.summe)));
        }
        vorschlaege[anbieter] = texte;
    }
    caps_anzahl = caps;
    _zeige(2);

    if (!unlesbar.isEmpty()) {
        warnung(this, QStringLiteral("Nummern vorschlagen"), QStringLiteral("Nicht lesbar:\n") + unlesbar.join(u'\n'));
    } else {
        info(this, QStringLiteral("Nummern vorschlagen"),
             QStringLiteral("Die gefundenen Nummern stehen jetzt in den Auswahllisten (▼) bei freenet und "
                            "Vodafone – sortiert nach Anzahl der Positionen.\n\nDie Nummer mit den meisten "
                            "Positionen ist meist Ihre eigene Filiale.\n\nDie Dateien werden im nächsten "
                            "Schritt gleich mit importiert."));
    }
}

bool Einrichtungsassistent::haendler_pruefen()
{
    const QString titel_haendler = QStringLiteral("Händler");
    // 1. Typed but not added: offer to add it, then stay to show it.
    if (v_name && !v_name->text().trimmed().isEmpty()) {
        const QString name = v_name->text().trimmed();
        if (frage(this, titel_haendler,
                  QStringLiteral("„%1“ wurde noch nicht hinzugefügt.\n\nJetzt hinzufügen?").arg(name),
                  QStringLiteral("Ja"), QStringLiteral("Nein"), true)) {
            _haendler_dazu();
            return false;
        }
        if (ist_zerstoert())
            return false;
    }
    // 2. No dealer at all: only on purpose.
    if (app_.db->haendler_liste().empty())
        return frage(this, titel_haendler,
                     QStringLiteral("Es ist noch kein Händler angelegt.\n\nTrotzdem weiter? (Händler lassen sich "
                                    "später unter „Händler“ anlegen.)"),
                     QStringLiteral("Ja"), QStringLiteral("Nein"), false);
    return true;
}

// ---- Page 4: first settlement ---------------------------------------------------------------

void Einrichtungsassistent::seite_abrechnung(QWidget* s)
{
    auto* spalte = new QVBoxLayout(s);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(s, spalte, QStringLiteral("Die erste Abrechnung"));
    textzeile(s, spalte,
              QStringLiteral("Pro Abrechnungszeitraum (meist ein Monat) legen Sie eine Abrechnung an und "
                             "importieren dort alle Dateien dieses Zeitraums – z. B. alle freenet-Wochenlisten "
                             "und die Vodafone-Datei."));
    v_anlegen = new QCheckBox(QStringLiteral("Jetzt eine Abrechnung anlegen"), s);
    v_anlegen->setChecked(anlegen);
    spalte->addWidget(v_anlegen);

    auto* eingerueckt = new QVBoxLayout;
    eingerueckt->setContentsMargins(EINZUG, 4, 0, 0);
    eingerueckt->setSpacing(4);
    auto* titel_zeile = new QHBoxLayout;
    titel_zeile->setSpacing(6);
    titel_zeile->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), s));
    v_titel = new QLineEdit(titel, s);
    v_titel->setFixedWidth(v_titel->fontMetrics().horizontalAdvance(u'0') * 28 + 2 * 2 + 4);
    titel_zeile->addWidget(v_titel);
    titel_zeile->addStretch(1);
    eingerueckt->addLayout(titel_zeile);
    eingerueckt->addWidget(new QLabel(QStringLiteral("Diese Dateien gleich importieren (optional):"), s));
    auto* listen_zeile = new QHBoxLayout;
    listen_zeile->setSpacing(6);
    v_dateien = textliste(s, 5);
    QStringList namen;
    for (const QString& pfad : dateien)
        namen << QFileInfo(pfad).fileName();
    static_cast<QStringListModel*>(v_dateien->model())->setStringList(namen);
    listen_zeile->addWidget(v_dateien, 1);
    auto* knoepfe = new QVBoxLayout;
    knoepfe->setSpacing(4);
    b_datei_dazu = knopf(s, QStringLiteral("Hinzufügen…"), [this] { _dateien_dazu(); }, {}, 11);
    b_datei_weg = knopf(s, QStringLiteral("Entfernen"), [this] { _datei_entfernen(); }, {}, 11);
    knoepfe->addWidget(b_datei_dazu);
    knoepfe->addWidget(b_datei_weg);
    knoepfe->addStretch(1);
    listen_zeile->addLayout(knoepfe);
    eingerueckt->addLayout(listen_zeile, 1);
    spalte->addLayout(eingerueckt, 1);

    connect(v_titel, &QLineEdit::textChanged, this, [this](const QString& text) { titel = text; });
    connect(v_anlegen, &QCheckBox::toggled, this, [this](bool an) { _anlegen_setzen(an); });
    _anlegen_setzen(anlegen);
}

void Einrichtungsassistent::_anlegen_setzen(bool an)
{
    anlegen = an;
    if (v_anlegen && v_anlegen->isChecked() != an)
        v_anlegen->setChecked(an);
    for (QWidget* w : std::initializer_list<QWidget*>{v_titel, v_dateien, b_datei_dazu, b_datei_weg})
        if (w)
            w->setEnabled(an);
}

void Einrichtungsassistent::_dateien_dazu()
{
    const QStringList pfade = dateiwahl_(this, QStringLiteral("Dateien zum Import wählen"));
    if (ist_zerstoert())
        return;
    for (const QString& pfad : pfade)
        if (!dateien.contains(pfad))
            dateien << pfad;
    if (v_dateien) {
        QStringList namen;
        for (const QString& pfad : dateien)
            namen << QFileInfo(pfad).fileName();
        static_cast<QStringListModel*>(v_dateien->model())->setStringList(namen);
    }
}

void Einrichtungsassistent::_datei_entfernen()
{
    const int zeile = gewaehlte_zeile(v_dateien);
    if (zeile < 0 || zeile >= dateien.size())
        return;
    dateien.removeAt(zeile);
    v_dateien->model()->removeRow(zeile);
}

bool Einrichtungsassistent::abrechnung_pruefen()
{
    if (anlegen && titel.trimmed().isEmpty()) {
        warnung(this, QStringLiteral("Abrechnung"), QStringLiteral("Bitte eine Bezeichnung eingeben, z. B. „Oktober 2026“."));
        return false;
    }
    return true;
}

// ---- Page 5: finish -------------------------------------------------------------------------

void Einrichtungsassistent::seite_fertig(QWidget* s)
{
    auto* spalte = new QVBoxLayout(s);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    ueberschrift(s, spalte, QStringLiteral("Fertig!"));
    textzeile(s, spalte, QStringLiteral("Vardelo ist eingerichtet."));
    const auto anzahl = app_.db->haendler_liste().size();
    textzeile(s, spalte, punkt(QStringLiteral("%1 Händler angelegt").arg(anzahl)), anlegen ? 0 : 6);
    if (anlegen) {
        QString zeile = QStringLiteral("Abrechnung „%1“").arg(titel.trimmed());
        zeile += dateien.isEmpty() ? QStringLiteral(" (noch ohne Dateien)")
                                   : QStringLiteral(" mit %1 Datei(en)").arg(dateien.size());
        textzeile(s, spalte, punkt(zeile));
    }
    textzeile(s, spalte,
              QStringLiteral("\nSo geht es danach jeden Monat weiter:\n     Neu  →  Import  →  prüfen & anpassen  →  Export"),
              12);
    v_rundgang_box = new QCheckBox(QStringLiteral("Kurzen Rundgang durch das Programm starten"), s);
    v_rundgang_box->setChecked(v_rundgang);
    connect(v_rundgang_box, &QCheckBox::toggled, this, [this](bool an) { v_rundgang = an; });
    spalte->addWidget(v_rundgang_box);
    textzeile(s, spalte, QStringLiteral("\nKlicken Sie auf „Fertig stellen“."), 6, NAVY);
    spalte->addStretch(1);
}

} // namespace vardelo::gui
