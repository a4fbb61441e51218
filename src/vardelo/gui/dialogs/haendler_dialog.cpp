// "Händler verwalten" (see haendler_dialog.hpp).
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/export/mail.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/gui/dialogs/haendler_modelle.hpp"
#include "vardelo/gui/dialogs/texte.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/money.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>

namespace vardelo::gui {

using namespace Qt::StringLiterals;

namespace {

// Row height of the views in the look: the larger of 18 and the line spacing + 5.
int zeilenhoehe(const QWidget* w)
{
    return zeilen_hoehe(w->fontMetrics());
}

// A view of the look for short lists: single selection, whole rows, no tree decoration.
QTreeView* liste_im_rahmen(QWidget* eltern, QWidget** rahmen)
{
    // The frame goes back through `rahmen` because the callers put the frame, not the tree, into
    // their layouts and set their fixed sizes on it.
    auto [r, baum] = scroll_tree(eltern);
    baum->setRootIsDecorated(false);
    baum->setItemsExpandable(false);
    baum->setSelectionMode(QAbstractItemView::SingleSelection);
    baum->setSelectionBehavior(QAbstractItemView::SelectRows);
    baum->setEditTriggers(QAbstractItemView::NoEditTriggers);
    baum->setAllColumnsShowFocus(true);
    *rahmen = r;
    return baum;
}

// The German text of a refused save. SQLite speaks English; its name constraint is the one
// the user can cause, the rest are states of the file.
QString speicherfehler(const SQLite::Exception& e, const QString& name)
{
    // SQLite names the violated column in its message ("UNIQUE constraint failed: haendler.name").
    // A unique constraint on another column fails the text search and ends in the default branch
    // below with its number.
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE
        && std::string_view(e.what()).find("haendler.name") != std::string_view::npos)
        return u"Es gibt bereits einen Händler „%1“."_s.arg(name);
    switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"Die Datenbank wird gerade von einem anderen Programm oder PC benutzt. Bitte "
               "gleich noch einmal speichern."_s;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return u"Die Datenbank ist schreibgeschützt; der Händler wurde nicht gespeichert."_s;
    case SQLITE_FULL:
        return u"Das Laufwerk der Datenbank ist voll; der Händler wurde nicht gespeichert."_s;
    default:
        return u"Der Händler wurde nicht gespeichert: Die Datenbank meldet den Fehler %1."_s.arg(
            e.getExtendedErrorCode());
    }
}

} // namespace

// All groups are built before anything is loaded, because liste_laden() and neu() write into the
// fields and models that the builders create. A given `neue_kennung` wins over `haendler_id`: the
// form then opens on a new dealer.
HaendlerDialog::HaendlerDialog(QWidget* master, Datenbank& db,
                               std::optional<std::int64_t> haendler_id,
                               std::optional<Kennung> neue_kennung)
    : Dialog(master, u"Händler verwalten"_s, true), db_(db)
{
    // The result stays false until geaendert_setzen() runs, so closing without a stored change
    // reports none.
    result = false;

    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(8, 8, 8, 8);
    spalte->setSpacing(8);
    auto* oben = new QHBoxLayout;
    oben->setSpacing(10);

    // Left: the dealers with "Neu" and "Löschen".
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    links->addWidget(new QLabel(u"Händler:"_s, inhalt));
    QWidget* rahmen = nullptr;
    liste = liste_im_rahmen(inhalt, &rahmen);
    liste->setHeaderHidden(true);
    liste_modell_ = new HaendlerListenModell(this);
    liste->setModel(liste_modell_);
    // The 2 * 2 adds two pixels on either side for the frame: 190 + 4 = 194 wide. With rows of 18
    // pixels the minimum height below is 16 * 18 + 4 = 292.
    rahmen->setFixedWidth(190 + 2 * 2);
    rahmen->setMinimumHeight(16 * zeilenhoehe(liste) + 2 * 2);
    links->addWidget(rahmen, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(4);
    knoepfe->addWidget(knopf(inhalt, u"Neu"_s, [this] { neu(); }, {}, 8));
    knoepfe->addWidget(knopf(inhalt, u"Löschen"_s, [this] { loeschen(); }, {}, 8));
    knoepfe->addStretch(1);
    links->addSpacing(4);
    links->addLayout(knoepfe);
    oben->addLayout(links);

    // Middle: master data, identifiers, rules.
    auto* rechts = new QVBoxLayout;
    rechts->setSpacing(8);
    // This group has to be built before the bank group: bank_bauen() connects to v_name, which is
    // created here.
    rechts->addWidget(stammdaten_bauen());
    rechts->addWidget(kennungen_bauen());
    rechts->addWidget(regeln_bauen());
    rechts->addStretch(1);
    oben->addLayout(rechts, 1);

    // Right: what the Gutschrift prints. A column of its own keeps the dialog low enough for a
    // screen 768 pixels high.
    auto* gutschrift = new QVBoxLayout;
    gutschrift->setSpacing(8);
    gutschrift->addWidget(anschrift_bauen());
    gutschrift->addWidget(steuer_bauen());
    gutschrift->addWidget(bank_bauen());
    gutschrift->addStretch(1);
    oben->addLayout(gutschrift);
    // On a screen narrower than the three columns (1024 pixels) they scroll above the buttons,
    // which stay in reach; on a larger one the area is as large as its content, nothing scrolls.
    auto* koerper = new QWidget(inhalt);
    // Installing the layout moves the widgets in it to koerper as their new parent, although they
    // were built with inhalt as parent. That is what makes them scroll with the area.
    koerper->setLayout(oben);
    oben->setContentsMargins(0, 0, 0, 0);
    // Frame, margins, title and the button row stay outside the scrolled area.
    spalte->addWidget(rollbereich(inhalt, koerper, master, QSize(2 * 8 + 16, 120)), 1);

    auto* unten = new QHBoxLayout;
    unten->setSpacing(6);
    unten->addStretch(1);
    knopf_speichern = knopf(inhalt, u"Speichern"_s, [this] { speichern(); }, {}, 10);
    knopf_speichern->setDefault(true);
    unten->addWidget(knopf_speichern);
    unten->addWidget(knopf(inhalt, u"Schließen"_s, [this] { abbrechen(); }, {}, 10));
    spalte->addLayout(unten);

    // Connected after setModel(), which gives the view a new selection model, and before
    // liste_laden(), which relies on this handler to fill the form. An empty selection is ignored,
    // so neu() can clear the list without a dealer being loaded over its empty form.
    connect(liste->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList zeilen = liste->selectionModel()->selectedRows();
        if (!zeilen.isEmpty())
            waehlen(zeilen.first().data(SCHLUESSEL_ROLLE).toLongLong());
    });

    // At least 640 × 460, and never smaller than the content needs.
    layout()->activate();
    // expandedTo() takes the larger value for width and height separately: content that needs 700
    // × 400 gives a minimum of 700 × 460.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(640, 460)));

    // Opening.
    kennungen_.clear();
    liste_laden(haendler_id);
    // The identifier is put in after neu(), which empties kennungen_. It is only proposed here and
    // reaches the database with "Speichern".
    if (neue_kennung) {
        neu();
        kennungen_ = {*neue_kennung};
        kennungen_zeichnen();
    }
}

QWidget* HaendlerDialog::stammdaten_bauen()
{
    QGroupBox* g = gruppe(inhalt, u"Stammdaten"_s);
    auto* raster = new QGridLayout(g);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(4);

    // Label in column 0, field across columns 1 and 2. The third column exists for the payout row,
    // where "Aktiv" stands at the right edge.
    auto feld = [&](int zeile, const QString& text) {
        raster->addWidget(new QLabel(text, g), zeile, 0);
        auto* f = new QLineEdit(g);
        f->setMinimumWidth(feld_breite(f, 36));
        raster->addWidget(f, zeile, 1, 1, 2);
        return f;
    };
    v_name = feld(0, u"Name / Firma:"_s);
    v_ansprechpartner = feld(1, u"Ansprechpartner:"_s);
    v_email = feld(2, u"E-Mail:"_s);

    raster->addWidget(new QLabel(u"Standard-Auszahlung:"_s, g), 3, 0);
    auto* prozent_zeile = new QHBoxLayout;
    prozent_zeile->setSpacing(4);
    v_prozent = new QLineEdit(g);
    v_prozent->setAlignment(Qt::AlignRight);
    v_prozent->setFixedWidth(feld_breite(v_prozent, 7));
    prozent_zeile->addWidget(v_prozent);
    prozent_zeile->addWidget(new QLabel(u"% der Provision"_s, g));
    prozent_zeile->addStretch(1);
    raster->addLayout(prozent_zeile, 3, 1);
    v_aktiv = new QCheckBox(u"Aktiv"_s, g);
    raster->addWidget(v_aktiv, 3, 2, Qt::AlignRight);

    raster->addWidget(new QLabel(u"Notiz:"_s, g), 4, 0, Qt::AlignTop);
    v_notiz = new QPlainTextEdit(g);
    // Tab moves on to the next field instead of putting a tab character into the note.
    v_notiz->setTabChangesFocus(true);
    v_notiz->setMinimumWidth(feld_breite(v_notiz, 36));
    v_notiz->setFixedHeight(mehrzeilig_hoehe(v_notiz, 3));
    raster->addWidget(v_notiz, 4, 1, 1, 2);
    raster->setColumnStretch(1, 1);
    return g;
}

namespace {

// A grid of label and field rows inside a group, the field column stretching.
struct Raster {
    // A Raster lives only while a group is being built. The widgets it creates belong to this
    // group box through Qt's parent relation and outlast it.
    QGroupBox* g;
    QGridLayout* raster;
    // The next free row. Code that fills a row without the methods below, as anschrift_bauen()
    // does with feldpaar() and kurzfeld(), must advance it too, or the next field lands in the
    // same cells.
    int zeile = 0;

    Raster(QWidget* eltern, const QString& titel) : g(gruppe(eltern, titel)), raster(new QGridLayout(g))
    {
        raster->setHorizontalSpacing(6);
        raster->setVerticalSpacing(4);
        raster->setColumnStretch(1, 1);
        // The fields of the column's groups stand one below the other: the longest label's width.
        int breit = 0;
        // Temporary labels do the measuring, so the font in use counts. A new label longer than
        // these three belongs in this list, otherwise the fields of its group start further right
        // than those of the other groups.
        for (const QString& text : {u"Straße und Nr.:"_s, u"Steuernummer:"_s, u"Kontoinhaber:"_s})
            breit = std::max(breit, QLabel(text).sizeHint().width());
        raster->setColumnMinimumWidth(0, breit);
    }
    QLineEdit* feld(const QString& text, int zeichen = 24)
    {
        auto* f = new QLineEdit(g);
        f->setMinimumWidth(feld_breite(f, zeichen));
        raster->addWidget(new QLabel(text, g), zeile, 0);
        raster->addWidget(f, zeile++, 1);
        return f;
    }
    QCheckBox* schalter(const QString& text)
    {
        // The box spans both columns, so its long text does not widen the label column alone.
        auto* c = new QCheckBox(text, g);
        raster->addWidget(c, zeile++, 0, 1, 2);
        return c;
    }
    void hinweis(const QString& text)
    {
        auto* l = new QLabel(text, g);
        l->setWordWrap(true);
        QPalette grau = l->palette();
        grau.setColor(QPalette::WindowText, SHADOW);
        l->setPalette(grau);
        raster->addWidget(l, zeile++, 0, 1, 2);
    }
};

} // namespace

QWidget* HaendlerDialog::anschrift_bauen()
{
    Raster r(inhalt, u"Anschrift"_s);
    v_strasse = r.feld(u"Straße und Nr.:"_s);
    std::tie(v_plz, v_ort) = feldpaar(r.raster, r.zeile++, r.g, u"PLZ / Ort:"_s, 6);
    v_land = kurzfeld(r.raster, r.zeile++, r.g, u"Land:"_s, 2);
    v_telefon = r.feld(u"Telefon:"_s);
    return r.g;
}

QWidget* HaendlerDialog::steuer_bauen()
{
    Raster r(inhalt, u"Steuer und Gutschrift"_s);
    v_steuernummer = r.feld(u"Steuernummer:"_s);
    v_ust_idnr = r.feld(u"USt-IdNr.:"_s);
    r.hinweis(u"Für die Gutschrift genügt eine der beiden."_s);
    v_kleinunternehmer = r.schalter(u"Kleinunternehmer (§ 19 UStG) – keine Umsatzsteuer"_s);
    v_gutschriftverfahren = r.schalter(u"Gutschriftverfahren vereinbart"_s);
    return r.g;
}

QWidget* HaendlerDialog::bank_bauen()
{
    Raster r(inhalt, u"Bankverbindung"_s);
    v_iban = r.feld(u"IBAN:"_s, 29);
    v_bic = r.feld(u"BIC:"_s, 12);
    v_kontoinhaber = r.feld(u"Kontoinhaber:"_s);
    // A valid IBAN is shown in groups of four as soon as the field is left.
    connect(v_iban, &QLineEdit::editingFinished, this, [this] {
        try {
            // setText() does not emit editingFinished, so this cannot call itself. The grouped
            // text goes through iban_pruefen() again on the next leaving and on saving, so that
            // function has to accept the grouped form.
            v_iban->setText(u8(iban_gruppiert(iban_pruefen(utf8(v_iban->text())))));
        } catch (const UngueltigerWert&) {
            // Said on "Speichern"; until then the text stays as typed.
        }
    });
    // textChanged also fires when waehlen() or neu() sets the name, while the flag still belongs
    // to the dealer shown before. That does no harm because both call gutschriftdaten_zeigen()
    // afterwards, which sets flag and holder anew.
    connect(v_name, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (inhaber_folgt_name_)
            v_kontoinhaber->setText(name.trimmed());
    });
    // textEdited fires for the user's typing only, not for setText(), so the copying above cannot
    // change the flag. With the name "Muster GmbH", typing "Muster" as holder ends the following;
    // emptying the field or typing the full name starts it again.
    connect(v_kontoinhaber, &QLineEdit::textEdited, this, [this](const QString& text) {
        inhaber_folgt_name_ = text.trimmed().isEmpty() || text.trimmed() == v_name->text().trimmed();
    });
    return r.g;
}

QWidget* HaendlerDialog::kennungen_bauen()
{
    QGroupBox* g = gruppe(inhalt, u"Kennungen (ordnet Positionen diesem Händler zu)"_s);
    auto* spalte = new QVBoxLayout(g);
    spalte->setSpacing(4);

    QWidget* rahmen = nullptr;
    kennung_tabelle = liste_im_rahmen(g, &rahmen);
    kennung_modell_ = new KennungModell(this);
    kennung_tabelle->setModel(kennung_modell_);
    kennung_tabelle->header()->setStretchLastSection(true);
    kennung_tabelle->header()->setSectionsMovable(false);
    kennung_tabelle->header()->resizeSection(KennungModell::Anbieter, 90);
    kennung_tabelle->header()->resizeSection(KennungModell::Wert, 260);
    breiten_merken(kennung_tabelle, "spalten_kennungen");
    // Room for the heading and four rows; further identifiers scroll. With a heading of 20 pixels
    // and rows of 18 that is 20 + 72 + 4 = 96.
    rahmen->setFixedHeight(kennung_tabelle->header()->sizeHint().height()
                           + 4 * zeilenhoehe(kennung_tabelle) + 2 * 2);
    rahmen->setMinimumWidth(90 + 260 + 2 * 2);
    spalte->addWidget(rahmen);

    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    v_art = new QComboBox(g);
    // The entries stand in the order of KENNUNG_ARTEN, and art_gewaehlt() and
    // kennung_hinzufuegen() use the box's index directly as an index into it. Sorting or filtering
    // the box would assign the wrong kind.
    for (const auto& [anbieter, beschriftung] : KENNUNG_ARTEN)
        v_art->addItem(beschriftung);
    v_art->setFixedWidth(feld_breite(v_art, 34) + 16);
    zeile->addWidget(v_art);
    v_wert = new QLineEdit(g);
    v_wert->setFixedWidth(feld_breite(v_wert, 14));
    zeile->addWidget(v_wert);
    zeile->addWidget(knopf(g, u"Hinzufügen"_s, [this] { kennung_hinzufuegen(); }));
    zeile->addWidget(knopf(g, u"Entfernen"_s, [this] { kennung_entfernen(); }));
    zeile->addStretch(1);
    spalte->addLayout(zeile);

    // Connected once the entries are in and v_wert exists: the first addItem() already moves the
    // index from -1 to 0, and art_gewaehlt() writes to v_wert.
    connect(v_art, &QComboBox::currentIndexChanged, this, [this](int index) { art_gewaehlt(index); });
    // Return in the value field adds; the key then goes on to the dialog, which binds nothing.
    connect(v_wert, &QLineEdit::returnPressed, this, [this] { kennung_hinzufuegen(); });
    return g;
}

QWidget* HaendlerDialog::regeln_bauen()
{
    QGroupBox* g = gruppe(inhalt, u"Abweichende Auszahlung je Provisionsart"_s);
    auto* spalte = new QVBoxLayout(g);
    spalte->setSpacing(4);

    QWidget* rahmen = nullptr;
    regel_tabelle = liste_im_rahmen(g, &rahmen);
    regel_modell_ = new RegelModell(this);
    regel_tabelle->setModel(regel_modell_);
    regel_tabelle->header()->setStretchLastSection(false);
    regel_tabelle->header()->setSectionsMovable(false);
    regel_tabelle->header()->resizeSection(RegelModell::Provisionsart, 240);
    // 70 pixels, or what the heading needs in a larger font.
    regel_tabelle->header()->resizeSection(
        RegelModell::Auszahlung,
        std::max(70, regel_tabelle->header()->sectionSizeHint(RegelModell::Auszahlung)));
    breiten_merken(regel_tabelle, "spalten_regeln");
    rahmen->setFixedHeight(regel_tabelle->header()->sizeHint().height()
                           + 4 * zeilenhoehe(regel_tabelle) + 2 * 2);
    spalte->addWidget(rahmen);

    auto* zeile = new QHBoxLayout;
    auto* hinweis = new QLabel(u"Regeln entstehen im Hauptfenster über „Prozent…“."_s, g);
    QPalette grau = hinweis->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    hinweis->setPalette(grau);
    zeile->addWidget(hinweis);
    zeile->addStretch(1);
    zeile->addWidget(knopf(g, u"Entfernen"_s, [this] { regel_entfernen(); }));
    spalte->addLayout(zeile);
    return g;
}

// ---- Loading and selecting ----

void HaendlerDialog::liste_laden(std::optional<std::int64_t> id)
{
    // The list is read anew, then `id` is selected. Without an id, or with one that is no longer
    // listed, the first row is taken; an empty list leads to the blank form of neu(). So after a
    // deletion the first remaining dealer is shown.
    liste_modell_->setzen(db_.haendler_liste());
    std::optional<int> zeile = id ? liste_modell_->zeile_von(*id) : std::nullopt;
    if (!zeile && liste_modell_->rowCount() > 0)
        zeile = 0;
    if (!zeile) {
        neu();
        return;
    }
    const QModelIndex index = liste_modell_->index(*zeile, 0);
    liste->setCurrentIndex(index);  // single selection: selects it, which shows the dealer
    liste->scrollTo(index);
}

void HaendlerDialog::waehlen(std::int64_t id)
{
    // The dealer is read from the database again, not taken from the list. If he is gone by now,
    // the form and aktueller_ stay as they were.
    const std::optional<Haendler> h = db_.haendler(id);
    if (!h)
        return;
    // Set before regeln_zeichnen() below, which takes the dealer's id from here.
    aktueller_ = h;
    v_name->setText(u8(h->name));
    v_ansprechpartner->setText(u8(h->ansprechpartner));
    v_email->setText(u8(h->email));
    v_prozent->setText(prozent_feldtext(h->standard_prozent));
    v_aktiv->setChecked(h->aktiv);
    v_notiz->setPlainText(u8(h->notiz));
    // Must follow the setting of v_name, whose change may still copy the name into the account
    // holder.
    gutschriftdaten_zeigen(*h);
    // A working copy: adding and removing identifiers changes only this vector until speichern()
    // writes it. Rules differ, as regel_entfernen() writes at once.
    kennungen_ = db_.kennungen(id);
    kennungen_zeichnen();
    regeln_zeichnen();
}

void HaendlerDialog::gutschriftdaten_zeigen(const Haendler& h)
{
    v_strasse->setText(u8(h.strasse));
    v_plz->setText(u8(h.plz));
    v_ort->setText(u8(h.ort));
    v_land->setText(u8(h.land));
    v_telefon->setText(u8(h.telefon));
    v_steuernummer->setText(u8(h.steuernummer));
    v_ust_idnr->setText(u8(h.ust_idnr));
    v_kleinunternehmer->setChecked(h.kleinunternehmer);
    v_gutschriftverfahren->setChecked(h.gutschriftverfahren);
    v_iban->setText(u8(iban_gruppiert(h.iban)));
    v_bic->setText(u8(h.bic));
    // An empty stored holder means "same as the name". For the empty dealer of neu() this is true
    // as well, so the holder fills itself while the name of a new dealer is typed.
    inhaber_folgt_name_ = h.kontoinhaber.empty() || h.kontoinhaber == h.name;
    v_kontoinhaber->setText(u8(h.kontoinhaber_text()));
}

// Reads the columns of address, tax and bank into `h`; h.name must already be set, since the
// holder is compared with it. On the first invalid field the user is warned, the field gets the
// focus and false is returned. `h` is then only partly filled and must not be saved.
bool HaendlerDialog::gutschriftdaten_lesen(Haendler& h)
{
    const auto text = [](const QLineEdit* f) { return utf8(f->text().trimmed()); };
    // In the order of the form; the postcode is checked by the country.
    const std::pair<QLineEdit*, std::function<void()>> felder[] = {
        {v_land, [&] { h.land = land_pruefen(text(v_land)); }},
        {v_plz, [&] { h.plz = plz_pruefen(text(v_plz), h.land); }},
        {v_telefon, [&] { h.telefon = telefon_pruefen(text(v_telefon)); }},
        {v_steuernummer, [&] { h.steuernummer = steuernummer_pruefen(text(v_steuernummer)); }},
        {v_ust_idnr, [&] { h.ust_idnr = ust_idnr_pruefen(text(v_ust_idnr)); }},
        {v_iban, [&] { h.iban = iban_pruefen(text(v_iban)); }},
        {v_bic, [&] { h.bic = bic_pruefen(text(v_bic)); }},
    };
    for (const auto& [feld, lesen] : felder) {
        try {
            lesen();
        } catch (const UngueltigerWert& e) {
            // The text of the exception is shown to the user as it is, so the checking functions
            // have to throw messages written for him.
            warnung(this, u"Händler"_s, QString::fromUtf8(e.what()));
            feld->setFocus();
            feld->selectAll();
            return false;
        }
    }
    // Street and town are taken as typed, only trimmed; there is no check that could refuse them.
    h.strasse = text(v_strasse);
    h.ort = text(v_ort);
    h.kleinunternehmer = v_kleinunternehmer->isChecked();
    h.gutschriftverfahren = v_gutschriftverfahren->isChecked();
    // While it is the name, the holder is stored empty and so follows a later renaming.
    h.kontoinhaber = text(v_kontoinhaber);
    if (h.kontoinhaber == h.name)
        h.kontoinhaber.clear();
    return true;
}

void HaendlerDialog::kennungen_zeichnen()
{
    kennung_modell_->setzen(kennungen_);
}

void HaendlerDialog::regeln_zeichnen()
{
    std::vector<std::pair<std::string, double>> regeln;
    // The id 0 marks a dealer not yet saved, for whom no rules can be stored. The table is then
    // emptied, so that the rules of the dealer shown before do not remain.
    if (aktueller_ && aktueller_->id != 0) {
        // std::map orders by the bytes of the type: plain character order.
        for (const auto& [art, prozent] : db_.regeln(aktueller_->id))
            regeln.emplace_back(art, prozent);
    }
    regel_modell_->setzen(std::move(regeln));
}

void HaendlerDialog::geaendert_setzen()
{
    geaendert_ = true;
    // Kept in result at once, so that every way of closing reports it.
    result = true;
}

// ---- Identifiers and rules ----

void HaendlerDialog::art_gewaehlt(int index)
{
    // A value typed for the previous kind is dropped, as it would be added under the wrong one.
    v_wert->clear();
    // The kind CAPS_ANBIETER has one fixed value, CAPS_WERT, so there is nothing to type and the
    // field is locked. The range check covers -1, which a combo box reports when nothing is
    // selected.
    const bool caps = index >= 0 && index < static_cast<int>(KENNUNG_ARTEN.size())
                      && KENNUNG_ARTEN[static_cast<std::size_t>(index)].first == CAPS_ANBIETER;
    v_wert->setEnabled(!caps);
}

void HaendlerDialog::kennung_hinzufuegen()
{
    // An index of -1 (nothing selected) becomes 0, so the access to KENNUNG_ARTEN stays within the
    // list.
    const int index = std::clamp(v_art->currentIndex(), 0, static_cast<int>(KENNUNG_ARTEN.size()) - 1);
    const std::string& anbieter = KENNUNG_ARTEN[static_cast<std::size_t>(index)].first;
    const std::string wert = anbieter == CAPS_ANBIETER ? std::string(CAPS_WERT)
                                                       : utf8(v_wert->text().trimmed());
    // A field with nothing but blanks is empty after trimming and adds nothing.
    if (wert.empty())
        return;
    const Kennung k{anbieter, wert};
    // An identifier already in the list is not added twice. No message appears; the field is
    // emptied just as after an addition.
    if (std::find(kennungen_.begin(), kennungen_.end(), k) == kennungen_.end())
        kennungen_.push_back(k);
    v_wert->clear();
    kennungen_zeichnen();
}

void HaendlerDialog::kennung_entfernen()
{
    const QModelIndexList zeilen = kennung_tabelle->selectionModel()->selectedRows();
    if (zeilen.isEmpty())
        return;
    // The table row serves as index into kennungen_, which works only while the model shows the
    // vector in its own order. A sorted view would need the row mapped back first.
    const int zeile = zeilen.first().row();
    if (zeile < 0 || zeile >= static_cast<int>(kennungen_.size()))
        return;
    kennungen_.erase(kennungen_.begin() + zeile);
    kennungen_zeichnen();
}

// Takes effect in the database immediately, without "Speichern", and "Schließen" does not bring
// the rule back. The change is therefore reported at once, and the table is read again from the
// store.
void HaendlerDialog::regel_entfernen()
{
    const QModelIndexList zeilen = regel_tabelle->selectionModel()->selectedRows();
    if (zeilen.isEmpty() || !aktueller_ || aktueller_->id == 0)
        return;
    const int zeile = zeilen.first().row();
    if (zeile < 0 || zeile >= static_cast<int>(regel_modell_->regeln().size()))
        return;
    // The commission type is the key and comes from the model's own list, whose order the rows
    // follow. Passing no percentage is what removes the rule.
    db_.regel_setzen(aktueller_->id, regel_modell_->regeln()[static_cast<std::size_t>(zeile)].first,
                     std::nullopt);
    geaendert_setzen();
    regeln_zeichnen();
}

// ---- Dealers ----

void HaendlerDialog::neu()
{
    // This reports an empty selection, which the handler in the constructor ignores.
    liste->selectionModel()->clearSelection();
    // clearSelection() leaves the current row in place. The invalid index takes that away too, and
    // NoUpdate keeps the selection untouched while doing so.
    liste->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    // A default dealer stands for the unsaved one. loeschen() and the rule methods recognise him
    // by the id 0 and do nothing for him.
    aktueller_ = Haendler{};
    v_name->clear();
    v_ansprechpartner->clear();
    v_email->clear();
    v_prozent->setText(u"100"_s);
    v_aktiv->setChecked(true);
    v_notiz->clear();
    // The values of a default Haendler fill the remaining fields, so a default changed in that
    // type shows up here by itself.
    gutschriftdaten_zeigen(Haendler{});
    kennungen_.clear();
    kennungen_zeichnen();
    regeln_zeichnen();
}

// The checks run one after the other, and the first failure ends the saving with the form left as
// typed. Nothing is written before haendler_speichern(), which takes the dealer together with his
// identifiers.
void HaendlerDialog::speichern()
{
    const QString name = v_name->text().trimmed();
    if (name.isEmpty()) {
        warnung(this, u"Händler"_s, u"Bitte einen Namen eingeben."_s);
        return;
    }
    double prozent = 0;
    try {
        prozent = parse_percent(utf8(v_prozent->text()));
    } catch (const UngueltigerWert&) {
        warnung(this, u"Händler"_s,
                u"Die Standard-Auszahlung muss eine Zahl sein (z. B. 100 oder 85,5)."_s);
        return;
    }
    // A plain syntax check (local@domain.tld, umlauts allowed); an empty address stays allowed.
    const QString email = v_email->text().trimmed();
    if (!email.isEmpty() && !ist_email_adresse(utf8(email))) {
        warnung(this, u"Händler"_s,
                u"Die E-Mail-Adresse „%1“ ist ungültig.\nBitte in der Form name@beispiel.de eingeben oder das "
                "Feld leer lassen."_s.arg(email));
        v_email->setFocus();
        return;
    }
    // Built afresh from the form and not copied from aktueller_. A field added to Haendler must
    // therefore be filled here or in gutschriftdaten_lesen(); otherwise each save would reset it
    // to its default.
    Haendler h;
    h.name = utf8(name);
    if (!gutschriftdaten_lesen(h))
        return;
    // A number typed but not added still belongs to the dealer.
    if (!v_wert->text().isEmpty())
        kennung_hinzufuegen();

    // 0 for a new dealer, otherwise the id of the one shown. The id returned by the save is used
    // from there on, since a new dealer has none before.
    h.id = aktueller_ ? aktueller_->id : 0;
    h.ansprechpartner = utf8(v_ansprechpartner->text().trimmed());
    h.email = utf8(v_email->text().trimmed());
    h.notiz = utf8(v_notiz->toPlainText().trimmed());
    h.standard_prozent = prozent;
    h.aktiv = v_aktiv->isChecked();

    // An empty text means success. Refused values and database failures become one message, shown
    // after the try block; other exceptions pass on to the caller.
    QString meldung;
    std::int64_t id = 0;
    try {
        id = db_.haendler_speichern(h, kennungen_);
    } catch (const UngueltigerWert& e) {
        meldung = QString::fromUtf8(e.what());
    } catch (const SQLite::Exception& e) {
        meldung = speicherfehler(e, name);
    } catch (const DatenbankFehler& e) {
        meldung = QString::fromUtf8(e.what());
    }
    if (!meldung.isEmpty()) {
        fehler(this, u"Händler speichern"_s, meldung);
        return;
    }
    geaendert_setzen();
    // Selecting the saved dealer runs waehlen(), so the form then shows what is stored, for
    // instance the trimmed texts.
    liste_laden(id);
}

// There are three courses: with issued documents the dealer can only be set inactive; with
// assigned positions the user chooses between that and deletion; with neither, a plain
// confirmation is enough. An unsaved new dealer is left alone.
void HaendlerDialog::loeschen()
{
    if (!aktueller_ || aktueller_->id == 0)
        return;
    const std::int64_t id = aktueller_->id;
    const QString name = u8(aktueller_->name);
    // Positions of past months would lose their dealer, and issued Gutschriften must stay as
    // they are: the user is told where he stands and offered to keep him as inactive instead.
    const Datenbank::Verwendung verwendung = db_.haendler_verwendung(id);
    std::int64_t positionen = 0;
    QStringList wo;
    for (const auto& [abrechnung_id, anzahl] : verwendung.positionen) {
        // Each settlement gets one line, such as "• Januar: 3 Positionen". If its record is not
        // found, its id stands in place of the title.
        const std::optional<AbrechnungZeile> a = db_.abrechnung(abrechnung_id);
        wo << u"• %1: %2"_s.arg(a ? u8(a->titel) : QString::number(abrechnung_id),
                                anzahl == 1 ? u"1 Position"_s : u"%1 Positionen"_s.arg(anzahl));
        positionen += anzahl;
    }
    const QString inaktiv_text = u"Ein inaktiver Händler bleibt mit Kennungen, Regeln und Gutschriften gespeichert "
                                 "und lässt sich jederzeit wieder aktiv setzen; solange er inaktiv ist, werden ihm "
                                 "keine offenen Positionen zugeordnet."_s;
    bool inaktiv = false;
    // Documents are tested before positions because they rule out deletion altogether. A dealer
    // with 1 document and 20 positions is therefore not offered "Löschen".
    if (verwendung.dokumente > 0) {
        const QString text =
            u"„%1“ kann nicht gelöscht werden: Für ihn %2 (Gutschrift, Storno oder Abrechnung); ausgestellte "
            "Belege bleiben unverändert erhalten."_s.arg(name, verwendung.dokumente == 1
                                                                  ? u"wurde 1 Beleg ausgestellt"_s
                                                                  : u"wurden %1 Belege ausgestellt"_s.arg(verwendung.dokumente));
        if (!aktueller_->aktiv) {
            info(this, u"Händler löschen"_s, text + u"\n\nEr ist bereits inaktiv."_s);
            return;
        }
        // While the question is open, events go on being handled and the dialog may be destroyed.
        // The pointer is then null, and the method has to return without touching a member.
        const QPointer<HaendlerDialog> selbst(this);
        const bool ja = frage(this, u"Händler löschen"_s, text + u"\n\nStattdessen inaktiv setzen?\n\n"_s + inaktiv_text,
                              u"Inaktiv setzen"_s, u"Abbrechen"_s, true);
        if (!selbst || !ja)
            return;
        inaktiv = true;
    } else if (positionen > 0) {
        const QString text =
            u"„%1“ hat %2 in %3:\n%4\n\nBeim Löschen verlieren sie ihren Händler und gelten als „nicht "
            "zugeordnet“; die Summen dieser Abrechnungen ändern sich.%5"_s.arg(
                name, positionen == 1 ? u"1 Position"_s : u"%1 Positionen"_s.arg(positionen),
                wo.size() == 1 ? u"einer Abrechnung"_s : u"%1 Abrechnungen"_s.arg(wo.size()), wo.join(u'\n'),
                aktueller_->aktiv ? u"\n\nStattdessen inaktiv setzen? "_s + inaktiv_text : QString());
        const QPointer<HaendlerDialog> selbst(this);
        // An inactive dealer gets no "Inaktiv setzen", which shifts the positions: index 0 is
        // "Inaktiv setzen" for an active dealer but "Löschen" for an inactive one. The answer is
        // therefore compared by its text and not by its number.
        const QStringList knoepfe = aktueller_->aktiv
                                        ? QStringList{u"Inaktiv setzen"_s, u"Löschen"_s, u"Abbrechen"_s}
                                        : QStringList{u"Löschen"_s, u"Abbrechen"_s};
        const std::optional<int> wahl = auswahl(this, u"Händler löschen"_s, text, knoepfe, 0);
        if (!selbst || !wahl || knoepfe[*wahl] == u"Abbrechen"_s)
            return;
        inaktiv = knoepfe[*wahl] == u"Inaktiv setzen"_s;
    } else {
        const QString text = u"Händler „%1“ mit allen Kennungen und Regeln löschen?\n\nPositionen in "
                             "Abrechnungen bleiben erhalten, gelten dann aber als „nicht zugeordnet“."_s
                                 .arg(name);
        if (!frage(this, u"Händler löschen"_s, text, u"Ja"_s, u"Nein"_s, false))
            return;
    }
    if (inaktiv) {
        // As stored, not as the form may have been edited meanwhile.
        std::optional<Haendler> h = db_.haendler(id);
        if (!h)
            return;
        // Only this flag changes. The identifiers passed on are the stored ones too, not
        // kennungen_, which may hold unsaved additions. Reloading the list afterwards replaces
        // unsaved entries in the form.
        h->aktiv = false;
        db_.haendler_speichern(*h, db_.kennungen(id));
        geaendert_setzen();
        liste_laden(id);
        return;
    }
    db_.haendler_loeschen(id);
    geaendert_setzen();
    // The deleted dealer is dropped before the list is read, so that no later save or deletion can
    // use his id, whatever the reload finds.
    aktueller_.reset();
    liste_laden(std::nullopt);
}

// Changes already stored are still reported to the caller, as result takes the value of
// geaendert_. Entries not yet saved are dropped without a question.
void HaendlerDialog::abbrechen()
{
    result = geaendert_;
    destroy();
}

} // namespace vardelo::gui
