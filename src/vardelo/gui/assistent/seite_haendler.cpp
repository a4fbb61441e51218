// Page 3 of the setup wizard: the dealers, stored one by one, with numbers suggested from
// statement files.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/db/datenbank.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/db/datenbank.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/money.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>

namespace vardelo::gui {

using namespace seitenbau;

namespace {

// The German text of a refused dealer. SQLite speaks English; the name taken is the case the
// user causes, the rest are states of the file.
QString speicherfehler(const SQLite::Exception& e, const QString& name)
{
    // SQLite names the offending column in its message, so only a clash on haendler.name gets the
    // text about the taken name. A different unique constraint falls through to the default case
    // and shows its number, 2067 for a plain UNIQUE violation.
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE
        && std::string_view(e.what()).find("haendler.name") != std::string_view::npos)
        return QStringLiteral("Es gibt bereits einen Händler „%1“.").arg(name);
    switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank wird gerade von einem anderen Programm oder PC benutzt. "
                              "Bitte gleich noch einmal versuchen.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Die Datenbank ist schreibgeschützt; der Händler wurde nicht gespeichert.");
    default:
        // The extended code is shown because it tells variants apart that share one basic code.
        return QStringLiteral("Der Händler wurde nicht gespeichert: Die Datenbank meldet den Fehler %1.")
            .arg(e.getExtendedErrorCode());
    }
}

} // namespace

// Builds the page into s from the database and from what earlier visits left in members. Adding,
// removing and suggesting all end in _zeige(2), so whatever must outlast that has to sit outside
// the widgets, as vorschlaege and caps_anzahl do. The fields themselves start again with an empty
// name, 100 percent and no numbers.
void Einrichtungsassistent::seite_haendler(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Unterhändler anlegen"), 0);
    textzeile(s, spalte,
              QStringLiteral("Für jeden Unterhändler: Name, Auszahlung und woran seine Positionen zu erkennen "
                             "sind. Ihre eigene Filiale legen Sie nicht an."),
              6, SHADOW);

    auto* raster = new QGridLayout;
    raster->setContentsMargins(0, 0, 0, 0);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(3);
    raster->setColumnStretch(1, 1);
    const auto beschriftung = [&](int zeile, const QString& text) {
        auto* label = new QLabel(text, s);
        label->setTextFormat(Qt::PlainText);
        raster->addWidget(label, zeile, 0);
    };
    // Makes the editable box for one provider's numbers. NoInsert keeps typed text out of the
    // list, so the drop-down holds nothing but suggestions. A provider without suggestions gets an
    // empty entry in vorschlaege and thus an empty list.
    const auto nummernwahl = [&](const std::string& anbieter) {
        auto* auswahl = new QComboBox(s);
        auswahl->setEditable(true);
        auswahl->setInsertPolicy(QComboBox::NoInsert);
        auswahl->addItems(vorschlaege[anbieter]);
        // Filling an empty combo box selects its first item. Without this reset the top suggestion
        // would stand in the field and be stored as the new dealer's number unasked.
        auswahl->setCurrentIndex(-1);
        auswahl->clearEditText();
        return auswahl;
    };
    beschriftung(0, QStringLiteral("Name / Firma:"));
    v_name = new QLineEdit(s);
    raster->addWidget(v_name, 0, 1, 1, 2);
    beschriftung(1, QStringLiteral("Auszahlung:"));
    v_prozent = new QLineEdit(QStringLiteral("100"), s);
    v_prozent->setAlignment(Qt::AlignRight);
    v_prozent->setFixedWidth(feld_breite(v_prozent, 6));
    // The field and its unit side by side, however wide the column grows.
    auto* prozent_zeile = new QHBoxLayout;
    prozent_zeile->setSpacing(4);
    prozent_zeile->addWidget(v_prozent);
    prozent_zeile->addWidget(new QLabel(QStringLiteral("% der Provision"), s));
    prozent_zeile->addStretch(1);
    raster->addLayout(prozent_zeile, 1, 1, 1, 2);
    beschriftung(2, QStringLiteral("freenet Unterhändler-Nr.:"));
    v_fn = nummernwahl("freenet");
    raster->addWidget(v_fn, 2, 1, 1, 2);
    beschriftung(3, QStringLiteral("Vodafone VO-Nr.:"));
    v_vo = nummernwahl("vodafone");
    raster->addWidget(v_vo, 3, 1, 1, 2);

    v_caps = new QCheckBox(s);
    QString caps_text = QStringLiteral("Vodafone-Kunden mit Nachnamen in GROSSBUCHSTABEN gehören zu diesem Händler");
    if (caps_anzahl > 0)
        caps_text += QStringLiteral(" (%1 Pos. in der Datei)").arg(caps_anzahl);
    // The capitals rule is stored as an ordinary identifier with a fixed provider and value, so
    // the map of assigned identifiers also tells whether a dealer holds it. If so, the box is
    // disabled and names the holder, and _haendler_dazu leaves a disabled box out of account.
    const std::map<Kennung, std::int64_t> vergeben = db().kennung_map();
    if (const auto it = vergeben.find(Kennung{CAPS_ANBIETER, CAPS_WERT}); it != vergeben.end()) {
        const std::optional<Haendler> inhaber = db().haendler(it->second);
        caps_text = QStringLiteral("GROSSBUCHSTABEN-Regel: bereits bei „%1“").arg(inhaber ? u8(inhaber->name) : QString());
        v_caps->setEnabled(false);
    }
    // Wrapped last, since both branches above may have changed the text. The width is 440 - 24 =
    // 416 pixels, measured in the check box's own font.
    v_caps->setText(umbrochen(caps_text, v_caps->fontMetrics(), UMBRUCH_EINZUG - 24));
    raster->addWidget(v_caps, 4, 0, 1, 3);
    spalte->addLayout(raster);

    spalte->addSpacing(4);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(6);
    knoepfe->addWidget(knopf(s, QStringLiteral("Händler hinzufügen"), [this] { _haendler_dazu(); },
                             (*umgebung_.icons)(QStringLiteral("haendler"))));
    knoepfe->addWidget(knopf(s, QStringLiteral("Nummern aus Abrechnung vorschlagen…"), [this] { _vorschlagen(); }));
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);
    spalte->addSpacing(4);

    auto* angelegt = new QLabel(QStringLiteral("Bereits angelegt:"), s);
    spalte->addWidget(angelegt);
    auto* listen_zeile = new QHBoxLayout;
    listen_zeile->setSpacing(6);
    v_haendler = textliste(s, 4);
    QStringList zeilen;
    // Ids and rows are appended in the same pass, because _haendler_entfernen goes from the
    // selected row straight to the id at that index. This holds only if haendler_ids_ is empty
    // when the page is built.
    for (const Haendler& h : db().haendler_liste()) {
        haendler_ids_.push_back(h.id);
        zeilen << _haendler_zeile(h.id);
    }
    static_cast<QStringListModel*>(v_haendler->model())->setStringList(zeilen);
    listen_zeile->addWidget(v_haendler, 1);
    listen_zeile->addWidget(knopf(s, QStringLiteral("Entfernen"), [this] { _haendler_entfernen(); }), 0,
                            Qt::AlignTop);
    spalte->addLayout(listen_zeile, 1);

    // The name gets the focus on every build, so that several dealers can be typed one after the
    // other.
    v_name->setFocus(Qt::OtherFocusReason);
}

// Gives the list line of one dealer, for instance "Muster  –  85,5 %  –  freenet 4711,
// GROSSBUCHSTABEN". It reads the dealer and his identifiers from the database, and an id that is
// not found yields an empty text.
QString Einrichtungsassistent::_haendler_zeile(std::int64_t haendler_id) const
{
    const std::optional<Haendler> h = db().haendler(haendler_id);
    if (!h)
        return {};
    // Shortest general notation, at most six significant digits, German decimal comma.
    const QString prozent = QString::number(h->standard_prozent, 'g', 6).replace(u'.', u',') + QStringLiteral(" %");
    QStringList kennungen;
    // The capitals rule appears under its own word, since its stored provider and value are an
    // internal pair and not a number the user entered.
    for (const Kennung& k : db().kennungen(haendler_id)) {
        if (k.anbieter == CAPS_ANBIETER && k.wert == CAPS_WERT)
            kennungen << QStringLiteral("GROSSBUCHSTABEN");
        else
            kennungen << u8(k.anbieter) + u' ' + u8(k.wert);
    }
    // All three values go into one arg call, which replaces the placeholders in a single pass.
    // With chained calls a dealer name containing "%2" would itself be filled in.
    return QStringLiteral("%1  –  %2  –  %3")
        .arg(u8(h->name), prozent,
             kennungen.isEmpty() ? QStringLiteral("keine Kennung") : kennungen.join(QStringLiteral(", ")));
}

// Turns the text of a number field into identifiers, whether typed or picked from the suggestions.
// "4711  (12 Pos., 3,50 €), 0815 x" first loses its bracket and becomes "4711  , 0815 x", then
// gives 4711 and 0815. Empty pieces vanish, while repeated numbers stay in the result.
std::vector<std::string> Einrichtungsassistent::_nummern(const QString& text)
{
    // Parenthesised parts go (a suggestion's counts), also one left open at the end.
    QString rest;
    // The brackets must go before the split, because the text inside them has commas of its own.
    // There is no nesting: the first closing bracket ends the skipped part.
    bool in_klammer = false;
    for (const QChar c : text) {
        if (in_klammer) {
            in_klammer = c != u')';
            continue;
        }
        if (c == u'(')
            in_klammer = true;
        else
            rest += c;
    }
    std::vector<std::string> nummern;
    for (const QString& stueck : rest.split(u',')) {
        int i = 0;
        while (i < stueck.size() && stueck[i].isSpace())
            ++i;
        std::string nummer;
        // Takes the leading run of letters and digits and drops the rest of the piece, so "12-34"
        // yields 12 and "-5" yields nothing.
        for (; i < stueck.size(); ++i) {
            const char16_t c = stueck[i].unicode();
            // Restricted to ASCII rather than QChar::isLetterOrNumber, so that the cast to char
            // below loses nothing.
            const bool ascii_alnum = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (!ascii_alnum)
                break;
            nummer += static_cast<char>(c);
        }
        if (!nummer.empty())
            nummern.push_back(std::move(nummer));
    }
    return nummern;
}

// Reads the fields, checks them and stores the dealer with his identifiers. True means stored and
// the page built anew; false means nothing was stored, and after a refused value or a failed save
// the input is still there to be corrected.
bool Einrichtungsassistent::_haendler_dazu()
{
    // The fields are set by seite_haendler, so without a built page there is nothing to read.
    if (!v_name || !v_prozent || !v_fn || !v_vo || !v_caps)
        return false;
    const QString titel_haendler = QStringLiteral("Händler");
    // A name and a readable payout, else the page stays.
    const QString name = v_name->text().trimmed();
    if (name.isEmpty()) {
        warnung(this, titel_haendler, QStringLiteral("Bitte einen Namen eingeben."));
        return false;
    }
    double prozent = 100;
    // parse_percent reports unreadable text by throwing, so the 100 above is merely a starting
    // value and never stands in for a bad entry.
    try {
        prozent = parse_percent(v_prozent->text().toStdString());
    } catch (const UngueltigerWert&) {
        warnung(this, titel_haendler, QStringLiteral("Die Auszahlung muss eine Zahl sein, z. B. 100 oder 85."));
        return false;
    }
    // The identifiers in the order of the fields.
    std::vector<Kennung> kennungen;
    for (std::string& n : _nummern(v_fn->currentText()))
        kennungen.push_back({"freenet", std::move(n)});
    for (std::string& n : _nummern(v_vo->currentText()))
        kennungen.push_back({"vodafone", std::move(n)});
    // A disabled box means the rule belongs to another dealer already, so it must not be claimed
    // again here.
    if (v_caps->isEnabled() && v_caps->isChecked())
        kennungen.push_back({CAPS_ANBIETER, CAPS_WERT});
    // Without one, nothing would ever be his: ask.
    if (kennungen.empty()
        && !frage(this, titel_haendler,
                  QStringLiteral("Für „%1“ ist keine Kennung angegeben – ihm werden daher keine Positionen "
                                 "zugeordnet.\n\nTrotzdem anlegen?")
                      .arg(name),
                  QStringLiteral("Ja"), QStringLiteral("Nein"), true))
        return false;
    // The wizard can be closed or destroyed while the question is open. Nothing may be stored
    // then, and the members must not be touched any more.
    if (ist_zerstoert() || schliesst(this))
        return false;
    // Stored at once; a refusal keeps the input.
    Haendler h;
    h.name = name.toStdString();
    h.standard_prozent = prozent;
    h.aktiv = true;
    // Each kind of refusal is turned into a text here, and an empty text afterwards means the
    // dealer was stored. Errors from SQLite go through speicherfehler, while the other two bring
    // their own message.
    QString meldung;
    try {
        db().haendler_speichern(h, kennungen);
    } catch (const UngueltigerWert& e) {
        meldung = u8(e.what());
    } catch (const SQLite::Exception& e) {
        meldung = speicherfehler(e, name);
    } catch (const DatenbankFehler& e) {
        meldung = u8(e.what());
    }
    if (!meldung.isEmpty()) {
        fehler(this, titel_haendler, meldung);
        return false;
    }
    // A fresh page with the new dealer in the list.
    if (!ist_zerstoert())
        _zeige(2);
    return true;
}

// Deletes the dealer of the selected row. Without a selection gewaehlte_zeile gives -1 and nothing
// happens; the upper bound guards the index into haendler_ids_.
void Einrichtungsassistent::_haendler_entfernen()
{
    const int zeile = gewaehlte_zeile(v_haendler);
    if (zeile < 0 || zeile >= static_cast<int>(haendler_ids_.size()))
        return;
    db().haendler_loeschen(haendler_ids_[static_cast<std::size_t>(zeile)]);
    _zeige(2);
}

void Einrichtungsassistent::_vorschlagen()
{
    // An empty selection means the user cancelled, and the suggestions found before stay as they
    // are.
    const QStringList pfade = dateien_waehlen(QStringLiteral("Abrechnung zum Auslesen der Nummern wählen"));
    if (pfade.isEmpty() || ist_zerstoert())
        return;
    _vorschlagen_aus(pfade);
}

// Reads the chosen statements, counts positions and sums per provider and identifier, and turns
// them into the suggestion lists. The readable files are also noted in dateien and monate_, from
// where the next step offers them for import. The counts cover this selection only and replace
// those of an earlier one.
void Einrichtungsassistent::_vorschlagen_aus(const QStringList& pfade)
{
    struct Zaehler {
        std::string kennung;
        int anzahl = 0;
        Cent summe = 0;
    };
    // Per provider, the identifiers in the order first met.
    std::map<std::string, std::vector<Zaehler>> gefunden;
    int caps = 0;
    QStringList unlesbar;
    {
        // Lives until the end of the block, so it is gone before the page is rebuilt and a message
        // box appears.
        const Sanduhr sanduhr;
        for (const QString& pfad : pfade) {
            ImportErgebnis e;
            try {
                // An unreadable file is noted with its reason and skipped, so the remaining files
                // still count. Since the noting of the path comes after this, such a file never
                // enters dateien from here.
                e = lies_datei(zu_pfad(pfad));
            } catch (const ImportFehler& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            } catch (const LeseFehler& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            } catch (const UngueltigerWert& f) {
                unlesbar << QFileInfo(pfad).fileName() + QStringLiteral(": ") + u8(f.what());
                continue;
            }
            // Choosing the same file again adds no second entry, but its months are computed
            // afresh.
            if (!dateien.contains(pfad))
                dateien << pfad;
            monate_[pfad] = zeitraum_monate(e.positionen);
            for (const Position& p : e.positionen) {
                std::vector<Zaehler>& liste = gefunden[std::string(p.anbieter)];
                // A linear search over a vector keeps the order of first appearance, which a map
                // keyed by identifier would lose. The sort below relies on that order for ties.
                // When a new entry is added, insert returns an iterator that is valid even if the
                // vector has moved.
                auto it = std::find_if(liste.begin(), liste.end(),
                                       [&p](const Zaehler& z) { return z.kennung == p.kennung; });
                if (it == liste.end())
                    it = liste.insert(liste.end(), Zaehler{std::string(p.kennung)});
                ++it->anzahl;
                it->summe += p.betrag_cent;
                // Counted for Vodafone alone, matching the rule the check box on the page
                // describes.
                if (p.anbieter == "vodafone" && ist_grossgeschrieben(p.name))
                    ++caps;
            }
        }
    }
    // Most positions first; identifiers a dealer holds already are no suggestion.
    const std::map<Kennung, std::int64_t> vergeben = db().kennung_map();
    // Both providers are written even if the files held none of their positions, so old
    // suggestions do not linger.
    for (const std::string anbieter : {"freenet", "vodafone"}) {
        std::vector<Zaehler> liste = gefunden[anbieter];
        // Stable, so equal counts keep the order in which they were met: A with 3, B with 7 and C
        // with 3 become B, A, C.
        std::stable_sort(liste.begin(), liste.end(),
                         [](const Zaehler& a, const Zaehler& b) { return a.anzahl > b.anzahl; });
        QStringList texte;
        for (const Zaehler& z : liste) {
            if (z.kennung.empty() || vergeben.count(Kennung{anbieter, z.kennung}))
                continue;
            // Count and sum stand in brackets because _nummern cuts bracketed parts away again; a
            // picked suggestion thus comes down to its bare number.
            texte << QStringLiteral("%1  (%2 Pos., %3)").arg(u8(z.kennung)).arg(z.anzahl).arg(u8(fmt(z.summe)));
        }
        vorschlaege[anbieter] = texte;
    }
    // Set before _zeige(2), since seite_haendler reads the count and the suggestions while it
    // builds the page.
    caps_anzahl = caps;
    _titel_vorschlagen();
    _zeige(2);

    // A single unreadable file is enough for the warning in place of the explanation, though the
    // numbers from the other files are in the lists all the same.
    if (!unlesbar.isEmpty()) {
        warnung(this, QStringLiteral("Nummern vorschlagen"), QStringLiteral("Nicht lesbar:\n") + unlesbar.join(u'\n'));
    } else {
        info(this, QStringLiteral("Nummern vorschlagen"),
             QStringLiteral("Die gefundenen Nummern stehen jetzt in den Auswahllisten (▼) bei freenet und "
                            "Vodafone – sortiert nach Anzahl der Positionen.\n\nDie Nummer mit den meisten "
                            "Positionen ist meist Ihre eigene Filiale.\n\nDie Dateien werden im nächsten "
                            "Schritt gleich mit importiert."));
    }
}

// Decides whether the page may be left: true lets the wizard go on, false keeps it here. A name
// left in the field is dealt with first, then an empty list of dealers.
bool Einrichtungsassistent::haendler_pruefen()
{
    const QString titel_haendler = QStringLiteral("Händler");
    // Typed but not added: offer to add it, then stay to show it.
    if (v_name && !v_name->text().trimmed().isEmpty()) {
        const QString name = v_name->text().trimmed();
        if (frage(this, titel_haendler,
                  QStringLiteral("„%1“ wurde noch nicht hinzugefügt.\n\nJetzt hinzufügen?").arg(name),
                  QStringLiteral("Ja"), QStringLiteral("Nein"), true)) {
            // The result is ignored on purpose of the flow: after success the user should see the
            // new line, after a refusal the input to correct, so the page stays either way.
            _haendler_dazu();
            return false;
        }
        // After a "Nein" the check goes on with the dealers already stored, unless the wizard went
        // away while the question was open.
        if (ist_zerstoert())
            return false;
    }
    // No dealer at all: only on purpose.
    if (db().haendler_liste().empty())
        return frage(this, titel_haendler,
                     QStringLiteral("Es ist noch kein Händler angelegt.\n\nTrotzdem weiter? (Händler lassen sich "
                                    "später unter „Händler“ anlegen.)"),
                     QStringLiteral("Ja"), QStringLiteral("Nein"), false);
    return true;
}

} // namespace vardelo::gui
