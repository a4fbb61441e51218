// The Gutschriften through the main window, on a real database file: issuing with the dialog
// (missing data named, completed in the dealer dialog), the documents written as stored, what
// the window shows of settled positions, every payout command refused on them with the store's
// message and nothing changed, the list with open, save again and cancel, issuing again, the
// drafts that carry the Gutschrift, a dealer's deletion, and the settlement list's state.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/gui/dialogs/abrechnungen_dialog.hpp"
#include "vardelo/gui/dialogs/ausstell_dialog.hpp"
#include "vardelo/gui/dialogs/dateien_dialog.hpp"
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/gutschriften_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_dialog.hpp"
#include "vardelo/gui/dialogs/haendler_modelle.hpp"
#include "vardelo/gui/dialogs/haendler_waehlen.hpp"
#include "vardelo/gui/dialogs/kennung_zuordnen.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/dialogs/zeitraum_dialog.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rollen.hpp"
#include "vardelo/export/versand.hpp"
#include "vardelo/export/xrechnung.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/sitzung/gutschriften.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

// The documents are issued with the current day as their date and the current year in their
// number, so the expected texts come from the clock. Both values are read once, when the test
// program starts, and shared by all tests here.
const QString HEUTE = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
const std::string JAHR = std::to_string(QDate::currentDate().year());
// Pads the running number to four digits: 3 becomes "-0003" and 12 becomes "-0012" behind the
// year. The two prefixes cover 1 to 99, and the tests here do not go beyond 4.
std::string nummer(int n)
{
    return "GS-" + JAHR + (n < 10 ? "-000" : "-00") + std::to_string(n);
}

// A position's state as the store holds it, with what settles it.
using Stand = std::tuple<std::int64_t, Cent, std::optional<double>, Manuell, std::optional<std::int64_t>, std::int64_t,
                         std::optional<std::int64_t>>;

// Runs a step of a dialog once the watcher's answer has returned: a step that opens a dialog of
// its own waits in a loop the watcher must reach.
template <typename D>
void spaeter(D* dialog, std::function<void(D&)> schritt)
{
    // The dialog is also the timer's context object, so Qt drops the call if the dialog is
    // destroyed first. The step is copied into the lambda because the answer that scheduled it has
    // long returned when the timer fires.
    QTimer::singleShot(0, dialog, [d = QPointer<D>(dialog), schritt] {
        if (d)
            schritt(*d);
    });
}

// Turns a step for one concrete dialog class into an answer for the watcher. If another dialog
// appears, the assertion names its window title and leaves only this lambda, so the step does not
// run on the wrong type.
template <typename D>
Antwort im(std::function<void(D&)> schritt)
{
    return [schritt](Dialog* d) {
        auto* dialog = qobject_cast<D*>(d);
        ASSERT_TRUE(dialog) << d->windowTitle().toStdString();
        schritt(*dialog);
    };
}

// The issue dialog answered with "Ausstellen" after `vorher` has looked at it.
Antwort ausstellen_mit(std::function<void(AusstellDialog&)> vorher = {})
{
    // `vorher` runs at once, while the dialog is still untouched, so it can read the proposal or
    // change the ticks before the issuing starts. An empty function skips that part.
    return im<AusstellDialog>([vorher](AusstellDialog& d) {
        if (vorher)
            vorher(d);
        // The press is deferred because ausstellen() asks for confirmation. That question must be
        // answered by the next entry in the list, which gets its turn only after this answer has
        // returned.
        spaeter<AusstellDialog>(&d, [](AusstellDialog& a) { a.ausstellen(); });
    });
}

// Prepares the database and the settings, opens the window on them and offers short ways to
// positions, documents and dealer rows. The order is vorbereiten(), then starten(), since the
// first writes the files the window reads. Tests that issue through the window call
// oeffnen_merken() next, because issuing ends with showing the export folder.
struct GutschriftenFenster : AppBasis {
    // Built from the base class's `home`, which exists before this member is initialised.
    // vorbereiten() writes the same path into the settings, so the program and the checks look at
    // one folder.
    fs::path export_ordner = home / "export";
    QStringList geoeffnet;

    // The example with what a Gutschrift needs: the shop in the settings, both dealers' address,
    // tax number and e-mail; `mueller_ohne_anschrift` leaves his address out.
    void vorbereiten(bool mueller_ohne_anschrift = false)
    {
        // Comes first because the loop below dereferences both dealers without a check: they must
        // already be in the database. The walk over the commands relies on this call too, as it
        // deletes the database and calls vorbereiten() again.
        beispiel();
        nlohmann::json e = {{"assistent_erledigt", true},
                            {"tipps_beim_start", false},
                            {"absender_firma", "Funkzentrale Nord GmbH"},
                            {"absender_strasse", "Hafenstraße 12"},
                            {"absender_plz", "20457"},
                            {"absender_ort", "Hamburg"},
                            {"absender_steuernummer", "22/815/08150"},
                            {"export_ordner", utf8_aus_pfad(export_ordner)}};
        einstellungen(e.dump());
        // A connection of its own, closed when the function returns and so before starten() lets
        // the program open the same file.
        Datenbank db(home / "provisionen.db");
        for (const std::int64_t id : {mueller, schulze}) {
            Haendler h = *db.haendler(id);
            // Only the combination of Müller and the flag skips the address. His tax number is
            // still set below, so the address is the single item the issue dialog can name as
            // missing.
            if (id != mueller || !mueller_ohne_anschrift) {
                h.strasse = "Marktstraße 1";
                h.plz = "21073";
                h.ort = "Hamburg";
            }
            h.steuernummer = "47/123/45678";
            h.email = id == mueller ? "info@mueller.de" : "buero@schulze.de";
            h.telefon = "040 7654321";
            h.ansprechpartner = id == mueller ? "Jürgen Müller" : "";
            // Saving takes the dealer together with his identifiers, so the stored ones are read
            // and handed back. An empty list here would not express "leave them as they are".
            db.haendler_speichern(h, db.kennungen(id));
        }
    }
    void starten()
    {
        AppBasis::starten();
        // A fixed window size gives the layout the same room in every run, which the check on the
        // width of the name column needs. The events are processed afterwards so that the new size
        // has reached the child widgets.
        root->resize(1200, 700);
        QApplication::processEvents();
    }
    void oeffnen_merken()
    {
        // Replaces the program's way of showing a folder or file with one that only notes the
        // path, so no file manager or viewer opens during the run. The lambda holds `this`, and
        // the list keeps the order of the calls.
        app->hooks().ordner_zeigen = [this](const QString& pfad) {
            geoeffnet << pfad;
            return true;
        };
    }
    std::vector<Stand> stand() const
    {
        // Reads from the database and not from the window's own list, so a comparison of two
        // snapshots shows what was really stored. Amount, rate, manual mark, fixed dealer, dealer
        // and document are all part of the tuple; a change to one of them makes the snapshots
        // differ.
        std::vector<Stand> s;
        for (const PositionsZeile& p : app->sitzung().db().positionen(aid, false))
            s.emplace_back(p.id, p.betrag, p.prozent, p.manuell, p.haendler_fest, p.haendler_id, p.gutschrift_id);
        return s;
    }
    const PositionsZeile& position(const char* vorname) const
    {
        // The first match wins, so a first name must be unique among the positions used here. The
        // reference points into the session's list, so callers take the id or a value at once and
        // look the position up again after a change.
        for (const PositionsZeile& p : app->sitzung().positionen())
            if (p.vorname == vorname)
                return p;
        // A missing position ends the test with its name in the message, where a default row would
        // let later checks pass or fail for the wrong reason.
        throw std::runtime_error(std::string("keine Position ") + vorname);
    }
    QModelIndex zeile(const char* vorname, int spalte = 0) const
    {
        // Finds the row by the position's id, so grouping and sorting of the table do not matter.
        // The cast is unchecked and relies on the table using a PositionenModell directly, with no
        // proxy in between.
        return static_cast<PositionenModell*>(tabelle(*app)->model())->positions_index(position(vorname).id, spalte);
    }
    void waehlen(const QModelIndex& z)
    {
        ASSERT_TRUE(z.isValid());
        // Replaces an earlier selection and takes the whole row, and it sets the current index as
        // well. Commands may look at either of the two, just as after a click by the user.
        tabelle(*app)->selectionModel()->setCurrentIndex(z, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Issues both dealers' Gutschriften through the window; the boxes seen.
    std::vector<Box> alle_ausstellen()
    {
        // The three answers follow the order in which the boxes appear: the issue dialog, the
        // question, the closing message. A dealer whose positions are already settled is not
        // offered again, so a second call issues only what is open.
        return mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                             {ausstellen_mit(), knopf_druecken("Ausstellen"), bestaetigen()});
    }
    // Newest first, and cancelled documents and cancellations are included. Tests therefore take
    // the latest one with front() and the earliest with back().
    std::vector<GutschriftZeile> belege() const { return vardelo::gutschriften(app->sitzung()); }
    const HaendlerModell::Zeile& haendlerzeile(std::int64_t id) const
    {
        // The row is looked up by dealer id. at() throws if the result lies outside the list, so
        // an absent dealer fails the test instead of reading past the end.
        const auto* m = static_cast<const HaendlerModell*>(haendlerliste(*app)->model());
        return m->zeilen().at(static_cast<std::size_t>(m->zeile_von(id)));
    }
};

} // namespace

// Goes the whole way once: what the dialog proposes, what the boxes say, what is stored and
// written to the folder, and what the window shows afterwards. The dialog's contents are copied
// into locals inside the answer, because the dialog is gone by the time mit_antworten returns.
TEST_F(GutschriftenFenster, AusstellenSchreibtDieBelegeUndZeigtWasAbgerechnetIst)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    QStringList zeilen;
    QStringList koepfe;
    QString zeitraum;
    QString fehlt;
    bool auffaellige_sichtbar = true;
    const std::vector<Box> boxen = mit_antworten(
        [this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
        {ausstellen_mit([&](AusstellDialog& d) {
             // Each heading with its alignment (c, r, l), which the cells below it share.
             for (int s = 0; s < d.modell()->columnCount(); ++s) {
                 // Reduces an alignment to one letter, with centre tested before right. A role
                 // that is not set gives an empty alignment and so counts as left.
                 const auto ausrichtung = [](const QVariant& v) {
                     const Qt::Alignment a = v.value<Qt::Alignment>();
                     return a & Qt::AlignHCenter ? u'c' : a & Qt::AlignRight ? u'r' : u'l';
                 };
                 const QChar kopf = ausrichtung(d.modell()->headerData(s, Qt::Horizontal, Qt::TextAlignmentRole));
                 EXPECT_EQ(ausrichtung(d.modell()->index(0, s).data(Qt::TextAlignmentRole)), kopf) << s;
                 // Text and letter share one string, such as "Netto:r", so one comparison covers
                 // both. The tick column has no heading text and becomes ":c".
                 koepfe << d.modell()->headerData(s, Qt::Horizontal).toString() + u':' + kopf;
             }
             // Each row becomes one string with its cells parted by bars, the tick shown as "[x]".
             // The empty part after the last bar is the note column, which stays empty while
             // nothing is missing.
             for (int z = 0; z < d.modell()->rowCount(); ++z) {
                 QStringList zellen;
                 for (int s = 0; s < AusstellModell::SPALTEN; ++s)
                     zellen << d.modell()->index(z, s).data().toString();
                 zeilen << zellen.join(u'|');
             }
             zeitraum = d.zeitraum_label()->text();
             fehlt = d.fehlt_feld()->toPlainText();
             // isVisibleTo(&d) asks whether the label would show once the dialog does, so the
             // result does not depend on whether the window is on the screen at this moment.
             auffaellige_sichtbar = d.auffaellige_label()->isVisibleTo(&d);
         }),
         knopf_druecken("Ausstellen"), bestaetigen()});
    EXPECT_EQ(koepfe, (QStringList{q(":c"), q("Händler:l"), q("Pos.:r"), q("Netto:r"), q("USt:r"), q("Brutto:r"),
                                   q("Hinweis:l")}));
    // Müller at 80 % of 100 + 50 + 20 €, Schulze at 100 % of 30 €; VAT once on each net.
    EXPECT_EQ(zeilen, (QStringList{q("[x]|Müller|3|136,00 €|25,84 €|161,84 €|"),
                                   q("[x]|Schulze|1|30,00 €|5,70 €|35,70 €|")}));
    // The statements' week of October proposes the month.
    EXPECT_EQ(zeitraum, q("01.10.2026 – 31.10.2026"));
    EXPECT_EQ(fehlt, q("Alle Pflichtangaben sind vorhanden."));
    EXPECT_FALSE(auffaellige_sichtbar);
    // The issue dialog itself counts as the first box, so the question is box 1 and the closing
    // message box 2.
    ASSERT_EQ(boxen.size(), 3U);
    EXPECT_TRUE(boxen[1].text.startsWith(q("2 Gutschriften mit Datum ") + HEUTE + q(" ausstellen?"))) << boxen[1].text.toStdString();
    // The amount is the gross one: 136,00 € net and 19 % VAT of 25,84 € make 161,84 €. Müller
    // comes first in the dialog and so gets the first number.
    EXPECT_TRUE(boxen[2].text.contains(zusammenhalten(q((nummer(1) + "  Müller  161,84 €").c_str())))) << boxen[2].text.toStdString();
    EXPECT_TRUE(boxen[2].text.contains(zusammenhalten(q((nummer(2) + "  Schulze  35,70 €").c_str()))));

    // The stored bytes in the export folder, and the folder opened.
    const std::vector<GutschriftZeile> g = belege();
    ASSERT_EQ(g.size(), 2U);
    EXPECT_EQ(dateien_in(export_ordner),
              (std::set<std::string>{"Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".pdf",
                                     "Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".xml",
                                     "Schulze - Oktober 2026 - Gutschrift " + nummer(2) + ".pdf",
                                     "Schulze - Oktober 2026 - Gutschrift " + nummer(2) + ".xml"}));
    for (const GutschriftZeile& b : g) {
        const std::vector<Dokument> d = vardelo::dokumente(app->sitzung(), b.id);
        // The PDF and its XRechnung, each in the folder as stored.
        ASSERT_EQ(d.size(), 2U);
        for (const Dokument& datei : d)
            EXPECT_EQ(testhilfe::lies_datei(export_ordner / pfad_aus_utf8(datei.dateiname)), datei.bytes);
        // The order of a document's files is fixed: the PDF at index 0, the XRechnung after it.
        // Other tests here rely on that when they take at(0) for the PDF.
        EXPECT_EQ(d[0].bytes.substr(0, 5), "%PDF-");
        EXPECT_EQ(d[1].art, "xml");
        EXPECT_EQ(d[1].bytes.substr(0, 5), "<?xml");
        // By default it carries the PDF as the position list.
        EXPECT_NE(d[1].bytes.find("filename=\"Positionsliste " + b.nummer + ".pdf\""), std::string::npos);
    }
    // One entry only: the folder is shown once for the whole run, not once per document. The path
    // is brought to Qt's forward slashes, the form the hook receives.
    EXPECT_EQ(geoeffnet, QStringList{QDir::fromNativeSeparators(q(export_ordner))});
    // The period was only a proposal in the dialog. Issuing stores it with the settlement, as ISO
    // dates.
    const auto leistung = app->sitzung().db().abrechnung(aid);
    EXPECT_EQ(leistung->leistung_von, "2026-10-01");
    EXPECT_EQ(leistung->leistung_bis, "2026-10-31");

    // Settled rows in their colour with the document named; open ones as they were.
    const QString beleg = q(("Gutschrift " + nummer(1) + " vom ").c_str()) + HEUTE;
    for (const char* vorname : {"Anna", "Max"}) {
        EXPECT_EQ(zeile(vorname, PositionenModell::Auszahlung).data(Qt::ForegroundRole).value<QColor>(),
                  farbe(Rolle::Abgerechnet))
            << vorname;
        EXPECT_TRUE(zeile(vorname, PositionenModell::Auszahlung).data(Qt::ToolTipRole).toString().contains(beleg))
            << zeile(vorname).data(Qt::ToolTipRole).toString().toStdString();
    }
    // Lena's position is in neither document. An invalid variant means the model sets no colour at
    // all, which is stricter than comparing with the normal text colour.
    EXPECT_FALSE(zeile("Lena", PositionenModell::Auszahlung).data(Qt::ForegroundRole).isValid());
    // The dealer list names the numbers.
    EXPECT_FALSE(haendlerliste(*app)->isColumnHidden(HaendlerModell::Gutschrift));
    // The pane grew for them: the names keep their room.
    EXPECT_GE(haendlerliste(*app)->header()->sectionSize(HaendlerModell::Name), 120);
    EXPECT_EQ(haendlerzeile(mueller).gutschrift, q(nummer(1).c_str()));
    EXPECT_EQ(haendlerzeile(schulze).gutschrift, q(nummer(2).c_str()));

    // Nothing left to issue.
    const std::vector<Box> nochmal = mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); }, {bestaetigen()});
    // A single box shows that the command ends with the message and does not open an issue dialog
    // with an empty list.
    ASSERT_EQ(nochmal.size(), 1U);
    EXPECT_TRUE(nochmal[0].text.startsWith(q("Alle Händler dieser Abrechnung sind bereits abgerechnet.")));
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// A dealer without self-billing gets his plain statement: the question counts it apart, and only
// the Gutschrift draws a number.
TEST_F(GutschriftenFenster, FrageZaehltAbrechnungOhneGutschriftverfahrenExtra)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    // The dealer is changed straight in the database while the window is open, past the session.
    // neu_einlesen() has to follow, or the issue dialog would still work with the dealer as read
    // at the start.
    Haendler h = *app->sitzung().db().haendler(schulze);
    h.gutschriftverfahren = false;
    app->sitzung().db().haendler_speichern(h, app->sitzung().db().kennungen(schulze));
    app->neu_einlesen();
    const std::vector<Box> boxen = mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                                                 {ausstellen_mit(), knopf_druecken("Ausstellen"), bestaetigen()});
    ASSERT_EQ(boxen.size(), 3U);
    EXPECT_TRUE(boxen[1].text.startsWith(q("1 Gutschrift und 1 Abrechnung ohne Gutschriftverfahren mit Datum ") + HEUTE
                                         + q(" ausstellen?\n\nJede Gutschrift bekommt die nächste Nummer.")))
        << boxen[1].text.toStdString();
    const std::vector<GutschriftZeile> g = belege();
    ASSERT_EQ(g.size(), 2U);
    // Both papers are in the list, and the plain statement is recognised by its empty number.
    // Exactly one empty number means the other one drew from the sequence.
    EXPECT_EQ(std::count_if(g.begin(), g.end(), [](const GutschriftZeile& z) { return z.nummer.empty(); }), 1);
}

// Follows one dealer through three dialogs: the issue dialog where he cannot be ticked, the dealer
// dialog opened from it, and the issue dialog again. The last step cancels, so the test ends
// without a document and looks only at how the missing data is handled.
TEST_F(GutschriftenFenster, FehlendeAngabenGenanntUndImHaendlerDialogErgaenzt)
{
    vorbereiten(true);
    starten();
    oeffnen_merken();
    // Starts at -1, a value neither check expects, so an answer that never ran cannot pass for
    // "not tickable" (0) or "tickable" (1).
    int ankreuzbar_vorher = -1;
    QString fehlt_vorher;
    int ankreuzbar_nachher = -1;
    bool angehakt_nachher = false;
    QString fehlt_nachher;
    std::optional<std::string> im_dialog;
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                  {im<AusstellDialog>([&](AusstellDialog& d) {
                       ASSERT_EQ(d.modell()->kandidaten().at(0).name, "Müller");
                       ankreuzbar_vorher = d.modell()->ankreuzbar(0);
                       fehlt_vorher = d.fehlt_feld()->toPlainText();
                       // A click into his tick column changes nothing.
                       d.modell()->umschalten({0});
                       EXPECT_FALSE(d.modell()->angehakt(0));
                       // haendler_bearbeiten() takes the dealer from the list's current row, so
                       // the row is set first. The call is deferred because it opens the dealer
                       // dialog, which the next answer must fill in.
                       d.liste()->setCurrentIndex(d.modell()->index(0, AusstellModell::Haendler));
                       spaeter<AusstellDialog>(&d, [](AusstellDialog& a) { a.haendler_bearbeiten(); });
                   }),
                   im<HaendlerDialog>([&](HaendlerDialog& h) {
                       // Shows that the dealer dialog opens on the dealer chosen in the issue
                       // dialog and not simply on its first entry.
                       im_dialog = h.aktueller() ? std::optional(h.aktueller()->name) : std::nullopt;
                       h.v_strasse->setText(q("Marktstraße 1"));
                       h.v_plz->setText(q("21073"));
                       h.v_ort->setText(q("Hamburg"));
                       h.speichern();
                       // The data is already stored by speichern(); abbrechen() only closes the
                       // dialog and takes nothing back. Closing it leads back to the issue dialog.
                       h.abbrechen();
                   }),
                   // The same dialog again, its list read anew.
                   im<AusstellDialog>([&](AusstellDialog& d) {
                       ankreuzbar_nachher = d.modell()->ankreuzbar(0);
                       // The click on his box had no effect before, so this tick was set by the
                       // dialog itself once his data was complete.
                       angehakt_nachher = d.modell()->angehakt(0);
                       fehlt_nachher = d.fehlt_feld()->toPlainText();
                       d.abbrechen();
                   })});
    EXPECT_EQ(im_dialog, "Müller");
    EXPECT_EQ(ankreuzbar_vorher, 0);
    EXPECT_EQ(fehlt_vorher, q("Für „Müller“ fehlt die Anschrift."));
    EXPECT_EQ(ankreuzbar_nachher, 1);
    EXPECT_TRUE(angehakt_nachher);
    EXPECT_EQ(fehlt_nachher, q("Alle Pflichtangaben sind vorhanden."));
    EXPECT_TRUE(belege().empty());
}

// ---- Every command that changes payouts, on settled positions --------------------------------

namespace {

// How the walk runs a command on a settled position: what it selects first, the answers to its
// dialogs, whether the store's refusal is to be shown (commands that do not act on positions
// leave the settled ones alone without a word), and whether only the settled positions must stay
// (open ones may follow new dealer data).
struct Weg {
    // Left empty for commands that need no selection, such as undo, redo and recalculation.
    std::function<void(GutschriftenFenster&)> vorher;
    // Only for dialogs that need a particular answer. The refusal box needs no entry: commands
    // with an empty list still have it counted among the recorded boxes.
    std::vector<Antwort> antworten;
    bool abgelehnt = true;
    bool nur_abgerechnete = false;
    // How the window comes to call a command of its own (none: by its id, as its menu entry does).
    std::function<void(GutschriftenFenster&)> ausloesen = {};
};

Antwort haendler_waehlen(const char* name)
{
    // Copies the pointer and not the text, so the name must outlive the answer; the caller passes
    // a literal. A different dialog is reported and cancelled, so that the walk goes on to the
    // next command and does not wait in it.
    return [=](Dialog* d) {
        if (auto* kennung = qobject_cast<KennungZuordnen*>(d)) {
            kennung->v_haendler->setCurrentIndex(kennung->v_haendler->findText(q(name)));
            kennung->ok();
        } else {
            ADD_FAILURE() << "kein Dialog mit Händlerwahl: " << d->windowTitle().toStdString();
            d->abbrechen();
        }
    };
}

const std::map<std::string, Weg>& WEGE()
{
    // The ways take the fixture as a parameter and capture nothing of it. The map is static and
    // built once, so a captured fixture would dangle after the test that first used it.
    const auto anna = [](GutschriftenFenster& t) { t.waehlen(t.zeile("Anna")); };
    // Keyed by the command's id in befehlstabelle(). A new command marked there as changing
    // payouts, or as locked under a Gutschrift, needs an entry here, or the walk fails with its
    // id.
    static const std::map<std::string, Weg> wege = {
        {"betrag_bearbeiten", {anna, {}}},
        {"prozent", {[](GutschriftenFenster& t) { t.waehlen(t.gruppen_index("Müller · Aktivierung")); }, {}}},
        {"zuruecksetzen", {anna, {}}},
        {"_null", {[](GutschriftenFenster& t) { t.waehlen(t.zeile("Max")); }, {}}},
        {"neu_berechnen", {{}, {}}},
        {"haendler_zuweisen", {anna, {}}},
        {"haendler_zuweisen_auto", {anna, {}}},
        {"kennung_zuordnen_auswahl", {anna, {}}},
        {"rueckgaengig", {{}, {}}},
        {"wiederholen", {{}, {}}},
        // A double click on Anna's payout cell.
        {"_doppelklick",
         {{},
          {},
          true,
          false,
          [](GutschriftenFenster& t) {
              // Mouse events go to the viewport, since an item view handles clicks on its cells
              // there and visualRect() uses the viewport's coordinates. The cell has a rectangle
              // only while its group is open, so the walk expands the table first.
              QWidget* zellen = tabelle(*t.app)->viewport();
              const QPoint ort = tabelle(*t.app)->visualRect(t.zeile("Anna", PositionenModell::Auszahlung)).center();
              // The first press and release come before the double click, as with a real mouse.
              // The table thus sees the cell become current before it decides whether to open the
              // editor.
              QTest::mousePress(zellen, Qt::LeftButton, {}, ort);
              QTest::mouseRelease(zellen, Qt::LeftButton, {}, ort);
              QTest::mouseDClick(zellen, Qt::LeftButton, {}, ort);
              QTest::mouseRelease(zellen, Qt::LeftButton, {}, ort);
          }}},
        {"dateien",
         {{},
          {im<DateienDialog>([](DateienDialog& d) {
               d.tabelle()->zeile_waehlen(0);
               spaeter<DateienDialog>(&d, [](DateienDialog& liste) {
                   // Removing a file runs further boxes, and the dialog may be gone when they are
                   // done. The pointer turns null in that case and the dialog is closed only if it
                   // still exists.
                   const QPointer<DateienDialog> selbst(&liste);
                   liste.entfernen();
                   if (selbst)
                       liste.abbrechen();
               });
           }),
           knopf_druecken("Ja")}}},
        // Dealer data and identifiers change: the settled positions keep their dealer and payout.
        {"haendler",
         {{},
          {im<HaendlerDialog>([](HaendlerDialog& d) {
              // The dialog must stand on Müller, otherwise the new rate would go to another dealer
              // and the unchanged payouts would prove nothing. He had 80 % before, so a
              // recalculation at 50 % would show in the snapshot.
              ASSERT_TRUE(d.aktueller());
              ASSERT_EQ(d.aktueller()->name, "Müller");
              d.v_prozent->setText(q("50"));
              d.speichern();
              d.abbrechen();
          })},
          false}},
        // The identifier chosen in the report of an import that stores nothing (an empty file).
        {"kennung_aus_bericht",
         {{},
          {im_bericht_zuordnen("freenet", "999"), haendler_waehlen("Schulze")},
          false,
          true,
          [](GutschriftenFenster& t) { leer_importieren(*t.app, t.home); }}},
    };
    return wege;
}

std::vector<Dokument> ohne_druck(const GutschriftBeleg& b)
{
    // Gives the store a few bytes with the document's number in place of a printed page, and no
    // XML. The walk needs settled positions for each command and never reads the documents.
    return {Dokument{"pdf", {}, "%PDF-1.4 " + b.nummer}};
}

} // namespace

// Takes the commands from the program's own table, so the test grows with it. For every marked
// command it builds the same settled month, runs the command the way the user would, and compares
// the stored positions before and after.
TEST_F(GutschriftenFenster, JederAuszahlungsbefehlAufAbgerechnetemAbgelehntUndNichtsGeaendert)
{
    int gefahren = 0;
    for (const Befehl& b : befehlstabelle()) {
        if (!b.aendert_auszahlungen && !b.gesperrt_unter_gutschrift)
            continue;
        const auto weg = WEGE().find(b.id);
        // Reported as a failure, yet the loop goes on, so one missing entry does not hide the
        // results of the other commands.
        if (weg == WEGE().end()) {
            ADD_FAILURE() << b.id << " ändert Auszahlungen, aber dieser Test kennt keinen Weg, ihn auf einer "
                                     "abgerechneten Position zu fahren";
            continue;
        }
        SCOPED_TRACE(b.id);
        // A fresh month: a step on Anna to undo, one on Max to redo, then both dealers issued.
        delete root.data();
        // The old window is deleted before its files are, and pending events run in between, so
        // nothing left over acts on the new database. In the first round there is no window yet,
        // and deleting a null pointer does nothing.
        QApplication::processEvents();
        // SQLite keeps its log and journal next to the database. They go with it, since a log left
        // behind would belong to a file that no longer exists. fs::remove only returns false for a
        // missing file, so the first round passes as well.
        for (const char* rest : {"", "-wal", "-shm", "-journal"})
            fs::remove(home / (std::string("provisionen.db") + rest));
        vorbereiten();
        starten();
        app->sitzung().betrag_setzen(position("Anna").id, 4000);
        app->sitzung().betrag_setzen(position("Max").id, 3000);
        // Takes back the latest step only, the one on Max. Undo would next act on Anna and redo on
        // Max, and both belong to Müller, whose positions are settled below. Both commands
        // therefore have something to refuse.
        app->sitzung().rueckgaengig();
        // Issuing without the dialog skips its proposal, so the period is stored by hand. It is
        // written past the session, which is why the data is read again before the documents are
        // issued.
        app->sitzung().db().leistungszeitraum_setzen(aid, "2026-10-01", "2026-10-31");
        app->neu_einlesen();
        // Calls the session's function directly: no boxes appear that would need answers, and
        // neither the export folder nor the viewer is involved.
        vardelo::gutschriften_ausstellen(app->sitzung(), {mueller, schulze},
                                         QDate::currentDate().toString(Qt::ISODate).toStdString(),
                                         Aussteller{aussteller_aus(gespeichert()), ust_satz_aus(gespeichert())}, ohne_druck);
        // The documents were issued behind the window's back. Without reading again it would still
        // show the positions as open and the commands would act on an outdated state.
        app->neu_einlesen();
        tabelle(*app)->expandAll();
        // Taken after the issuing and before the selection, so the comparison covers exactly what
        // the command under test did.
        const std::vector<Stand> vorher = stand();
        const std::size_t belege_vorher = belege().size();

        if (weg->second.vorher)
            weg->second.vorher(*this);
        const std::vector<Box> boxen = mit_antworten(
            [&] {
                if (weg->second.ausloesen)
                    weg->second.ausloesen(*this);
                else
                    app->befehl_ausfuehren(b.id);
            },
            weg->second.antworten);

        const std::vector<Stand> nachher = stand();
        if (weg->second.nur_abgerechnete) {
            for (std::size_t i = 0; i < vorher.size(); ++i) {
                // Element 6 of the tuple is the document's id, which is set only on settled
                // positions. The comparison by index needs the same order in both snapshots; at()
                // throws if positions have disappeared.
                if (std::get<6>(vorher[i])) {
                    EXPECT_EQ(nachher.at(i), vorher[i]);
                }
            }
        } else {
            // The stricter case compares all positions, the open ones included: a refused command
            // must not do half of its work on the rest.
            EXPECT_EQ(nachher, vorher);
        }
        EXPECT_EQ(belege().size(), belege_vorher);
        // A refusal that comes too late could leave the amount editor open in the cell, with
        // nothing changed in the store yet.
        EXPECT_FALSE(betrag_editor(*app));
        // Recognises the store's refusal by three parts: the word for settled, the beginning of a
        // document number such as "GS-<year>-000", and the advice to cancel first. Other boxes on
        // the way, such as the question before a file is removed, do not count.
        const auto ablehnung = [](const Box& box) {
            return box.text.contains(q("abgerechnet")) && box.text.contains(q(("GS-" + JAHR + "-000").c_str()))
                   && box.text.contains(q("zuerst stornieren"));
        };
        // Said once: after the box the command is over, the table does not act on its event again.
        EXPECT_EQ(std::count_if(boxen.begin(), boxen.end(), ablehnung), weg->second.abgelehnt ? 1 : 0)
            << (boxen.empty() ? "" : boxen.back().text.toStdString());
        // The refusal is no fault of the program.
        EXPECT_FALSE(fs::exists(home / "fehler.log"));
        ++gefahren;
    }
    // WEGE() has 14 entries, so each of them has to be used. Without this, a table whose marks
    // were lost would let the loop skip everything and still pass.
    EXPECT_GE(gefahren, 14);
}

// ---- The list: open, save again, cancel, issue again ------------------------------------------

TEST_F(GutschriftenFenster, StornierenGibtDiePositionenFreiUndNeuAusstellenEineNeueNummer)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    alle_ausstellen();
    ASSERT_EQ(belege().size(), 2U);
    // Copied before anything is cancelled, because the cancellation adds a document for the same
    // dealer and the search would then find that one first.
    const GutschriftZeile original = [&] {
        for (const GutschriftZeile& g : belege())
            if (g.haendler_id == mueller)
                return g;
        throw std::runtime_error("keine Gutschrift für Müller");
    }();

    // "Gutschrift stornieren…" starts with the open settlement's valid documents.
    std::vector<std::int64_t> gezeigt;
    const std::vector<Box> boxen = mit_antworten(
        [this] { app->befehl_ausfuehren("gutschrift_stornieren"); },
        {im<GutschriftenDialog>([&](GutschriftenDialog& d) {
             for (const GutschriftZeile& g : d.gezeigt())
                 gezeigt.push_back(g.id);
             d.waehlen(original.id);
             // stornieren() asks its own question and then reports, so it runs after this answer
             // has returned. The guarded pointer covers a dialog that does not survive these
             // steps.
             spaeter<GutschriftenDialog>(&d, [](GutschriftenDialog& liste) {
                 const QPointer<GutschriftenDialog> selbst(&liste);
                 liste.stornieren();
                 if (selbst)
                     liste.abbrechen();
             });
         }),
         knopf_druecken("Stornieren"), bestaetigen()});
    EXPECT_EQ(gezeigt.size(), 2U);
    ASSERT_EQ(boxen.size(), 3U);
    // Box 0 is the list itself under the title of the command that opened it; the question and the
    // message follow as 1 and 2.
    EXPECT_EQ(boxen[0].titel, q("Gutschrift stornieren"));
    EXPECT_TRUE(boxen[1].text.startsWith(q(("Gutschrift " + nummer(1) + " vom ").c_str()) + HEUTE
                                         + zusammenhalten(q(" an „Müller“ über 161,84 € stornieren?"))))
        << boxen[1].text.toStdString();
    // A cancellation is a document of its own and draws from the same sequence: after 1 and 2 it
    // gets number 3.
    EXPECT_TRUE(boxen[2].text.startsWith(q(("Storno " + nummer(3) + " vom ").c_str()) + HEUTE + q(" ausgestellt.")))
        << boxen[2].text.toStdString();
    // Both documents stay; the cancellation beside the original in the export folder.
    EXPECT_EQ(belege().size(), 3U);
    EXPECT_TRUE(dateien_in(export_ordner).contains("Müller - Oktober 2026 - Storno-Gutschrift " + nummer(3) + ".pdf"));

    // Open again: the payout can be changed, the dealer list has no number for him any more.
    EXPECT_FALSE(position("Anna").abgerechnet());
    EXPECT_TRUE(haendlerzeile(mueller).gutschrift.isEmpty());
    // The same command the walk sees refused on a settled position. Here it goes through, which
    // shows that the cancellation has really freed the position.
    waehlen(zeile("Anna"));
    app->befehl_ausfuehren("_null");
    EXPECT_EQ(position("Anna").betrag, 0);

    // Issued again: the next number, with the new payout.
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                  {ausstellen_mit([](AusstellDialog& d) {
                       // One row only: Schulze's document is still valid, so just Müller is
                       // offered.
                       ASSERT_EQ(d.modell()->rowCount(), 1);
                       // His net was 80 % of 100 + 50 + 20 €, which is 136,00 €. With Anna's
                       // payout at zero her 80,00 € drop out, and 80 % of 50 + 20 € leaves 56,00
                       // €.
                       EXPECT_EQ(d.modell()->index(0, AusstellModell::Netto).data().toString(), q("56,00 €"));
                   }),
                   knopf_druecken("Ausstellen"), bestaetigen()});
    ASSERT_EQ(belege().size(), 4U);
    // Numbers are not used again: 1 stays with the cancelled document and 3 with its cancellation,
    // so the new one gets 4.
    EXPECT_EQ(belege().front().nummer, nummer(4));
    EXPECT_EQ(haendlerzeile(mueller).gutschrift, q(nummer(4).c_str()));
    EXPECT_TRUE(position("Anna").abgerechnet());
}

// Checks the list's columns and its three filters, then opens and saves one document. The stored
// bytes are read beforehand, so the opened copy and the saved file are both compared with the
// database and not with each other.
TEST_F(GutschriftenFenster, ListeFiltertOeffnetUndSpeichertDieGespeichertenBytes)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    alle_ausstellen();
    // Issuing has already noted the export folder. Cleared here, the list holds only what the
    // dialog opens.
    geoeffnet.clear();
    testhilfe::TempOrdner wohin;
    // Answers the question for a target folder without a dialog, which is why the list of answers
    // below has no entry for it.
    app->hooks().export_ordner_waehlen = [&](QWidget*, const QString&, const QString&) { return q(wohin.pfad()); };
    const std::vector<GutschriftZeile> alle = belege();
    ASSERT_EQ(alle.size(), 2U);
    const GutschriftZeile& erste = alle.back();  // the list is newest first
    const std::string bytes = vardelo::dokumente(app->sitzung(), erste.id).at(0).bytes;

    QStringList spalten;
    QStringList zeile0;
    std::size_t nach_haendler = 0;
    std::size_t im_jahr = 0;
    // Starts at 99 because the expected result is 0; an answer that never ran would otherwise look
    // like an empty filter result.
    std::size_t anderes_jahr = 99;
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften"); },
                  {im<GutschriftenDialog>([&](GutschriftenDialog& d) {
                       for (int s = 0; s < d.tabelle()->model()->columnCount(); ++s)
                           spalten << d.tabelle()->model()->headerData(s, Qt::Horizontal).toString();
                       d.waehlen(erste.id);
                       const int z = d.tabelle()->gewaehlte_zeile();
                       for (int s = 0; s < d.tabelle()->model()->columnCount(); ++s)
                           zeile0 << d.tabelle()->model()->index(z, s).data().toString();
                       // Each filter is set back to entry 0, which means no restriction, before
                       // the next one is tried, so the counts do not depend on each other. Only
                       // the settlement filter is tried together with a year.
                       d.v_haendler->setCurrentIndex(d.v_haendler->findText(q("Schulze")));
                       nach_haendler = d.gezeigt().size();
                       d.v_haendler->setCurrentIndex(0);
                       d.v_jahr->setCurrentIndex(d.v_jahr->findText(q(JAHR.c_str())));
                       im_jahr = d.gezeigt().size();
                       // A settlement filter of the one settlement: both.
                       d.v_abrechnung->setCurrentIndex(d.v_abrechnung->findText(q("Oktober 2026")));
                       EXPECT_EQ(d.gezeigt().size(), 2U);
                       // No document of another year.
                       d.v_abrechnung->setCurrentIndex(0);
                       // The box offers no year without documents, so one is added by hand. The
                       // number given as the entry's data goes with the text, as the filter needs
                       // a value to compare.
                       d.v_jahr->addItem(q("1999"), 1999);
                       d.v_jahr->setCurrentIndex(d.v_jahr->count() - 1);
                       anderes_jahr = d.gezeigt().size();
                       d.v_jahr->setCurrentIndex(0);
                       // The filter by 1999 had emptied the list and with it the selection, so the
                       // document is chosen again before it is opened and saved.
                       d.waehlen(erste.id);
                       spaeter<GutschriftenDialog>(&d, [](GutschriftenDialog& liste) {
                           liste.oeffnen();
                           liste.speichern();
                           liste.abbrechen();
                       });
                   }),
                   bestaetigen()});
    EXPECT_EQ(spalten, (QStringList{q("Nummer"), q("Datum"), q("Händler"), q("Abrechnung"), q("Netto"), q("USt"),
                                    q("Brutto"), q("Status"), q("Zahlung")}));
    EXPECT_EQ(zeile0, (QStringList{q(nummer(1).c_str()), HEUTE, q("Müller"), q("Oktober 2026"), q("136,00 €"),
                                   q("25,84 €"), q("161,84 €"), q("gültig"), q("offen")}));
    EXPECT_EQ(nach_haendler, 1U);
    EXPECT_EQ(im_jahr, 2U);
    EXPECT_EQ(anderes_jahr, 0U);
    // Opened: a copy of the stored bytes in the viewer.
    ASSERT_EQ(geoeffnet.size(), 1);
    EXPECT_TRUE(geoeffnet[0].endsWith(q(("Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".pdf").c_str()))) << geoeffnet[0].toStdString();
    EXPECT_EQ(testhilfe::lies_datei(pfad_aus_utf8(geoeffnet[0].toStdString())), bytes);
    // Saved again: byte for byte.
    EXPECT_EQ(testhilfe::lies_datei(wohin / pfad_aus_utf8("Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".pdf")), bytes);
}

// First the export dialog offers the issuing and leads into it, then a second export writes the
// issued documents and the e-mail drafts. The draft is read with Python's mail parser, so headers
// and file names are compared decoded, as a mail program would show them.
TEST_F(GutschriftenFenster, ExportTraegtDieGutschriftUndIhrEntwurfNenntSie)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    // The export dialog offers to issue first.
    bool angeboten = false;
    mit_antworten([this] { app->befehl_ausfuehren("exportieren"); },
                  {im<ExportDialog>([&](ExportDialog& d) {
                       auto* hinweis = d.findChild<QLabel*>(QStringLiteral("ohne_gutschrift"));
                       angeboten = hinweis && hinweis->text().startsWith(q("2 Händler haben noch keine Gutschrift"));
                       // Deferred, since the button opens the issue dialog on top of the export
                       // dialog. The next three answers belong to that inner run.
                       spaeter<ExportDialog>(&d, [](ExportDialog& e) { e.gutschriften_ausstellen(); });
                   }),
                   ausstellen_mit(), knopf_druecken("Ausstellen"), bestaetigen()});
    EXPECT_TRUE(angeboten);
    ASSERT_EQ(belege().size(), 2U);
    const std::string bytes = [&] {
        for (const GutschriftZeile& g : belege())
            if (g.haendler_id == mueller)
                return vardelo::dokumente(app->sitzung(), g.id).at(0).bytes;
        return std::string();
    }();
    // Removes the copies written while issuing. What the export writes next can only come from the
    // database.
    fs::remove_all(export_ordner);

    testhilfe::TempOrdner ziel;
    mit_antworten([this] { app->befehl_ausfuehren("exportieren"); },
                  {im<ExportDialog>([&](ExportDialog& d) {
                       // The hint is tied to dealers without a document; with both issued the
                       // label is not even created.
                       EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("ohne_gutschrift")));
                       d.ordner_feld()->setText(q(ziel.pfad()));
                       d.entwuerfe_box()->setChecked(true);
                       d.oeffnen_box()->setChecked(false);
                       d.exportieren();
                   }),
                   knopf_druecken("OK")});
    // Exporting again writes the stored bytes.
    EXPECT_EQ(testhilfe::lies_datei(ziel / pfad_aus_utf8("Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".pdf")), bytes);
    const fs::path eml = ziel / pfad_aus_utf8("Müller - Oktober 2026.eml");
    ASSERT_TRUE(fs::exists(eml)) << ::testing::PrintToString(dateien_in(ziel.pfad()));
    std::string ausgabe;
    // The script prints one JSON object with subject, text and attachment names. Its return code
    // is checked first, so that a draft Python cannot read shows its error output and not a JSON
    // parse error.
    ASSERT_EQ(testhilfe::python(R"PY(
import email, email.policy, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
print(json.dumps({"betreff": str(m["Subject"]), "text": m.get_body(preferencelist=("plain",)).get_content(),
                  "anhaenge": [t.get_filename() for t in m.iter_attachments()]}, ensure_ascii=False))
)PY",
                                {eml.string()}, &ausgabe),
              0)
        << ausgabe;
    const nlohmann::json e = nlohmann::json::parse(ausgabe);
    // With a Gutschrift the subject begins with the document's number, followed by the month of
    // the settlement.
    EXPECT_EQ(e["betreff"], "Gutschrift " + nummer(1) + " – Provisionen Oktober 2026");
    EXPECT_NE(e["text"].get<std::string>().find("Auszuzahlender Betrag: 161,84 €"), std::string::npos) << e["text"];
    const std::vector<std::string> anhaenge = e["anhaenge"];
    EXPECT_NE(std::find(anhaenge.begin(), anhaenge.end(), "Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".pdf"), anhaenge.end()) << ausgabe;
    EXPECT_NE(std::find(anhaenge.begin(), anhaenge.end(), "Müller - freenet - Oktober 2026.xlsx"), anhaenge.end()) << ausgabe;
    // The e-invoice goes with it.
    EXPECT_NE(std::find(anhaenge.begin(), anhaenge.end(), "Müller - Oktober 2026 - Gutschrift " + nummer(1) + ".xml"),
              anhaenge.end())
        << ausgabe;
}

// The settings dialog's choice of the position list is what the next issuing puts into the
// XRechnung; every stored XRechnung passes the official rules.
TEST_F(GutschriftenFenster, ERechnungFolgtDerEinstellung)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    mit_antworten([this] { app->befehl_ausfuehren("einstellungen"); },
                  {[](Dialog* d) {
                      auto* e = qobject_cast<EinstellungenDialog*>(d);
                      ASSERT_TRUE(e);
                      EXPECT_TRUE(e->positionsliste_box()->isChecked());
                      e->positionsliste_box()->setChecked(false);
                      e->ok();
                  }});
    // Read from the file and not from the dialog, so the choice is known to be stored. The default
    // of true makes a missing key fail the check.
    const nlohmann::json gespeichert = nlohmann::json::parse(testhilfe::lies_datei(home / "einstellungen.json"));
    EXPECT_EQ(gespeichert.value(ERECHNUNG_POSITIONSLISTE, true), false);
    alle_ausstellen();
    ASSERT_EQ(belege().size(), 2U);
    testhilfe::TempOrdner ordner;
    std::vector<fs::path> dateien;
    for (const GutschriftZeile& g : belege()) {
        const std::vector<Dokument> d = vardelo::dokumente(app->sitzung(), g.id);
        ASSERT_EQ(d.size(), 2U);
        EXPECT_EQ(d[1].art, "xml");
        // Without the position list the XRechnung embeds no file at all, so the element for
        // attachments must be absent and not merely empty.
        EXPECT_EQ(d[1].bytes.find("AttachmentBinaryObject"), std::string::npos);
        EXPECT_NE(d[1].bytes.find("<ram:ID>" + g.nummer + "</ram:ID>"), std::string::npos);
        dateien.push_back(ordner / (g.nummer + ".xml"));
        testhilfe::schreibe_datei(dateien.back(), d[1].bytes);
    }
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", dateien, &ausgabe), 0) << ausgabe;
    // The return code alone would also be 0 for a run that looked at no file. The count in the
    // output proves that both were checked.
    EXPECT_NE(ausgabe.find("2 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << ausgabe;
}

// The three forms of the e-invoice, each chosen in the settings dialog before a document is
// issued: both (the default), the XRechnung only (for a cancellation), the ZUGFeRD PDF only.  A
// ZUGFeRD PDF carries the Factur-X XML, taken out with qpdf, byte for byte as built again from
// the stored document and valid under the Factur-X rules; the XRechnung passes its own; the
// export and its draft carry what was stored.
TEST_F(GutschriftenFenster, ERechnungsformAusDenEinstellungenBeimAusstellenExportUndEntwurf)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    // Takes the dialog's getter for a radio button as a member pointer, so one lambda serves each
    // form. The choice goes through the settings dialog and is stored, and it applies only to
    // documents issued afterwards.
    const auto form = [this](QRadioButton* (EinstellungenDialog::*knopf)() const) {
        mit_antworten([this] { app->befehl_ausfuehren("einstellungen"); },
                      {[knopf](Dialog* d) {
                          auto* e = qobject_cast<EinstellungenDialog*>(d);
                          ASSERT_TRUE(e);
                          (e->*knopf)()->setChecked(true);
                          e->ok();
                      }});
    };
    const auto beleg_von = [this](const std::string& nummer) {
        for (const GutschriftZeile& g : belege())
            if (g.nummer == nummer)
                return g;
        throw std::runtime_error("kein Beleg " + nummer);
    };
    alle_ausstellen();                                   // GS 1 Müller, GS 2 Schulze: both forms
    form(&EinstellungenDialog::nur_xrechnung_knopf);
    EXPECT_EQ(erechnung_wahl_aus(nlohmann::ordered_json::parse(testhilfe::lies_datei(home / "einstellungen.json"))),
              (ERechnungWahl{true, false, true}));
    mit_antworten([this] { app->befehl_ausfuehren("gutschrift_stornieren"); },  // GS 3: the XRechnung only
                  {im<GutschriftenDialog>([&](GutschriftenDialog& d) {
                       d.waehlen(beleg_von(nummer(1)).id);
                       spaeter<GutschriftenDialog>(&d, [](GutschriftenDialog& liste) {
                           const QPointer<GutschriftenDialog> selbst(&liste);
                           liste.stornieren();
                           if (selbst)
                               liste.abbrechen();
                       });
                   }),
                   knopf_druecken("Stornieren"), bestaetigen()});
    // Numbers 1 to 3 exist by now and keep the form they were issued with. Only Müller is open
    // after the cancellation, so the next call to alle_ausstellen() produces number 4 alone.
    form(&EinstellungenDialog::nur_zugferd_knopf);
    alle_ausstellen();                                   // GS 4 Müller again: the ZUGFeRD PDF only
    ASSERT_EQ(belege().size(), 4U);

    testhilfe::TempOrdner ordner;
    std::vector<fs::path> xrechnungen;
    std::vector<fs::path> eingebettete;
    // One line per document number with what it must contain: 1 and 2 have both forms, 3 the
    // XRechnung only, 4 the ZUGFeRD PDF only.
    const struct {
        int nummer;
        bool xrechnung;
        bool zugferd;
    } FAELLE[] = {{1, true, true}, {2, true, true}, {3, true, false}, {4, false, true}};
    for (const auto& f : FAELLE) {
        SCOPED_TRACE(f.nummer);
        const GutschriftZeile g = beleg_von(nummer(f.nummer));
        const std::vector<Dokument> d = vardelo::dokumente(app->sitzung(), g.id);
        // A PDF is stored in every case; the XRechnung is a second file. The ZUGFeRD form adds no
        // file, since its XML lies inside the PDF.
        ASSERT_EQ(d.size(), f.xrechnung ? 2U : 1U);
        EXPECT_EQ(d[0].art, "pdf");
        const fs::path pdf = ordner / (g.nummer + ".pdf");
        testhilfe::schreibe_datei(pdf, d[0].bytes);
        std::string ausgabe;
        if (f.xrechnung) {
            EXPECT_EQ(d[1].art, "xml");
            xrechnungen.push_back(ordner / (g.nummer + ".xml"));
            testhilfe::schreibe_datei(xrechnungen.back(), d[1].bytes);
        }
        if (f.zugferd) {
            ASSERT_EQ(testhilfe::ausfuehren({"qpdf", "--show-attachment=factur-x.xml", pdf.string()}, &ausgabe), 0);
            const std::optional<GutschriftBeleg> b = gutschrift_beleg(app->sitzung(), g.id);
            ASSERT_TRUE(b);
            // The XML is built again from the stored document and must match to the byte, so
            // nothing in it may depend on the moment of issuing. Comparing inside EXPECT_TRUE
            // keeps two whole XML texts out of a failure message.
            EXPECT_TRUE(ausgabe == erechnung_xml(*b, ERechnungProfil::FacturX));
            eingebettete.push_back(ordner / (g.nummer + "-factur-x.xml"));
            testhilfe::schreibe_datei(eingebettete.back(), ausgabe);
        } else {
            // The attachments are only listed, as asking for a missing one would be an error in
            // qpdf. The output must not name factur-x.xml.
            testhilfe::ausfuehren({"qpdf", "--list-attachments", pdf.string()}, &ausgabe);
            EXPECT_EQ(ausgabe.find("factur-x.xml"), std::string::npos) << ausgabe;
        }
    }
    std::string ausgabe;
    EXPECT_EQ(testhilfe::pruefen("", xrechnungen, &ausgabe), 0) << ausgabe;
    EXPECT_NE(ausgabe.find("3 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << ausgabe;
    // Three files again, but others than above: the embedded XML of 1, 2 and 4, where the first
    // run had the XRechnungen of 1, 2 and 3. The switch selects the Factur-X rules.
    EXPECT_EQ(testhilfe::pruefen("--facturx", eingebettete, &ausgabe), 0) << ausgabe;
    EXPECT_NE(ausgabe.find("3 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << ausgabe;

    // The export writes Müller's valid document as stored, and his draft carries it: no XML.
    testhilfe::TempOrdner ziel;
    mit_antworten([this] { app->befehl_ausfuehren("exportieren"); },
                  {im<ExportDialog>([&](ExportDialog& d) {
                       d.ordner_feld()->setText(q(ziel.pfad()));
                       d.entwuerfe_box()->setChecked(true);
                       d.oeffnen_box()->setChecked(false);
                       d.exportieren();
                   }),
                   knopf_druecken("OK")});
    const std::string gs4 = "Müller - Oktober 2026 - Gutschrift " + nummer(4);
    EXPECT_EQ(testhilfe::lies_datei(ziel / pfad_aus_utf8(gs4 + ".pdf")),
              vardelo::dokumente(app->sitzung(), beleg_von(nummer(4)).id).at(0).bytes);
    // The export follows what was stored for the document and does not create an XRechnung on the
    // way.
    EXPECT_FALSE(fs::exists(ziel / pfad_aus_utf8(gs4 + ".xml")));
    ASSERT_EQ(testhilfe::python(R"PY(
import email, email.policy, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
print(json.dumps([t.get_filename() for t in m.iter_attachments()], ensure_ascii=False))
)PY",
                                {(ziel / pfad_aus_utf8("Müller - Oktober 2026.eml")).string()}, &ausgabe),
              0)
        << ausgabe;
    const std::vector<std::string> anhaenge = nlohmann::json::parse(ausgabe);
    EXPECT_NE(std::find(anhaenge.begin(), anhaenge.end(), gs4 + ".pdf"), anhaenge.end()) << ausgabe;
    for (const std::string& a : anhaenge)
        EXPECT_FALSE(a.ends_with(".xml")) << a;
}

// ---- A dealer's deletion ------------------------------------------------------------------------

TEST_F(GutschriftenFenster, HaendlerMitGutschriftNurInaktivMitPositionenErstNachFrage)
{
    vorbereiten();
    {
        // A third dealer with positions in the settlement but no Gutschrift.
        Datenbank db(home / "provisionen.db");
        // Saved with id 0 as a new dealer, before the window opens. He has neither address nor tax
        // number, so the issue dialog cannot settle him and his position stays open.
        db.haendler_speichern(Haendler{0, "Weiß", "", "", "", 100, true}, {{"freenet", "999"}});
    }
    starten();
    oeffnen_merken();
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                  {ausstellen_mit([](AusstellDialog& d) {
                       // Weiß lacks address and tax number: he stays open.
                       d.modell()->alle_setzen(false);
                       // All ticks are cleared and then the first row is set, which is Müller's.
                       // Only he gets a document.
                       d.modell()->umschalten({0});
                   }),
                   knopf_druecken("Ausstellen"), bestaetigen()});
    ASSERT_EQ(belege().size(), 1U);
    const std::int64_t weiss = [&] {
        for (const Haendler& h : app->sitzung().haendler_liste())
            if (h.name == "Weiß")
                return h.id;
        return std::int64_t{0};
    }();

    // One attempt to delete a dealer: whose, the button pressed, how the question begins, and
    // whether he still exists and is active afterwards.
    struct Fall {
        std::int64_t id;
        const char* knopf;
        QString frage_beginnt;
        bool bleibt;
        bool aktiv;
    };
    // The order matters. The dealer with a document can only be set inactive; the other is first
    // kept by cancelling and then deleted, so his last case must come at the end.
    const std::vector<Fall> faelle = {
        {mueller, "Inaktiv setzen",
         q("„Müller“ kann nicht gelöscht werden: Für ihn wurde 1 Beleg ausgestellt (Gutschrift, Storno oder "
           "Abrechnung); ausgestellte Belege bleiben unverändert erhalten."),
         true, false},
        {weiss, "Abbrechen", q("„Weiß“ hat 1 Position in einer Abrechnung:\n• Oktober 2026: 1 Position\n\n"), true, true},
        {weiss, "Löschen", q("„Weiß“ hat 1 Position in einer Abrechnung:"), false, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.knopf);
        const std::vector<Box> boxen = mit_antworten(
            [this] { app->befehl_ausfuehren("haendler"); },
            {im<HaendlerDialog>([id = f.id](HaendlerDialog& d) {
                 // Picks the dealer by the id stored with each entry, not by row, because the list
                 // changes between the cases. The assertion below stops before anything is deleted
                 // if the selection did not take.
                 for (int z = 0; z < d.liste->model()->rowCount(); ++z)
                     if (d.liste->model()->index(z, 0).data(SCHLUESSEL_ROLLE).toLongLong() == id)
                         d.liste->setCurrentIndex(d.liste->model()->index(z, 0));
                 ASSERT_TRUE(d.aktueller() && d.aktueller()->id == id);
                 spaeter<HaendlerDialog>(&d, [](HaendlerDialog& h) {
                     const QPointer<HaendlerDialog> selbst(&h);
                     h.loeschen();
                     if (selbst)
                         h.abbrechen();
                 });
             }),
             knopf_druecken(f.knopf)});
        ASSERT_EQ(boxen.size(), 2U);
        EXPECT_TRUE(boxen[1].text.startsWith(f.frage_beginnt)) << boxen[1].text.toStdString();
        // Read afresh from the database after each case; an empty result means the dealer is gone,
        // and his active mark is compared only if he is still there.
        const std::optional<Haendler> h = app->sitzung().db().haendler(f.id);
        EXPECT_EQ(h.has_value(), f.bleibt);
        if (h) {
            EXPECT_EQ(h->aktiv, f.aktiv);
        }
    }
    // Müller's settled positions keep him and their payouts; the Gutschrift stays.
    EXPECT_EQ(position("Anna").haendler_id, mueller);
    EXPECT_TRUE(position("Anna").abgerechnet());
    EXPECT_EQ(belege().size(), 1U);
}

// ---- The settlement list ------------------------------------------------------------------------

TEST_F(GutschriftenFenster, AbrechnungslisteZeigtStandUndLeistungszeitraum)
{
    vorbereiten();
    starten();
    oeffnen_merken();
    // Opens the list anew each time, so every call shows the state as stored by then. There is one
    // settlement, hence row 0; column 5 holds the period and column 6 the state.
    const auto zeile_der_liste = [this] {
        QStringList stand;
        mit_antworten([this] { app->befehl_ausfuehren("abrechnung_waehlen"); },
                      {im<AbrechnungenDialog>([&](AbrechnungenDialog& d) {
                          stand << d.tabelle()->model()->index(0, 5).data().toString()
                                << d.tabelle()->model()->index(0, 6).data().toString();
                          d.abbrechen();
                      })});
        return stand;
    };
    // The period is empty although the issue dialog would propose one: a proposal is not stored
    // before something is issued.
    EXPECT_EQ(zeile_der_liste(), (QStringList{QString(), q("offen")}));
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                  {ausstellen_mit([](AusstellDialog& d) {
                       d.modell()->alle_setzen(false);
                       // Row 1 is Schulze. Settling one of the two dealers gives the state in
                       // between, "1 von 2", and already stores the period for the whole
                       // settlement.
                       d.modell()->umschalten({1});
                   }),
                   knopf_druecken("Ausstellen"), bestaetigen()});
    EXPECT_EQ(zeile_der_liste(), (QStringList{q("01.10.2026 – 31.10.2026"), q("teilweise abgerechnet (1 von 2)")}));
    mit_antworten([this] { app->befehl_ausfuehren("gutschriften_ausstellen"); },
                  {ausstellen_mit(), knopf_druecken("Ausstellen"), bestaetigen()});
    EXPECT_EQ(zeile_der_liste(), (QStringList{q("01.10.2026 – 31.10.2026"), q("abgerechnet")}));

    // The period edited there, starting from what is stored; a bad date is refused and asked again.
    QString vorschlag;
    mit_antworten([this] { app->befehl_ausfuehren("abrechnung_waehlen"); },
                  {im<AbrechnungenDialog>([](AbrechnungenDialog& d) {
                       spaeter<AbrechnungenDialog>(&d, [](AbrechnungenDialog& liste) {
                           const QPointer<AbrechnungenDialog> selbst(&liste);
                           liste.zeitraum_aendern();
                           if (selbst)
                               liste.abbrechen();
                       });
                   }),
                   im<ZeitraumDialog>([&](ZeitraumDialog& z) {
                       EXPECT_EQ(z.v_von->text(), q("01.10.2026"));
                       vorschlag = z.findChild<QLabel*>(QStringLiteral("vorschlag"))->text();
                       // A date that does not exist, so the refusal comes from the calendar check
                       // and not from the format.
                       z.v_von->setText(q("30.02.2026"));
                       // ok() on the bad date shows a message, which the last answer confirms.
                       // Only then does the call return, and the dialog must still be open for the
                       // corrected date; it is asked whether it still exists before it is used
                       // again.
                       spaeter<ZeitraumDialog>(&z, [](ZeitraumDialog& d) {
                           d.ok();
                           if (!d.ist_zerstoert()) {
                               d.v_von->setText(q("28.09.2026"));
                               d.ok();
                           }
                       });
                   }),
                   bestaetigen()});
    EXPECT_EQ(vorschlag, q("Vorschlag aus den Abrechnungsdateien: 01.10.2026 – 31.10.2026"));
    const auto a = app->sitzung().db().abrechnung(aid);
    // Only the beginning moves, from 1 October to 28 September, and the end stays as it was. The
    // period can be edited here although both dealers are settled.
    EXPECT_EQ(a->leistung_von, "2026-09-28");
    EXPECT_EQ(a->leistung_bis, "2026-10-31");
}
