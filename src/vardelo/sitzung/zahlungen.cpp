// Paying the dealers: open amounts, the remittance texts, the payment run in its crash-safe order
// and the documents' states of payment (see zahlungen.hpp).
#include "vardelo/sitzung/zahlungen.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <unordered_map>

#include <QDateTime>
#include <QString>
#include <fmt/format.h>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/pfad.hpp"
#include "vardelo/plattform/plattform.hpp"

namespace vardelo {

namespace fs = std::filesystem;

namespace {

std::string datum_de(const std::string& iso)
{
    const QDate d = QDate::fromString(QString::fromStdString(iso), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")).toStdString() : iso;
}

std::string iso(const QDate& d)
{
    return d.toString(Qt::ISODate).toStdString();
}

// A dealer's own invoice and its cancellation carry no number of ours: they are not paid here.
bool eigene_rechnung(const GutschriftZeile& g)
{
    return g.nummer.empty();
}

std::string grund_fuer(const Haendler& h, Cent betrag)
{
    if (!h.gutschriftverfahren)
        return "rechnet selbst ab";
    if (betrag < 0)
        return fmt::format("Betrag zu seinen Lasten: \u2212{} \u2013 wird mit der nächsten Gutschrift verrechnet",
                           vardelo::fmt(-betrag));
    if (betrag == 0)
        return "Betrag 0,00 € \u2013 nichts zu überweisen";
    if (h.iban.empty())
        return "keine IBAN";
    if (h.ort.empty())
        return "kein Ort in der Anschrift";
    return {};
}

// "Storno GS-2027-0005", "GS-2027-0006": a document as a remittance text names it.
std::string kurzname(const GutschriftZeile& g)
{
    return g.art == DokumentArt::Storno ? "Storno " + g.nummer : g.nummer;
}

std::string verbunden(const std::vector<std::string>& teile, const char* zwischen = ", ")
{
    std::string text;
    for (const std::string& t : teile)
        text += (text.empty() ? "" : zwischen) + t;
    return text;
}

// Whether the text fits the remittance field once it is in the SEPA character set.
bool sepa_laenge_ok(const std::string& text)
{
    return sepa::sepa_text(text, std::string::npos).size() <= sepa::ZWECK_LAENGE;
}

// Writes the bytes to `temp` and reads them back: what the run stores names a complete file.
void temp_schreiben(const fs::path& temp, const fs::path& ziel, const std::string& bytes)
{
    const auto fehler = [&](const char* was) {
        std::error_code ec;
        fs::remove(temp, ec);
        return ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden{}.", utf8_aus_pfad(ziel), was),
                            ziel, false);
    };
    std::error_code ec;
    fs::create_directories(ziel.parent_path(), ec);
    try {
        export_datei::ganz_schreiben(temp, ziel, bytes);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    std::ifstream ein(temp, std::ios::binary);
    const std::string gelesen((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    if (gelesen != bytes)
        throw fehler(" (zurückgelesen weicht sie ab)");
}

// Removes the temporary transfer files a crash left before their run was stored: no run names
// them (opening the store has finished every run that does), so no bank must ever get them.
void temps_aufraeumen(const Datenbank& db, const fs::path& ordner)
{
    std::set<std::string> benannt;
    for (const ZahlungslaufZeile& l : db.zahlungslaeufe())
        if (l.temp)
            benannt.insert(*l.temp);
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = utf8_aus_pfad(it->path().filename());
        const bool liste = name.ends_with(".pdf.tmp");
        if (!name.starts_with("~Überweisungen ") || !(name.ends_with(".xml.tmp") || liste))
            continue;
        // A list's temporary file belongs to the run whose file's temporary name has its stem.
        const fs::path xml = liste ? it->path().parent_path() / pfad_aus_utf8(name.substr(0, name.size() - 8) + ".xml.tmp")
                                   : it->path();
        if (!benannt.contains(utf8_aus_pfad(xml))) {
            std::error_code weg;
            fs::remove(it->path(), weg);
        }
    }
}

} // namespace

std::vector<OffenerBetrag> offene_betraege(const Abrechnungssitzung& sitzung, const std::vector<std::int64_t>& erneut)
{
    const Datenbank& db = sitzung.db();
    std::vector<GutschriftZeile> belege = db.offene_belege();
    std::map<std::int64_t, BelegImLauf> frueher;
    if (!erneut.empty()) {
        const std::map<std::int64_t, BelegImLauf> in_laeufen = db.belege_in_laeufen();
        std::set<std::int64_t> schon;
        for (const GutschriftZeile& g : belege)
            schon.insert(g.id);
        for (const std::int64_t id : erneut) {
            const auto it = in_laeufen.find(id);
            if (it == in_laeufen.end() || schon.contains(id))
                continue;
            if (std::optional<GutschriftZeile> g = db.gutschrift(id)) {
                frueher.emplace(id, it->second);
                schon.insert(id);
                belege.push_back(std::move(*g));
            }
        }
        std::sort(belege.begin(), belege.end(), [](const GutschriftZeile& a, const GutschriftZeile& b) {
            return a.ausgestellt != b.ausgestellt ? a.ausgestellt < b.ausgestellt : a.id < b.id;
        });
    }

    std::unordered_map<std::int64_t, std::size_t> platz;
    std::vector<OffenerBetrag> liste;
    for (GutschriftZeile& g : belege) {
        const std::optional<Haendler> h = db.haendler(g.haendler_id);
        if (!h)
            continue;
        // A dealer with self-billing may have an old invoice of his own: that one is his to bill.
        if (h->gutschriftverfahren && eigene_rechnung(g))
            continue;
        auto [it, neu] = platz.try_emplace(g.haendler_id, liste.size());
        if (neu) {
            OffenerBetrag& o = liste.emplace_back();
            o.haendler_id = h->id;
            o.name = h->name;
            o.iban = h->iban;
            o.bic = h->bic;
        }
        OffenerBetrag& o = liste[it->second];
        o.betrag += g.brutto;
        if (const auto f = frueher.find(g.id); f != frueher.end())
            o.frueher.emplace(g.id, f->second);
        o.belege.push_back(std::move(g));
    }
    for (OffenerBetrag& o : liste)
        o.grund = grund_fuer(*db.haendler(o.haendler_id), o.betrag);
    std::sort(liste.begin(), liste.end(), [](const OffenerBetrag& a, const OffenerBetrag& b) {
        const QString x = QString::fromStdString(a.name).toLower();
        const QString y = QString::fromStdString(b.name).toLower();
        return x != y ? x < y : a.haendler_id < b.haendler_id;
    });
    return liste;
}

std::string verwendungszweck(const std::vector<GutschriftZeile>& belege)
{
    std::vector<std::string> plus;
    std::vector<std::string> minus;
    std::vector<std::string> titel;
    for (const GutschriftZeile& g : belege) {
        (g.brutto < 0 ? minus : plus).push_back(kurzname(g));
        if (std::find(titel.begin(), titel.end(), g.abrechnung_titel) == titel.end())
            titel.push_back(g.abrechnung_titel);
    }
    const auto wort = [&](std::size_t n) { return n == 1 ? std::string("Gutschrift ") : std::string("Gutschriften "); };
    std::string text = plus.empty() ? std::string() : wort(plus.size()) + verbunden(plus);
    if (!minus.empty())
        text += (text.empty() ? "" : " ") + std::string("abzgl. ") + verbunden(minus);
    const std::string provision = " Provision " + verbunden(titel);
    if (sepa_laenge_ok(text + provision))
        return sepa::sepa_text(text + provision, sepa::ZWECK_LAENGE);
    if (sepa_laenge_ok(text))
        return sepa::sepa_text(text, sepa::ZWECK_LAENGE);
    // Too many to name: the first ones and how many there are; the payment list names them all.
    const std::string schluss = fmt::format(" u. a. ({} Belege)", belege.size());
    std::string kurz = wort(belege.size());
    std::size_t genannt = 0;
    for (const GutschriftZeile& g : belege) {
        const std::string mehr = (genannt == 0 ? "" : ", ") + kurzname(g);
        if (!sepa_laenge_ok(kurz + mehr + schluss))
            break;
        kurz += mehr;
        ++genannt;
    }
    return sepa::sepa_text(kurz + schluss, sepa::ZWECK_LAENGE);
}

std::string ende_zu_ende_id(const std::vector<GutschriftZeile>& belege)
{
    std::vector<std::string> nummern;
    for (const GutschriftZeile& g : belege)
        nummern.push_back(g.nummer);
    std::string text = verbunden(nummern, "+");
    if (text.size() > sepa::KENNUNG_LAENGE && !nummern.empty())
        text = fmt::format("{}+{}", nummern.front(), nummern.size() - 1);
    return sepa::sepa_text(text, sepa::KENNUNG_LAENGE);
}

QDate naechster_werktag(const QDate& heute)
{
    QDate tag = heute.addDays(1);
    while (tag.dayOfWeek() > 5)
        tag = tag.addDays(1);
    return tag;
}

std::string zahlungsdatei_name(const std::string& datum, int n)
{
    return n <= 1 ? fmt::format("Überweisungen {}.xml", datum) : fmt::format("Überweisungen {} ({}).xml", datum, n);
}

Zahlungslauf zahlungslauf_erstellen(Abrechnungssitzung& sitzung, const ZahlungslaufWahl& wahl,
                                    const sepa::Konto& auftraggeber, bool sammelbuchung,
                                    const ZahlungslisteErzeuger& liste, const std::function<void(ZahlungsSchritt)>& schritt)
{
    Datenbank& db = sitzung.db();
    Zahlungslauf ergebnis;
    std::vector<OffenerBetrag> zahlbar;
    for (OffenerBetrag& o : offene_betraege(sitzung, wahl.erneut))
        (o.wird_bezahlt() ? zahlbar : ergebnis.nicht_bezahlt).push_back(std::move(o));
    if (zahlbar.empty())
        throw UngueltigerWert("Es ist niemandem etwas zu überweisen.");

    // The first name of the day that neither a run nor a file in the folder has.
    const std::string datum = iso(wahl.datum);
    int n = 1;
    std::string name;
    fs::path ziel;
    for (;; ++n) {
        name = zahlungsdatei_name(datum, n);
        ziel = wahl.ordner / pfad_aus_utf8(name);
        std::error_code ec;
        if (!db.zahlungslauf_namens(name) && !fs::exists(ziel, ec))
            break;
    }
    const fs::path temp = wahl.ordner / pfad_aus_utf8("~" + name + ".tmp");
    temps_aufraeumen(db, wahl.ordner);

    const QDateTime jetzt = QDateTime::currentDateTime();
    sepa::Zahlungsdatei datei;
    datei.nachricht_id = fmt::format("VARDELO-{}-{}", jetzt.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString(), n);
    datei.erstellt = jetzt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    datei.ausfuehrung = iso(wahl.ausfuehrung);
    datei.auftraggeber = auftraggeber;
    datei.sammelbuchung = sammelbuchung;
    ZahlungslaufEntwurf entwurf;
    entwurf.dateiname = name;
    entwurf.pfad = utf8_aus_pfad(ziel);
    entwurf.temp = utf8_aus_pfad(temp);
    entwurf.datum = datum;
    entwurf.ausfuehrung = datei.ausfuehrung;
    entwurf.nachricht_id = datei.nachricht_id;
    entwurf.erneut.insert(wahl.erneut.begin(), wahl.erneut.end());
    for (const OffenerBetrag& o : zahlbar) {
        const Haendler h = *db.haendler(o.haendler_id);
        sepa::Ueberweisung u;
        u.empfaenger = h.kontoinhaber_text();
        u.iban = h.iban;
        u.bic = h.bic;
        u.ort = h.ort;
        u.land = h.land;
        u.plz = h.plz;
        u.betrag = o.betrag;
        u.ende_zu_ende = ende_zu_ende_id(o.belege);
        u.verwendungszweck = verwendungszweck(o.belege);
        datei.ueberweisungen.push_back(u);
        ZahlungEntwurf z{h.id, u.empfaenger, u.iban, u.bic, u.betrag, u.ende_zu_ende, u.verwendungszweck, {}};
        for (const GutschriftZeile& g : o.belege)
            z.belege.push_back(g.id);
        entwurf.zahlungen.push_back(std::move(z));
    }
    // What the bank would refuse is refused here, before any file exists.
    const std::string bytes = sepa::pain001(datei);

    // The file whole beside its target first, then the run naming it, then the rename: a crash
    // in between leaves a run whose file the next opening finishes, or a stray temporary file
    // that no run names and no bank takes.
    // The list is drawn from the same transfers and travels with the file: both are written
    // before the run is stored, and the list is renamed first.
    const fs::path liste_temp = liste_zu(temp);
    const auto temps_weg = [&] {
        std::error_code ec;
        fs::remove(temp, ec);
        fs::remove(liste_temp, ec);
    };
    temp_schreiben(temp, ziel, bytes);
    if (liste) {
        try {
            temp_schreiben(liste_temp, liste_zu(ziel), liste(datei));
        } catch (...) {
            temps_weg();
            throw;
        }
    }
    if (schritt)
        schritt(ZahlungsSchritt::DateiGeschrieben);
    try {
        ergebnis.lauf = db.zahlungslauf_speichern(entwurf);
    } catch (...) {
        temps_weg();
        throw;
    }
    if (schritt)
        schritt(ZahlungsSchritt::Gespeichert);
    if (liste && !plattform::ersetzen(liste_temp, liste_zu(ziel)))
        ergebnis.liste = liste_zu(ziel);
    if (const std::error_code fehler = plattform::ersetzen(temp, ziel)) {
        // Without its file the run must not stay: the temporary files go, and the store drops
        // the run that names neither file.
        temps_weg();
        db.zahlungslaeufe_abgleichen();
        throw ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden: {}.", utf8_aus_pfad(ziel),
                                       fehler.message()),
                           ziel, export_datei::ist_zugriffsfehler(fehler) || plattform::ist_sperrfehler(fehler));
    }
    if (schritt)
        schritt(ZahlungsSchritt::Umbenannt);
    db.zahlungslauf_abschliessen(ergebnis.lauf.id);
    ergebnis.lauf = *db.zahlungslauf(ergebnis.lauf.id);
    ergebnis.zahlungen = db.zahlungen(ergebnis.lauf.id);
    ergebnis.datei = ziel;
    return ergebnis;
}

std::map<std::int64_t, std::string> zahlungsstaende(const Abrechnungssitzung& sitzung)
{
    const Datenbank& db = sitzung.db();
    const std::map<std::int64_t, BelegImLauf> in_laeufen = db.belege_in_laeufen();
    std::set<std::int64_t> offen;
    for (const GutschriftZeile& g : db.offene_belege())
        offen.insert(g.id);
    std::map<std::int64_t, std::string> stand;
    for (const GutschriftZeile& g : db.gutschriften()) {
        if (const auto it = in_laeufen.find(g.id); it != in_laeufen.end())
            stand[g.id] = it->second.brutto < 0 ? std::string("verrechnet")
                                                : fmt::format("zur Zahlung übergeben am {} („{}“)",
                                                              datum_de(it->second.datum), it->second.dateiname);
        else if (eigene_rechnung(g))
            stand[g.id] = "rechnet selbst ab";
        else if (offen.contains(g.id))
            stand[g.id] = "offen";
        else
            stand[g.id] = "verrechnet";
    }
    return stand;
}

} // namespace vardelo
