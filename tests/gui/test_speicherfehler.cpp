// The main window when the machine refuses a write or another writer came first, with real faults:
// the database and settings on a tmpfs filled to the brim, the database in a folder bound
// read-only, a second connection writing to the same file while the window shows it.  Each gives
// a German message naming what failed and what is kept, the store stays as it was, the window
// shows what is stored.
#include "vardelo/db/speicherfehler.hpp"
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/dialogs/export_dialog.hpp"
#include "vardelo/gui/dialogs/fortschritt_dialog.hpp"
#include "vardelo/gui/dialogs/prozent_dialog.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/pfad.hpp"

#include "app_basis.hpp"
#include "laufwerk.hpp"
#include "testhilfe.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace vardelo;
using namespace vardelo::gui;
using namespace fensterhilfe;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

const QString NEU_GELESEN =
    q(" Inzwischen an einem anderen PC oder von einem anderen Programm geändert – neu eingelesen");
const QString BITTE_WIEDERHOLEN = q(": bitte prüfen und den Befehl wiederholen");

std::string freenet_liste(int n)
{
    std::string text = "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;"
                       "Rufnummer;Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;"
                       "Prozent;Betrag\r\n";
    for (int i = 0; i < n; ++i)
        text += "2026-10;Aktivierung;1;111;V" + std::to_string(i) + ";05.10.2026;;0151" + std::to_string(10000000 + i) +
                ";8949;354000000000001;Phone;Anna;Kunde " + std::to_string(i) + ";FN;Allnet Flat;100;12,50\r\n";
    return text;
}

QString nativ(const fs::path& pfad)
{
    return QDir::toNativeSeparators(QString::fromStdString(utf8_aus_pfad(pfad)));
}

struct SpeicherTest : AppBasis {
    // Database and settings on a tmpfs of their own, when a test asks for it; unmounted after the
    // window is gone.
    std::optional<testhilfe::KleinesLaufwerk> laufwerk;

    void auf_laufwerk(std::size_t bytes)
    {
        laufwerk.emplace(bytes);
        home = laufwerk->pfad();
        qputenv("VARDELO_HOME", QByteArray::fromStdString(home.string()));
        einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false})");
    }

    std::size_t gespeicherte_positionen() const { return Datenbank(app->sitzung().db().path()).positionen(aid, false).size(); }

    // Every row of the table selected.
    void alle_waehlen()
    {
        tabelle(*app)->expandAll();
        tabelle(*app)->selectAll();
    }
};

// Runs a command from the event loop, as a menu entry does (what escapes it reaches the error
// handler), while a watcher answers each dialog with the next answer, passing over the progress
// window; the dialogs seen, once the window is free again.
std::vector<Box> aus_dem_menue(App* app, const char* befehl, std::vector<Waechter::Schritt> antworten)
{
    Waechter w;
    w.uebergehen = [](Dialog* d) { return qobject_cast<FortschrittFenster*>(d) != nullptr; };
    for (Waechter::Schritt& a : antworten)
        w.dann(std::move(a));
    const std::string name = befehl;
    QTimer::singleShot(0, app, [app, name] { app->befehl_ausfuehren(name); });
    EXPECT_TRUE(warten_bis([&] { return w.fertig() && nimmt_dateien_an(*app) && !QApplication::activeModalWidget(); },
                           30000))
        << befehl << ": " << w.gesehen().join(u'\n').toStdString();
    return w.boxen;
}

} // namespace

// ---- A full disk ---------------------------------------------------------------------------------

TEST_F(SpeicherTest, ImportAufVollemLaufwerkNenntDieDateiUndWasBleibt)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    auf_laufwerk(8 * MIB);
    beispiel();
    testhilfe::TempOrdner quelle;
    testhilfe::schreibe_datei(quelle / "gross.csv", freenet_liste(6000));
    starten();
    laufwerk->fuellen(16 * KIB);

    app->start_dateien = {q(quelle / "gross.csv")};
    const std::vector<Box> voll = aus_dem_menue(app, "start_import", {bestaetigen()});
    ASSERT_EQ(voll.size(), 1U);
    EXPECT_EQ(voll[0].titel, q("Speichern nicht möglich"));
    EXPECT_EQ(voll[0].text,
              q("„gross.csv“ wurde nicht in der Datenbank „") + q((home / "provisionen.db").string()) +
                  q("“ gespeichert. Das Laufwerk der Datenbank ist voll.\n\nVon dieser Datei ist nichts gespeichert; "
                    "was vorher in der Datenbank stand, bleibt erhalten.\n\nBitte auf dem Laufwerk Platz schaffen "
                    "und den Befehl wiederholen."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(gespeicherte_positionen(), 6U);
    ASSERT_TRUE(warten_bis([&] { return app->sitzung().positionen().size() == 6U; }));

    // Room again: the same import goes through.
    laufwerk->leeren();
    app->start_dateien = {q(quelle / "gross.csv")};
    const std::vector<Box> danach = aus_dem_menue(app, "start_import", {bestaetigen()});
    ASSERT_EQ(danach.size(), 1U);
    EXPECT_EQ(danach[0].titel, q("Import abgeschlossen"));
    EXPECT_EQ(gespeicherte_positionen(), 6006U);
    EXPECT_EQ(app->sitzung().positionen().size(), 6006U);
}

TEST_F(SpeicherTest, EinstellungenAufVollemLaufwerk)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    auf_laufwerk(MIB);
    starten();
    const std::string vorher = testhilfe::lies_datei(home / "einstellungen.json");
    laufwerk->fuellen();
    // The tip of the day saves its counter when it closes.
    const std::vector<Box> boxen = aus_dem_menue(app, "tipp_des_tages", {bestaetigen(), bestaetigen()});
    ASSERT_EQ(boxen.size(), 2U);
    EXPECT_EQ(boxen[1].titel, q("Einstellungen"));
    EXPECT_EQ(boxen[1].text, q("Die Einstellungen konnten nicht gespeichert werden: ") +
                                 q((home / "einstellungen.json").string()) +
                                 q("\nDas Laufwerk ist voll.\nDie bisherige Datei bleibt unverändert; die "
                                   "Änderungen gelten bis zum Programmende."));
    EXPECT_EQ(testhilfe::lies_datei(home / "einstellungen.json"), vorher);
    EXPECT_FALSE(fs::exists(home / "einstellungen.json.tmp"));
}

// The export's folder on a full disk or a write-protected medium: the message names every workbook
// with the cause, not Excel; last month's workbook of that name stays as it was.
TEST_F(SpeicherTest, ExportAufVollemOderSchreibgeschuetztemLaufwerk)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    beispiel();
    starten();
    const std::string name = "Müller - freenet - Oktober 2026.xlsx";
    testhilfe::KleinesLaufwerk voll(MIB);
    testhilfe::TempOrdner basis;
    const fs::path nur_lesen = basis / "nur-lesen";
    fs::create_directory(nur_lesen);
    for (const fs::path& ordner : {voll.pfad(), nur_lesen})
        testhilfe::schreibe_datei(ordner / pfad_aus_utf8(name), "Mappe vom letzten Monat");
    voll.fuellen();
    testhilfe::Schreibschutz schutz(nur_lesen);

    const struct {
        fs::path ordner;
        const char* grund;
    } faelle[] = {
        {voll.pfad(), "Das Laufwerk ist voll."},
        {nur_lesen, "Das Laufwerk ist schreibgeschützt."},
    };
    for (const auto& f : faelle) {
        const fs::path ordner = f.ordner;
        const std::vector<Box> boxen = aus_dem_menue(app, "exportieren", {[ordner](Dialog* d) {
            auto* e = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(e);
            e->ordner_feld()->setText(q(ordner));
            e->excel_box()->setChecked(true);
            e->pdf_box()->setChecked(false);
            e->entwuerfe_box()->setChecked(false);
            e->oeffnen_box()->setChecked(false);
            e->exportieren();
        }, bestaetigen()});
        ASSERT_EQ(boxen.size(), 2U) << f.grund;
        EXPECT_EQ(boxen[1].titel, q("Export"));
        EXPECT_EQ(boxen[1].text, q("2 Dateien konnten nicht geschrieben werden:\n") + nativ(ordner / pfad_aus_utf8(name)) +
                                     q("\n    ") + q(f.grund) + q("\n") +
                                     nativ(ordner / pfad_aus_utf8("Schulze - Vodafone - Oktober 2026.xlsx")) +
                                     q("\n    ") + q(f.grund) +
                                     q("\n\nGeschriebene Dateien sind vollständig; eine frühere Datei eines dieser "
                                       "Namen ist unverändert."));
        EXPECT_EQ(testhilfe::lies_datei(ordner / pfad_aus_utf8(name)), "Mappe vom letzten Monat");
        std::size_t dateien = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(ordner))
            ++dateien;
        EXPECT_EQ(dateien, ordner == voll.pfad() ? 2U : 1U) << "no temporary file is left";
    }
}

// Reads each document back as its reader does and prints the files that are not whole, one per
// line with the reason: a PDF by qpdf's check, a workbook by openpyxl, a draft by Python's MIME
// parser down to its closing boundary.
const char* const GANZ = R"PY(
import email, email.policy, subprocess, sys, openpyxl
for pfad in sys.argv[1:]:
    try:
        if pfad.endswith(".pdf"):
            r = subprocess.run(["qpdf", "--check", pfad], capture_output=True)
            if r.returncode != 0:
                raise Exception("qpdf %d" % r.returncode)
        elif pfad.endswith(".xlsx"):
            openpyxl.load_workbook(pfad)
        elif pfad.endswith(".eml"):
            roh = open(pfad, "rb").read()
            m = email.message_from_bytes(roh, policy=email.policy.default)
            if m.defects or not m.is_multipart() or not roh.rstrip().endswith(("--" + m.get_boundary() + "--").encode()):
                raise Exception("unvollständig")
    except Exception as e:
        print(pfad, e)
)PY";

// Each of the export's files on a full disk is written whole or not at all: last month's file of
// that name then stays as it was, the box names every file that failed, and counts only what was
// written; no temporary file is left.
TEST_F(SpeicherTest, ExportAufVollemLaufwerkSchreibtJedesDokumentGanzOderGarNicht)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    beispiel();
    {
        SQLite::Database db((home / "provisionen.db").string(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE haendler SET email = 'abrechnung@example.com'");
    }
    starten();
    const auto exportieren = [](const fs::path& ordner) -> Antwort {
        return [ordner](Dialog* d) {
            auto* e = qobject_cast<ExportDialog*>(d);
            ASSERT_TRUE(e);
            e->ordner_feld()->setText(q(ordner));
            e->excel_box()->setChecked(true);
            e->pdf_box()->setChecked(true);
            e->entwuerfe_box()->setChecked(true);
            e->oeffnen_box()->setChecked(false);
            e->exportieren();
        };
    };
    const std::set<std::string> namen = {"Müller - freenet - Oktober 2026.xlsx", "Müller - Oktober 2026.pdf",
                                         "Müller - Oktober 2026.eml", "Schulze - Vodafone - Oktober 2026.xlsx",
                                         "Schulze - Oktober 2026.pdf", "Schulze - Oktober 2026.eml"};
    for (const std::size_t frei : {std::size_t{0}, 20 * KIB, 60 * KIB, 120 * KIB}) {
        SCOPED_TRACE("frei " + std::to_string(frei));
        testhilfe::KleinesLaufwerk laufwerk(MIB);
        // Last month's export, complete, under the names the new one takes.
        aus_dem_menue(app, "exportieren", {exportieren(laufwerk.pfad()), bestaetigen()});
        std::map<std::string, std::string> vorher;
        for (const std::string& name : namen)
            vorher[name] = testhilfe::lies_datei(laufwerk / name);
        ASSERT_EQ(dateien_in(laufwerk.pfad()), namen);
        laufwerk.fuellen(frei);

        const std::vector<Box> boxen = aus_dem_menue(app, "exportieren", {exportieren(laufwerk.pfad()), bestaetigen()});
        ASSERT_EQ(boxen.size(), 2U);
        const QString& text = boxen[1].text;
        std::set<std::string> erwartet = namen;
        erwartet.insert("fueller");
        EXPECT_EQ(dateien_in(laufwerk.pfad()), erwartet) << "no temporary file is left";

        std::vector<std::string> pfade;
        std::size_t gescheitert = 0;
        for (const std::string& name : namen) {
            pfade.push_back((laufwerk / name).string());
            if (text.contains(nativ(laufwerk / name))) {
                ++gescheitert;
                EXPECT_EQ(testhilfe::lies_datei(laufwerk / name), vorher[name]) << name;
            }
        }
        std::string kaputt;
        EXPECT_EQ(testhilfe::python(GANZ, pfade, &kaputt), 0);
        EXPECT_EQ(kaputt, "");
        if (gescheitert == 0) {
            EXPECT_EQ(boxen[1].titel, q("Export"));
            EXPECT_TRUE(text.startsWith(q("4 Datei(en) gespeichert"))) << text.toStdString();
            continue;
        }
        EXPECT_TRUE(text.contains(q("Das Laufwerk ist voll."))) << text.toStdString();
        // Drafts are counted apart from the files.
        const std::size_t gespeichert = namen.size() - gescheitert;
        const std::size_t entwuerfe = text.contains(q("2 E-Mail-Entwürfe")) ? 2 : text.contains(q("1 E-Mail-Entwurf")) ? 1 : 0;
        if (gespeichert > 0) {
            EXPECT_TRUE(text.contains(q("\n\n%1 Datei(en) gespeichert in:\n").arg(gespeichert - entwuerfe)))
                << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains(q("gespeichert in:"))) << text.toStdString();
        }
        if (gescheitert > 1) {
            EXPECT_TRUE(text.startsWith(q("%1 Dateien konnten nicht geschrieben werden:\n").arg(gescheitert)))
                << text.toStdString();
        }
    }
}

// ---- A write-protected medium --------------------------------------------------------------------

// Decision: the window opens such a database for reading and says so once; every change is then
// refused with the same cause, and the file stays as it was.
TEST_F(SpeicherTest, SchreibgeschuetzteDatenbankNurZumAnsehen)
{
    LAUFWERK_ODER_UEBERSPRINGEN();
    beispiel();
    const fs::path ordner = home / "nur-lesen";
    fs::create_directory(ordner);
    fs::rename(home / "provisionen.db", ordner / "provisionen.db");
    const fs::path pfad = ordner / "provisionen.db";
    einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false, "db_pfad": ")" + pfad.string() + R"("})");
    const std::string vorher = testhilfe::lies_datei(pfad);
    testhilfe::Schreibschutz schutz(ordner);

    {
        Waechter w;
        w.dann(bestaetigen());
        starten();
        ASSERT_TRUE(warten_bis([&] { return w.fertig() && !QApplication::activeModalWidget(); }));
        ASSERT_EQ(w.boxen.size(), 1U);
        EXPECT_EQ(w.boxen[0].titel, q("Datenbank schreibgeschützt"));
        EXPECT_EQ(w.boxen[0].text, q("Die Datenbank „") + nativ(pfad) +
                                       q("“ liegt auf einem schreibgeschützten Laufwerk oder ist schreibgeschützt.\n\n"
                                         "Vardelo hat sie nur zum Ansehen geöffnet: Abrechnungen lassen sich anzeigen "
                                         "und exportieren, Änderungen können aber nicht gespeichert werden."));
    }
    EXPECT_EQ(app->sitzung().positionen().size(), 6U);

    // A new settlement and a payout of 0 € for everything: refused, said, nothing changed.
    const std::vector<Box> neu = aus_dem_menue(app, "neu", {eingeben(q("November 2026")), bestaetigen()});
    alle_waehlen();
    const std::vector<Box> null = aus_dem_menue(app, "_null", {bestaetigen()});
    for (const std::vector<Box>* boxen : {&neu, &null}) {
        ASSERT_FALSE(boxen->empty());
        const Box& box = boxen->back();
        EXPECT_EQ(box.titel, q("Speichern nicht möglich"));
        EXPECT_EQ(box.text, q("Vardelo konnte die Datenbank nicht schreiben:\n") + nativ(pfad) +
                                q("\n\nDie Datenbank ist schreibgeschützt (schreibgeschütztes Laufwerk oder Datei).\n\n"
                                  "Was dieser Befehl ändern wollte, ist nicht gespeichert; alles, was vorher "
                                  "gespeichert war, bleibt erhalten.\n\nÄnderungen sind erst möglich, wenn die "
                                  "Datenbank auf einem beschreibbaren Laufwerk liegt (Datei ▸ Einstellungen)."));
    }
    EXPECT_EQ(app->sitzung().db().abrechnungen().size(), 1U);
    ASSERT_TRUE(warten_bis([&] { return app->sitzung().positionen().size() == 6U; }));
    for (const PositionsZeile& p : app->sitzung().positionen())
        EXPECT_NE(p.manuell, Manuell::Prozent) << p.vorname;
    delete root.data();
    EXPECT_EQ(testhilfe::lies_datei(pfad), vorher);
}

// ---- Another writer on the same file -------------------------------------------------------------

// Another PC changed a payout while the window showed the old one: the next command that acts on
// what is shown reads again first, says so and is not carried out; one that reads for itself
// (the export) goes on with the fresh state.
TEST_F(SpeicherTest, NachFremderAenderungLiestDasFensterNeu)
{
    beispiel();
    starten();
    alle_waehlen();
    const std::int64_t anna = app->sitzung().positionen().front().id;
    Datenbank anderer_pc(home / "provisionen.db");
    anderer_pc.betrag_setzen(anna, 4242);

    const auto im_fenster = [&](std::int64_t id) {
        for (const PositionsZeile& p : app->sitzung().positionen())
            if (p.id == id)
                return p.betrag;
        return Cent{-1};
    };
    {
        Waechter w;
        app->befehl_ausfuehren("prozent");
        EXPECT_TRUE(w.boxen.empty()) << w.gesehen().join(u'\n').toStdString();
        EXPECT_EQ(im_fenster(anna), 4242);
        EXPECT_EQ(feld("info"), NEU_GELESEN + BITTE_WIEDERHOLEN);
    }
    {
        // Nothing new since: the command runs (its dialog, cancelled here).
        Waechter w;
        alle_waehlen();
        app->befehl_ausfuehren("prozent");
        EXPECT_EQ(w.boxen.size(), 1U);
    }
    {
        anderer_pc.betrag_setzen(anna, 4343);
        Waechter w;
        app->befehl_ausfuehren("exportieren");
        ASSERT_EQ(w.boxen.size(), 1U);
        EXPECT_EQ(w.boxen[0].titel, q("Abrechnungen exportieren"));
        EXPECT_EQ(im_fenster(anna), 4343);
        EXPECT_EQ(feld("info"), NEU_GELESEN);
    }
    EXPECT_FALSE(fs::exists(home / "fehler.log"));
}

// The other PC writes while the percent dialog is open: the window's change is refused before it
// writes, the window reads again and says so; the other's change stays.
TEST_F(SpeicherTest, FremdeAenderungWaehrendDesDialogsWirdNichtUeberschrieben)
{
    beispiel();
    starten();
    alle_waehlen();
    std::vector<std::int64_t> ids;
    for (const PositionsZeile& p : app->sitzung().positionen())
        ids.push_back(p.id);
    Datenbank anderer_pc(home / "provisionen.db");
    const std::vector<Box> boxen = aus_dem_menue(app, "prozent", {[&](Dialog* d) {
        auto* dialog = qobject_cast<ProzentDialog*>(d);
        ASSERT_TRUE(dialog);
        anderer_pc.betrag_setzen(ids.front(), 4242);
        dialog->v_prozent->setText(q("50"));
        dialog->ok();
    }});
    ASSERT_TRUE(warten_bis([&] { return feld("info") == NEU_GELESEN + BITTE_WIEDERHOLEN; }));
    EXPECT_EQ(boxen.size(), 1U) << "no message box";
    for (const PositionsZeile& p : Datenbank(home / "provisionen.db").positionen(aid, false)) {
        EXPECT_NE(p.prozent, std::optional<double>(50.0)) << p.vorname;
        if (p.id == ids.front()) {
            EXPECT_EQ(p.betrag, 4242);
        }
    }
    EXPECT_EQ(app->sitzung().positionen().front().betrag, 4242);
    EXPECT_FALSE(app->sitzung().db().rueckgaengig_schritt(aid)) << "no step recorded";
    EXPECT_FALSE(fs::exists(home / "fehler.log")) << "another writer is no error of the program";
}
