// The statement as a document through the main window's commands, on a real database file: the
// export with PDF and e-mail drafts (the PDF read with pdftotext, the drafts with Python's email
// package, attachments compared byte for byte), a locked PDF, the print preview, and the shop's
// lines and draft texts kept by the settings command.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/druck_dialog.hpp"
#include "vardelo/gui/dialogs/einstellungen_dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/pfad.hpp"

#include "app_basis.hpp"
#include "testhilfe.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Headers, text and attachments (name, SHA-256 of the decoded bytes) of a draft.
const char* const ENTWURF_LESER = R"PY(
import email, email.policy, hashlib, json, sys
m = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
print(json.dumps({
    "an": m["To"].addresses[0].addr_spec, "an_name": m["To"].addresses[0].display_name,
    "von": str(m["From"]), "betreff": str(m["Subject"]), "unsent": m["X-Unsent"],
    "text": m.get_body(preferencelist=("plain",)).get_content(),
    "anhaenge": [{"name": t.get_filename(), "sha256": hashlib.sha256(t.get_payload(decode=True)).hexdigest()}
                 for t in m.iter_attachments()],
}, ensure_ascii=False))
)PY";

// The digest is computed by the same Python module that ENTWURF_LESER uses, so both sides are
// lower-case hex and compare as plain strings. end='' keeps a line end out of the result; with
// one, no comparison would match.
std::string sha256_von(const fs::path& datei)
{
    std::string ausgabe;
    testhilfe::python("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest(), end='')",
                      {datei.string()}, &ausgabe);
    return ausgabe;
}

// Common ground of the tests here. The usual order is vorbereiten(), which fills the database and
// the settings file, then starten(), then commands run through mit_antworten() with exportieren()
// as the answer to the export dialog.
struct AppAbrechnungTest : AppBasis {
    // Each export goes into a subfolder of its own below this one, so dateien_in() lists only what
    // that test's command wrote or the test put there itself.
    testhilfe::TempOrdner ziel;

    // Müller gets a contact person and an address, Schulze none; the shop's lines are set.
    void vorbereiten()
    {
        // Must come first: it creates the example data and with it the dealer ids that the lines
        // below look up and dereference without a check.
        beispiel();
        Datenbank db(home / "provisionen.db");
        Haendler m = *db.haendler(mueller);
        m.ansprechpartner = "Jörg Müller";
        m.email = "joerg@mueller-mobil.de";
        // Dealer and identifiers are saved together, so the present identifiers are handed back
        // unchanged; only the contact data is meant to differ afterwards.
        db.haendler_speichern(m, db.kennungen(mueller));
        // In a raw string \n stays a backslash and an n. The JSON parser makes the line break of
        // it, which is why the PDF can later be searched for "Marktplatz 3" and "99084 Erfurt" as
        // two lines.
        einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false, "absender_firma": "Handy-Eck",
                          "absender_anschrift": "Marktplatz 3\n99084 Erfurt", "absender_email": "info@handy-eck.de"})");
    }

    // Returns the step instead of acting at once, because the dialog only exists while the command
    // is running. [=] copies the folder and the switches, so the step stays valid after this
    // function has returned, even when the folder was passed as a temporary.
    Antwort exportieren(const fs::path& ordner, bool excel, bool pdf, bool entwuerfe)
    {
        return [=](Dialog* d) {
            auto* e = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(e);
            e->alle();
            e->ordner_feld()->setText(q(ordner));
            // Each box is set explicitly, on or off: the program remembers the last choice, so a
            // second export in the same test would otherwise start from the first one's settings.
            e->excel_box()->setChecked(excel);
            e->pdf_box()->setChecked(pdf);
            e->entwuerfe_box()->setChecked(entwuerfe);
            e->oeffnen_box()->setChecked(false);
            e->exportieren();
        };
    }
};

} // namespace

// Follows one export all the way: the files on disk, the summary box, the remembered choices, then
// the content of Müller's draft and PDF. Müller has an address and Schulze has none, so one run
// covers both the written and the skipped draft.
TEST_F(AppAbrechnungTest, ExportMitPdfUndEntwuerfen)
{
    vorbereiten();
    starten();
    ansicht(ALLE);
    QStringList geoeffnet;
    // Records the folder instead of showing it on the desktop. The hook refers to the local list,
    // so commands that reach it may only run while this test body does.
    app->hooks().ordner_zeigen = [&](const QString& o) {
        geoeffnet << o;
        return true;
    };
    const fs::path ordner = ziel / "Versand";
    // The answers are used in the order in which the boxes open: first the export dialog, then its
    // summary. The returned boxes have the same order, so boxen[1] is the summary.
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, true, true, true), knopf_druecken("Ordner öffnen")});
    ASSERT_EQ(boxen.size(), 2U);
    // Workbooks are named per dealer and provider, PDF and draft per dealer only. Comparing whole
    // sets makes a surplus file fail as well as a missing one, whatever order the folder is listed
    // in.
    const std::set<std::string> erwartet = {"Müller - freenet - Oktober 2026.xlsx", "Müller - Oktober 2026.pdf",
                                            "Müller - Oktober 2026.eml", "Schulze - Vodafone - Oktober 2026.xlsx",
                                            "Schulze - Oktober 2026.pdf"};
    EXPECT_EQ(dateien_in(ordner), erwartet);
    // The summary: the statement files, the draft, and the dealer without an address.
    EXPECT_EQ(boxen[1].titel, q("Export"));
    // Four are two workbooks and two PDFs; the draft is counted in its own line at the end. Start
    // and end are checked separately because the folder's path stands between them.
    EXPECT_TRUE(boxen[1].text.startsWith(q("4 Datei(en) gespeichert in:\n"))) << boxen[1].text.toStdString();
    EXPECT_TRUE(boxen[1].text.contains(q("Müller - Oktober 2026.pdf")));
    EXPECT_TRUE(boxen[1].text.endsWith(q("\n\n1 E-Mail-Entwurf vorbereitet (.eml).\n"
                                         "Ohne E-Mail-Adresse, daher ohne Entwurf: Schulze")))
        << boxen[1].text.toStdString();
    // "Ordner öffnen" opened the drafts' folder, once.
    EXPECT_EQ(geoeffnet, QStringList{QDir::fromNativeSeparators(q(ordner))});
    // The choices are remembered.
    const json s = gespeichert();
    // The default is the opposite of the expected value, so a key that was never written fails
    // too.
    EXPECT_EQ(s.value("export_excel", false), true);
    EXPECT_EQ(s.value("export_pdf", false), true);
    EXPECT_EQ(s.value("export_entwuerfe", false), true);

    // The draft: to the contact person, the default subject and text, both files attached as
    // they lie on disk.
    std::string ausgabe;
    // An assertion, since the output can only be parsed as JSON if the reader ran through; on
    // failure the output is shown instead.
    ASSERT_EQ(testhilfe::python(ENTWURF_LESER, {(ordner / pfad_aus_utf8("Müller - Oktober 2026.eml")).string()},
                                &ausgabe),
              0)
        << ausgabe;
    const json m = json::parse(ausgabe);
    EXPECT_EQ(m["an"], "joerg@mueller-mobil.de");
    EXPECT_EQ(m["an_name"], "Jörg Müller");
    EXPECT_EQ(m["von"], "Handy-Eck <info@handy-eck.de>");
    EXPECT_EQ(m["betreff"], "Provisionsabrechnung Oktober 2026");
    // Mail programs that know this header open the file as a message still to be sent, not as one
    // received.
    EXPECT_EQ(m["unsent"], "1");
    // Python is given the raw bytes and leaves line ends alone, so the CRLF of the mail format
    // appears in the text. The greeting uses the contact person, not the dealer's name.
    EXPECT_TRUE(m["text"].get<std::string>().starts_with("Hallo Jörg Müller,\r\n\r\nanbei erhalten Sie Ihre "
                                                         "Provisionsabrechnung Oktober 2026."))
        << m["text"];
    EXPECT_TRUE(m["text"].get<std::string>().ends_with("Mit freundlichen Grüßen\r\nHandy-Eck")) << m["text"];
    ASSERT_EQ(m["anhaenge"].size(), 2U);
    const char* anhaenge[] = {"Müller - freenet - Oktober 2026.xlsx", "Müller - Oktober 2026.pdf"};
    // The order counts as well: workbook first, then PDF. The digest is taken after the transfer
    // encoding is undone, so a converted line end or a cut-off block would show here.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m["anhaenge"][i]["name"], anhaenge[i]);
        EXPECT_EQ(m["anhaenge"][i]["sha256"], sha256_von(ordner / pfad_aus_utf8(anhaenge[i])));
    }

    // The PDF: the shop, the contact person, the payouts (80 % of 100,00, 50,00 and 20,00 €) and
    // their total; the commissions themselves never.
    std::string text;
    // The final "-" sends the text to standard output, where it is captured; -layout keeps the
    // columns of a line together.
    ASSERT_EQ(testhilfe::ausfuehren({"pdftotext", "-layout", "-enc", "UTF-8",
                                     (ordner / pfad_aus_utf8("Müller - Oktober 2026.pdf")).string(), "-"},
                                    &text),
              0);
    for (const char* teil : {"Handy-Eck", "Marktplatz 3", "99084 Erfurt", "Ansprechpartner: Jörg Müller",
                             "Provisionsabrechnung Oktober 2026", "80,00 €", "40,00 €", "16,00 €", "Seite 1 von 1"})
        EXPECT_NE(text.find(teil), std::string::npos) << teil << "\n" << text;
    // 80,00 + 40,00 + 16,00 = 136,00.
    EXPECT_NE(text.find("136,00 €"), std::string::npos);
    // A plain substring search: it finds Anna's commission of 100,00 anywhere on the page, so the
    // example data must not give a payout or total containing these digits.
    EXPECT_EQ(text.find("100,00"), std::string::npos);
    EXPECT_EQ(text.find("Schulze"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// A stored address that is no plain address (from an older or shared database) or such a sender
// in a hand-edited settings file: that dealer's draft is not written, the others' are, and the
// summary names him and why.
struct AdressFall {
    // The address to store for Müller. Inside pruefen() this text is f.mueller, while mueller
    // alone is the dealer's id.
    const char* mueller;
    std::set<std::string> entwuerfe;
    // The end of the summary from the blank line before the draft count onwards, including the
    // reasons for skipped drafts.
    const char* ende;
};

struct AppAdresseTest : AppAbrechnungTest {
    // Schulze gets a plain address; the settings file may carry another sender.
    void vorbereiten(const char* absender)
    {
        // Must be qualified: the overload with a parameter hides the inherited one.
        AppAbrechnungTest::vorbereiten();
        Datenbank db(home / "provisionen.db");
        Haendler s = *db.haendler(schulze);
        s.email = "info@schulze.de";
        db.haendler_speichern(s, db.kennungen(schulze));
        // With nullptr the sender from the base preparation stays. Otherwise the settings are
        // given anew, start switches included, and dump() escapes the line breaks that a test
        // sender may contain.
        if (absender)
            einstellungen(nlohmann::json({{"assistent_erledigt", true}, {"tipps_beim_start", false},
                                          {"absender_firma", "Handy-Eck"}, {"absender_email", absender}})
                              .dump());
        starten();
        ansicht(ALLE);
    }

    // Runs one case in the window already open, so it can be called repeatedly. PDF is off; only
    // workbooks and drafts are expected in the folder.
    void pruefen(const AdressFall& f, const fs::path& ordner)
    {
        // Goes through the window's own database connection. A write through a second one would
        // count as a change by another program, which the window answers by reading the file
        // again.
        Haendler m = *app->sitzung().db().haendler(mueller);
        m.email = f.mueller;
        app->sitzung().db().haendler_speichern(m, app->sitzung().db().kennungen(mueller));
        const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                         {exportieren(ordner, true, false, true), knopf_druecken("OK")});
        ASSERT_EQ(boxen.size(), 2U) << f.mueller;
        EXPECT_TRUE(boxen[1].text.endsWith(q(f.ende))) << boxen[1].text.toStdString();
        std::set<std::string> entwuerfe;
        for (const std::string& datei : dateien_in(ordner))
            if (datei.ends_with(".eml"))
                entwuerfe.insert(datei);
        EXPECT_EQ(entwuerfe, f.entwuerfe) << f.mueller;
        // The workbooks are written all the same.
        EXPECT_TRUE(fs::exists(ordner / pfad_aus_utf8("Müller - freenet - Oktober 2026.xlsx")));
        EXPECT_FALSE(fs::exists(home / "fehler.log"));
    }
};

TEST_F(AppAdresseTest, HaendlerAdresseDieKeineIst)
{
    // Each control character is shown as U+FFFD (EF BF BD), so CR LF gives two of them and the
    // message stays on one line. The literal is split before "Bcc" because B is a hex digit and
    // would otherwise be read as part of the \xBD escape.
    const AdressFall faelle[] = {
        {"a@example.com\r\nBcc: x@example.com", {"Schulze - Oktober 2026.eml"},
         "\n\n1 E-Mail-Entwurf vorbereitet (.eml).\nKein Entwurf für Müller: Die Empfängeradresse "
         "„a@example.com\xEF\xBF\xBD\xEF\xBF\xBD" "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
        {"b@example.com>, c@example.com", {"Schulze - Oktober 2026.eml"},
         "\n\n1 E-Mail-Entwurf vorbereitet (.eml).\nKein Entwurf für Müller: Die Empfängeradresse "
         "„b@example.com>, c@example.com“ enthält das Zeichen „>“."},
    };
    vorbereiten(nullptr);
    // Numbers the folders "1", "2", so that Schulze's draft from the first case cannot pass for
    // that of the second.
    int n = 0;
    for (const AdressFall& f : faelle)
        pruefen(f, ziel / std::to_string(++n));
}

TEST_F(AppAdresseTest, AbsenderAdresseDieKeineIst)
{
    vorbereiten("info@handy-eck.de>, c@example.com");
    // The sender is common to all drafts, so a bad one costs both dealers theirs: the set is empty
    // and the reason is given once for each. Müller's own address is good here, so the reason can
    // only be the sender.
    pruefen({"joerg@mueller-mobil.de", {},
             "\n\n0 E-Mail-Entwürfe vorbereitet (.eml).\n"
             "Kein Entwurf für Müller: Die Absenderadresse „info@handy-eck.de>, c@example.com“ enthält das Zeichen „>“.\n"
             "Kein Entwurf für Schulze: Die Absenderadresse „info@handy-eck.de>, c@example.com“ enthält das Zeichen „>“."},
            ziel / "1");
}

TEST_F(AppAdresseTest, AbsenderMitZeilenumbruch)
{
    vorbereiten("info@handy-eck.de\r\nBcc: x@example.com");
    pruefen({"joerg@mueller-mobil.de", {},
             "\n\n0 E-Mail-Entwürfe vorbereitet (.eml).\n"
             "Kein Entwurf für Müller: Die Absenderadresse „info@handy-eck.de\xEF\xBF\xBD\xEF\xBF\xBD"
             "Bcc: x@example.com“ enthält einen Zeilenumbruch.\n"
             "Kein Entwurf für Schulze: Die Absenderadresse „info@handy-eck.de\xEF\xBF\xBD\xEF\xBF\xBD"
             "Bcc: x@example.com“ enthält einen Zeilenumbruch."},
            ziel / "1");
}

// Only the PDF: no workbook is written, the same statement as PDF, and the summary without
// drafts is the plain message.
TEST_F(AppAbrechnungTest, NurPdf)
{
    vorbereiten();
    starten();
    const fs::path ordner = ziel / "nur";
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, false, true, false), bestaetigen()});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(dateien_in(ordner), (std::set<std::string>{"Müller - Oktober 2026.pdf", "Schulze - Oktober 2026.pdf"}));
    // Compared in full, unlike the summaries with drafts above: a line about drafts would fail
    // here, although Müller has an address.
    EXPECT_EQ(boxen[1].text, q("2 Datei(en) gespeichert in:\n") + q(ordner)
                                 + q("\n\nMüller - Oktober 2026.pdf\nSchulze - Oktober 2026.pdf"));
}

// A PDF target that cannot be replaced gives the box of a locked workbook, with what was written
// below it; the locked one keeps its content.
TEST_F(AppAbrechnungTest, GesperrtesPdfWieGesperrteArbeitsmappe)
{
    vorbereiten();
    starten();
    const fs::path ordner = ziel / "gesperrt";
    fs::create_directories(ordner);
    const fs::path gesperrt = ordner / pfad_aus_utf8("Schulze - Oktober 2026.pdf");
    testhilfe::schreibe_datei(gesperrt, "alt");
    // Replaces all permissions, leaving the file without write access. The folder stays writable,
    // so on POSIX systems a rename over the file would still succeed; the box and the kept content
    // show that the export respects the file itself.
    fs::permissions(gesperrt, fs::perms::owner_read | fs::perms::group_read);
    const auto boxen = mit_antworten([&] { app->befehl_ausfuehren("exportieren"); },
                                     {exportieren(ordner, true, true, true), bestaetigen()});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Export"));
    // Three are both workbooks and Müller's PDF: one locked target does not stop the rest, drafts
    // included, and everything is reported in a single box.
    EXPECT_EQ(boxen[1].text, q("Die Datei konnte nicht geschrieben werden:\n") + q(gesperrt)
                                 + q("\n\nIst sie vielleicht noch in Excel geöffnet?\n\n3 Datei(en) gespeichert in:\n")
                                 + q(ordner)
                                 + q("\n\nMüller - freenet - Oktober 2026.xlsx\nMüller - Oktober 2026.pdf\n"
                                     "Schulze - Vodafone - Oktober 2026.xlsx\n\n1 E-Mail-Entwurf vorbereitet (.eml).\n"
                                     "Ohne E-Mail-Adresse, daher ohne Entwurf: Schulze"));
    EXPECT_EQ(testhilfe::lies_datei(gesperrt), "alt");
    EXPECT_EQ(dateien_in(ordner), (std::set<std::string>{"Müller - freenet - Oktober 2026.xlsx",
                                                         "Müller - Oktober 2026.pdf", "Müller - Oktober 2026.eml",
                                                         "Schulze - Vodafone - Oktober 2026.xlsx",
                                                         "Schulze - Oktober 2026.pdf"}));
    // The choices are remembered even though one file could not be written.
    EXPECT_EQ(gespeichert().value("export_pdf", false), true);
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

TEST_F(AppAbrechnungTest, DruckenZeigtDieVorschauDerGewaehltenHaendler)
{
    vorbereiten();
    starten();
    ASSERT_TRUE(menuepunkt(*app, "abrechnung_drucken"));
    EXPECT_EQ(menuepunkt(*app, "abrechnung_drucken")->text(), q("Abrechnung drucken…"));
    ansicht(schulze);
    // Starts at -1 so that a preview never counted differs from one with zero pages.
    int seiten = -1;
    bool vorschau_gesehen = false;
    QTimer fang;
    // The preview is Qt's own dialog and does not appear among the recorded boxes, so a timer
    // watches for it. It fires inside the preview's modal event loop, reads the page count and
    // rejects the dialog; without that the command would not return.
    QObject::connect(&fang, &QTimer::timeout, [&] {
        if (auto* v = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            vorschau_gesehen = true;
            if (auto* w = v->findChild<QPrintPreviewWidget*>())
                seiten = w->pageCount();
            v->reject();
        }
    });
    // Started before the command, which blocks until the preview is closed.
    fang.start(5);
    std::vector<std::int64_t> angehakt;
    const auto boxen = mit_antworten([&] { menuepunkt(*app, "abrechnung_drucken")->trigger(); },
                                     {[&](Dialog* d) {
                                         auto* dd = qobject_cast<DruckDialog*>(d);
                                         ASSERT_TRUE(dd);
                                         // Read before alle() changes the ticks, to see what the
                                         // dialog chose by itself.
                                         angehakt = dd->modell()->angehakte_ids();
                                         dd->alle();
                                         dd->drucken();
                                     }});
    fang.stop();
    ASSERT_EQ(boxen.size(), 1U);
    EXPECT_EQ(boxen[0].titel, q("Abrechnung drucken"));
    // The dealer of the view is ticked first; both dealers were chosen, one page each.
    EXPECT_EQ(angehakt, std::vector<std::int64_t>{schulze});
    EXPECT_TRUE(vorschau_gesehen);
    EXPECT_EQ(seiten, 2);

    // No dealer ticked: a warning, and the dialog stays open until cancelled.
    const auto ohne = mit_antworten([&] { app->befehl_ausfuehren("abrechnung_drucken"); },
                                    {[](Dialog* d) {
                                         auto* dd = qobject_cast<DruckDialog*>(d);
                                         ASSERT_TRUE(dd);
                                         // After this step, so that the watcher sees the warning.
                                         QTimer::singleShot(0, dd, [dd] {
                                             // drucken() blocks here until the warning is
                                             // confirmed. With dd as the timer's context, the call
                                             // is dropped if the dialog is gone by then.
                                             dd->keine();
                                             dd->drucken();
                                         });
                                     },
                                     bestaetigen()});
    // The print dialog, the warning, and the print dialog again (cancelled by the watcher).
    ASSERT_EQ(ohne.size(), 3U);
    EXPECT_EQ(ohne[2].titel, q("Abrechnung drucken"));
    EXPECT_EQ(ohne[1].titel, q("Drucken"));
    EXPECT_EQ(ohne[1].text, q("Bitte mindestens einen Händler anhaken."));
}

TEST_F(AppAbrechnungTest, EinstellungenMerkenAbsenderUndEntwurfstexte)
{
    // Without vorbereiten(), so no sender is configured beforehand and what is found later comes
    // from the dialog.
    beispiel();
    starten();
    mit_antworten([&] { app->befehl_ausfuehren("einstellungen"); },
                  {[](Dialog* d) {
                      auto* e = qobject_cast<EinstellungenDialog*>(d);
                      ASSERT_TRUE(e);
                      e->firma_feld()->setText(q("Handy-Eck Süd"));
                      // Street, postcode and town are separate fields but are stored as one value:
                      // street, line break, then postcode and town with a space.
                      e->strasse_feld()->setText(q("Marktplatz 3"));
                      e->plz_feld()->setText(q("99084"));
                      e->ort_feld()->setText(q("Erfurt"));
                      e->text_feld()->setPlainText(q("{Anrede}\nDie Abrechnung {Titel} liegt bei."));
                      e->ok();
                  }});
    const json s = gespeichert();
    EXPECT_EQ(s.value("absender_firma", ""), "Handy-Eck Süd");
    EXPECT_EQ(s.value("absender_anschrift", ""), "Marktplatz 3\n99084 Erfurt");
    // The placeholders in braces are stored as typed, not filled in.
    EXPECT_EQ(s.value("email_text", ""), "{Anrede}\nDie Abrechnung {Titel} liegt bei.");
    // Unchanged defaults and empty fields are not written.
    EXPECT_FALSE(s.contains("email_betreff"));
    EXPECT_FALSE(s.contains("absender_telefon"));
    // at() throws when the key is missing, so this one has to be present with the value null,
    // unlike the two above, which must be absent.
    EXPECT_TRUE(s.at("db_pfad").is_null());
}
