// The dealer management dialog and the percent, dealer choice and identifier assignment dialogs,
// on a real database file, driven through their buttons, keys and nested loops.
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_modelle.hpp"
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/win95/win95.hpp"

#include "fensterhilfe.hpp"
#include "testhilfe.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <SQLiteCpp/Database.h>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
using namespace Qt::StringLiterals;

namespace {

// Every button of that text, in the order of creation.
QList<QPushButton*> knoepfe_mit_text(QWidget* dialog, const QString& text)
{
    // findChildren searches the whole child tree, so buttons inside nested widgets are found too.
    // A caller that wants one of several buttons with the same text picks it by position, as the
    // rule test does with last().
    QList<QPushButton*> treffer;
    for (auto* k : dialog->findChildren<QPushButton*>())
        if (k->text() == text)
            treffer.append(k);
    return treffer;
}

// Catches every message box while it lives: records title, text and the default button and
// answers it (by default with Return, which chooses the default button).
class Meldungen : public QObject {
public:
    // A snapshot taken when the box is shown: by the time a test checks it, the box has been
    // answered and may be gone, so the texts are copied out.
    struct Box {
        QString titel;
        QString text;
        // Stays empty if no button of the box is the default one.
        QString standard;
    };
    // The answer runs inside the waiting loop of the box and has to close it; otherwise the call
    // that opened the box does not come back and the test hangs.
    explicit Meldungen(std::function<void(Dialog*)> antwort = [](Dialog* d) { taste(d, Qt::Key_Return); })
        : antwort_(std::move(antwort))
    {
        // A filter on the application sees the events of all widgets, so a box opened deep inside
        // a dialog is caught without anyone handing over a pointer to it.
        qApp->installEventFilter(this);
    }
    // Catching ends with the scope. Two live objects would both record and both answer the same
    // box, so a test that needs different answers ends the first object before it makes the
    // second.
    ~Meldungen() override { qApp->removeEventFilter(this); }

    // In the order shown. Tests check the size first and then the index, so a box too many is
    // noticed as well as a missing one.
    std::vector<Box> boxen;

protected:
    // Reacts to Show only and returns false on both paths, so the box still gets its event and
    // appears as it would without the filter.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // qobject_cast also accepts subclasses, so the exact comparison of the meta object does
        // the separating. It relies on the subclasses declaring Q_OBJECT; one without it would
        // report the meta object of Dialog and be taken for a message box.
        auto* d = qobject_cast<Dialog*>(o);
        // Message boxes are plain Dialogs; the dialogs under test are subclasses.
        if (e->type() != QEvent::Show || !d || d->metaObject() != &Dialog::staticMetaObject)
            return false;
        Box b{d->windowTitle(), {}, {}};
        // Labels with a picture are skipped, which leaves out an icon. With several text labels
        // the last one in child order stays in b.text.
        for (auto* l : d->findChildren<QLabel*>())
            if (l->pixmap().isNull() && !l->text().isEmpty())
                b.text = l->text();
        for (auto* k : d->findChildren<QPushButton*>())
            if (k->isDefault())
                b.standard = k->text();
        boxen.push_back(b);
        // The box may be closed in some other way before the timer fires; then nothing is
        // answered.
        QPointer<Dialog> box(d);
        // Show arrives before the box waits for input, so an answer given right here would come
        // too early. The zero timer puts it off to the next pass of the event loop. The answer is
        // copied into the lambda, which therefore does not depend on this object still being
        // alive.
        QTimer::singleShot(0, d, [box, antwort = antwort_] {
            if (box)
                antwort(box);
        });
        return false;
    }

private:
    std::function<void(Dialog*)> antwort_;
};

// Reads the display role through the model, so the comparison is with the formatted text the user
// sees, such as "80 %", and not with the number behind it.
QString zelle(QTreeView* tabelle, int zeile, int spalte)
{
    return tabelle->model()->index(zeile, spalte).data().toString();
}

// Comparing the whole list checks the number of rows and their order along with the texts.
QStringList zeilen(QTreeView* tabelle, int spalte = 0)
{
    QStringList texte;
    for (int i = 0; i < tabelle->model()->rowCount(); ++i)
        texte << zelle(tabelle, i, spalte);
    return texte;
}

// Moves the current row as a click or an arrow key would. The tests read the form directly
// afterwards, so the dialog has to follow the selection at once, without an event loop in between.
void zeile_waehlen(QTreeView* tabelle, int zeile)
{
    tabelle->setCurrentIndex(tabelle->model()->index(zeile, 0));
}

// Asks for the selection and not for the current index, because a view can have a current row that
// is not selected. nullopt keeps "nothing selected" apart from row 0.
std::optional<int> gewaehlte_zeile(QTreeView* tabelle)
{
    const QModelIndexList gewaehlt = tabelle->selectionModel()->selectedRows();
    if (gewaehlt.isEmpty())
        return std::nullopt;
    return gewaehlt.first().row();
}

// Googletest builds a new fixture for each test, so a test begins with its own folder and an empty
// database and does not see the dealers of another.
struct HaendlerDialoge : FensterBasis {
    HaendlerDialoge() : FensterBasis({1000, 700}) {}
    // Declared before db on purpose: members are destroyed in reverse order, so the database is
    // closed before the folder holding its file goes away.
    testhilfe::TempOrdner ordner;
    Datenbank db{ordner / "provisionen.db"};

    // Writes straight to the store, past the dialogs, and returns the new id. The id in the record
    // is left untouched, which makes the save create a dealer instead of changing one.
    std::int64_t anlegen(const std::string& name, std::vector<Kennung> kennungen = {},
                         bool aktiv = true, double prozent = 100)
    {
        Haendler h;
        h.name = name;
        h.aktiv = aktiv;
        h.standard_prozent = prozent;
        return db.haendler_speichern(h, kennungen);
    }

    // Names in the order the store lists them, for checks that a refused or confirmed action left
    // exactly these dealers.
    std::vector<std::string> namen() const
    {
        std::vector<std::string> n;
        for (const Haendler& h : db.haendler_liste())
            n.push_back(h.name);
        return n;
    }
};

// ---- Dealer management ------------------------------------------------------------------------

TEST_F(HaendlerDialoge, OhneHaendlerLeeresFormularUndErsterHaendlerWirdAngelegtUndGewaehlt)
{
    // The dialog is not shown in this test; the constructor alone fills the list and the form, and
    // the methods behind the buttons can be called directly.
    HaendlerDialog d(&fenster, db);
    EXPECT_EQ(d.windowTitle(), u"Händler verwalten"_s);
    EXPECT_EQ(d.liste->model()->rowCount(), 0);
    ASSERT_TRUE(d.aktueller());
    // An id of 0 marks a dealer who is not stored yet. Saving turns it into the id given by the
    // store, which is checked further down.
    EXPECT_EQ(d.aktueller()->id, 0);
    EXPECT_EQ(d.v_name->text(), u""_s);
    EXPECT_EQ(d.v_prozent->text(), u"100"_s);
    EXPECT_TRUE(d.v_aktiv->isChecked());
    EXPECT_EQ(d.kennung_tabelle->model()->rowCount(), 0);
    EXPECT_EQ(d.regel_tabelle->model()->rowCount(), 0);
    EXPECT_GE(d.minimumWidth(), 640);
    EXPECT_GE(d.minimumHeight(), 460);
    EXPECT_TRUE(d.knopf_speichern->isDefault());

    // The blanks and line breaks around the next three entries are there to be trimmed: "  Müller
    // Mobilfunk  " has to arrive as "Müller Mobilfunk", and the note as "zahlt bar".
    d.v_name->setText(u"  Müller Mobilfunk  "_s);
    d.v_ansprechpartner->setText(u" Frau Özdemir "_s);
    d.v_notiz->setPlainText(u"\n  zahlt bar\n\n"_s);
    d.speichern();
    EXPECT_TRUE(d.geaendert());
    const auto liste = db.haendler_liste();
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].name, "Müller Mobilfunk");
    EXPECT_EQ(liste[0].ansprechpartner, "Frau Özdemir");
    EXPECT_EQ(liste[0].notiz, "zahlt bar");
    EXPECT_EQ(liste[0].standard_prozent, 100.0);
    // After the save the list is filled again and the new dealer is selected in it, so a second
    // save would change him instead of creating another.
    EXPECT_EQ(gewaehlte_zeile(d.liste), std::optional<int>(0));
    EXPECT_EQ(d.aktueller()->id, liste[0].id);
    // The form is loaded from the stored record again, so the blanks typed around the name are
    // gone here too.
    EXPECT_EQ(d.v_name->text(), u"Müller Mobilfunk"_s);
}

TEST_F(HaendlerDialoge, OeffnenWaehltDenVerlangtenOderDenErstenHaendler)
{
    const std::int64_t anna = anlegen("Anna", {{"freenet", "111"}}, true, 85.5);
    // 33.333 has more decimals than the form shows, which is what makes the rounding further down
    // visible. The identifiers are given in another order than the store returns them.
    const std::int64_t bert = anlegen("Bert", {{"vodafone", "VO9"}, {"freenet", "222"}}, false, 33.333);
    struct Fall {
        std::optional<std::int64_t> id;
        int zeile;
        QString name;
    };
    // 9999 belongs to no dealer and is treated like no id at all: the first dealer of the list is
    // chosen instead of an empty form.
    for (const Fall& f : {Fall{bert, 1, u"Bert"_s}, Fall{anna, 0, u"Anna"_s},
                          Fall{9999, 0, u"Anna"_s}, Fall{std::nullopt, 0, u"Anna"_s}}) {
        HaendlerDialog d(&fenster, db, f.id);
        EXPECT_EQ(gewaehlte_zeile(d.liste), std::optional<int>(f.zeile)) << f.name.toStdString();
        EXPECT_EQ(d.v_name->text(), f.name);
    }

    HaendlerDialog d(&fenster, db, bert);
    // The list adds "(inaktiv)" to the name, while the name field shows the bare name, as the loop
    // above has checked.
    EXPECT_EQ(zeilen(d.liste), (QStringList{u"Anna"_s, u"Bert (inaktiv)"_s}));
    EXPECT_FALSE(d.v_aktiv->isChecked());
    EXPECT_EQ(d.v_prozent->text(), u"33,33"_s);
    // Identifiers in the store's order, with the provider's display name.
    EXPECT_EQ(zeilen(d.kennung_tabelle, KennungModell::Anbieter), (QStringList{u"freenet"_s, u"Vodafone"_s}));
    EXPECT_EQ(zeilen(d.kennung_tabelle, KennungModell::Wert), (QStringList{u"222"_s, u"VO9"_s}));

    // Picking the other dealer in the list shows it.
    zeile_waehlen(d.liste, 0);
    EXPECT_EQ(d.v_name->text(), u"Anna"_s);
    EXPECT_EQ(d.v_prozent->text(), u"85,5"_s);
    EXPECT_TRUE(d.v_aktiv->isChecked());

    // The shown 33,33 is what the next save stores.
    zeile_waehlen(d.liste, 1);
    d.speichern();
    // The stored 33.333 is shown as "33,33" and read back from the field as 33.33, so a save
    // without any edit can still change the percentage.
    EXPECT_EQ(db.haendler(bert)->standard_prozent, 33.33);
}

TEST_F(HaendlerDialoge, OeffnenMitKennungZeigtLeeresFormularMitNurDieserKennung)
{
    // Anna exists so that the test can tell the empty form from the usual start, which would
    // select the first dealer.
    anlegen("Anna", {{"freenet", "111"}});
    HaendlerDialog d(&fenster, db, std::nullopt, Kennung{"vodafone", "12345"});
    EXPECT_EQ(d.liste->model()->rowCount(), 1);
    // Nothing may be selected here: the form holds a dealer who is not in the list yet, and the
    // given identifier must not end up with Anna.
    EXPECT_EQ(gewaehlte_zeile(d.liste), std::nullopt);
    EXPECT_EQ(d.aktueller()->id, 0);
    EXPECT_EQ(d.v_name->text(), u""_s);
    EXPECT_EQ(d.v_prozent->text(), u"100"_s);
    EXPECT_EQ(zeilen(d.kennung_tabelle, 0), QStringList{u"Vodafone"_s});
    EXPECT_EQ(zeilen(d.kennung_tabelle, 1), QStringList{u"12345"_s});

    d.v_name->setText(u"Neu GmbH"_s);
    d.speichern();
    const auto liste = db.haendler_liste();
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[1].name, "Neu GmbH");
    // The identifier handed to the constructor was only pending until now; it is stored together
    // with the new dealer, without being typed or added by hand.
    EXPECT_EQ(db.kennungen(liste[1].id), (std::vector<Kennung>{{"vodafone", "12345"}}));
}

TEST_F(HaendlerDialoge, StandardAuszahlungEingaben)
{
    const std::int64_t id = anlegen("Anna");
    struct Fall {
        QString eingabe;
        std::optional<double> gespeichert;  // nullopt: refused with the warning
    };
    // Comma and point both count as the decimal sign, and a percent sign may follow. The limits 0
    // and 1000 are themselves allowed; -1 and 1001 lie just outside. An empty field is refused and
    // not read as 0.
    const std::vector<Fall> faelle{
        {u"85,5 %"_s, 85.5}, {u"85.5"_s, 85.5}, {u"1000"_s, 1000.0}, {u"0"_s, 0.0},
        {u"-1"_s, std::nullopt}, {u"1001"_s, std::nullopt}, {u"abc"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Fall& f : faelle) {
        // Puts the dealer back to 50 before the dialog reads him. None of the inputs is 50, so a
        // value that was wrongly stored, or not stored, shows up in the checks below.
        db.haendler_speichern(Haendler{id, "Anna", "", "", "", 50.0, true}, {});
        HaendlerDialog d(&fenster, db, id);
        Meldungen meldungen;
        d.v_prozent->setText(f.eingabe);
        d.speichern();
        if (f.gespeichert) {
            EXPECT_TRUE(meldungen.boxen.empty()) << f.eingabe.toStdString();
            EXPECT_EQ(db.haendler(id)->standard_prozent, *f.gespeichert) << f.eingabe.toStdString();
            EXPECT_TRUE(d.geaendert());
        } else {
            ASSERT_EQ(meldungen.boxen.size(), 1u) << f.eingabe.toStdString();
            EXPECT_EQ(meldungen.boxen[0].titel, u"Händler"_s);
            EXPECT_EQ(meldungen.boxen[0].text,
                      u"Die Standard-Auszahlung muss eine Zahl sein (z. B. 100 oder 85,5)."_s);
            EXPECT_EQ(db.haendler(id)->standard_prozent, 50.0);
            // geaendert() tells the caller whether anything was stored, so a refused save must
            // leave it false.
            EXPECT_FALSE(d.geaendert());
            EXPECT_EQ(d.v_prozent->text(), f.eingabe);
        }
    }

    // No name: its own warning, nothing stored.
    HaendlerDialog d(&fenster, db);
    // Without an id the dialog opens on the first dealer, here Anna. neu() switches to an empty
    // form; without it the test would try to rename her.
    d.neu();
    // Blanks alone count as no name, because the name is checked after trimming.
    d.v_name->setText(u"   "_s);
    Meldungen meldungen;
    d.speichern();
    ASSERT_EQ(meldungen.boxen.size(), 1u);
    EXPECT_EQ(meldungen.boxen[0].titel, u"Händler"_s);
    EXPECT_EQ(meldungen.boxen[0].text, u"Bitte einen Namen eingeben."_s);
    // Only Anna from the start of the test.
    EXPECT_EQ(db.haendler_liste().size(), 1u);
}

// The e-mail address: a plain syntax check (local@domain.tld, umlauts allowed); empty is allowed.
TEST_F(HaendlerDialoge, EmailAdresseWirdGeprueft)
{
    const std::int64_t id = anlegen("Anna");
    struct Fall {
        QString eingabe;
        std::optional<std::string> gespeichert;  // nullopt: refused with the warning
    };
    // The refused entries lack a domain, lack a dot with an ending, or have a blank inside. Blanks
    // around an address are cut off and do no harm, and the empty entry clears the address stored
    // before.
    const std::vector<Fall> faelle{
        {u"max.müller@beispiel.de"_s, "max.müller@beispiel.de"},
        {u"  anna@handy-eck.de "_s, "anna@handy-eck.de"},
        {u""_s, ""},
        {u"max@"_s, std::nullopt},
        {u"max@beispiel"_s, std::nullopt},
        {u"max mustermann@beispiel.de"_s, std::nullopt},
    };
    for (const Fall& f : faelle) {
        // Every round starts from a known address and one identifier, so both can be checked for
        // being untouched after a refusal.
        db.haendler_speichern(Haendler{id, "Anna", "Eva", "alt@beispiel.de", "", 50.0, true}, {{"freenet", "1"}});
        HaendlerDialog d(&fenster, db, id);
        Meldungen meldungen;
        d.v_email->setText(f.eingabe);
        // An identifier typed but not added would normally be saved along with the form. It is
        // here to show that a bad address stops that part too.
        d.v_wert->setText(u"2"_s);
        d.speichern();
        if (f.gespeichert) {
            EXPECT_TRUE(meldungen.boxen.empty()) << f.eingabe.toStdString();
            EXPECT_EQ(db.haendler(id)->email, *f.gespeichert);
        } else {
            ASSERT_EQ(meldungen.boxen.size(), 1u) << f.eingabe.toStdString();
            EXPECT_EQ(meldungen.boxen[0].titel, u"Händler"_s);
            // The message quotes the trimmed address, while the field further down still holds the
            // text exactly as typed.
            EXPECT_EQ(meldungen.boxen[0].text,
                      u"Die E-Mail-Adresse „%1“ ist ungültig.\nBitte in der Form name@beispiel.de eingeben oder "
                      "das Feld leer lassen."_s.arg(f.eingabe.trimmed()));
            // Nothing stored, the form keeps what was typed (also the identifier not yet added).
            EXPECT_EQ(db.haendler(id)->email, "alt@beispiel.de");
            EXPECT_EQ(db.kennungen(id).size(), 1u);
            EXPECT_FALSE(d.geaendert());
            EXPECT_EQ(d.v_email->text(), f.eingabe);
            EXPECT_EQ(d.v_wert->text(), u"2"_s);
        }
    }
}

// What the Gutschrift prints: typed like a user, stored in its checked form, shown again with
// the IBAN in groups of four; the account holder follows the name until another one is typed.
TEST_F(HaendlerDialoge, AnschriftSteuerUndBankWerdenGespeichertUndGezeigt)
{
    HaendlerDialog d(&fenster, db);
    EXPECT_EQ(d.v_land->text(), u"DE"_s);
    EXPECT_TRUE(d.v_gutschriftverfahren->isChecked());
    EXPECT_EQ(d.v_gutschriftverfahren->text(), u"Gutschriftverfahren vereinbart"_s);
    EXPECT_FALSE(d.v_kleinunternehmer->isChecked());
    EXPECT_EQ(d.v_kleinunternehmer->text(), u"Kleinunternehmer (§ 19 UStG) – keine Umsatzsteuer"_s);
    EXPECT_EQ(d.v_kontoinhaber->text(), u""_s);

    // Key clicks emit textEdited as typing by a user does; setText emits only textChanged. The
    // account holder is expected to follow what is typed.
    QTest::keyClicks(d.v_name, u"Handy-Eck Kaiser"_s);
    EXPECT_EQ(d.v_kontoinhaber->text(), u"Handy-Eck Kaiser"_s);
    d.v_strasse->setText(u"Hauptstraße 5"_s);
    d.v_plz->setText(u"10115"_s);
    d.v_ort->setText(u"Berlin"_s);
    d.v_telefon->setText(u"030 1234567"_s);
    d.v_steuernummer->setText(u"21/815/08150"_s);
    // Typed in lower case on purpose, like the IBAN and the BIC below: all three are expected in
    // capitals after the save.
    d.v_ust_idnr->setText(u"de136695976"_s);
    QTest::keyClicks(d.v_iban, u"de89370400440532013000"_s);
    // Qt sends this signal on Return or when the field loses the focus. The dialog is not shown
    // here, so the test sends it by hand to bring about the grouping in fours.
    emit d.v_iban->editingFinished();
    EXPECT_EQ(d.v_iban->text(), u"DE89 3704 0044 0532 0130 00"_s);
    d.v_bic->setText(u"cobadeffxxx"_s);
    d.v_kleinunternehmer->setChecked(true);
    d.v_gutschriftverfahren->setChecked(false);
    Meldungen meldungen;
    d.speichern();
    EXPECT_TRUE(meldungen.boxen.empty());
    ASSERT_EQ(db.haendler_liste().size(), 1u);
    Haendler h = db.haendler_liste()[0];
    EXPECT_EQ(h.strasse, "Hauptstraße 5");
    EXPECT_EQ(h.plz, "10115");
    EXPECT_EQ(h.ort, "Berlin");
    EXPECT_EQ(h.land, "DE");
    EXPECT_EQ(h.telefon, "030 1234567");
    EXPECT_EQ(h.steuernummer, "21/815/08150");
    EXPECT_EQ(h.ust_idnr, "DE136695976");
    // Stored without the blanks; the groups of four exist only in the field and are made again
    // when the record is shown.
    EXPECT_EQ(h.iban, "DE89370400440532013000");
    EXPECT_EQ(h.bic, "COBADEFFXXX");
    EXPECT_EQ(h.kontoinhaber, "");  // the name, and so following a renaming
    EXPECT_TRUE(h.kleinunternehmer);
    EXPECT_FALSE(h.gutschriftverfahren);
    EXPECT_EQ(d.v_ust_idnr->text(), u"DE136695976"_s);
    EXPECT_EQ(d.v_iban->text(), u"DE89 3704 0044 0532 0130 00"_s);

    // Renamed, the holder follows; another holder typed stays through the next renaming.  (Typed
    // in ASCII: the test's key clicks know no umlauts.)
    QTest::keyClicks(d.v_name, u" GmbH"_s);
    EXPECT_EQ(d.v_kontoinhaber->text(), u"Handy-Eck Kaiser GmbH"_s);
    // Selects the whole text so that the first key replaces the holder copied from the name
    // instead of adding to it.
    d.v_kontoinhaber->selectAll();
    QTest::keyClicks(d.v_kontoinhaber, u"Juergen Kaiser"_s);
    d.speichern();
    EXPECT_EQ(db.haendler(h.id)->name, "Handy-Eck Kaiser GmbH");
    EXPECT_EQ(db.haendler(h.id)->kontoinhaber, "Juergen Kaiser");
    // Once a holder of its own is stored, typing in the name no longer touches the field. This
    // last change is not saved, so the dialog opened below does not see it.
    QTest::keyClicks(d.v_name, u" & Co."_s);
    EXPECT_EQ(d.v_kontoinhaber->text(), u"Juergen Kaiser"_s);

    // Another dealer, then back: each shows his own data; "Neu" shows the defaults again.
    const std::int64_t b = anlegen("Anna");
    HaendlerDialog zwei(&fenster, db, b);
    EXPECT_EQ(zwei.v_iban->text(), u""_s);
    // Anna was stored without an account holder; the form then offers her name.
    EXPECT_EQ(zwei.v_kontoinhaber->text(), u"Anna"_s);
    EXPECT_TRUE(zwei.v_gutschriftverfahren->isChecked());
    // Row 1 is the dealer saved above, since "Anna" comes before "Handy-Eck" in the list.
    zeile_waehlen(zwei.liste, 1);
    EXPECT_EQ(zwei.v_strasse->text(), u"Hauptstraße 5"_s);
    EXPECT_EQ(zwei.v_iban->text(), u"DE89 3704 0044 0532 0130 00"_s);
    EXPECT_EQ(zwei.v_kontoinhaber->text(), u"Juergen Kaiser"_s);
    EXPECT_TRUE(zwei.v_kleinunternehmer->isChecked());
    EXPECT_FALSE(zwei.v_gutschriftverfahren->isChecked());
    // The form was filled with the other dealer's data a moment ago. A field that neu() forgot to
    // reset would carry his address or bank details over to the next dealer.
    zwei.neu();
    EXPECT_EQ(zwei.v_strasse->text(), u""_s);
    EXPECT_EQ(zwei.v_land->text(), u"DE"_s);
    EXPECT_EQ(zwei.v_iban->text(), u""_s);
    EXPECT_FALSE(zwei.v_kleinunternehmer->isChecked());
    EXPECT_TRUE(zwei.v_gutschriftverfahren->isChecked());
}

// A bad entry is refused with a warning that names the field, which gets the focus; nothing is
// stored, the form keeps what was typed.
TEST_F(HaendlerDialoge, FalscheGutschriftdatenWerdenMitDemFeldAbgelehnt)
{
    const std::int64_t id = anlegen("Anna", {{"freenet", "1"}});
    // The complete record before any attempt. Comparing it as a whole also catches a field that
    // was changed although another one was refused.
    const Haendler vorher = *db.haendler(id);
    struct Fall {
        // A pointer to a member, since the table is built before any dialog exists; each round
        // applies it to its own dialog.
        QLineEdit* HaendlerDialog::*feld;
        QString eingabe;
        QString nennt;
    };
    // Most cases are close to a valid entry: the tax number and the VAT number are one digit
    // short, the first IBAN has a changed last digit and so fails its check digits, the second is
    // two digits short, and the BIC has seven characters where 8 or 11 are needed.
    const std::vector<Fall> faelle{
        {&HaendlerDialog::v_plz, u"1011"_s, u"Postleitzahl „1011“"_s},
        {&HaendlerDialog::v_land, u"D"_s, u"Land „D“"_s},
        {&HaendlerDialog::v_telefon, u"0800 HANDY"_s, u"Telefonnummer"_s},
        {&HaendlerDialog::v_steuernummer, u"21/815/0815"_s, u"Steuernummer „21/815/0815“"_s},
        {&HaendlerDialog::v_ust_idnr, u"DE12345678"_s, u"USt-IdNr. „DE12345678“"_s},
        {&HaendlerDialog::v_iban, u"DE89 3704 0044 0532 0130 01"_s, u"IBAN „DE89 3704 0044 0532 0130 01“"_s},
        {&HaendlerDialog::v_iban, u"DE89 3704 0044 0532 0130"_s, u"IBAN"_s},
        {&HaendlerDialog::v_bic, u"COBADEF"_s, u"BIC „COBADEF“"_s},
    };
    for (const Fall& f : faelle) {
        HaendlerDialog d(&fenster, db, id);
        Meldungen meldungen;
        QLineEdit* feld = d.*f.feld;
        feld->setText(f.eingabe);
        // Waits in the field like an identifier the user forgot to add; it must still be there
        // after the refusal and must not reach the store.
        d.v_wert->setText(u"2"_s);
        d.speichern();
        ASSERT_EQ(meldungen.boxen.size(), 1u) << f.eingabe.toStdString();
        EXPECT_EQ(meldungen.boxen[0].titel, u"Händler"_s);
        EXPECT_TRUE(meldungen.boxen[0].text.contains(f.nennt)) << meldungen.boxen[0].text.toStdString();
        // focusWidget() names the child that has or would get the focus within the dialog, so this
        // works although the dialog is not shown.
        EXPECT_EQ(d.focusWidget(), feld) << f.eingabe.toStdString();
        EXPECT_EQ(db.haendler(id), vorher);
        EXPECT_EQ(db.kennungen(id).size(), 1u);
        EXPECT_FALSE(d.geaendert());
        EXPECT_EQ(feld->text(), f.eingabe);
        EXPECT_EQ(d.v_wert->text(), u"2"_s);
    }
    // The postcode goes by the country: four digits are an Austrian one.
    HaendlerDialog d(&fenster, db, id);
    // The check comes with the save, when both fields are filled, so it does not matter that the
    // country still reads DE while the postcode is entered. Under DE the four digits 1011 were
    // refused above.
    d.v_plz->setText(u"1010"_s);
    d.v_land->setText(u"at"_s);
    d.speichern();
    EXPECT_EQ(db.haendler(id)->plz, "1010");
    EXPECT_EQ(db.haendler(id)->land, "AT");
}

TEST_F(HaendlerDialoge, KennungenBearbeitenUndMitSpeichern)
{
    HaendlerDialog d(&fenster, db);
    d.v_name->setText(u"Anna"_s);
    // The positions in this selector are used as numbers below: 0 is freenet, 1 the Vodafone
    // number, 2 the capitals rule.
    ASSERT_EQ(d.v_art->count(), 3);
    EXPECT_EQ(d.v_art->currentText(), u"freenet (Unterhändler-Nr.)"_s);
    EXPECT_EQ(d.v_art->itemText(1), u"Vodafone (VO-Nr.)"_s);
    EXPECT_EQ(d.v_art->itemText(2), u"Vodafone (Name in GROSSBUCHSTABEN)"_s);

    // The same freenet number twice gives one row; blanks around it do not count; an empty
    // value adds nothing.
    d.v_wert->setText(u"111"_s);
    d.kennung_hinzufuegen();
    // A successful add empties the field, ready for the next value.
    EXPECT_EQ(d.v_wert->text(), u""_s);
    d.v_wert->setText(u" 111 "_s);
    d.kennung_hinzufuegen();
    d.v_wert->setText(u"   "_s);
    d.kennung_hinzufuegen();
    EXPECT_EQ(zeilen(d.kennung_tabelle, 1), QStringList{u"111"_s});

    // Return in the value field adds, with the chosen kind.
    d.v_art->setCurrentIndex(1);
    QTest::keyClicks(d.v_wert, u"VO77"_s);
    // "Speichern" is the default button of the dialog, but Return in this field has to add the
    // value and not save. That nothing was stored is checked further down.
    QTest::keyClick(d.v_wert, Qt::Key_Return);
    EXPECT_EQ(zeilen(d.kennung_tabelle, 0), (QStringList{u"freenet"_s, u"Vodafone"_s}));
    EXPECT_EQ(zeilen(d.kennung_tabelle, 1), (QStringList{u"111"_s, u"VO77"_s}));

    // Choosing another kind clears the value field; the capitals rule disables it.
    d.v_wert->setText(u"halb"_s);
    // A half-typed value belongs to the kind chosen before, so it is dropped and cannot be added
    // under the new one.
    d.v_art->setCurrentIndex(2);
    EXPECT_EQ(d.v_wert->text(), u""_s);
    EXPECT_FALSE(d.v_wert->isEnabled());
    // The value field is empty and disabled at this point, yet a row is added: the capitals rule
    // brings its own fixed value.
    d.kennung_hinzufuegen();
    EXPECT_EQ(zelle(d.kennung_tabelle, 2, 0), u"Vodafone"_s);
    EXPECT_EQ(zelle(d.kennung_tabelle, 2, 1), u"Kunden-Nachname komplett in GROSSBUCHSTABEN"_s);
    d.v_art->setCurrentIndex(0);
    EXPECT_TRUE(d.v_wert->isEnabled());

    // "Entfernen" takes out the selected row; nothing is stored yet.
    d.v_wert->setText(u"999"_s);
    d.kennung_hinzufuegen();
    // Row 3 is the 999 just added, after 111, VO77 and the capitals rule.
    zeile_waehlen(d.kennung_tabelle, 3);
    d.kennung_entfernen();
    EXPECT_EQ(d.kennungen().size(), 3u);
    // Adding and removing work on the pending list of the form; the database sees nothing of it
    // until the save.
    EXPECT_TRUE(db.haendler_liste().empty());

    // A number typed but not added is stored with the dealer.
    d.v_wert->setText(u"222"_s);
    d.speichern();
    const auto liste = db.haendler_liste();
    ASSERT_EQ(liste.size(), 1u);
    // 222 was entered last but stands second: the store returns the identifiers in its own order
    // and not in the order of entry.
    EXPECT_EQ(db.kennungen(liste[0].id),
              (std::vector<Kennung>{{"freenet", "111"}, {"freenet", "222"}, {"vodafone", "VO77"},
                                    {CAPS_ANBIETER, CAPS_WERT}}));
    // Shown again as stored, in the store's order.
    EXPECT_EQ(zeilen(d.kennung_tabelle, 1),
              (QStringList{u"111"_s, u"222"_s, u"VO77"_s, u"Kunden-Nachname komplett in GROSSBUCHSTABEN"_s}));
}

TEST_F(HaendlerDialoge, NamenGleichNurBeiAsciiGrossKlein)
{
    struct Fall {
        std::string vorhanden;
        QString neu;
        bool erlaubt;
    };
    // Upper and lower case are treated as equal only for the letters A to Z: "MEIER" clashes with
    // "Meier", but "MÜLLER" and "Müller" differ in Ü and ü and may exist side by side. SQLite's
    // NOCASE comparison behaves the same way.
    const std::vector<Fall> faelle{
        {"Meier", u"meier"_s, false},
        {"Meier", u"  MEIER "_s, false},
        {"Meier", u"Meier"_s, false},
        {"Müller", u"MÜLLER"_s, true},
        {"MÜLLER", u"Müller"_s, true},
    };
    for (const Fall& f : faelle) {
        // The database lasts for the whole test, so each round first removes the dealers of the
        // round before; otherwise they would clash with the new case.
        for (const Haendler& h : db.haendler_liste())
            db.haendler_loeschen(h.id);
        anlegen(f.vorhanden);
        HaendlerDialog d(&fenster, db);
        // The dialog opens with the existing dealer selected. Saving from there would rename him
        // instead of trying to create a second one.
        d.neu();
        d.v_name->setText(f.neu);
        d.v_wert->setText(u"4711"_s);
        Meldungen meldungen;
        d.speichern();
        const std::string fall = f.vorhanden + " / " + f.neu.toStdString();
        if (f.erlaubt) {
            EXPECT_TRUE(meldungen.boxen.empty()) << fall;
            EXPECT_EQ(db.haendler_liste().size(), 2u) << fall;
        } else {
            ASSERT_EQ(meldungen.boxen.size(), 1u) << fall;
            EXPECT_EQ(meldungen.boxen[0].titel, u"Händler speichern"_s);
            // The message quotes the name as entered, without the outer blanks: for "  MEIER " it
            // says „MEIER“ and not the stored „Meier“.
            EXPECT_EQ(meldungen.boxen[0].text,
                      u"Es gibt bereits einen Händler „%1“."_s.arg(f.neu.trimmed()));
            EXPECT_EQ(namen(), std::vector<std::string>{f.vorhanden}) << fall;
            // The form keeps the input, the typed number now in the pending list.
            EXPECT_EQ(d.v_name->text(), f.neu);
            EXPECT_EQ(d.kennungen(), (std::vector<Kennung>{{"freenet", "4711"}}));
            EXPECT_FALSE(d.geaendert());
        }
    }
}

TEST_F(HaendlerDialoge, AndereDatenbankfehlerBeimSpeichernAufDeutsch)
{
    // A trigger from another program refuses every new dealer with an English text.
    {
        // A second connection to the same file. It is closed at the end of the block, while the
        // trigger stays in the database and is met by the dialog's own connection.
        SQLite::Database fremd(db.path().string(), SQLite::OPEN_READWRITE);
        fremd.exec("CREATE TRIGGER sperre BEFORE INSERT ON haendler "
                   "BEGIN SELECT RAISE(ABORT, 'inserts are disabled'); END");
    }
    HaendlerDialog d(&fenster, db);
    d.v_name->setText(u"Anna"_s);
    Meldungen meldungen;
    d.speichern();
    ASSERT_EQ(meldungen.boxen.size(), 1u);
    EXPECT_EQ(meldungen.boxen[0].titel, u"Händler speichern"_s);
    // Checks just the German beginning of the message. The next check makes sure that the
    // trigger's own English text is not passed on to the user.
    EXPECT_TRUE(meldungen.boxen[0].text.startsWith(u"Der Händler wurde nicht gespeichert"_s))
        << meldungen.boxen[0].text.toStdString();
    EXPECT_FALSE(meldungen.boxen[0].text.contains(u"inserts"_s));
    EXPECT_TRUE(db.haendler_liste().empty());
    EXPECT_FALSE(d.geaendert());
    EXPECT_EQ(d.v_name->text(), u"Anna"_s);
}

TEST_F(HaendlerDialoge, KennungEinesInaktivenHaendlersWirdMitDerMeldungDesSpeichersAbgelehnt)
{
    // An inactive dealer keeps his identifiers, so 111 is taken although Alt is no longer in use.
    anlegen("Alt", {{"freenet", "111"}}, false);
    const std::int64_t bert = anlegen("Bert", {{"freenet", "222"}}, true, 90);
    HaendlerDialog d(&fenster, db, bert);
    // Name, percentage and identifier are all changed at once. The first two would be acceptable
    // alone, which shows below that a refused identifier holds back the whole save.
    d.v_name->setText(u"Bert & Söhne"_s);
    d.v_prozent->setText(u"70"_s);
    d.v_wert->setText(u"111"_s);
    Meldungen meldungen;
    d.speichern();
    ASSERT_EQ(meldungen.boxen.size(), 1u);
    EXPECT_EQ(meldungen.boxen[0].titel, u"Händler speichern"_s);
    EXPECT_EQ(meldungen.boxen[0].text, u"Die Kennung 111 (freenet) ist bereits dem Händler „Alt“ zugeordnet."_s);
    // Neither master data nor identifiers changed; the form keeps what was typed.
    const Haendler gespeichert = *db.haendler(bert);
    EXPECT_EQ(gespeichert.name, "Bert");
    EXPECT_EQ(gespeichert.standard_prozent, 90.0);
    EXPECT_EQ(db.kennungen(bert), (std::vector<Kennung>{{"freenet", "222"}}));
    EXPECT_EQ(d.v_name->text(), u"Bert & Söhne"_s);
    // The typed 111 has moved from the field to the pending list before the store refused it, and
    // it stays there so that the user can remove it.
    EXPECT_EQ(d.kennungen(), (std::vector<Kennung>{{"freenet", "222"}, {"freenet", "111"}}));
    EXPECT_FALSE(d.geaendert());

    // The capitals rule has one holder only.
    anlegen("Gross", {{CAPS_ANBIETER, CAPS_WERT}});
    HaendlerDialog e(&fenster, db, bert);
    e.v_art->setCurrentIndex(2);
    e.kennung_hinzufuegen();
    e.speichern();
    // The Meldungen object from above is still catching, so this is its second box, at index 1.
    ASSERT_EQ(meldungen.boxen.size(), 2u);
    EXPECT_TRUE(meldungen.boxen[1].text.startsWith(u"Die Regel „Vodafone-Kundenname in GROSSBUCHSTABEN“"_s));
    EXPECT_EQ(db.kennungen(bert), (std::vector<Kennung>{{"freenet", "222"}}));
}

TEST_F(HaendlerDialoge, JedesSchliessenGibtDasAenderungsKennzeichen)
{
    const std::int64_t anna = anlegen("Anna");
    // Set in an order that is not alphabetical, so the sorted table further down cannot come from
    // the order of entry.
    db.regel_setzen(anna, "Verlängerung", 80);
    db.regel_setzen(anna, "Aktivierung", 72.25);
    db.regel_setzen(anna, "Zusatz", 100);

    // Only editing, then closing in each way: false, nothing stored.
    struct Weg {
        // Appears in the failure message, since the function beside it cannot be printed.
        const char* name;
        std::function<void(HaendlerDialog&)> schliessen;
    };
    const std::vector<Weg> wege{
        {"Escape", [](HaendlerDialog& d) { taste(&d, Qt::Key_Escape); }},
        {"Schließen", [](HaendlerDialog& d) { knopf_mit_text(&d, u"Schließen"_s)->click(); }},
        {"Schließfeld", [](HaendlerDialog& d) { d.close(); }},
    };
    for (const Weg& w : wege) {
        HaendlerDialog d(&fenster, db, anna);
        // Has to be set up before zeigen(), which returns only after the dialog is closed. The
        // lambda then runs inside the dialog's own loop.
        danach([&] {
            d.v_name->setText(u"Anna neu"_s);
            d.v_wert->setText(u"555"_s);
            w.schliessen(d);
        });
        // Closing gives a valid QVariant holding false. The percent, choice and assignment dialogs
        // give an invalid one when they are cancelled.
        EXPECT_EQ(d.zeigen(), QVariant(false)) << w.name;
        EXPECT_EQ(d.geaendert(), false);
    }
    EXPECT_EQ(db.haendler(anna)->name, "Anna");
    EXPECT_TRUE(db.kennungen(anna).empty());

    // Rules sorted by commission type, removing one stores at once; then closing gives true.
    HaendlerDialog d(&fenster, db, anna);
    danach([&] {
        EXPECT_EQ(zeilen(d.regel_tabelle, RegelModell::Provisionsart),
                  (QStringList{u"Aktivierung"_s, u"Verlängerung"_s, u"Zusatz"_s}));
        EXPECT_EQ(zeilen(d.regel_tabelle, RegelModell::Auszahlung),
                  (QStringList{u"72,25 %"_s, u"80 %"_s, u"100 %"_s}));
        d.regel_entfernen();  // nothing selected: nothing happens
        EXPECT_EQ(db.regeln(anna).size(), 3u);
        // Row 1 is "Verlängerung" in the sorted table.
        zeile_waehlen(d.regel_tabelle, 1);
        // The dialog has more than one button "Entfernen"; the one for the rules was created last.
        // Clicking it also checks that the button is connected.
        knoepfe_mit_text(&d, u"Entfernen"_s).last()->click();
        EXPECT_EQ(zeilen(d.regel_tabelle), (QStringList{u"Aktivierung"_s, u"Zusatz"_s}));
        taste(&d, Qt::Key_Escape);
    });
    // Escape closes the dialog as in the loop above, but this time a rule was removed, and that
    // was stored without a save. The caller has to learn of it however the dialog is closed.
    EXPECT_EQ(d.zeigen(), QVariant(true));
    EXPECT_EQ(db.regeln(anna), (std::map<std::string, double>{{"Aktivierung", 72.25}, {"Zusatz", 100}}));

    // A new dealer's form has no rules to remove.
    HaendlerDialog n(&fenster, db, anna);
    // Anna still has two rules in the database; the empty form must neither show them nor be able
    // to remove them.
    n.neu();
    EXPECT_EQ(n.regel_tabelle->model()->rowCount(), 0);
    n.regel_entfernen();
    EXPECT_FALSE(n.geaendert());
}

TEST_F(HaendlerDialoge, LoeschenFragtMitNeinAlsStandard)
{
    const std::int64_t anna = anlegen("Anna", {{"freenet", "1"}});
    const std::int64_t bert = anlegen("Bert");
    db.regel_setzen(anna, "Aktivierung", 80);

    HaendlerDialog d(&fenster, db, anna);
    {
        // Lives in a block of its own so that it stops answering before the object that says "Ja"
        // is created.
        Meldungen nein;  // Return: the default button
        d.loeschen();
        ASSERT_EQ(nein.boxen.size(), 1u);
        EXPECT_EQ(nein.boxen[0].titel, u"Händler löschen"_s);
        EXPECT_EQ(nein.boxen[0].text,
                  u"Händler „Anna“ mit allen Kennungen und Regeln löschen?\n\nPositionen in "
                  "Abrechnungen bleiben erhalten, gelten dann aber als „nicht zugeordnet“."_s);
        EXPECT_EQ(nein.boxen[0].standard, u"Nein"_s);
        EXPECT_EQ(db.haendler_liste().size(), 2u);
        EXPECT_FALSE(d.geaendert());
    }
    // Clicks the button by its text, because Return would choose the default "Nein".
    Meldungen ja([](Dialog* box) { knopf_mit_text(box, u"Ja"_s)->click(); });
    d.loeschen();
    EXPECT_TRUE(d.geaendert());
    EXPECT_EQ(namen(), std::vector<std::string>{"Bert"});
    EXPECT_TRUE(db.kennungen(anna).empty());
    EXPECT_TRUE(db.regeln(anna).empty());
    EXPECT_EQ(zeilen(d.liste), QStringList{u"Bert"_s});
    // After a deletion the form moves on to a remaining dealer, so the next call of loeschen()
    // asks about Bert.
    EXPECT_EQ(d.aktueller()->id, bert);

    // Deleting the last one leaves an empty list and an empty form.
    d.loeschen();
    EXPECT_TRUE(db.haendler_liste().empty());
    EXPECT_EQ(d.liste->model()->rowCount(), 0);
    EXPECT_EQ(d.aktueller()->id, 0);
    EXPECT_EQ(d.v_name->text(), u""_s);
    EXPECT_EQ(d.v_prozent->text(), u"100"_s);
    // A new, unsaved dealer cannot be deleted: no question.
    d.loeschen();
    // Two questions for three calls: Anna and Bert were asked about, the unsaved form was not.
    EXPECT_EQ(ja.boxen.size(), 2u);
}

// ---- Percent dialog ---------------------------------------------------------------------------

TEST_F(HaendlerDialoge, ProzentDialogTexteUndMerkenFeld)
{
    struct Fall {
        const char* name;
        std::string haendler;
        // nullopt stands for positions picked one by one. A value names the commission type of a
        // whole group, and it may be the empty string.
        std::optional<std::string> art;
        std::int64_t anzahl;
        double vorschlag;
        // Whether the caller allows a rule to be kept. It is not enough on its own: merken_feld
        // below is false for the empty commission type although this is true.
        bool regel_moeglich;
        QString text;
        QString feld;
        bool merken_feld;
    };
    // The total passed in below is 17000 cents and appears as 170,00 €. An empty commission type
    // has no name to show, so the dialog names the number of positions instead and offers no rule
    // for it.
    const std::vector<Fall> faelle{
        {"eine Gruppe", "Müller", "Aktivierung", 12, 80, true,
         u"Händler: Müller\nProvisionsart „Aktivierung“\nProvision laut Abrechnung: 170,00 €"_s,
         u"80"_s, true},
        {"drei einzelne", "Müller", std::nullopt, 3, 100, false,
         u"Händler: Müller\n3 ausgewählte Position(en)\nProvision laut Abrechnung: 170,00 €"_s,
         u"100"_s, false},
        {"zwei Händler", "(mehrere)", "Aktivierung", 5, 72.5, false,
         u"Händler: (mehrere)\nProvisionsart „Aktivierung“\nProvision laut Abrechnung: 170,00 €"_s,
         u"72,5"_s, false},
        {"nicht zugeordnet", "(Nicht zugeordnet)", "Verlängerung", 2, 100, false,
         u"Händler: (Nicht zugeordnet)\nProvisionsart „Verlängerung“\nProvision laut Abrechnung: 170,00 €"_s,
         u"100"_s, false},
        {"leere Provisionsart", "Müller", "", 4, 85.5, true,
         u"Händler: Müller\n4 ausgewählte Position(en)\nProvision laut Abrechnung: 170,00 €"_s,
         u"85,5"_s, false},
    };
    for (const Fall& f : faelle) {
        ProzentDialog d(&fenster, f.haendler, f.art, f.anzahl, 17000, f.vorschlag, f.regel_moeglich);
        EXPECT_EQ(d.windowTitle(), u"Auszahlung festlegen"_s);
        EXPECT_EQ(d.v_text->text(), f.text) << f.name;
        EXPECT_EQ(d.v_prozent->text(), f.feld) << f.name;
        // The check box is created only where a rule can be kept; otherwise the pointer is null
        // and has to be tested before use.
        EXPECT_EQ(d.v_regel != nullptr, f.merken_feld) << f.name;
        if (d.v_regel) {
            EXPECT_TRUE(d.v_regel->isChecked());
            EXPECT_EQ(d.v_regel->text(), u"Als Standard für diesen Händler und diese Provisionsart merken"_s);
        }
        EXPECT_FALSE(d.v_ueberschreiben->isChecked()) << f.name;
        EXPECT_EQ(d.v_ueberschreiben->text(), u"Auch von Hand geänderte Beträge überschreiben"_s);
    }
}

TEST_F(HaendlerDialoge, ProzentDialogVorschauInCent)
{
    struct Fall {
        const char* eingabe;
        QString vorschau;
    };
    // The base is 17000 cents: 80,5 % of it gives 13685 cents, shown as 136,85 €. 1000 is the
    // highest value allowed, so 1000,01 is already invalid, and an empty field counts as invalid
    // rather than as 0.
    const std::vector<Fall> faelle{
        {"80", u"→ Auszahlung ca. 136,00 €"_s},
        {"80,5", u"→ Auszahlung ca. 136,85 €"_s},
        {"0", u"→ Auszahlung ca. 0,00 €"_s},
        {"1000", u"→ Auszahlung ca. 1.700,00 €"_s},
        {"33,335 %", u"→ Auszahlung ca. 56,67 €"_s},  // 56,6695 rounds half up to 56,67
        {"1000,01", u"(ungültiger Wert)"_s},
        {"1000,5", u"(ungültiger Wert)"_s},
        {"-5", u"(ungültiger Wert)"_s},
        {"abc", u"(ungültiger Wert)"_s},
        {"", u"(ungültiger Wert)"_s},
    };
    ProzentDialog d(&fenster, "Müller", "Aktivierung", 2, 17000, 80, true);
    // The preview is there before the first key: it is worked out from the proposed 80 %.
    EXPECT_EQ(d.v_vorschau->text(), u"→ Auszahlung ca. 136,00 €"_s);
    EXPECT_EQ(d.v_vorschau->palette().color(QPalette::WindowText), NAVY);
    for (const Fall& f : faelle) {
        // Clears the field and then types, so the preview has to follow every key. For the empty
        // case the Backspace alone is what leaves the field invalid.
        d.v_prozent->selectAll();
        QTest::keyClick(d.v_prozent, Qt::Key_Backspace);
        QTest::keyClicks(d.v_prozent, QString::fromUtf8(f.eingabe));
        EXPECT_EQ(d.v_prozent->text(), QString::fromUtf8(f.eingabe));
        EXPECT_EQ(d.v_vorschau->text(), f.vorschau) << f.eingabe;
    }
    // Negative totals (credits) are rounded away from zero as well.
    ProzentDialog gutschrift(&fenster, "Müller", std::nullopt, 1, -1001, 50, false);
    // 50 % of -1001 cents is -500,5 cents, which becomes -501 cents. Rounding half up, towards
    // zero here, would give -5,00 €.
    EXPECT_EQ(gutschrift.v_vorschau->text(), u"→ Auszahlung ca. -5,01 €"_s);
}

TEST_F(HaendlerDialoge, ProzentDialogOkMitTastenUndErgebnis)
{
    struct Fall {
        const char* eingabe;
        std::optional<double> prozent;  // nullopt: warning, the dialog stays open
    };
    const std::vector<Fall> faelle{
        {"0", 0.0}, {"1000", 1000.0}, {"80,5", 80.5}, {"72.5 %", 72.5},
        {"1000,01", std::nullopt}, {"abc", std::nullopt}, {"-5", std::nullopt},
    };
    for (const Fall& f : faelle) {
        ProzentDialog d(&fenster, "Müller", "Aktivierung", 2, 17000, 80, true);
        Meldungen meldungen;
        // The three flags are recorded while the dialog is open and checked once zeigen() has
        // returned.
        bool fokus_im_feld = false;
        bool ersetzt = false;
        bool offen_nach_return = false;
        danach([&] {
            fokus_im_feld = d.focusWidget() == d.v_prozent;
            // The proposal is selected, so typing replaces it.
            QTest::keyClicks(d.v_prozent, QString::fromUtf8(f.eingabe));
            ersetzt = d.v_prozent->text() == QString::fromUtf8(f.eingabe);
            // Return in the field works like "OK". If the value is refused, the warning opens and
            // is answered within this call, so the visibility can be read right after it.
            QTest::keyClick(d.v_prozent, Qt::Key_Return);
            offen_nach_return = d.isVisible();
            // After a refusal the dialog is still waiting. Without this Escape zeigen() would not
            // return and the test would hang.
            if (offen_nach_return)
                taste(&d, Qt::Key_Escape);
        });
        const QVariant ergebnis = d.zeigen();
        EXPECT_TRUE(fokus_im_feld) << f.eingabe;
        EXPECT_TRUE(ersetzt) << f.eingabe;
        if (f.prozent) {
            EXPECT_FALSE(offen_nach_return);
            EXPECT_TRUE(meldungen.boxen.empty());
            // The list holds the percentage, whether to keep the rule and whether to overwrite
            // amounts changed by hand. The rule is true because its box starts ticked, the last is
            // false because its box starts empty.
            EXPECT_EQ(ergebnis, QVariant(QVariantList{*f.prozent, true, false})) << f.eingabe;
            EXPECT_EQ(d.wahl(), (ProzentWahl{*f.prozent, true, false}));
        } else {
            EXPECT_TRUE(offen_nach_return) << f.eingabe;
            ASSERT_EQ(meldungen.boxen.size(), 1u);
            EXPECT_EQ(meldungen.boxen[0].titel, u"Auszahlung"_s);
            EXPECT_EQ(meldungen.boxen[0].text, u"Bitte einen Prozentwert eingeben, z. B. 100, 80 oder 72,5."_s);
            // An invalid QVariant means cancelled. A payout of 0 % is a valid result and is kept
            // apart from it.
            EXPECT_FALSE(ergebnis.isValid());
            EXPECT_EQ(d.wahl(), std::nullopt);
        }
    }
}

TEST_F(HaendlerDialoge, ProzentDialogHaekchen)
{
    struct Fall {
        bool regel_moeglich;
        bool merken_abwaehlen;
        bool ueberschreiben;
        ProzentWahl soll;
    };
    // Unticking is asked for only where a rule is possible, since v_regel is null otherwise. The
    // last case shows that without the check box the answer about the rule is false, although a
    // ticked box is the normal start.
    for (const Fall& f : {Fall{true, false, false, {80, true, false}},
                          Fall{true, true, false, {80, false, false}},
                          Fall{true, true, true, {80, false, true}},
                          Fall{false, false, true, {80, false, true}}}) {
        ProzentDialog d(&fenster, "Müller", "Aktivierung", 2, 17000, 80, f.regel_moeglich);
        if (f.merken_abwaehlen)
            d.v_regel->click();
        if (f.ueberschreiben)
            d.v_ueberschreiben->setChecked(true);
        d.ok();
        EXPECT_EQ(d.wahl(), f.soll);
        // The dialog counts as closed for good, but the object on the stack is still there, so
        // wahl() can be read after ok().
        EXPECT_TRUE(d.ist_zerstoert());
    }
    // "Abbrechen" gives no result.
    ProzentDialog d(&fenster, "Müller", "Aktivierung", 2, 17000, 80, true);
    danach([&] { knopf_mit_text(&d, u"Abbrechen"_s)->click(); });
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_EQ(d.wahl(), std::nullopt);
}

// ---- Dealer choice ----------------------------------------------------------------------------

TEST_F(HaendlerDialoge, HaendlerWaehlenNurAktiveUndKeinHaendler)
{
    // Created in another order than shown. "anna" has to come before "Bert", which a plain byte
    // comparison would reverse, as capitals sort before small letters.
    const std::int64_t bert = anlegen("Bert");
    anlegen("Alt", {}, false);
    const std::int64_t anna = anlegen("anna");

    HaendlerWaehlen d(&fenster, db, 5);
    EXPECT_EQ(d.windowTitle(), u"Händler zuweisen"_s);
    QStringList eintraege;
    for (int i = 0; i < d.v_haendler->count(); ++i)
        eintraege << d.v_haendler->itemText(i);
    EXPECT_EQ(eintraege, (QStringList{u"anna"_s, u"Bert"_s, u"(keinem Händler – nicht auszahlen)"_s}));
    // No dealer is preselected, so a hasty Return cannot assign the positions to whoever comes
    // first.
    EXPECT_EQ(d.v_haendler->currentIndex(), -1);
    bool label = false;
    for (auto* l : d.findChildren<QLabel*>())
        label = label || l->text() == u"5 Position(en) fest zuweisen an:"_s;
    EXPECT_TRUE(label);

    struct Fall {
        int index;  // -1: nothing chosen
        std::optional<std::int64_t> soll;
    };
    // "keinem Händler" is a real choice with the value UNZUGEORDNET and not the same as choosing
    // nothing, which gives nullopt. The selector starts at -1, so index + 1 presses of Down reach
    // an entry: none for -1, three for 2.
    for (const Fall& f : {Fall{-1, std::nullopt}, Fall{2, UNZUGEORDNET}, Fall{1, bert}, Fall{0, anna}}) {
        HaendlerWaehlen w(&fenster, db, 5);
        Meldungen meldungen;
        bool fokus = false;
        bool offen = false;
        danach([&] {
            fokus = w.focusWidget() == w.v_haendler;
            // Down in the closed selector moves the choice one entry on.
            for (int i = 0; i <= f.index; ++i)
                QTest::keyClick(w.v_haendler, Qt::Key_Down);
            // Goes to the selector, which has the focus; it must confirm the dialog and not just
            // open the list of names.
            QTest::keyClick(w.v_haendler, Qt::Key_Return);
            offen = w.isVisible();
            if (offen)
                taste(&w, Qt::Key_Escape);
        });
        const QVariant ergebnis = w.zeigen();
        EXPECT_TRUE(fokus);
        EXPECT_EQ(w.haendler_id(), f.soll) << f.index;
        if (f.soll) {
            EXPECT_FALSE(offen);
            // The type is named because std::int64_t and qint64 can be different C++ types of the
            // same size, such as long and long long.
            EXPECT_EQ(ergebnis, QVariant::fromValue<qint64>(*f.soll));
            EXPECT_TRUE(meldungen.boxen.empty());
        } else {
            EXPECT_TRUE(offen);
            EXPECT_FALSE(ergebnis.isValid());
            ASSERT_EQ(meldungen.boxen.size(), 1u);
            EXPECT_EQ(meldungen.boxen[0].titel, u"Händler zuweisen"_s);
            EXPECT_EQ(meldungen.boxen[0].text, u"Bitte einen Händler auswählen."_s);
        }
    }
}

// ---- Identifier assignment --------------------------------------------------------------------

TEST_F(HaendlerDialoge, KennungZuordnenOhneHaendlerNurNeu)
{
    struct Fall {
        std::string anbieter;
        QString text;
    };
    // The provider is stored in lower case. Vodafone has a display name of its own, while a
    // provider such as otelo appears just as it is stored.
    for (const Fall& f : {Fall{"vodafone", u"Vodafone-Kennung 12345 zuordnen zu:"_s},
                          Fall{"freenet", u"freenet-Kennung 12345 zuordnen zu:"_s},
                          Fall{"otelo", u"otelo-Kennung 12345 zuordnen zu:"_s}}) {
        KennungZuordnen d(&fenster, db, f.anbieter, "12345");
        EXPECT_EQ(d.windowTitle(), u"Kennung zuordnen"_s);
        EXPECT_EQ(d.v_text->text(), f.text);
        ASSERT_TRUE(d.v_neu);
        EXPECT_EQ(d.v_neu->text(), u"Neuem Händler …"_s);
        EXPECT_TRUE(d.v_neu->isChecked());
        // With no dealer in the database there is nothing to choose from, so the second option and
        // its selector are not created and both pointers stay null.
        EXPECT_EQ(d.v_alt, nullptr);
        EXPECT_EQ(d.v_haendler, nullptr);
        EXPECT_EQ(d.findChildren<QRadioButton*>().size(), 1);
    }
    KennungZuordnen d(&fenster, db, "vodafone", "12345");
    danach([&] { knopf_mit_text(&d, u"OK"_s)->click(); });
    // The second entry is empty because there is no id yet. The dialog only reports the wish for a
    // new dealer; the check below shows that it stores nothing itself.
    EXPECT_EQ(d.zeigen(), QVariant(QVariantList{u"neu"_s, QVariant()}));
    EXPECT_EQ(d.ziel(), (KennungZiel{KennungZiel::Art::Neu, std::nullopt}));
    EXPECT_TRUE(db.haendler_liste().empty());
}

TEST_F(HaendlerDialoge, KennungZuordnenBestehendemHaendler)
{
    const std::int64_t anna = anlegen("Anna", {{"freenet", "1"}});
    const std::int64_t alt = anlegen("Alt", {{"vodafone", "VO5"}}, false, 60);

    // Return has no binding; nothing chosen warns and stays open.
    {
        KennungZuordnen d(&fenster, db, "freenet", "777");
        // Both are pointers that can be null, so the test stops here before using them.
        ASSERT_TRUE(d.v_alt && d.v_haendler);
        EXPECT_EQ(d.v_alt->text(), u"Bestehendem Händler:"_s);
        EXPECT_EQ(d.v_haendler->count(), 2);  // active or not
        EXPECT_EQ(d.v_haendler->itemText(0), u"Alt"_s);
        EXPECT_EQ(d.v_haendler->currentIndex(), -1);
        Meldungen meldungen;
        bool offen_nach_return = false;
        bool offen_nach_ok = false;
        danach([&] {
            taste(&d, Qt::Key_Return);
            offen_nach_return = d.isVisible();
            // Selects the second option without picking a name, the one state in which "OK" has
            // nothing to assign.
            d.v_alt->setChecked(true);
            knopf_mit_text(&d, u"OK"_s)->click();
            offen_nach_ok = d.isVisible();
            taste(&d, Qt::Key_Escape);
        });
        EXPECT_FALSE(d.zeigen().isValid());
        EXPECT_TRUE(offen_nach_return);
        EXPECT_TRUE(offen_nach_ok);
        // Exactly one box: it comes from "OK". Had Return been bound, the dialog would have closed
        // or warned as well.
        ASSERT_EQ(meldungen.boxen.size(), 1u);
        EXPECT_EQ(meldungen.boxen[0].titel, u"Kennung zuordnen"_s);
        EXPECT_EQ(meldungen.boxen[0].text, u"Bitte einen Händler auswählen."_s);
    }

    // Choosing a name selects the existing dealer; the identifier is stored at once, also for an
    // inactive dealer, whose positions stay unassigned while he is inactive.
    struct Fall {
        std::int64_t id;
        int index;
        std::vector<Kennung> danach;
    };
    for (const Fall& f : {Fall{anna, 1, {{"freenet", "1"}, {"freenet", "777"}}},
                          Fall{alt, 0, {{"freenet", "888"}, {"vodafone", "VO5"}}}}) {
        // Each dealer gets an identifier of his own, because an identifier can belong to one
        // dealer only and 777 is already Anna's in the second round.
        const std::string kennung = f.id == anna ? "777" : "888";
        const Haendler vorher = *db.haendler(f.id);
        KennungZuordnen d(&fenster, db, "freenet", kennung);
        // Picking a name also moves the radio button, so the user need not click it first; ok()
        // then takes the existing dealer and not the new one.
        d.v_haendler->setCurrentIndex(f.index);
        EXPECT_TRUE(d.v_alt->isChecked());
        d.ok();
        EXPECT_EQ(d.result, QVariant(QVariantList{u"alt"_s, QVariant::fromValue<qint64>(f.id)}));
        EXPECT_EQ(d.ziel(), (KennungZiel{KennungZiel::Art::Alt, f.id}));
        EXPECT_EQ(db.kennungen(f.id), f.danach);
        // Adding an identifier must not touch the rest of the record, such as the 60 % or the
        // inactive state of Alt.
        EXPECT_EQ(*db.haendler(f.id), vorher);
    }
    EXPECT_EQ(db.zuordner().finde("freenet", "777", "Kunde", std::nullopt), anna);
    // 888 is stored with Alt, as checked in the loop, but the lookup passes over him while he is
    // inactive.
    EXPECT_EQ(db.zuordner().finde("freenet", "888", "Kunde", std::nullopt), UNZUGEORDNET);
}

TEST_F(HaendlerDialoge, KennungZuordnenKonfliktZeigtDieMeldungDesSpeichers)
{
    const std::int64_t anna = anlegen("Anna", {{"freenet", "1"}});
    anlegen("Alt", {{"freenet", "999"}}, false);
    KennungZuordnen d(&fenster, db, "freenet", "999");
    Meldungen meldungen;
    bool offen = false;
    danach([&] {
        d.v_haendler->setCurrentIndex(1);  // Anna
        // The click returns after the store has refused the identifier and the warning has been
        // answered, so the next line sees whether the dialog stayed open.
        knopf_mit_text(&d, u"OK"_s)->click();
        offen = d.isVisible();
        knopf_mit_text(&d, u"Abbrechen"_s)->click();
    });
    EXPECT_FALSE(d.zeigen().isValid());
    EXPECT_TRUE(offen);
    ASSERT_EQ(meldungen.boxen.size(), 1u);
    EXPECT_EQ(meldungen.boxen[0].titel, u"Kennung zuordnen"_s);
    EXPECT_EQ(meldungen.boxen[0].text, u"Die Kennung 999 (freenet) ist bereits dem Händler „Alt“ zugeordnet."_s);
    EXPECT_EQ(db.kennungen(anna), (std::vector<Kennung>{{"freenet", "1"}}));
    // The failed attempt leaves no target behind, so the caller cannot take it for an assignment.
    EXPECT_EQ(d.ziel(), std::nullopt);
}

} // namespace

// The dealer dialog's lists name their columns and align the percentage right, heading and
// cells alike; the dealer list has one column (its heading is hidden).
TEST(HaendlerModelle, KoepfeUndAusrichtung)
{
    KennungModell kennungen(nullptr);
    kennungen.setzen({{"freenet", "222"}});
    RegelModell regeln(nullptr);
    // One row is enough; the cell checks below need row 0 to exist in both models.
    regeln.setzen({{"Sonderbonus", 80.0}});
    HaendlerListenModell liste(nullptr);
    EXPECT_EQ(liste.columnCount(), 1);

    // Built from the combined flags, so that it has the same type as the value a model returns for
    // the alignment role.
    const auto links = QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    const auto rechts = QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const struct {
        const QAbstractItemModel* modell;
        int spalte;
        QString kopf;
        // An empty QVariant expects the model to give no answer for this role, which leaves the
        // alignment to the view.
        QVariant kopf_ausrichtung;  // none: the view's own
        QVariant zellen_ausrichtung;
    } faelle[] = {
        {&kennungen, KennungModell::Anbieter, u"Anbieter"_s, {}, {}},
        {&kennungen, KennungModell::Wert, u"Unterhändler-Nr. / VO-Nr."_s, {}, {}},
        {&regeln, RegelModell::Provisionsart, u"Provisionsart"_s, {}, links},
        {&regeln, RegelModell::Auszahlung, u"Auszahlung"_s, rechts, rechts},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.kopf.toStdString());
        EXPECT_EQ(f.modell->columnCount(), 2);
        EXPECT_EQ(f.modell->headerData(f.spalte, Qt::Horizontal).toString(), f.kopf);
        EXPECT_EQ(f.modell->headerData(f.spalte, Qt::Horizontal, Qt::TextAlignmentRole), f.kopf_ausrichtung);
        EXPECT_EQ(f.modell->index(0, f.spalte).data(Qt::TextAlignmentRole), f.zellen_ausrichtung);
        // The tables have no row headings, so the vertical direction must return nothing;
        // otherwise a view could show numbers beside the rows.
        EXPECT_FALSE(f.modell->headerData(f.spalte, Qt::Vertical).isValid());
    }
    EXPECT_EQ(regeln.index(0, RegelModell::Auszahlung).data().toString(), u"80 %"_s);
}

// On a screen narrower than its three columns (the offscreen screen is 800 pixels wide) the
// dialog fits: its content scrolls, "Speichern" and "Schließen" stay in reach.
TEST_F(HaendlerDialoge, PasstAufEinenSchmalenBildschirm)
{
    HaendlerDialog d(&fenster, db);
    // Shown without zeigen(), so no nested loop starts and the test can measure the open window.
    d.show();
    // Lets the pending show and layout events run; before that the sizes and scroll ranges are not
    // settled.
    QApplication::processEvents();
    const QRect frei = d.screen()->availableGeometry();
    // The precondition for everything below: on a wide screen the content would fit without
    // scrolling and the test would prove nothing.
    ASSERT_LT(frei.width(), 1100) << "the test needs a screen narrower than the dialog's three columns";
    // Measured with the window frame, since the title bar and borders have to fit on the screen
    // too.
    EXPECT_LE(d.frameGeometry().width(), frei.width());
    EXPECT_LE(d.frameGeometry().height(), frei.height());
    ASSERT_TRUE(d.knopf_speichern);
    EXPECT_TRUE(d.knopf_speichern->isVisible());
    // isVisible() is also true for a widget that is clipped or lies outside its window. The
    // button's rectangle is therefore moved into the dialog's coordinates and has to lie
    // completely inside.
    EXPECT_TRUE(d.rect().contains(QRect(d.knopf_speichern->mapTo(&d, QPoint(0, 0)), d.knopf_speichern->size())));
    auto* rollbar = d.findChild<QScrollArea*>();
    ASSERT_TRUE(rollbar);
    // A maximum above 0 means the content is wider than the visible part, so the dialog became
    // narrower by scrolling and not by squeezing its columns.
    EXPECT_TRUE(rollbar->horizontalScrollBar()->maximum() > 0);
    d.abbrechen();
}
