// Construction of the main window: settings, database, frame, menus, toolbar, the two panes,
// status bar, keys, geometry, the first settlement and the greeting.
#include "vardelo/gui/app/app.hpp"
#include "vardelo/gui/app/befehle.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/gui/dateiwahl.hpp"
#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/gui/gruppen_delegate.hpp"
#include "vardelo/gui/dialogs/listen_ansicht.hpp"
#include "vardelo/gui/haendler_modell.hpp"
#include "vardelo/gui/positionen_modell.hpp"
#include "vardelo/gui/win95/rahmen.hpp"
#include "vardelo/pfad.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <utility>

namespace vardelo::gui {

namespace {

bool als_bool(const Einstellungen& s, const char* schluessel, bool sonst)
{
    const auto it = s.find(schluessel);
    return it != s.end() && it->is_boolean() ? it->get<bool>() : sonst;
}


} // namespace

Begruessung begruessung(const Einstellungen& settings, bool hat_haendler)
{
    if (!als_bool(settings, "assistent_erledigt", false) && !hat_haendler)
        return Begruessung::Assistent;
    if (als_bool(settings, "tipps_beim_start", true))
        return Begruessung::Tipp;
    return Begruessung::Nichts;
}

App::App(QWidget* root_) : QObject(root_), root(root_)
{
    // What a killed run left in the application folder goes first: the lock of the one running
    // copy is held, so no other writer is at work there.
    export_datei::reste_entfernen(app_dir(), {"einstellungen.json.tmp"});
    // Settings and database; no settlement yet.
    settings = load();
    sitzung_ = std::make_unique<Abrechnungssitzung>(datenbank_oeffnen());

    // Look, icons, the program's window icon. German dates and numbers in every widget,
    // Qt's own file dialog too (its dates need a proxy), whatever the machine's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    dateiwahl_deutsch(this);
    apply(root);
    _app_icon = icons(QStringLiteral("app"), 2);
    QIcon fensterbild;
    fensterbild.addPixmap(_app_icon);
    fensterbild.addPixmap(icons(QStringLiteral("app"), 1));
    QApplication::setWindowIcon(fensterbild);
    root->setWindowIcon(fensterbild);

    // Close request, dropped files and the error handler.
    root->installEventFilter(this);
    root->setAcceptDrops(true);
    if (Anwendung* anwendung = Anwendung::instanz())
        anwendung->fehler_handler = [this](const Fehlerbericht& b) { _fehler_handler(b); };

    // Frame in classic or system mode.
    KLASSISCH = als_bool(settings, "klassischer_rahmen", true);
    rahmen = new Hauptrahmen(root, QStringLiteral("Vardelo"), icons(QStringLiteral("app")), [this] { beenden(); },
                             KLASSISCH);
    rahmen->setObjectName(QStringLiteral("rahmen"));
    rahmen->set_titel(QStringLiteral("Vardelo"));
    inhalt = rahmen->inhalt;

    // Menu bar, toolbar, body, status bar.
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    menues_bauen();
    spalte->addWidget(menueleiste);
    werkzeugleiste_bauen(inhalt);
    koerper_bauen(inhalt);
    statusleiste_bauen(inhalt);

    // Keys, commands and the window's size and place as they were left.
    tasten_binden();
    befehle_eintragen();
    befehle_anwenden();
    spalten_wiederherstellen();
    breiten_speicher(&settings);
    const auto fenster = settings.find("fenster");
    std::optional<QString> gespeichert;
    if (fenster != settings.end() && fenster->is_string())
        gespeichert = u8(fenster->get<std::string>());
    rahmen->geometrie_setzen(gespeichert, als_bool(settings, "maximiert", false));

    // The settlement open at the last end, else the one changed last, or the empty state.
    sitzung_->letzte_oeffnen(_letzte_abrechnung());
    _anzeigen();
    // The keys of the payouts (F2, F4, Return) act in the table: it starts with the focus, and
    // every dialog gives it back there.
    ptree->setFocus(Qt::OtherFocusReason);

    // A database on a write-protected medium is open for reading only: said once.
    _nur_lesen_melden();

    // Greeting, after the window has been drawn.
    switch (begruessung(settings, !sitzung_->haendler_liste().empty())) {
    case Begruessung::Assistent:
        QTimer::singleShot(400, this, [this] { befehl_ausfuehren("assistent"); });
        break;
    case Begruessung::Tipp:
        QTimer::singleShot(500, this, [this] { befehl_ausfuehren("tipp_des_tages"); });
        break;
    case Begruessung::Nichts:
        break;
    }
}

App::~App()
{
    breiten_speicher(nullptr);
    Anwendung* anwendung = Anwendung::instanz();
    if (anwendung && anwendung->fehler_handler)
        anwendung->fehler_handler = nullptr;
}

std::unique_ptr<Datenbank> App::datenbank_oeffnen()
{
    // A database named in the settings that is gone (a network drive not connected) is not
    // created anew there: that would hide the shop's data behind an empty file.
    const std::filesystem::path pfad = db_path(&settings);
    const std::filesystem::path standard = app_dir() / "provisionen.db";
    const bool eigener_ort = pfad != standard;
    QString grund;
    try {
        if (eigener_ort && !std::filesystem::exists(pfad))
            throw DatenbankFehler(fmt::format("Die Datei „{}“ wurde nicht gefunden.", utf8_aus_pfad(pfad)));
        return std::make_unique<Datenbank>(pfad);
    } catch (const DatenbankFehler& e) {
        grund = u8(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        grund = QStringLiteral("Der Ordner ist nicht erreichbar.");
    }
    const QString text = QStringLiteral("Die Datenbank „%1“ kann nicht geöffnet werden.\n\n%2")
                             .arg(u8(utf8_aus_pfad(pfad)), grund);
    if (!eigener_ort) {
        fehler(nullptr, QStringLiteral("Datenbank"), text + QStringLiteral("\n\nDas Programm wird beendet."));
        throw StartAbgebrochen();
    }
    if (!frage(nullptr, QStringLiteral("Datenbank"),
               text + QStringLiteral("\n\nMit der Standard-Datenbank „%1“ starten?\n\n"
                                     "„Nein“ beendet das Programm.")
                          .arg(u8(utf8_aus_pfad(standard))))) {
        throw StartAbgebrochen();
    }
    try {
        return std::make_unique<Datenbank>(standard);
    } catch (const DatenbankFehler& e) {
        fehler(nullptr, QStringLiteral("Datenbank"),
               QStringLiteral("Die Datenbank „%1“ kann nicht geöffnet werden.\n\n%2\n\nDas Programm wird beendet.")
                   .arg(u8(utf8_aus_pfad(standard)), u8(e.what())));
        throw StartAbgebrochen();
    }
}

// ---- Commands ---------------------------------------------------------------------------------

void App::befehl_ausfuehren(const std::string& name)
{
    const auto it = befehle.find(name);
    if (it == befehle.end() || !it->second)
        return;
    // A timer (greeting, start import) that fires while an import processes its events: the
    // command follows once the import has ended.
    if (_import_laeuft) {
        QTimer::singleShot(100, this, [this, name] { befehl_ausfuehren(name); });
        return;
    }
    // Another PC or program wrote meanwhile: the window reads again first (app_datenstand.cpp).
    if (!_stand_pruefen(name))
        return;
    // A typed amount is never dropped by the next command (a toolbar button takes no focus, so
    // the editor would not notice); only the shutdown removes it unsaved. The editor's own
    // command ("Betrag", F2) only closes it, as Return does: the row may have left the view. An
    // editor that stays open (no amount typed) goes when the command opens the next one.
    if (_edit && name != "beenden") {
        _editor_sichern();
        if (name == "betrag_bearbeiten" && !_edit)
            return;
    }
    // Kept until the command has returned, i.e. while it waits in its dialogs.
    const bool neu_gestartet = _laufende_befehle.insert(name).second;
    const auto aufraeumen = qScopeGuard([this, name, neu_gestartet] {
        if (neu_gestartet)
            _laufende_befehle.erase(name);
    });
    // A command on positions an issued Gutschrift has settled is refused by the store before it
    // writes anything; the store's message says which Gutschrift and what to do.
    const Befehl* befehl = befehl_von(name);
    if (!befehl || !befehl->gesperrt_unter_gutschrift) {
        it->second();
        return;
    }
    try {
        it->second();
    } catch (const PositionAbgerechnet& e) {
        _abgelehnt(e);
    }
}

void App::befehle_anwenden()
{
    for (auto& [name, aktion] : aktionen_)
        aktion->setEnabled(befehle.count(name) > 0);
    for (auto& [name, knoepfe] : knoepfe_)
        for (QWidget* k : knoepfe)
            k->setEnabled(befehle.count(name) > 0);
    // These depend on the steps stored, not only on the command being there.
    _schritte_anzeigen();
}

void App::befehl_ersetzen(const std::string& id, std::function<void()> handler)
{
    if (handler)
        befehle[id] = std::move(handler);
    else
        befehle.erase(id);
    befehle_anwenden();
}

QWidget* App::werkzeugknopf(const std::string& id) const
{
    const auto it = werkzeuge_.find(id);
    return it != werkzeuge_.end() ? it->second : nullptr;
}

// ---- Menu bar and toolbar ---------------------------------------------------------------------

void App::menues_bauen()
{
    menueleiste = new Menueleiste(inhalt, root);
    menueleiste->setObjectName(QStringLiteral("menueleiste"));
    menueleiste->setAccessibleName(QStringLiteral("Menüleiste"));
    for (const Menue& m : MENUELEISTE()) {
        QMenu* menue = menueleiste->menue(m.titel, m.unterstrich);
        for (const std::string_view id : m.eintraege) {
            if (id.empty()) {
                menue->addSeparator();
                continue;
            }
            const Befehl& b = *befehl_von(id);
            // The accelerator is only shown here; the keys are bound in tasten_binden.
            QAction* aktion = menue->addAction(b.menuetext());
            aktion->setObjectName(QString::fromStdString(b.id));
            connect(aktion, &QAction::triggered, this, [this, name = b.id] { befehl_ausfuehren(name); });
            aktionen_.emplace(b.id, aktion);
            menue_eintraege.insert(b.text, aktion);
        }
    }
    // Named after the step they reach whenever the lists are refilled (_schritte_anzeigen).
    _aktion_rueckgaengig = aktionen_.find("rueckgaengig")->second;
    _aktion_wiederholen = aktionen_.find("wiederholen")->second;
}

void App::werkzeugleiste_bauen(QWidget* eltern)
{
    auto* leiste = new QFrame(eltern);
    leiste->setFrameStyle(QFrame::Panel | QFrame::Raised);
    leiste->setLineWidth(1);
    leiste->setAccessibleName(QStringLiteral("Werkzeugleiste"));
    auto* zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(1, 1, 1, 1);
    zeile->setSpacing(2); // 1 pixel around each button
    for (const std::string_view id : WERKZEUGLEISTE) {
        if (id.empty()) {
            auto* t = trenner(leiste);
            t->setContentsMargins(0, 3, 0, 3);
            zeile->addSpacing(4 - 2);
            zeile->addWidget(t);
            zeile->addSpacing(4 - 2);
            continue;
        }
        const Befehl& b = *befehl_von(id);
        const QString tipp = b.werkzeugtipp();
        auto* k = new ToolbarButton(leiste, b.kurztext, icons(b.icon), [this, name = b.id] { befehl_ausfuehren(name); },
                                    tipp);
        k->setObjectName(QStringLiteral("werkzeug_") + QString::fromStdString(b.id));
        k->setAccessibleName(b.kurztext);
        k->setAccessibleDescription(tipp);
        tb[b.kurztext] = k;
        werkzeuge_[b.id] = k;
        knoepfe_[b.id].push_back(k);
        zeile->addWidget(k);
    }
    zeile->addStretch(1);

    _suchrahmen = new QWidget(leiste);
    _suchrahmen->setObjectName(QStringLiteral("suchrahmen"));
    auto* such_zeile = new QHBoxLayout(_suchrahmen);
    such_zeile->setContentsMargins(0, 0, 0, 0);
    such_zeile->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Suchen:"), _suchrahmen);
    such_zeile->addWidget(label);
    _suchfeld = new QLineEdit(_suchrahmen);
    _suchfeld->setObjectName(QStringLiteral("suchfeld"));
    _suchfeld->setAccessibleName(QStringLiteral("Suchen"));
    // The window's keys act here too (a line edit would take Strg+E as "end of line"), and
    // Escape empties the search.
    _suchfeld->installEventFilter(this);
    label->setBuddy(_suchfeld);
    _suchfeld->setFixedWidth(feld_breite(_suchfeld, 22));
    such_zeile->addWidget(_suchfeld);
    zeile->addWidget(_suchrahmen);
    zeile->addSpacing(8);
    // Every keystroke refills the table at once.
    connect(_suchfeld, &QLineEdit::textChanged, this, [this] { _tabelle(); });

    static_cast<QBoxLayout*>(inhalt->layout())->addWidget(leiste);
}

// ---- Body: dealer pane and positions pane -------------------------------------------------------

void App::koerper_bauen(QWidget* eltern)
{
    auto* koerper = new QWidget(eltern);
    QPalette teal = koerper->palette();
    teal.setColor(QPalette::Window, TEAL);
    koerper->setPalette(teal);
    koerper->setAutoFillBackground(true);
    auto* koerper_layout = new QHBoxLayout(koerper);
    koerper_layout->setContentsMargins(6, 6, 6, 6);
    auto* teiler = new QSplitter(Qt::Horizontal, koerper);
    teiler->setPalette(teal);
    teiler->setHandleWidth(6);
    teiler->setChildrenCollapsible(false);
    koerper_layout->addWidget(teiler);

    // Dealer pane.
    f_h = new Fenster(teiler, QStringLiteral("Händler"), icons(QStringLiteral("haendler")));
    f_h->setObjectName(QStringLiteral("haendlerfenster"));
    f_h->setMinimumWidth(240);
    auto* h_spalte = new QVBoxLayout(f_h->inhalt);
    h_spalte->setContentsMargins(0, 0, 0, 0);
    ScrollBaum h = scroll_tree(f_h->inhalt);
    htree = h.baum;
    htree->setObjectName(QStringLiteral("haendlerliste"));
    htree->setAccessibleName(QStringLiteral("Händlerliste"));
    hmodell = new HaendlerModell(htree);
    htree->setModel(hmodell);
    htree->setRootIsDecorated(false);
    htree->setUniformRowHeights(true);
    htree->setSelectionMode(QAbstractItemView::SingleSelection);
    htree->setSelectionBehavior(QAbstractItemView::SelectRows);
    htree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    htree->header()->setStretchLastSection(false);
    htree->header()->setSectionsMovable(false);
    htree->header()->resizeSection(HaendlerModell::Name, 150);
    htree->header()->resizeSection(HaendlerModell::Anzahl, 38);
    htree->header()->resizeSection(HaendlerModell::Summe, 84);
    htree->header()->resizeSection(HaendlerModell::Gutschrift, 96);
    htree->setColumnHidden(HaendlerModell::Gutschrift, true);
    htabelle_anpassen_ = auto_breite(htree, {{HaendlerModell::Name, 1.0, 80}});
    htree->viewport()->installEventFilter(this);
    h_spalte->addWidget(h.rahmen);
    connect(htree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { _haendler_gewaehlt(); });
    connect(htree, &QTreeView::doubleClicked, this, [this] { _haendler_doppelklick(); });
    teiler->addWidget(f_h);

    // Positions pane.
    f_p = new Fenster(teiler, QStringLiteral("Positionen"), icons(QStringLiteral("neu")));
    f_p->setObjectName(QStringLiteral("positionsfenster"));
    f_p->setMinimumWidth(500);
    auto* p_spalte = new QVBoxLayout(f_p->inhalt);
    p_spalte->setContentsMargins(0, 0, 0, 0);
    p_spalte->setSpacing(4);
    ScrollBaum p = scroll_tree(f_p->inhalt);
    ptree = p.baum;
    ptree->setObjectName(QStringLiteral("positionen"));
    ptree->setAccessibleName(QStringLiteral("Positionen"));
    pmodell = new PositionenModell(ptree);
    ptree->setModel(pmodell);
    ptree->setItemDelegate(new GruppenDelegate(ptree, pmodell));
    ptree->setUniformRowHeights(true);
    ptree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ptree->setSelectionBehavior(QAbstractItemView::SelectRows);
    ptree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ptree->setContextMenuPolicy(Qt::CustomContextMenu);
    ptree->header()->setStretchLastSection(false);
    ptree->header()->setSectionsMovable(false);
    ptree->header()->setMinimumSectionSize(30);
    ptree->header()->setSectionsClickable(true);
    ptree->header()->setSortIndicatorShown(true);
    ptree->header()->setSortIndicatorClearable(true);
    ptree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(ptree->header(), &QHeaderView::sortIndicatorChanged, this, &App::sortieren);
    const int breiten[PositionenModell::SPALTEN] = {200, 76, 100, 120, 84, 70, 78, 52, 84};
    for (int i = 0; i < PositionenModell::SPALTEN; ++i)
        ptree->header()->resizeSection(i, breiten[i]);
    for (int i = 0; i < PositionenModell::SPALTEN; ++i)
        _wunschbreite[i] = breiten[i];
    connect(ptree->header(), &QHeaderView::sectionResized, this, [this](int spalte, int, int neu) {
        if (!_verteilen_laeuft)
            _wunschbreite[spalte] = neu;
    });
    ptabelle_anpassen_ = [this] { ptabelle_verteilen(); };
    ptree->viewport()->installEventFilter(this);
    ptree->installEventFilter(this);
    p_spalte->addWidget(p.rahmen, 1);
    connect(ptree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { _status_auswahl(); });
    // The double click is taken before the table's own handling, which it may replace.
    ptree->viewport()->installEventFilter(this);
    connect(ptree, &QWidget::customContextMenuRequested, this, [this](const QPoint& ort) {
        _zeiger = ort;
        befehl_ausfuehren("_kontextmenue");
    });

    // Buttons under the table.
    auto* leiste = new QHBoxLayout;
    leiste->setContentsMargins(0, 0, 0, 0);
    leiste->setSpacing(4);
    for (const std::string_view id : KNOEPFE_UNTER_DER_TABELLE) {
        const Befehl& b = *befehl_von(id);
        QPushButton* k = knopf(f_p->inhalt, b.knopftext.isEmpty() ? b.text : b.knopftext,
                               [this, name = b.id] { befehl_ausfuehren(name); },
                               b.icon.isEmpty() ? QPixmap() : icons(b.icon));
        k->setObjectName(QStringLiteral("knopf_") + QString::fromStdString(b.id));
        knoepfe_[b.id].push_back(k);
        leiste->addWidget(k);
        // The tour points at it.
        if (b.id == "prozent")
            b_prozent = k;
    }
    leiste->addSpacing(8 - 4);
    auto* legende = new QLabel(QStringLiteral("Blau = von Hand · Rot = abweichend · Gelb = auffällig"), f_p->inhalt);
    new Tooltip(legende, QStringLiteral("Blau: Auszahlung von Hand festgelegt (Betrag, Prozent oder 0 €), bleibt beim "
                                       "Neuberechnen erhalten\nRot: Auszahlung weicht von der Provision ab\n"
                                       "Gelb: auffällige Auszahlung – höher als die Provision, anderes Vorzeichen "
                                       "oder von Hand auf 0,00 € Provision\nGrün: mit einer Gutschrift abgerechnet, "
                                       "unveränderlich bis zu deren Storno"));
    QPalette grau = legende->palette();
    grau.setColor(QPalette::WindowText, SHADOW);
    legende->setPalette(grau);
    leiste->addWidget(legende);
    leiste->addStretch(1);
    QPushButton* auf = knopf(f_p->inhalt, QStringLiteral("Alle aufklappen"), [this] { _klappen(true); });
    auf->setObjectName(QStringLiteral("aufklappen"));
    leiste->addWidget(auf);
    QPushButton* zu = knopf(f_p->inhalt, QStringLiteral("Alle zuklappen"), [this] { _klappen(false); });
    zu->setObjectName(QStringLiteral("zuklappen"));
    leiste->addWidget(zu);
    p_spalte->addLayout(leiste);
    teiler->addWidget(f_p);

    // The sash is desktop teal like the body, without a border.
    QPalette griff = teiler->handle(1)->palette();
    griff.setColor(QPalette::Button, TEAL);
    griff.setColor(QPalette::Window, TEAL);
    teiler->handle(1)->setPalette(griff);
    teiler->setStretchFactor(0, 0);
    teiler->setStretchFactor(1, 1);
    teiler->setSizes({310, 900});
    static_cast<QBoxLayout*>(inhalt->layout())->addWidget(koerper, 1);
}

void App::statusleiste_bauen(QWidget* eltern)
{
    auto* unten = new QWidget(eltern);
    auto* zeile = new QHBoxLayout(unten);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(0);
    // Beside the total, what the shop pays (the unassigned positions are never exported), how
    // many payouts deserve a second look and how many cancellations found no contract.
    status = new Statusleiste(unten, {{QStringLiteral("info"), 0}, {QStringLiteral("pos"), 16},
                                      {QStringLiteral("orig"), 22}, {QStringLiteral("ausz"), 22},
                                      {QStringLiteral("haendler"), 34}, {QStringLiteral("auffaellig"), 26},
                                      {QStringLiteral("storno"), 28}});
    status->setObjectName(QStringLiteral("statusleiste"));
    status->setAccessibleName(QStringLiteral("Statusleiste"));
    for (const auto& [feld, name] : {std::pair{"info", "Status: Abrechnung"}, std::pair{"pos", "Status: Positionen"},
                                      std::pair{"orig", "Status: Provision"}, std::pair{"ausz", "Status: Auszahlung"},
                                      std::pair{"haendler", "Status: Auszahlung an Händler"},
                                      std::pair{"auffaellig", "Status: Auffällige Auszahlungen"},
                                      std::pair{"storno", "Status: Stornos ohne Ursprung"}})
        status->feld(QString::fromLatin1(feld))->setAccessibleName(QString::fromUtf8(name));
    text_faerben(status->feld(QStringLiteral("auffaellig")), Rolle::AuffaelligHinweis);
    text_faerben(status->feld(QStringLiteral("storno")), Rolle::StornoOhneUrsprung);
    zeile->addWidget(status, 1);
    if (QWidget* griff = rahmen->griff(unten))
        zeile->addWidget(griff, 0, Qt::AlignRight | Qt::AlignBottom);
    static_cast<QBoxLayout*>(inhalt->layout())->addWidget(unten);
}

// ---- Keys ---------------------------------------------------------------------------------------

void App::tasten_binden()
{
    // The everywhere-keys: taken before any widget sees them (a line edit would claim Strg+E as
    // end of line) and also while a dialog is modal, where the window's shortcuts are blocked.
    qApp->installEventFilter(this);
    // Undo and redo belong to the main window: not while a dialog is open, and a text field
    // that has the focus (the search) takes back its own typing first.
    for (const Befehl& b : befehlstabelle()) {
        for (const Taste& t : b.tasten) {
            if (t.bereich != Tastenbereich::Fenster)
                continue;
            auto* kurz = new QShortcut(QKeySequence(t.kombination), root);
            kurz->setContext(Qt::WindowShortcut);
            connect(kurz, &QShortcut::activated, this, [this, name = b.id] { befehl_ausfuehren(name); });
        }
    }
}

bool App::_taste_ueberall(QObject* objekt, QEvent* ereignis)
{
    if (ereignis->type() != QEvent::ShortcutOverride && ereignis->type() != QEvent::KeyPress)
        return false;
    // Once per key, at the widget that has the focus; an open menu keeps its own keys.
    if (!objekt->isWidgetType() || QApplication::activePopupWidget() || _beendet)
        return false;
    const auto* taste = static_cast<QKeyEvent*>(ereignis);
    const QKeyCombination kombination(taste->modifiers() & ~Qt::KeypadModifier, Qt::Key(taste->key()));
    const Befehl* befehl = befehl_fuer_taste(Tastenbereich::Ueberall, kombination);
    const bool suchen = kombination == SUCHEN_TASTE;
    if (!befehl && !suchen)
        return false;
    // Accepting the override sends the key here as a key press instead of to a shortcut.
    ereignis->accept();
    if (ereignis->type() == QEvent::ShortcutOverride || taste->isAutoRepeat())
        return true;
    if (suchen) {
        // Strg+F: the search of the main window, which a dialog's modality keeps out of reach.
        if (!QApplication::activeModalWidget()) {
            _suchfeld->setFocus(Qt::ShortcutFocusReason);
            _suchfeld->selectAll();
        }
        return true;
    }
    // A command whose dialog is open already is not opened a second time on top of it.
    if (!_laufende_befehle.contains(befehl->id))
        befehl_ausfuehren(befehl->id);
    return true;
}

void App::befehle_eintragen()
{
    for (const Befehl& b : befehlstabelle())
        befehle[b.id] = [this, &b] { b.ausfuehren(*this); };
}

bool App::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == root && ereignis->type() == QEvent::Close && !_beendet) {
        // The window manager's close request: shut down in order instead.
        ereignis->ignore();
        beenden();
        return true;
    }
    if (objekt == root && _ablage(ereignis))
        return true;
    if (_taste_ueberall(objekt, ereignis))
        return true;
    if (objekt == _suchfeld && (ereignis->type() == QEvent::ShortcutOverride || ereignis->type() == QEvent::KeyPress)) {
        const auto* taste = static_cast<QKeyEvent*>(ereignis);
        if (taste->key() == Qt::Key_Escape && taste->modifiers() == Qt::NoModifier && !_suchfeld->text().isEmpty()) {
            if (ereignis->type() == QEvent::KeyPress)
                _suchfeld->clear();
            ereignis->accept();
            return true;
        }
    }
    if (ereignis->type() == QEvent::ToolTip && ptree && htree
        && (objekt == ptree->viewport() || objekt == htree->viewport()))
        return abgeschnitten_zeigen(objekt == ptree->viewport() ? ptree : htree, ereignis);
    if (ptree && objekt == ptree->viewport() && ereignis->type() == QEvent::Resize)
        ptabelle_verteilen();
    if (ptree && objekt == ptree->viewport() && ereignis->type() == QEvent::MouseButtonDblClick) {
        auto* maus = static_cast<QMouseEvent*>(ereignis);
        if (maus->button() != Qt::LeftButton)
            return false;
        _zeiger = maus->position().toPoint();
        _zeiger_verbraucht = false;
        befehl_ausfuehren("_doppelklick");
        return std::exchange(_zeiger_verbraucht, false);
    }
    if (objekt == ptree && ereignis->type() == QEvent::KeyPress) {
        // Keys of the positions table: only while it has the focus.
        auto* taste = static_cast<QKeyEvent*>(ereignis);
        if (taste->matches(QKeySequence::Copy)) {
            tabelle_kopieren();
            return true;
        }
        const Befehl* befehl = befehl_fuer_taste(
            Tastenbereich::Tabelle, QKeyCombination(taste->modifiers(), Qt::Key(taste->key())));
        if (!befehl)
            return false;
        befehl_ausfuehren(befehl->id);
        return true;
    }
    return QObject::eventFilter(objekt, ereignis);
}

} // namespace vardelo::gui
