// The month of a statement file: an import without an open settlement proposes the files'
// month, a file of another month than the open settlement asks where it goes, and the start
// opens the settlement that was open at the last end.
#include "vardelo/gui/app/app.hpp"

#include "vardelo/gui/win95/dialog.hpp"
#include "vardelo/importer/zeitraum.hpp"
#include "vardelo/sitzung/abrechnungsmonat.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/utf8.hpp"

namespace vardelo::gui {

namespace {

const QString TITEL = QStringLiteral("Anderer Abrechnungsmonat");

// "2026-11-30" as "30.11.2026"; another text as it is.
QString datum_de(const std::string& iso)
{
    const QString text = u8(iso);
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return text;
    return text.mid(8, 2) + u'.' + text.mid(5, 2) + u'.' + text.left(4);
}

// "„November 2026“", with its service period when it has one.
QString abrechnung_genannt(const AbrechnungZeile& a)
{
    QString text = QStringLiteral("„%1“").arg(u8(a.titel));
    if (a.leistung_von || a.leistung_bis)
        text += QStringLiteral(" (Leistungszeitraum %1 – %2)")
                    .arg(datum_de(a.leistung_von.value_or(*a.leistung_bis)),
                         datum_de(a.leistung_bis.value_or(*a.leistung_von)));
    return text;
}

} // namespace

bool App::_abrechnung_fuer_import(const QStringList& pfade)
{
    if (sitzung_->aid())
        return true;
    // The months the files name, read for the proposal only: a file that cannot be read is
    // reported by the import itself.
    MonatsZaehlung monate;
    {
        const Sanduhr sanduhr;
        for (const QString& pfad : pfade) {
            try {
                addieren(monate, zeitraum_monate(pfad_aus_utf8(pfad.toStdString())));
            } catch (const std::exception&) {
            }
        }
    }
    const Monatsziel ziel = monatsziel(*sitzung_, monate);
    const std::optional<QString> vorschlag =
        ziel.vorschlag.empty() ? std::nullopt : std::optional<QString>(u8(ziel.vorschlag));
    if (!ziel.abrechnung)
        return neu(vorschlag);
    // That month's settlement exists: into it, unless the user wants a new one.
    const QString titel = u8(ziel.abrechnung->titel);
    const std::optional<int> antwort =
        auswahl(root, QStringLiteral("Dateien importieren"),
                QStringLiteral("Es ist keine Abrechnung geöffnet. Die Dateien gehören nach ihrem Zeitraum zu %1, "
                               "dafür gibt es die Abrechnung %2.\n\nIn welche Abrechnung sollen die Positionen?")
                    .arg(u8(ziel.vorschlag), abrechnung_genannt(*ziel.abrechnung)),
                {QStringLiteral("In „%1“").arg(titel), QStringLiteral("Neue Abrechnung…")}, 0);
    if (!antwort || _schliesst || !_lebt())
        return false;
    if (*antwort == 1)
        return neu(vorschlag);
    ansicht = ALLE;
    oeffnen(ziel.abrechnung->id);
    return sitzung_->aid().has_value();
}

MonatsAntwort App::_anderer_monat(const std::string& name, const Monatsziel& ziel)
{
    const std::optional<AbrechnungZeile>& offen = sitzung_->abrechnung();
    if (!offen)
        return MonatsAntwort::Offene;
    const QString monat = u8(ziel.vorschlag);
    QString text = QStringLiteral("„%1“ gehört nach seinem Zeitraum zu %2.\nGeöffnet ist die Abrechnung %3.")
                       .arg(u8(name), monat, abrechnung_genannt(*offen));
    QStringList knoepfe;
    std::vector<MonatsAntwort> antworten;
    if (ziel.abrechnung) {
        text += QStringLiteral("\nFür %1 gibt es die Abrechnung %2.").arg(monat, abrechnung_genannt(*ziel.abrechnung));
        knoepfe << QStringLiteral("In „%1“").arg(u8(ziel.abrechnung->titel));
        antworten.push_back(MonatsAntwort::Passende);
    } else {
        knoepfe << QStringLiteral("Neue Abrechnung „%1“").arg(monat);
        antworten.push_back(MonatsAntwort::Neue);
    }
    text += QStringLiteral("\n\nIn welche Abrechnung sollen die Positionen?");
    knoepfe << QStringLiteral("Trotzdem in „%1“").arg(u8(offen->titel)) << QStringLiteral("Überspringen");
    antworten.push_back(MonatsAntwort::Offene);
    antworten.push_back(MonatsAntwort::Ueberspringen);
    // Escape and the close box skip the file: nothing is stored, nothing changes.
    const std::optional<int> antwort = auswahl(root, TITEL, text, knoepfe, 0);
    if (!antwort || *antwort < 0 || *antwort >= static_cast<int>(antworten.size()))
        return MonatsAntwort::Ueberspringen;
    return antworten[static_cast<std::size_t>(*antwort)];
}

std::optional<std::int64_t> App::_letzte_abrechnung() const
{
    const auto eintrag = settings.find(LETZTE_ABRECHNUNG);
    if (eintrag == settings.end() || !eintrag->is_object())
        return std::nullopt;
    const auto datei = eintrag->find("datenbank");
    const auto id = eintrag->find("id");
    if (datei == eintrag->end() || !datei->is_string() || id == eintrag->end() || !id->is_number_integer())
        return std::nullopt;
    // An id of another database file (switched meanwhile, or the default one in its place)
    // names another settlement.
    if (pfad_aus_utf8(datei->get<std::string>()).lexically_normal() != sitzung_->db().path().lexically_normal())
        return std::nullopt;
    return id->get<std::int64_t>();
}

void App::_letzte_abrechnung_merken()
{
    if (const std::optional<std::int64_t> aid = sitzung_->aid())
        settings[LETZTE_ABRECHNUNG] = Einstellungen{{"datenbank", utf8_aus_pfad(sitzung_->db().path())}, {"id", *aid}};
    else
        settings[LETZTE_ABRECHNUNG] = nullptr;
}

} // namespace vardelo::gui
