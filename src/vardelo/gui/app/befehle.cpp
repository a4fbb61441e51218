/*
 * Builds the list of commands once, on first use, and lets the window find a command by its id or
 * by a key. A lookup returns a pointer into that shared list; the handler in it gets the App only
 * when it is called and keeps no state of its own. What a handler needs beyond that, such as the
 * row it was called for or the files waiting for import, lies ready in App members, and several
 * handlers empty these as they take them. The menus, the toolbar and the buttons are plain lists
 * of ids, which must match ids in the table.
 */
#include "vardelo/gui/app/befehle.hpp"

#include "vardelo/gui/app/app.hpp"

#include <QKeySequence>

#include <utility>

namespace vardelo::gui {

namespace {

using B = Tastenbereich;

// Sets Ctrl and nothing else. The key lookup compares whole combinations, so Ctrl+Shift+F is a
// different key from Ctrl+F and is spelled out with both modifiers where it is needed.
constexpr QKeyCombination strg(Qt::Key taste)
{
    return QKeyCombination(Qt::ControlModifier, taste);
}

} // namespace

// A member of App, so the lambdas written here have access to App's non-public members. They
// capture nothing, which lets one table outlive a window and serve whichever App is passed in.
std::vector<Befehl> App::befehle_anlegen()
{
    // The designators must follow the order of the members in Befehl, or the entry does not
    // compile. What an entry leaves out has a meaning too: zugriff becomes Ansicht, the strictest
    // kind, and gesperrt_unter_gutschrift takes the value of aendert_auszahlungen. So "dateien",
    // which sets only the latter, is locked under an issued credit note as well.
    std::vector<Befehl> t;

    // ---- Settlements, files, settings ----
    t.push_back({.id = "neu", .text = QStringLiteral("Neue Abrechnung…"), .tasten = {{strg(Qt::Key_N), B::Ueberall}},
                 .icon = QStringLiteral("neu"), .kurztext = QStringLiteral("Neu"),
                 .tipp = QStringLiteral("Neue Abrechnung anlegen"), .zugriff = Datenzugriff::LiestSelbst,
                 .ausfuehren = [](App& a) { a.neu(); }});
    // Without braucht_abrechnung, because this is a way to get a settlement open in the first
    // place.
    t.push_back({.id = "abrechnung_waehlen", .text = QStringLiteral("Abrechnung öffnen…"),
                 .tasten = {{strg(Qt::Key_O), B::Ueberall}}, .icon = QStringLiteral("oeffnen"),
                 .kurztext = QStringLiteral("Öffnen"), .tipp = QStringLiteral("Gespeicherte Abrechnung öffnen"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.abrechnung_waehlen(); }});
    t.push_back({.id = "importieren", .text = QStringLiteral("Dateien importieren…"),
                 .tasten = {{strg(Qt::Key_I), B::Ueberall}}, .icon = QStringLiteral("import"),
                 .kurztext = QStringLiteral("Import"), .tipp = QStringLiteral("CSV-/Excel-Dateien einlesen"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.importieren(); }});
    // The files a later start or the wizard handed over (start_dateien).
    t.push_back({.id = "start_import", .zugriff = Datenzugriff::LiestSelbst, .intern = true,
                 .ausfuehren = [](App& a) { a.importieren(std::exchange(a.start_dateien, {})); }});
    // Removing a file is a step of its own.
    t.push_back({.id = "dateien", .text = QStringLiteral("Importierte Dateien…"), .braucht_abrechnung = true,
                 .zugriff = Datenzugriff::LiestSelbst, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.dateien(); }});
    t.push_back({.id = "exportieren", .text = QStringLiteral("Exportieren…"),
                 .tasten = {{strg(Qt::Key_E), B::Ueberall}}, .icon = QStringLiteral("export"),
                 .kurztext = QStringLiteral("Export"),
                 .tipp = QStringLiteral("Händler-Abrechnungen als Excel speichern"), .braucht_abrechnung = true,
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.exportieren(); }});
    // Leaves zugriff at Ansicht, unlike the export above: it works from what the window shows, so
    // after another writer's commit it stops instead of going on with the fresh data.
    t.push_back({.id = "abrechnung_drucken", .text = QStringLiteral("Abrechnung drucken…"),
                 .braucht_abrechnung = true, .ausfuehren = [](App& a) { a.abrechnung_drucken(); }});
    // Issuing and cancelling are legal acts with numbers of their own, no undo steps.
    t.push_back({.id = "gutschriften_ausstellen", .text = QStringLiteral("Gutschriften ausstellen…"),
                 .braucht_abrechnung = true, .zugriff = Datenzugriff::LiestSelbst,
                 .ausfuehren = [](App& a) { a.gutschriften_ausstellen(); }});
    // Shares gutschriften_liste() with the next entry; only the argument differs. Neither needs an
    // open settlement.
    t.push_back({.id = "gutschrift_stornieren", .text = QStringLiteral("Gutschrift stornieren…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.gutschriften_liste(true); }});
    t.push_back({.id = "gutschriften", .text = QStringLiteral("Gutschriften…"), .zugriff = Datenzugriff::LiestSelbst,
                 .ausfuehren = [](App& a) { a.gutschriften_liste(false); }});
    // A payment run is a file with the bank, no undo step: what it paid stays paid.
    t.push_back({.id = "ueberweisungen", .text = QStringLiteral("Überweisungen erstellen…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.ueberweisungen_erstellen(); }});
    t.push_back({.id = "datev_export", .text = QStringLiteral("DATEV-Export…"), .zugriff = Datenzugriff::LiestSelbst,
                 .ausfuehren = [](App& a) { a.datev_export(); }});
    // Across all settlements: reads the store itself, changes nothing.
    t.push_back({.id = "jahresuebersicht", .text = QStringLiteral("Jahresübersicht…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.jahresuebersicht(); }});
    // Ctrl+F without Shift is SUCHEN_TASTE, which the window handles itself; it must not be given
    // to a command here.
    t.push_back({.id = "alle_suchen", .text = QStringLiteral("In allen Abrechnungen suchen…"),
                 .tasten = {{QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F), B::Ueberall}},
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.alle_suchen(); }});
    t.push_back({.id = "sicherung", .text = QStringLiteral("Datensicherung erstellen…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.sicherung(); }});
    t.push_back({.id = "wiederherstellen", .text = QStringLiteral("Datensicherung einspielen…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.wiederherstellen(); }});
    t.push_back({.id = "einstellungen", .text = QStringLiteral("Einstellungen…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.einstellungen(); }});
    // With Keiner, a commit from another PC does not hold up closing the program.
    t.push_back({.id = "beenden", .text = QStringLiteral("Beenden"),
                 .tasten = {{QKeyCombination(Qt::AltModifier, Qt::Key_F4), B::Rahmen}}, .zugriff = Datenzugriff::Keiner,
                 .ausfuehren = [](App& a) { a.beenden(); }});

    // ---- Undo and redo: they move through the steps and record none of their own ----
    t.push_back({.id = "rueckgaengig", .text = QStringLiteral("Rückgängig"),
                 .tasten = {{strg(Qt::Key_Z), B::Fenster}}, .braucht_abrechnung = true,
                 .gesperrt_unter_gutschrift = true,
                 .ausfuehren = [](App& a) { a.rueckgaengig(); }});
    // The order of the keys counts: the menu shows the first, "Strg+Y", while Ctrl+Shift+Z works
    // without being shown.
    t.push_back({.id = "wiederholen", .text = QStringLiteral("Wiederholen"),
                 .tasten = {{strg(Qt::Key_Y), B::Fenster},
                            {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z), B::Fenster}},
                 .braucht_abrechnung = true, .gesperrt_unter_gutschrift = true,
                 .ausfuehren = [](App& a) { a.wiederholen(); }});

    // ---- Payouts (app_auszahlung.cpp) ----
    // Return and Enter open the amount editor as F2 does.
    t.push_back({.id = "betrag_bearbeiten", .text = QStringLiteral("Betrag ändern…"),
                 .tasten = {{QKeyCombination(Qt::Key_F2), B::Tabelle},
                            {QKeyCombination(Qt::Key_Return), B::Tabelle},
                            {QKeyCombination(Qt::Key_Enter), B::Tabelle}},
                 .icon = QStringLiteral("rechner"), .kurztext = QStringLiteral("Betrag"),
                 .tipp = QStringLiteral("Betrag der Position ändern"), .kontext = Kontext::Position,
                 .braucht_abrechnung = true, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.betrag_bearbeiten(std::exchange(a._befehl_zeile, std::nullopt)); }});
    // The exchange empties _befehl_zeile before verlauf() starts. A row left by one call therefore
    // cannot leak into the next, which gets nullopt if no row was set for it. There is no text,
    // only a kontexttext, so this command belongs in the context menu and not in the menu bar.
    t.push_back({.id = "verlauf", .kontexttext = QStringLiteral("Verlauf…"), .kontext = Kontext::Position,
                 .braucht_abrechnung = true,
                 .ausfuehren = [](App& a) { a.verlauf(std::exchange(a._befehl_zeile, std::nullopt)); }});
    // F4 here and Alt+F4 of "beenden" do not clash, since the modifiers are part of the comparison
    // and the areas differ. The three labels serve different places: text the menu, kurztext the
    // toolbar and knopftext the button under the table.
    t.push_back({.id = "prozent", .text = QStringLiteral("Auszahlung in Prozent…"),
                 .tasten = {{QKeyCombination(Qt::Key_F4), B::Tabelle}}, .icon = QStringLiteral("prozent"),
                 .kurztext = QStringLiteral("Prozent"),
                 .tipp = QStringLiteral("Auszahlung für Auswahl in Prozent festlegen"),
                 .knopftext = QStringLiteral("Prozent…"), .braucht_abrechnung = true, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.prozent(); }});
    t.push_back({.id = "zuruecksetzen", .text = QStringLiteral("Auf Regel zurücksetzen"),
                 .knopftext = QStringLiteral("Zurücksetzen"), .braucht_abrechnung = true, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.zuruecksetzen(); }});
    // Has only a kontexttext; put into the menu bar it would give an empty entry, because
    // menuetext() uses text alone.
    t.push_back({.id = "_null", .kontexttext = QStringLiteral("Auszahlung 0 € (nicht auszahlen)"),
                 .braucht_abrechnung = true, .aendert_auszahlungen = true, .ausfuehren = [](App& a) { a._null(); }});
    t.push_back({.id = "neu_berechnen", .text = QStringLiteral("Alle Beträge neu berechnen"),
                 .braucht_abrechnung = true, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.neu_berechnen(); }});

    // ---- Dealers and assignment ----
    // Changed dealer data recompute the open settlement as one step.
    t.push_back({.id = "haendler", .text = QStringLiteral("Händler verwalten…"),
                 .tasten = {{strg(Qt::Key_H), B::Ueberall}}, .icon = QStringLiteral("haendler"),
                 .kurztext = QStringLiteral("Händler"),
                 .tipp = QStringLiteral("Händler und Kennungen verwalten"), .zugriff = Datenzugriff::LiestSelbst,
                 .aendert_auszahlungen = true, .ausfuehren = [](App& a) { a.haendler(); }});
    // OhneHaendler limits the entry in the context menu; the menu bar lists the command regardless
    // of the view.
    t.push_back({.id = "kennung_zuordnen_auswahl", .text = QStringLiteral("Kennung des Eintrags zuordnen…"),
                 .kontexttext = QStringLiteral("Kennung einem Händler zuordnen…"), .kontext = Kontext::OhneHaendler,
                 .braucht_abrechnung = true, .aendert_auszahlungen = true,
                 .ausfuehren = [](App& a) { a.kennung_zuordnen_auswahl(); }});
    // The identifier chosen in the import report (_bericht_kennung).
    t.push_back({.id = "kennung_aus_bericht", .zugriff = Datenzugriff::LiestSelbst, .aendert_auszahlungen = true,
                 .intern = true, .ausfuehren = [](App& a) {
                     // Takes the identifier out of the member first, so it is used once, and works
                     // on the local copy while the assignment runs. If none is waiting, the
                     // command does nothing.
                     if (const std::optional<Kennung> k = std::exchange(a._bericht_kennung, std::nullopt))
                         a.kennung_zuordnen(k->anbieter, k->wert);
                 }});
    // This entry and the next call the same handler: false for a fixed dealer, true to hand the
    // selection back to automatic assignment.
    t.push_back({.id = "haendler_zuweisen", .text = QStringLiteral("Auswahl fest einem Händler zuweisen…"),
                 .kontexttext = QStringLiteral("Händler zuweisen…"), .braucht_abrechnung = true,
                 .aendert_auszahlungen = true, .ausfuehren = [](App& a) { a.haendler_zuweisen(false); }});
    t.push_back({.id = "haendler_zuweisen_auto", .text = QStringLiteral("Auswahl automatisch zuordnen"),
                 .kontexttext = QStringLiteral("Automatisch zuordnen"), .braucht_abrechnung = true,
                 .aendert_auszahlungen = true, .ausfuehren = [](App& a) { a.haendler_zuweisen(true); }});

    // ---- The table's mouse: where it happened is in _zeiger ----
    // A double click leads to the amount editor or the percentage, refused on settled positions.
    t.push_back({.id = "_doppelklick", .braucht_abrechnung = true, .gesperrt_unter_gutschrift = true, .intern = true,
                 .ausfuehren = [](App& a) {
                     // Consumed also when refused: the table must not act on it after the box.
                     a._zeiger_verbraucht = true;
                     // The return value replaces the provisional true, so a false leaves the click
                     // unconsumed. Should _doppelklick() throw, the true stands.
                     a._zeiger_verbraucht = a._doppelklick(a._zeiger);
                 }});
    // Opening the menu carries no lock, unlike the double click. The commands chosen from it bring
    // their own flags.
    t.push_back({.id = "_kontextmenue", .braucht_abrechnung = true, .intern = true,
                 .ausfuehren = [](App& a) { a._kontextmenue(a._zeiger); }});

    // ---- Guidance and help ----
    t.push_back({.id = "hilfe", .text = QStringLiteral("Kurzanleitung"),
                 .tasten = {{QKeyCombination(Qt::Key_F1), B::Ueberall}}, .zugriff = Datenzugriff::Keiner,
                 .ausfuehren = [](App& a) { a.hilfe(); }});
    t.push_back({.id = "rundgang", .text = QStringLiteral("Rundgang durch das Programm"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.rundgang(); }});
    t.push_back({.id = "tipp_des_tages", .text = QStringLiteral("Tipp des Tages…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.tipp_des_tages(); }});
    t.push_back({.id = "assistent", .text = QStringLiteral("Einrichtungs-Assistent…"),
                 .zugriff = Datenzugriff::LiestSelbst, .ausfuehren = [](App& a) { a.assistent(); }});
    t.push_back({.id = "info", .text = QStringLiteral("Info über Vardelo…"), .zugriff = Datenzugriff::Keiner,
                 .ausfuehren = [](App& a) { a.info_zeigen(); }});
    return t;
}

const std::vector<Befehl>& befehlstabelle()
{
    // Built on the first call and constant from then on, so pointers to its entries stay valid
    // until the program ends. befehle_anlegen() must not call befehlstabelle() or the lookups
    // below, since that would enter this initialisation a second time.
    static const std::vector<Befehl> tabelle = App::befehle_anlegen();
    return tabelle;
}

const Befehl* befehl_von(std::string_view id)
{
    // The first match wins, so a second entry with the same id could not be reached. No entry has
    // an empty id: the "" of a separator gives null, and code walking the id lists has to treat it
    // before using the result.
    for (const Befehl& b : befehlstabelle())
        if (b.id == id)
            return &b;
    return nullptr;
}

// Searches one area only. Ctrl+Z asked for under Tabelle gives null, although "rueckgaengig" has
// it under Fenster, so a caller must ask for each area it covers. Within one area a key may be
// given once; of two commands sharing it, the earlier in the table would take it.
const Befehl* befehl_fuer_taste(Tastenbereich bereich, QKeyCombination kombination)
{
    // Qt reports the Enter key of the number block as Key_Enter with KeypadModifier. Without
    // removing that modifier it would not equal the plain Key_Enter of "betrag_bearbeiten". Ctrl,
    // Shift and Alt are kept.
    const QKeyCombination ohne_block(kombination.keyboardModifiers() & ~Qt::KeypadModifier, kombination.key());
    for (const Befehl& b : befehlstabelle())
        for (const Taste& t : b.tasten)
            if (t.bereich == bereich && t.kombination == ohne_block)
                return &b;
    return nullptr;
}

QString tastentext(QKeyCombination kombination)
{
    // PortableText gives English names whatever the system's language, which the two replacements
    // below rely on. Ctrl+Shift+Z comes back as "Ctrl+Shift+Z" and leaves as "Strg+Umschalt+Z";
    // "Alt+F4" and "F2" pass unchanged.
    QString text = QKeySequence(kombination).toString(QKeySequence::PortableText);
    text.replace(QStringLiteral("Ctrl+"), QStringLiteral("Strg+"));
    text.replace(QStringLiteral("Shift+"), QStringLiteral("Umschalt+"));
    return text;
}

QString Befehl::menuetext(const QString& worauf) const
{
    // The colon appears only if there is something to name, so an empty worauf gives the bare
    // text.
    const QString eintrag = worauf.isEmpty() ? text : text + QStringLiteral(": ") + worauf;
    // front() needs at least one key, hence the test; a command without keys gets no tab either.
    return tasten.empty() ? eintrag : eintrag + u'\t' + tastentext(tasten.front().kombination);
}

QString Befehl::werkzeugtipp() const
{
    // For "neu" this gives "Neue Abrechnung anlegen (Strg+N)". It makes sense only for commands
    // with a tipp; without one, the key in brackets would stand alone.
    return tasten.empty() ? tipp : tipp + QStringLiteral(" (") + tastentext(tasten.front().kombination) + u')';
}

const std::vector<Menue>& MENUELEISTE()
{
    // An unterstrich of 0 underlines the first letter, the D of "Datei". The ids are views into
    // string literals, which live as long as the program; a view of a temporary string would
    // dangle. Commands without a text are absent here: "verlauf" and "_null" are offered in
    // KONTEXTMENUE, the others are intern.
    static const std::vector<Menue> leiste = {
        {QStringLiteral("Datei"), 0,
         {"neu", "abrechnung_waehlen", "", "importieren", "dateien", "exportieren", "abrechnung_drucken", "",
          "gutschriften_ausstellen", "gutschrift_stornieren", "gutschriften", "ueberweisungen", "datev_export", "", "jahresuebersicht", "alle_suchen", "", "sicherung", "wiederherstellen",
          "einstellungen", "", "beenden"}},
        {QStringLiteral("Bearbeiten"), 0,
         {"rueckgaengig", "wiederholen", "", "betrag_bearbeiten", "prozent", "zuruecksetzen", "", "neu_berechnen"}},
        {QStringLiteral("Händler"), 0,
         {"haendler", "kennung_zuordnen_auswahl", "haendler_zuweisen", "haendler_zuweisen_auto"}},
        {QStringLiteral("?"), -1, {"hilfe", "rundgang", "tipp_des_tages", "", "assistent", "", "info"}},
    };
    return leiste;
}

// The commands listed here carry icon, kurztext and tipp, and one added to the toolbar needs all
// three. This vector and the two below are built during static initialisation, so initialisers in
// other source files must not read them.
const std::vector<std::string_view> WERKZEUGLEISTE = {
    "neu", "abrechnung_waehlen", "", "importieren", "exportieren", "", "haendler", "prozent", "betrag_bearbeiten",
};

// "betrag_bearbeiten" has no knopftext, so its button uses the menu bar's text, "Betrag ändern…".
const std::vector<std::string_view> KNOEPFE_UNTER_DER_TABELLE = {"prozent", "betrag_bearbeiten", "zuruecksetzen"};

// The two commands bound to a single row come first. Over a group they drop out and the menu
// begins with "prozent", not with a separator.
const std::vector<std::string_view> KONTEXTMENUE = {
    "betrag_bearbeiten", "verlauf", "prozent", "zuruecksetzen", "", "_null", "", "haendler_zuweisen",
    "haendler_zuweisen_auto", "kennung_zuordnen_auswahl",
};

} // namespace vardelo::gui
