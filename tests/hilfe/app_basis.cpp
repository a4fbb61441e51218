/*
 * Test fixture that runs the application's main window against a home directory of its own. SetUp
 * points the environment at that directory and writes a settings file before a test can build the
 * window; TearDown destroys the window again. A test may replace the settings or fill the database
 * with sample data, then picks one of the start methods, which all go through the same
 * construction step. The remaining methods read the window's state or select a dealer through the
 * item models.
 */
#include "app_basis.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

using namespace vardelo;
using namespace vardelo::gui;

namespace fensterhilfe {

Position position(const char* anbieter, const char* kennung, const char* art, const char* vorname,
                  const char* name, Cent cent)
{
    Position p = testhilfe::position(anbieter, kennung, art, vorname, name, cent);
    p.rufnummer = "0151 1234567";
    p.tarif = "Allnet Flat";
    return p;
}

void AppBasis::SetUp()
{
    qputenv("VARDELO_HOME", QByteArray::fromStdString(home.string()));
    einstellungen(R"({"assistent_erledigt": true, "tipps_beim_start": false})");
}

void AppBasis::TearDown()
{
    // Deleting the parent widget also deletes its child widgets; the event pass afterwards handles
    // what is still queued before the next test.
    delete root.data();
    QApplication::processEvents();
}

void AppBasis::einstellungen(const std::string& json)
{
    // The text becomes the whole file, so a test that passes its own JSON must repeat the two
    // entries from SetUp if it still needs them.
    testhilfe::schreibe_datei(home / "einstellungen.json", json);
}

nlohmann::json AppBasis::gespeichert() const
{
    return nlohmann::json::parse(testhilfe::lies_datei(home / "einstellungen.json"));
}

void AppBasis::anlegen()
{
    root = new QWidget;
    app = new App(root);
}

void AppBasis::starten()
{
    anlegen();
    root->show();
}

bool AppBasis::starten_aktiv()
{
    anlegen();
    root->resize(1200, 700);
    root->show();
    QApplication::setActiveWindow(root);
    return QTest::qWaitForWindowActive(root);
}

void AppBasis::starten_bei(const QRect& geometrie)
{
    anlegen();
    root->setGeometry(geometrie);
    root->show();
    QApplication::setActiveWindow(root);
    QApplication::processEvents();
}

// The six positions sum to 20800 cents: 17000 under freenet 111 (Müller), 3000 under vodafone V9
// (Schulze), 1500 without an identifier and -700 under 999, which no dealer here has.
std::int64_t AppBasis::beispiel()
{
    Datenbank db(home / "provisionen.db");
    mueller = db.haendler_speichern(Haendler{0, "Müller", "", "", "", 80, true}, {{"freenet", "111"}});
    schulze = db.haendler_speichern(Haendler{0, "Schulze", "", "", "", 100, true}, {{"vodafone", "V9"}});
    db.haendler_speichern(Haendler{0, "Zander", "", "", "", 100, false}, {});
    aid = db.abrechnung_neu("Oktober 2026");
    ImportErgebnis e;
    e.datei = "a.csv";
    e.sha256 = std::string(64, 'a');
    e.format = "freenet";
    e.positionen = {
        position("freenet", "111", "Aktivierung", "Anna", "Müller", 10000),
        position("freenet", "111", "Aktivierung", "Max", "Schmidt", 5000),
        position("freenet", "111", "", "", "", 2000),
        position("vodafone", "V9", "Neuvertrag", "", "WEBER", 3000),
        position("vodafone", "", "Neuvertrag", "Lena", "Groß", 1500),
        position("freenet", "999", "Aktivierung", "Jürgen", "Weiß", -700),
    };
    db.importieren(aid, e);
    return aid;
}

QString AppBasis::feld(const char* name) const
{
    return statusfeld(*app, name);
}

QStringList AppBasis::labels() const
{
    QStringList l;
    for (const Gruppe& g : gruppen(*app))
        l << g.label;
    return l;
}

QModelIndex AppBasis::gruppen_index(const char* label) const
{
    const auto& g = gruppen(*app);
    // The group's place in the list serves as its table row, so both must keep the same order; an
    // unknown label gives an invalid index.
    for (std::size_t i = 0; i < g.size(); ++i)
        if (g[i].label == q(label))
            return tabelle(*app)->model()->index(static_cast<int>(i), 0);
    return {};
}

void AppBasis::ansicht(std::int64_t id)
{
    QTreeView* liste = haendlerliste(*app);
    const int zeile = haendler_modell(*app).zeile_von(id);
    // A failed ASSERT leaves only this method; the calling test runs on.
    ASSERT_GE(zeile, 0);
    liste->selectionModel()->setCurrentIndex(liste->model()->index(zeile, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace fensterhilfe
