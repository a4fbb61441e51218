// The self-check: its sample statement, its export check, its result text, the run with faults
// the test injects (exact error texts and order), and the real program with --selbsttest.
#include "vardelo/selbsttest/selbsttest.hpp"

#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/assistent/tipp_des_tages.hpp"
#include "vardelo/importer/lesen.hpp"

#include "fensterhilfe.hpp"
#include "hauptfenster.hpp"
#include "testhilfe.hpp"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace vardelo;
using namespace vardelo::selbsttest;
using namespace std::chrono_literals;
using fensterhilfe::q;

// The tip picture is a resource of the GUI library; a test takes it away to make it unloadable.
static void tippbild_entfernen()
{
    Q_CLEANUP_RESOURCE(bilder);
}
static void tippbild_zurueck()
{
    Q_INIT_RESOURCE(bilder);
}

namespace {

// Any call trace as the error recorder writes it: zero or more indented lines.
const QString VERLAUF = QStringLiteral("(?:  [^\\n]*\\n)*");

QString genau(const char* text)
{
    return QRegularExpression::escape(q(text));
}

// The record one error leaves in fehler.log.
QString log_eintrag(const char* zeile)
{
    return QStringLiteral("--- \\d{4}-\\d{2}-\\d{2} Vardelo\\n") + VERLAUF + genau(zeile) + QStringLiteral("\\n\\n");
}

// The result file must consist of exactly these errors, in this order (each a pattern).
void erwarte_ergebnis(const std::string& inhalt, const QStringList& fehler_muster)
{
    const QRegularExpression muster(QRegularExpression::anchoredPattern(
        QStringLiteral("FEHLER\\n\\n") + fehler_muster.join(QStringLiteral("\\n\\n"))));
    EXPECT_TRUE(muster.match(QString::fromStdString(inhalt)).hasMatch()) << inhalt;
}

QString prefix(const char* szenario)
{
    return genau("[") + genau(szenario) + genau("] ");
}

const char* const SCHRITTE_HAUPT =
    "Willkommen, Speicherort, Händler anlegen, Händler → weiter, Abrechnung mit Datei, Firma, Fertig stellen, "
    "Import-Bericht schließen, Export, Tipp des Tages öffnen, Tipp-Bild in der .exe, Rundgang, "
    "Beenden während Rundgang";

// A command of the App that raises an error from an event callback, as a faulty command would.
void fehler_im_befehl(_Szenario& s, const char* meldung)
{
    const std::string text = meldung;
    QTimer::singleShot(0, s.app.data(), [text] { throw std::runtime_error(text); });
}

// A position of the sample's kind: of the one dealer (1) or of none (0).
struct Zeile {
    const char* anbieter;
    std::int64_t haendler;
    std::int64_t cent;
};

Zeile zeile(const char* anbieter, std::int64_t haendler, std::int64_t cent)
{
    return {anbieter, haendler, cent};
}

// A session on a fresh store in `ordner` with these positions in one settlement: the one dealer,
// at 100 %, holds the identifier 111 of both providers; the positions of none carry 999.
std::unique_ptr<Abrechnungssitzung> sitzung_mit(const std::filesystem::path& ordner, std::initializer_list<Zeile> zeilen)
{
    std::filesystem::create_directories(ordner);
    auto db = std::make_unique<Datenbank>(ordner / "provisionen.db");
    db->haendler_speichern(Haendler{0, "Selbsttest", "", "", "", 100, true}, {{"freenet", "111"}, {"vodafone", "111"}});
    const std::int64_t aid = db->abrechnung_neu("Test");
    ImportErgebnis e;
    e.datei = "test.csv";
    e.sha256 = std::string(64, 'e');
    e.format = "freenet";
    for (const Zeile& z : zeilen) {
        Position p;
        p.anbieter = z.anbieter;
        p.zeitraum = "2026.10.01-2026.10.07";
        p.provisionsart = "SIM-Karten";
        p.kennung = z.haendler ? "111" : "999";
        p.datum = Datum{2026, 10, 5};
        p.name = "Muster GmbH";
        p.betrag_cent = z.cent;
        e.positionen.push_back(p);
    }
    db->importieren(aid, e);
    auto sitzung = std::make_unique<Abrechnungssitzung>(std::move(db));
    sitzung->oeffnen(aid);
    return sitzung;
}

struct Lauf {
    int status = -1;
    std::string ausgabe;
};

// The real program with the given environment, in `ordner`, standard error into the output.
Lauf programm(const std::filesystem::path& ordner, const std::vector<std::string>& umgebung,
              const std::vector<std::string>& argumente)
{
    std::vector<std::string> befehl = {"env", "-C", ordner.string(), "QT_QPA_PLATFORM=offscreen"};
    befehl.insert(befehl.end(), umgebung.begin(), umgebung.end());
    befehl.insert(befehl.end(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", testhilfe::vardelo_programm().string()});
    befehl.insert(befehl.end(), argumente.begin(), argumente.end());
    Lauf lauf;
    lauf.status = testhilfe::ausfuehren(befehl, &lauf.ausgabe);
    return lauf;
}

std::string fehler_oder_nichts(const std::optional<QString>& fehler)
{
    return fehler ? fehler->toStdString() : std::string("(kein Fehler)");
}

} // namespace

TEST(Selbsttest, BeispieldateiIstEineFreenetListeInCrLf)
{
    testhilfe::TempOrdner tmp;
    _beispiel_csv(tmp / "freenet.csv");
    const std::string bytes = testhilfe::lies_datei(tmp / "freenet.csv");
    EXPECT_EQ(bytes,
              "Zeitraum;Verguetungsart;Haendlernummer;Unterhaendler;Vertragsnummer;Aktiv;Deaktiv;Rufnummer;"
              "Kartennummer;IMEI_SN;Geraetename;Kundenvorname;Kundename;Tarif-Kurz;Tarif;Prozent;Betrag\r\n"
              "2026.10.01-2026.10.07;SIM-Karten;1;111;1;05.10.2026;;1601111111;;;;;Muster GmbH;;Allnet;0;8\r\n"
              "2026.10.01-2026.10.07;Sonderbonus Aktion;1;111;2;06.10.2026;;1602222222;;;;;Beispiel KG;;Classic;0;170\r\n");

    // The program's own reader takes it as two freenet positions of sub-dealer 111.
    const ImportErgebnis e = lies_datei(tmp / "freenet.csv");
    ASSERT_EQ(e.positionen.size(), 2u);
    EXPECT_EQ(e.format, "freenet");
    for (const Position& p : e.positionen) {
        EXPECT_EQ(p.anbieter, "freenet");
        EXPECT_EQ(p.kennung, "111");
    }
    EXPECT_EQ(e.positionen[0].betrag_cent, 800);
    EXPECT_EQ(e.positionen[1].betrag_cent, 17000);
}

TEST(Selbsttest, Ergebnistext)
{
    const struct {
        QStringList fehler;
        QString text;
    } faelle[] = {
        {{}, q("OK\n")},
        {{q("[A] eins")}, q("FEHLER\n\n[A] eins")},
        {{q("[A] eins"), q("[B] zwei\nmit Zeile")}, q("FEHLER\n\n[A] eins\n\n[B] zwei\nmit Zeile")},
    };
    for (const auto& fall : faelle)
        EXPECT_EQ(ergebnis_text(fall.fehler), fall.text);
}

TEST(Selbsttest, ExportPruefung)
{
    testhilfe::TempOrdner tmp;
    // Two dealer positions of one provider give one workbook; unassigned positions stay out.
    EXPECT_EQ(fehler_oder_nichts(export_pruefen(
                  *sitzung_mit(tmp / "db1", {zeile("freenet", 1, 800), zeile("freenet", 0, 500), zeile("freenet", 1, 17000)}),
                  tmp / "gut")),
              "(kein Fehler)");
    EXPECT_TRUE(std::filesystem::exists(tmp / "gut" / "Selbsttest - freenet - Test.xlsx"));

    const QString ein = QString::fromStdString((tmp / "eins" / "Selbsttest - freenet - Test.xlsx").string());
    EXPECT_EQ(fehler_oder_nichts(export_pruefen(*sitzung_mit(tmp / "db2", {zeile("freenet", 1, 800), zeile("freenet", 0, 500)}),
                                                tmp / "eins")),
              q("Export fehlerhaft: 1 Positionen, Dateien [%1]").arg(ein).toStdString());

    const QString f = QString::fromStdString((tmp / "zwei" / "Selbsttest - freenet - Test.xlsx").string());
    const QString v = QString::fromStdString((tmp / "zwei" / "Selbsttest - Vodafone - Test.xlsx").string());
    EXPECT_EQ(fehler_oder_nichts(export_pruefen(*sitzung_mit(tmp / "db3", {zeile("vodafone", 1, 800), zeile("freenet", 1, 500)}),
                                                tmp / "zwei")),
              q("Export fehlerhaft: 2 Positionen, Dateien [%1, %2]").arg(f, v).toStdString());
}

TEST(Selbsttest, FehlerInBeidenSzenarienMitZeitueberschreitung)
{
    // No wizard ever opens (its command is gone), and a command fails in both scenarios; in the
    // second the program's own error handler fails as well.
    testhilfe::TempOrdner tmp;
    Optionen optionen;
    optionen.zeitlimit = 1500ms;
    optionen.basis = tmp / "lauf";
    optionen.vorbereiten = [](_Szenario& s) {
        s.app->befehl_ersetzen("assistent", nullptr);
        fehler_im_befehl(s, "Testfehler im Befehl");
        if (s.name == q(SZENARIO_HAUPT))
            s.app_handler = [](const gui::Fehlerbericht&) { throw std::runtime_error("Handler kaputt"); };
    };
    EXPECT_EQ(ausfuehren(tmp / "ergebnis.txt", optionen), 1);

    const QString a = prefix(SZENARIO_SCHLIESSEN);
    const QString b = prefix(SZENARIO_HAUPT);
    erwarte_ergebnis(testhilfe::lies_datei(tmp / "ergebnis.txt"),
                     {
                         a + VERLAUF + genau("std::runtime_error: Testfehler im Befehl"),
                         a + genau("Zeitüberschreitung bei: Assistent erscheint"),
                         a + genau("Nicht ausgeführt: Assistent erscheint, Fenster schließen"),
                         a + genau("fehler.log:\n") + log_eintrag("std::runtime_error: Testfehler im Befehl"),
                         b + VERLAUF + genau("std::runtime_error: Testfehler im Befehl"),
                         b + genau("Fehler-Handler ist abgestürzt:\n") + VERLAUF +
                             genau("std::runtime_error: Handler kaputt"),
                         b + genau("Zeitüberschreitung bei: Willkommen"),
                         b + genau("Nicht ausgeführt: ") + genau(SCHRITTE_HAUPT),
                     });
    // Left for inspection: both application folders and the sample statement.
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "lauf" / "a"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "lauf" / "b"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "lauf" / "freenet.csv"));
}

namespace {

// A window of the program that refuses to close, so the shutdown never completes.
class Hartnaeckig : public QWidget {
public:
    explicit Hartnaeckig(QWidget* eltern) : QWidget(eltern, Qt::Window) {}

protected:
    void closeEvent(QCloseEvent* ereignis) override { ereignis->ignore(); }
};

} // namespace

TEST(Selbsttest, FehlerWaehrendDesAblaufs)
{
    // In the first scenario an error escapes while the program shuts down (logged, no box) and
    // a window refuses to close, so the program does not end after the last step; in the second
    // the tip picture cannot be loaded and the tour command fails, so the program never reaches
    // the last step.
    {
        Einstellungen e = Einstellungen::object();
        gui::TippDesTages registriert(nullptr, e);
        ASSERT_TRUE(registriert.bild_ok());
    }
    tippbild_entfernen();
    testhilfe::TempOrdner tmp;
    Optionen optionen;
    optionen.zeitlimit = 10s;
    optionen.basis = tmp / "lauf";
    optionen.vorbereiten = [](_Szenario& s) {
        if (s.name == q(SZENARIO_SCHLIESSEN)) {
            (new Hartnaeckig(s.root))->show();
            auto* uhr = new QTimer(s.app.data());
            QObject::connect(uhr, &QTimer::timeout, s.app.data(), [app = s.app, uhr] {
                if (app && fensterhilfe::schliesst(*app)) {
                    uhr->stop();
                    throw std::runtime_error("Fehler beim Schließen");
                }
            });
            uhr->start(5);
        } else {
            s.app->befehl_ersetzen("rundgang", [] { throw std::runtime_error("Rundgang kaputt"); });
        }
    };
    const int status = ausfuehren(tmp / "ergebnis.txt", optionen);
    tippbild_zurueck();

    EXPECT_EQ(status, 1);
    const QString a = prefix(SZENARIO_SCHLIESSEN);
    const QString b = prefix(SZENARIO_HAUPT);
    erwarte_ergebnis(testhilfe::lies_datei(tmp / "ergebnis.txt"),
                     {
                         a + VERLAUF + genau("std::runtime_error: Fehler beim Schließen"),
                         a + genau("Zeitüberschreitung bei: Ende"),
                         a + genau("fehler.log:\n") + log_eintrag("std::runtime_error: Fehler beim Schließen"),
                         b + genau(BILD_FEHLT),
                         b + VERLAUF + genau("std::runtime_error: Rundgang kaputt"),
                         b + genau("Zeitüberschreitung bei: Beenden während Rundgang"),
                         b + genau("Nicht ausgeführt: Beenden während Rundgang"),
                     });
    // The export check wrote the dealer's workbook.
    EXPECT_TRUE(std::filesystem::exists(tmp / "lauf" / "export" / "Selbsttest - freenet - Test.xlsx"));
}

TEST(Selbsttest, ProgrammOhneFehlerSchreibtOkInsStandardergebnis)
{
    testhilfe::TempOrdner tmp;
    std::filesystem::create_directories(tmp / "arbeit");
    std::filesystem::create_directories(tmp / "temp");
    const Lauf lauf = programm(tmp / "arbeit", {"TMPDIR=" + (tmp / "temp").string()}, {"--selbsttest"});
    EXPECT_EQ(testhilfe::lies_datei(tmp / "arbeit" / "selbsttest.txt"), "OK\n") << lauf.ausgabe;
    EXPECT_EQ(lauf.status, 0) << lauf.ausgabe;
}

TEST(Selbsttest, ProgrammOhneTemporaerenOrdnerMeldetEinenFehler)
{
    // A failure outside the scenarios is one error in the result, never a crash.
    testhilfe::TempOrdner tmp;
    const Lauf lauf = programm(tmp.pfad(), {"TMPDIR=/gibt-es-nicht/vardelo"}, {"--selbsttest"});
    EXPECT_EQ(lauf.status, 1) << lauf.ausgabe;
    erwarte_ergebnis(testhilfe::lies_datei(tmp / "selbsttest.txt"),
                     {VERLAUF + genau("std::runtime_error: Der Ordner für den Selbsttest kann in "
                                      "„/gibt-es-nicht/vardelo“ nicht angelegt werden.")});
}

TEST(Selbsttest, ProgrammMitUnschreibbarerErgebnisdatei)
{
    testhilfe::TempOrdner tmp;
    const std::string ziel = (tmp / "fehlt" / "ergebnis.txt").string();
    const Lauf lauf = programm(tmp.pfad(), {"TMPDIR=/gibt-es-nicht/vardelo"}, {"--selbsttest", ziel});
    EXPECT_EQ(lauf.status, 1);
    EXPECT_NE(lauf.ausgabe.find("Selbsttest: Die Ergebnisdatei „" + ziel + "“ kann nicht geschrieben werden.\n"),
              std::string::npos)
        << lauf.ausgabe;
    EXPECT_FALSE(std::filesystem::exists(ziel));
}
