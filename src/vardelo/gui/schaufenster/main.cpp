// Showcase of the look: the self-drawn frame with menu bar, toolbar, two inner windows, status
// bar and a question box over it. Saves a picture of the screen to the path given as first
// argument and ends; without an argument it stays open.
//   Usage: vardelo_schaufenster [bild.png]

#include "vardelo/gui/dialog.hpp"
#include "vardelo/gui/rahmen.hpp"
#include "vardelo/gui/win95.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <iostream>

using namespace vardelo::gui;

namespace {

// Builds one read-only text cell. The vertical centring is OR-ed in here, so callers pass only the
// horizontal part. The cell belongs to nobody until appendRow() hands it to a model, which then
// deletes it.
QStandardItem* zelle(const QString& text, Qt::Alignment ausrichtung = Qt::AlignLeft)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(ausrichtung | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QWidget* haendler_liste(QWidget* parent, Icons& icons)
{
    auto* fenster = new Fenster(parent, QStringLiteral("Händler"), icons(QStringLiteral("haendler")));
    auto* spalte = new QVBoxLayout(fenster->inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    auto [rahmen, baum] = scroll_tree(fenster->inhalt);
    // setModel() does not take ownership, so the model is made a child of the tree and goes away
    // with it.
    auto* modell = new QStandardItemModel(0, 3, baum);
    modell->setHorizontalHeaderLabels({QStringLiteral("Händler"), QStringLiteral("Pos."), QStringLiteral("Auszahlung")});
    const Qt::Alignment rechts = Qt::AlignRight;
    modell->appendRow({zelle(QStringLiteral("Alle Positionen")), zelle(QStringLiteral("214"), rechts),
                       zelle(QStringLiteral("18.432,50 €"), rechts)});
    auto* ohne = zelle(QStringLiteral("(nicht zugeordnet)"));
    // Greys only the name; the two number cells of this row keep the normal text colour.
    ohne->setForeground(SHADOW);
    modell->appendRow({ohne, zelle(QStringLiteral("12"), rechts), zelle(QStringLiteral("0,00 €"), rechts)});
    // std::tuple deduces const char* for each literal whatever its length, so the three entries
    // share one type and can stand in one list. The figures add up with the rows above: 12 + 81 +
    // 66 + 55 = 214 positions, and the three payouts make 18.432,50 €. Change one and the total
    // row has to follow.
    for (const auto& [name, anzahl, summe] :
         {std::tuple{"Müller Mobilfunk", "81", "7.204,10 €"}, std::tuple{"Handy-Eck Schröder", "66", "5.911,75 €"},
          std::tuple{"Telefonladen Özdemir", "55", "5.316,65 €"}})
        modell->appendRow({zelle(QString::fromUtf8(name)), zelle(QString::fromUtf8(anzahl), rechts),
                           zelle(QString::fromUtf8(summe), rechts)});
    baum->setModel(modell);
    baum->setRootIsDecorated(false);
    // The header has sections only once the model is set; before that, resizeSection() would be
    // ignored.
    baum->header()->resizeSection(1, 38);
    baum->header()->resizeSection(2, 84);
    // Rows 0 and 1 are the two fixed ones, so row 2 is the first entry of the loop, Müller
    // Mobilfunk, the dealer named in the title of the positions window.
    baum->setCurrentIndex(modell->index(2, 0));
    auto_breite(baum, {{0, 1.0, 80}});
    spalte->addWidget(rahmen);
    // The splitter in main() will not squeeze the window below this width, though dragging further
    // can still collapse it entirely, the QSplitter default.
    fenster->setMinimumWidth(240);
    return fenster;
}

// Builds a two-level tree: group rows at the top, customer rows beneath the group's first cell.
// Model, column titles, cell arrays and the width table must all agree on nine columns.
QWidget* positionen(QWidget* parent, Icons& icons)
{
    auto* fenster = new Fenster(parent, QStringLiteral("Positionen – Müller Mobilfunk (81)"), icons(QStringLiteral("neu")));
    auto* spalte = new QVBoxLayout(fenster->inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(4);
    auto [rahmen, baum] = scroll_tree(fenster->inhalt);
    auto* modell = new QStandardItemModel(0, 9, baum);
    modell->setHorizontalHeaderLabels({QStringLiteral("Provisionsart / Kunde"), QStringLiteral("Datum"),
                                       QStringLiteral("Rufnummer"), QStringLiteral("Tarif"),
                                       QStringLiteral("Zeitraum"), QStringLiteral("Kennung"),
                                       QStringLiteral("Provision"), QStringLiteral("%"),
                                       QStringLiteral("Auszahlung")});
    const Qt::Alignment rechts = Qt::AlignRight;
    // Appends a group row and returns its first cell, since child rows hang on column 0. The title
    // fills column 0 and eight empty cells the rest, because background and font are set per cell
    // and the bar would otherwise stop after the title.
    auto gruppe_zeile = [&](const QString& titel) {
        QList<QStandardItem*> zeile{zelle(titel)};
        for (int i = 1; i < 9; ++i)
            zeile.append(zelle({}));
        for (auto* z : zeile) {
            z->setBackground(LIGHT);
            z->setFont(FONT_BOLD());
        }
        modell->appendRow(zeile);
        return zeile.first();
    };
    QStandardItem* neu = gruppe_zeile(QStringLiteral("Neuvertrag (3)"));
    // Row i of this array and row i of the amounts form one line: six texts for columns 0 to 5,
    // then three right-aligned amounts for columns 6 to 8. The last is commission times
    // percentage, e.g. 120,00 € at 80 gives 96,00 €.
    const char* kunden[][6] = {
        {"Schmidt, Anna", "03.03.2026", "0171 2345678", "Red M", "03/2026", "VO123456"},
        {"WEBER, KLAUS", "05.03.2026", "0172 9876543", "Red L", "03/2026", "VO123456"},
        {"Jäger, Björn", "11.03.2026", "0152 1112223", "GigaKombi", "03/2026", "VO123456"},
    };
    const char* betraege[][3] = {{"120,00 €", "80", "96,00 €"}, {"150,00 €", "80", "120,00 €"}, {"90,00 €", "100", "90,00 €"}};
    for (int i = 0; i < 3; ++i) {
        QList<QStandardItem*> zeile;
        for (const char* t : kunden[i])
            zeile.append(zelle(QString::fromUtf8(t)));
        for (const char* t : betraege[i])
            zeile.append(zelle(QString::fromUtf8(t), rechts));
        // Shows the blue of the legend below on the third row, the one with 100 instead of 80
        // percent.
        if (i == 2)
            for (auto* z : zeile)
                z->setForeground(QColor(0x00, 0x00, 0xc0));
        neu->appendRow(zeile);
    }
    gruppe_zeile(QStringLiteral("Verlängerung (2)"));
    baum->setModel(modell);
    const int breiten[] = {200, 76, 100, 120, 84, 70, 78, 52, 84};
    for (int i = 0; i < 9; ++i)
        baum->header()->resizeSection(i, breiten[i]);
    baum->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Acts on the rows present at this moment, so it has to come after the model is filled and
    // set.
    baum->expandAll();
    // Row 1 under the first group is the second customer, with 150,00 € and 120,00 €, the amounts
    // the status bar in main() shows. The Rows flag widens the selection from column 0 to the
    // whole line. The selection model exists only after setModel().
    baum->selectionModel()->select(modell->index(1, 0, neu->index()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto_breite(baum, {{0, 0.6, 140}, {3, 0.4, 80}});
    spalte->addWidget(rahmen, 1);

    auto* leiste = new QHBoxLayout;
    leiste->setSpacing(4);
    leiste->addWidget(knopf(fenster->inhalt, QStringLiteral("Prozent…"), {}, icons(QStringLiteral("prozent"))));
    leiste->addWidget(knopf(fenster->inhalt, QStringLiteral("Betrag ändern…"), {}, icons(QStringLiteral("rechner"))));
    leiste->addWidget(knopf(fenster->inhalt, QStringLiteral("Zurücksetzen")));
    leiste->addSpacing(4);
    auto* legende = new QLabel(QStringLiteral("Blau = von Hand · Rot = abweichend"), fenster->inhalt);
    // palette() gives no writable access, so a copy is changed and set back.
    QPalette p = legende->palette();
    p.setColor(QPalette::WindowText, SHADOW);
    legende->setPalette(p);
    leiste->addWidget(legende);
    leiste->addStretch(1);
    leiste->addWidget(knopf(fenster->inhalt, QStringLiteral("Alle aufklappen")));
    leiste->addWidget(knopf(fenster->inhalt, QStringLiteral("Alle zuklappen")));
    spalte->addLayout(leiste);
    fenster->setMinimumWidth(500);
    return fenster;
}

} // namespace

// The order of the locals matters: QApplication must exist before any widget or pixmap, and the
// frame is declared after the window it is attached to. It is therefore destroyed first and has
// left the window's child list before the window deletes its children.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    deutsch_laden(app);
    QWidget haupt;
    apply(&haupt);
    KLASSISCH = true;
    Icons icons;
    haupt.setWindowIcon(QIcon(icons(QStringLiteral("app"), 2)));

    Hauptrahmen rahmen(&haupt, QStringLiteral("Vardelo – März 2026"), icons(QStringLiteral("app")),
                       [&] { haupt.close(); });
    // The content goes into the frame's inner container, not into the window itself. Rows are
    // stacked in the order added; only the body gets a stretch factor, so it takes the spare
    // height while menu bar, toolbar and status bar keep theirs.
    auto* spalte = new QVBoxLayout(rahmen.inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    auto* menues = new Menueleiste(rahmen.inhalt, &haupt);
    menues->menue(QStringLiteral("Datei"))->addAction(QStringLiteral("Beenden"));
    menues->menue(QStringLiteral("Bearbeiten"))->addAction(QStringLiteral("Prozent…"));
    menues->menue(QStringLiteral("Händler"))->addAction(QStringLiteral("Händler verwalten…"));
    // -1 means no underlined letter and no Alt key; the other menus use the default 0, their first
    // letter.
    menues->menue(QStringLiteral("?"), -1)->addAction(QStringLiteral("Info über Vardelo…"));
    spalte->addWidget(menues);

    auto* werkzeuge = new QFrame(rahmen.inhalt);
    werkzeuge->setFrameStyle(QFrame::Panel | QFrame::Raised);
    werkzeuge->setLineWidth(1);
    auto* zeile = new QHBoxLayout(werkzeuge);
    zeile->setContentsMargins(2, 2, 2, 2);
    zeile->setSpacing(2);
    // Each button gets an empty command, and the keys named in the tooltips are only text here.
    auto werkzeug = [&](const char* text, const char* icon, const char* tipp) {
        zeile->addWidget(new ToolbarButton(werkzeuge, QString::fromUtf8(text), icons(QString::fromUtf8(icon)), [] {},
                                           QString::fromUtf8(tipp)));
    };
    auto strich = [&] {
        zeile->addSpacing(4);
        auto* t = trenner(werkzeuge);
        zeile->addWidget(t);
        zeile->addSpacing(4);
    };
    werkzeug("Neu", "neu", "Neue Abrechnung anlegen (Strg+N)");
    werkzeug("Öffnen", "oeffnen", "Gespeicherte Abrechnung öffnen (Strg+O)");
    strich();
    werkzeug("Import", "import", "CSV-/Excel-Dateien einlesen (Strg+I)");
    werkzeug("Export", "export", "Händler-Abrechnungen als Excel speichern (Strg+E)");
    strich();
    werkzeug("Händler", "haendler", "Händler und Kennungen verwalten (Strg+H)");
    werkzeug("Prozent", "prozent", "Auszahlung für Auswahl in Prozent festlegen (F4)");
    werkzeug("Betrag", "rechner", "Betrag der Position ändern (F2)");
    zeile->addStretch(1);
    zeile->addWidget(new QLabel(QStringLiteral("Suchen:"), werkzeuge));
    auto* suche = new QLineEdit(werkzeuge);
    // Room for 22 digits plus 8 pixels: with a zero 6 pixels wide that is 22 * 6 + 8 = 140.
    suche->setFixedWidth(suche->fontMetrics().horizontalAdvance(u'0') * 22 + 8);
    zeile->addWidget(suche);
    zeile->addSpacing(8);
    spalte->addWidget(werkzeuge);

    auto* koerper = new QWidget(rahmen.inhalt);
    QPalette teal = koerper->palette();
    teal.setColor(QPalette::Window, TEAL);
    koerper->setPalette(teal);
    // Without this a plain child widget does not paint its Window colour, and the teal would not
    // show in the 6 pixel margin.
    koerper->setAutoFillBackground(true);
    auto* koerper_layout = new QHBoxLayout(koerper);
    koerper_layout->setContentsMargins(6, 6, 6, 6);
    auto* teiler = new QSplitter(Qt::Horizontal, koerper);
    teiler->setPalette(teal);
    teiler->addWidget(haendler_liste(teiler, icons));
    teiler->addWidget(positionen(teiler, icons));
    // The sizes act as a ratio, 310 to 900, fitted to the real width. The stretch factor on index
    // 1 then gives extra width to the positions when the window grows.
    teiler->setSizes({310, 900});
    teiler->setStretchFactor(1, 1);
    koerper_layout->addWidget(teiler);
    spalte->addWidget(koerper, 1);

    auto* unten = new QWidget(rahmen.inhalt);
    auto* unten_layout = new QHBoxLayout(unten);
    unten_layout->setContentsMargins(0, 0, 0, 0);
    unten_layout->setSpacing(0);
    // The first value of each pair is the key by which set() addresses the field below, so both
    // must be spelled alike.
    auto* status = new Statusleiste(unten, {{QStringLiteral("info"), 0}, {QStringLiteral("pos"), 16},
                                            {QStringLiteral("orig"), 22}, {QStringLiteral("ausz"), 22}});
    status->set(QStringLiteral("info"), QStringLiteral(" Abrechnung März 2026 – 3 Dateien importiert"));
    status->set(QStringLiteral("pos"), QStringLiteral(" 1 von 81 gewählt"));
    status->set(QStringLiteral("orig"), QStringLiteral(" Provision: 150,00 €"));
    status->set(QStringLiteral("ausz"), QStringLiteral(" Auszahlung: 120,00 €"));
    unten_layout->addWidget(status, 1);
    // griff() yields a widget only in classic mode; the frame above was built with the default
    // klassisch = true.
    unten_layout->addWidget(rahmen.griff(unten), 0, Qt::AlignBottom);
    spalte->addWidget(unten);

    rahmen.geometrie_setzen(std::nullopt);
    haupt.show();

    // Runs once app.exec() is processing events, when the window is already shown. The answer is
    // not used.
    QTimer::singleShot(300, &haupt, [&] {
        frage(&haupt, QStringLiteral("Händler löschen"),
              QStringLiteral("Soll der Händler „Müller Mobilfunk“ mit allen Kennungen und Regeln wirklich "
                             "gelöscht werden?\n\nSeine Positionen bleiben erhalten und gelten danach als "
                             "nicht zugeordnet."),
              QStringLiteral("Ja"), QStringLiteral("Nein"), false);
    });
    // The picture is due 1200 ms after the question box, which leaves time to draw it. ziel is
    // captured by copy because this block has ended long before the timer fires. Window 0 means
    // the whole screen, so whatever else is visible there lands in the picture too.
    if (argc > 1) {
        const QString ziel = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(1500, &haupt, [&, ziel] {
            const QPixmap bild = QGuiApplication::primaryScreen()->grabWindow(0);
            // A failed grab gives a null pixmap, which save() also refuses, so both failures end
            // here with code 1. The return keeps the exit(0) below from being reached.
            if (!bild.save(ziel, "PNG")) {
                std::cerr << "Bild konnte nicht gespeichert werden: " << ziel.toStdString() << '\n';
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::exit(0);
        });
    }
    // Returns the code given to exit(), 0 or 1; without an argument the loop runs until the last
    // window is closed.
    return app.exec();
}
