// The Gutschriften of the session: candidates, issuing and cancelling through the store's
// transaction with the documents built and drawn inside it, the list of documents, their files
// written again, and what the window shows of what is settled.
#include "vardelo/sitzung/gutschriften.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/export/zugferd.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The store's kind translated into the kind the document builder knows. A dealer's own invoice
// (Rechnung) leaves the switch and becomes a plain Abrechnung, as would any value without a case
// of its own.
GutschriftArt beleg_art(DokumentArt art)
{
    switch (art) {
    case DokumentArt::Gutschrift: return GutschriftArt::Gutschrift;
    case DokumentArt::Storno: return GutschriftArt::Storno;
    case DokumentArt::Rechnung: break;
    }
    return GutschriftArt::Abrechnung;
}

// A party as printed, as the document row keeps it.
std::string partei_json(const Partei& p, const std::string* ansprechpartner = nullptr)
{
    // The keys must match those partei_lesen looks up: a key renamed on one side alone would read
    // back as an empty field. The contact is not part of Partei and is added only when the caller
    // passes it, which is done for the dealer and not for the shop.
    json j{{"name", p.name},         {"strasse", p.strasse},           {"plz", p.plz},
           {"ort", p.ort},           {"land", p.land},                 {"telefon", p.telefon},
           {"email", p.email},       {"steuernummer", p.steuernummer}, {"ust_idnr", p.ust_idnr},
           {"kleinunternehmer", p.kleinunternehmer}, {"iban", p.iban}, {"bic", p.bic}};
    if (ansprechpartner)
        j["ansprechpartner"] = *ansprechpartner;
    // dump() throws on text that is not valid UTF-8, which ends the issuing that asked for this
    // copy.
    return j.dump();
}

// Counterpart of partei_json, tolerant of incomplete copies: what cannot be read comes back empty
// instead of throwing.
Partei partei_lesen(const std::string& text, std::string* ansprechpartner = nullptr)
{
    // With exceptions switched off, broken text yields a discarded value. That is no object, so
    // the next check returns an empty party and leaves ansprechpartner untouched.
    const json j = json::parse(text, nullptr, false);
    Partei p;
    if (!j.is_object())
        return p;
    // A missing key and a value of another type both give an empty string, so copies stored
    // without a certain field stay readable.
    const auto feld = [&](const char* name) { return j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string(); };
    p.name = feld("name");
    p.strasse = feld("strasse");
    p.plz = feld("plz");
    p.ort = feld("ort");
    p.land = feld("land");
    p.telefon = feld("telefon");
    p.email = feld("email");
    p.steuernummer = feld("steuernummer");
    p.ust_idnr = feld("ust_idnr");
    p.iban = feld("iban");
    p.bic = feld("bic");
    // Anything but a stored true or false counts as false.
    p.kleinunternehmer = j.contains("kleinunternehmer") && j["kleinunternehmer"].is_boolean() && j["kleinunternehmer"].get<bool>();
    if (ansprechpartner)
        *ansprechpartner = feld("ansprechpartner");
    return p;
}

// The rate a dealer's document applies: none without self-billing or for a Kleinunternehmer.
double satz_fuer(const Aussteller& aussteller, const Haendler& h)
{
    return h.gutschriftverfahren && !h.kleinunternehmer ? aussteller.satz : 0.0;
}

// The mandatory data missing for the dealer's document: the parties' (fehlende_angaben) and the
// settlement's service period.
std::vector<std::string> fehlt_fuer(const Aussteller& aussteller, const Haendler& h, const AbrechnungZeile& a)
{
    // The texts are collected rather than thrown: the candidate list shows them, and issuing joins
    // them into one message.
    std::vector<std::string> fehlt = fehlende_angaben(aussteller.partei, partei_aus(h), h.gutschriftverfahren);
    // Every Gutschrift is also an e-invoice, which asks for the dealer's contact.
    if (h.gutschriftverfahren)
        for (std::string& f : erechnung_fehlende_angaben(partei_aus(h)))
            fehlt.push_back(std::move(f));
    // One missing end of the service period is enough to report it. Dealers without self-billing
    // are not held to it.
    if (h.gutschriftverfahren && (!a.leistung_von || !a.leistung_bis))
        fehlt.push_back(fmt::format("Für die Abrechnung „{}“ fehlt der Leistungszeitraum.", a.titel));
    return fehlt;
}

// Joins with line breaks between the texts and none at the end: {"a", "b"} gives two lines, an
// empty list gives an empty string.
std::string zeilen(const std::vector<std::string>& texte)
{
    std::string text;
    for (const std::string& t : texte)
        text += (text.empty() ? "" : "\n") + t;
    return text;
}

// The document's files, each named.
std::vector<Dokument> zeichnen(const DokumentErzeuger& erzeuger, const GutschriftBeleg& beleg)
{
    std::vector<Dokument> dateien = erzeuger(beleg);
    // Only files the producer left unnamed get the standard name, with the file's art as its
    // extension. A name set by the producer, as mit_erechnung does for its XML, is kept.
    for (Dokument& d : dateien)
        if (d.dateiname.empty())
            d.dateiname = dokument_dateiname(beleg, d.art);
    return dateien;
}

// A stored Gutschrift or plain statement as its document was built: parties from the copy kept
// with it, positions with the payouts it settled.
GutschriftBeleg beleg_von(const GutschriftZeile& g, const std::vector<PositionsZeile>& positionen,
                          const std::string& titel)
{
    // Number, dates, rate and parties come from the row, not from the present settings or dealer
    // record, so later changes to those do not alter the rebuilt document. The title is the
    // caller's.
    GutschriftAngaben a;
    a.art = beleg_art(g.art);
    a.nummer = g.nummer;
    a.datum = g.ausgestellt;
    a.leistung_von = g.leistung_von.value_or("");
    a.leistung_bis = g.leistung_bis.value_or("");
    a.titel = titel;
    a.aussteller = partei_lesen(g.aussteller_json);
    a.leistender = partei_lesen(g.empfaenger_json, &a.ansprechpartner);
    a.satz = g.satz;
    a.haendler_nummer = std::to_string(g.haendler_id);
    // The amounts are computed anew from the positions, not copied from the row. That is why
    // cancelling can compare them with the stored ones.
    return gutschrift_bauen(a, positionen);
}

} // namespace

// ---- Candidates ----

std::vector<AusstellKandidat> ausstell_kandidaten(const Abrechnungssitzung& sitzung, const Aussteller& aussteller)
{
    // Both are needed below: the id for the store's query, the settlement itself for the check of
    // its service period.
    if (!sitzung.aid() || !sitzung.abrechnung())
        return {};
    std::unordered_map<std::int64_t, AusstellKandidat> je_haendler;
    // One pass over the positions sums up each dealer's open ones. Settled positions and those
    // without a dealer are skipped. Until the tax is worked out, betraege.netto serves as the
    // running sum, so the other amounts are not valid yet.
    for (const PositionsZeile& p : sitzung.positionen()) {
        if (p.abgerechnet() || p.haendler_id == UNZUGEORDNET)
            continue;
        AusstellKandidat& k = je_haendler[p.haendler_id];
        k.haendler_id = p.haendler_id;
        ++k.positionen;
        k.betraege.netto += p.betrag;
        k.auffaellige += auffaellig(p) ? 1 : 0;
    }
    const std::map<std::int64_t, GutschriftKurz> bisher = sitzung.db().gutschriften_der_abrechnung(*sitzung.aid());
    std::vector<AusstellKandidat> liste;
    for (const Haendler& h : sitzung.haendler_liste()) {
        // A dealer with nothing open gets no entry. Going through the dealer list also means that
        // a sum whose dealer is not in that list does not appear.
        const auto it = je_haendler.find(h.id);
        if (it == je_haendler.end())
            continue;
        AusstellKandidat k = std::move(it->second);
        k.name = h.name;
        k.gutschriftverfahren = h.gutschriftverfahren;
        k.satz = satz_fuer(aussteller, h);
        const Cent netto = k.betraege.netto;
        // Without self-billing the payout is shown untaxed: a net of 12000 becomes {12000, 0,
        // 12000}. With it, steuer_berechnen gets the shop's rate and the Kleinunternehmer mark
        // separately.
        k.betraege = h.gutschriftverfahren ? steuer_berechnen(netto, aussteller.satz, h.kleinunternehmer)
                                           : Steuerbetraege{netto, 0, netto};
        // Missing data does not remove the candidate; it is listed with him.
        // gutschriften_ausstellen repeats the check and refuses.
        k.fehlt = fehlt_fuer(aussteller, h, *sitzung.abrechnung());
        for (const auto& [id, g] : bisher)
            if (g.haendler_id == h.id)
                k.bisher.push_back(g);
        liste.push_back(std::move(k));
    }
    // Sorted by name regardless of case. Equal names fall back to the dealer id, so the order does
    // not change between calls.
    std::sort(liste.begin(), liste.end(), [](const AusstellKandidat& a, const AusstellKandidat& b) {
        const QString x = QString::fromStdString(a.name).toLower();
        const QString y = QString::fromStdString(b.name).toLower();
        return x != y ? x < y : a.haendler_id < b.haendler_id;
    });
    return liste;
}

// ---- Issuing and cancelling ----

// No undo step: an issued number may be neither taken back nor given again.  The steps recorded
// before stay; undoing one that touches the settled positions is refused by the store.
Ausstellung gutschriften_ausstellen(Abrechnungssitzung& sitzung, const std::vector<std::int64_t>& haendler_ids,
                                    const std::string& datum, const Aussteller& aussteller,
                                    const DokumentErzeuger& erzeuger)
{
    // Nothing open or nobody chosen returns an empty result without calling the store, so no
    // number is used.
    if (!sitzung.aid() || haendler_ids.empty())
        return {};
    Datenbank& db = sitzung.db();
    // Everything missing, for all chosen dealers at once, before the first number is drawn.
    if (const std::optional<AbrechnungZeile> a = db.abrechnung(*sitzung.aid())) {
        std::vector<std::string> fehlt;
        // Data missing on the shop's side is reported for each dealer with the same text. The set
        // keeps the first of each: three chosen dealers and one missing shop entry give one line,
        // not three.
        std::unordered_set<std::string> gesehen;
        // An id without a dealer record is passed over here, and its handling is left to the
        // store's call below.
        for (const std::int64_t id : haendler_ids)
            if (const std::optional<Haendler> h = db.haendler(id))
                for (std::string& f : fehlt_fuer(aussteller, *h, *a))
                    if (gesehen.insert(f).second)
                        fehlt.push_back(std::move(f));
        if (!fehlt.empty())
            throw UngueltigerWert(zeilen(fehlt));
    }

    // The store calls this for a dealer's document once it has a number, a date and the positions
    // to settle. Throwing from it is how a document is refused. It captures local variables by
    // reference, so it must not be kept beyond this call.
    const GutschriftBauen bauen = [&](const GutschriftEntwurf& e) {
        // The dealer as the transaction reads him: what was checked above may have changed.
        if (const std::vector<std::string> fehlt = fehlt_fuer(aussteller, e.haendler, e.abrechnung); !fehlt.empty())
            throw UngueltigerWert(zeilen(fehlt));
        GutschriftAngaben a;
        a.art = beleg_art(e.art);
        a.nummer = e.nummer;
        a.datum = e.datum;
        a.leistung_von = e.abrechnung.leistung_von.value_or("");
        a.leistung_bis = e.abrechnung.leistung_bis.value_or("");
        a.titel = e.abrechnung.titel;
        a.aussteller = aussteller.partei;
        a.leistender = partei_aus(e.haendler);
        a.ansprechpartner = e.haendler.ansprechpartner;
        a.satz = satz_fuer(aussteller, e.haendler);
        a.haendler_nummer = std::to_string(e.haendler.id);
        // Printed amounts and stored amounts come from this one object. Computing the row's values
        // separately could let the two drift apart.
        const GutschriftBeleg beleg = gutschrift_bauen(a, e.positionen);
        GutschriftInhalt inhalt;
        inhalt.netto = beleg.betraege.netto;
        inhalt.satz = a.satz;
        inhalt.ust = beleg.betraege.umsatzsteuer;
        inhalt.brutto = beleg.betraege.brutto;
        // Copies of both parties as they are now. beleg_von reads them when the document is
        // rebuilt or cancelled, so they have to hold the same data as the printed document.
        inhalt.aussteller_json = partei_json(a.aussteller);
        inhalt.empfaenger_json = partei_json(a.leistender, &a.ansprechpartner);
        // The files are drawn last, from the finished document with its number, and handed to the
        // store together with the amounts.
        inhalt.dokumente = zeichnen(erzeuger, beleg);
        return inhalt;
    };
    Ausstellung ergebnis;
    // The only call here that changes the store. An exception from bauen passes through it to the
    // caller, and no result is built.
    ergebnis.gutschriften = db.gutschriften_ausstellen(*sitzung.aid(), haendler_ids, datum, bauen);
    std::int64_t anzahl = 0;
    for (const GutschriftZeile& g : ergebnis.gutschriften)
        anzahl += g.positionen;
    // The change covers everything and counts the positions settled over all documents, for
    // example 5 for two documents with 2 and 3 positions.
    ergebnis.aenderung = Aenderung{Aenderung::Art::Alles, {}, anzahl, 0};
    return ergebnis;
}

// No undo step either: the cancellation is a document with a number of its own.
Stornierung gutschrift_stornieren(Abrechnungssitzung& sitzung, std::int64_t gutschrift_id, const std::string& datum,
                                  const DokumentErzeuger& erzeuger)
{
    // For a cancellation the draft must carry the original document, which is dereferenced without
    // a check. Its positions are those the original settled.
    const GutschriftBauen bauen = [&](const GutschriftEntwurf& e) {
        const GutschriftZeile& o = *e.original;
        GutschriftBeleg original = beleg_von(o, e.positionen, e.abrechnung.titel);
        // What the e-invoice asks and a copy from before it did not keep, the dealer's record gives now.
        for (const auto& [feld, jetzt] : {std::pair{&original.leistender.telefon, &e.haendler.telefon},
                                          std::pair{&original.leistender.email, &e.haendler.email},
                                          std::pair{&original.leistender.iban, &e.haendler.iban},
                                          std::pair{&original.leistender.bic, &e.haendler.bic}})
            if (feld->empty())
                *feld = *jetzt;
        // The cancellation must reverse exactly what was booked. If the rebuilt positions give
        // 11900 gross and the row says 11800, nothing is cancelled, as the drawn document and the
        // stored amounts would disagree.
        if (original.betraege != Steuerbetraege{o.netto, o.ust, o.brutto})
            throw UngueltigerWert(fmt::format("„{}“ wurde nicht storniert: ihre gespeicherten Positionen ergeben nicht "
                                              "ihre Beträge.",
                                              o.bezeichnung()));
        // The amounts change sign, the rate does not: 10000 net, 1900 tax and 11900 gross become
        // -10000, -1900 and -11900. They are taken from the row, so original and cancellation add
        // up to zero.
        GutschriftInhalt inhalt{-o.netto, o.satz, -o.ust, -o.brutto, o.aussteller_json, o.empfaenger_json, {}};
        // A dealer's own invoice is his document: its cancellation has no file of ours.
        if (o.art == DokumentArt::Gutschrift)
            inhalt.dokumente = zeichnen(erzeuger, storno_bauen(original, e.nummer, e.datum));
        return inhalt;
    };
    Stornierung ergebnis;
    ergebnis.storno = sitzung.db().gutschrift_stornieren(gutschrift_id, datum, bauen);
    // A document of a settlement that is not open can be cancelled too. The session's own
    // positions are then not concerned, and the change is reported as Nichts.
    const bool offene = sitzung.aid() && *sitzung.aid() == ergebnis.storno.abrechnung_id;
    ergebnis.aenderung = Aenderung{offene ? Aenderung::Art::Alles : Aenderung::Art::Nichts, {},
                                   ergebnis.storno.positionen, 0};
    return ergebnis;
}

// ---- The list and the files ----

std::vector<GutschriftZeile> gutschriften(const Abrechnungssitzung& sitzung, const GutschriftFilter& filter)
{
    return sitzung.db().gutschriften(filter);
}

std::vector<Dokument> dokumente(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id)
{
    return sitzung.db().gutschrift_dokumente(gutschrift_id);
}

// Writes the stored bytes to a temporary file, reads them back and lets ersetze_vollstaendig put
// it in place of the target. Exceptions thrown inside the callback name the target, not the
// temporary file.
fs::path dokument_speichern(const Dokument& dokument, const fs::path& ziel)
{
    export_datei::ersetze_vollstaendig(ziel, [&](const fs::path& temp) {
        const auto fehler = [&](const char* was) {
            return ExportFehler(fmt::format("Die Datei „{}“ konnte nicht geschrieben werden{}.", utf8_aus_pfad(ziel), was),
                                ziel, false);
        };
        export_datei::ganz_schreiben(temp, ziel, dokument.bytes);
        // Read back before it replaces anything: what is renamed over the target is the stored
        // document, byte for byte.
        std::ifstream ein(temp, std::ios::binary);
        const std::string gelesen((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
        // The iterators read past the stream's state, so this catches a file that could not be
        // opened: it has the fail bit but not the end bit. A short or altered read is found by the
        // comparison that follows.
        if (!ein.good() && !ein.eof())
            throw fehler(" (sie ließ sich nicht zurücklesen)");
        if (gelesen != dokument.bytes)
            throw fehler(" (zurückgelesen weicht sie vom gespeicherten Beleg ab)");
    });
    return ziel;
}

// For the dealer "Nord GmbH", the title "März" and the number 7, the stem is "Nord GmbH - März -
// Gutschrift 7". Without a title that part and its dash are dropped. The extension is passed
// without a dot.
std::string dokument_dateiname(const GutschriftBeleg& beleg, const std::string& endung)
{
    std::string stamm = beleg.leistender.name;
    if (!beleg.beleg.titel.empty())
        stamm += " - " + beleg.beleg.titel;
    switch (beleg.art) {
    case GutschriftArt::Gutschrift:
        stamm += " - Gutschrift " + beleg.nummer;
        break;
    case GutschriftArt::Storno:
        stamm += " - Storno-Gutschrift " + beleg.nummer;
        break;
    // The plain statement's name carries no number, so two of them for the same dealer and title
    // get the same name here.
    case GutschriftArt::Abrechnung:
        stamm += " - Abrechnung";
        break;
    }
    // dateiname() gets the stem alone; the extension is added afterwards and stays as passed.
    return dateiname(stamm) + "." + endung;
}

// Wraps a producer in another that adds the e-invoice files, so the issuing code needs no
// knowledge of them. Which files are added depends on wahl.
DokumentErzeuger mit_erechnung(DokumentErzeuger pdf, ERechnungWahl wahl)
{
    // Producer and choice are held by value, since the returned function outlives this call.
    return [pdf = std::move(pdf), wahl](const GutschriftBeleg& beleg) {
        std::vector<Dokument> dateien = pdf(beleg);
        // A dealer without self-billing invoices the shop himself: no e-invoice of ours.
        if (beleg.art == GutschriftArt::Abrechnung)
            return dateien;
        // Checked before any XML is built. It covers cancellations as well, which do not pass
        // through fehlt_fuer.
        if (const std::vector<std::string> fehlt = erechnung_fehlende_angaben(beleg.leistender); !fehlt.empty())
            throw UngueltigerWert(zeilen(fehlt));
        const auto gedruckt = std::find_if(dateien.begin(), dateien.end(), [](const Dokument& d) { return d.art == "pdf"; });
        if (wahl.xrechnung) {
            std::optional<ERechnungAnhang> anhang;
            // The list attached is the printed PDF as it is at this point, before the ZUGFeRD step
            // below replaces its bytes. Swapping the two steps would put the version with embedded
            // XML into the XRechnung. The bytes are passed on here, ahead of the push_back that
            // may invalidate gedruckt.
            if (wahl.positionsliste && gedruckt != dateien.end())
                anhang = ERechnungAnhang{dateiname("Positionsliste " + beleg.nummer) + ".pdf", "Positionsliste",
                                         "application/pdf", gedruckt->bytes};
            dateien.push_back({"xml", dokument_dateiname(beleg, "xml"),
                               erechnung_xml(beleg, ERechnungProfil::XRechnung, anhang)});
        }
        // The PDF is the document itself: its Factur-X XML carries no copy of it.
        if (wahl.zugferd) {
            // Searched again because the push_back above may have moved the vector's storage and
            // left gedruckt dangling. Without a PDF among the files this step does nothing.
            const auto pdf_datei = std::find_if(dateien.begin(), dateien.end(), [](const Dokument& d) { return d.art == "pdf"; });
            if (pdf_datei != dateien.end())
                pdf_datei->bytes = zugferd_pdf(pdf_datei->bytes, erechnung_xml(beleg, ERechnungProfil::FacturX));
        }
        return dateien;
    };
}

// Rebuilds the document from the stored rows without writing anything; empty when the id, or the
// original of a cancellation, is not found.
std::optional<GutschriftBeleg> gutschrift_beleg(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id)
{
    const Datenbank& db = sitzung.db();
    const std::optional<GutschriftZeile> g = db.gutschrift(gutschrift_id);
    if (!g)
        return std::nullopt;
    const std::optional<AbrechnungZeile> a = db.abrechnung(g->abrechnung_id);
    // The settlement's present title comes first, the one in the document row is used when the
    // settlement is not found.
    const std::string titel = a ? a->titel : g->abrechnung_titel;
    // A cancellation is derived from its original. If document 12 cancels document 9, the
    // positions and parties are read from 9, while number and date come from 12.
    if (g->art != DokumentArt::Storno || !g->storno_zu)
        return beleg_von(*g, db.gutschrift_positionen(gutschrift_id), titel);
    const std::optional<GutschriftZeile> o = db.gutschrift(*g->storno_zu);
    if (!o)
        return std::nullopt;
    return storno_bauen(beleg_von(*o, db.gutschrift_positionen(o->id), titel), g->nummer, g->ausgestellt);
}

// ---- What the window shows ----

const GutschriftKurz* Abrechnungsstand::von(const PositionsZeile& p) const
{
    // The pointer leads into this object's own map: it is valid as long as the Abrechnungsstand
    // lives and the entry is not removed. An unsettled position and an id not in the map both give
    // null.
    if (!p.gutschrift_id)
        return nullptr;
    const auto it = gutschriften.find(*p.gutschrift_id);
    return it != gutschriften.end() ? &it->second : nullptr;
}

// The dealer's documents in order of their id, separated by ", "; empty when he has none.
// Gutschriften appear with their bare number, other kinds with their full designation.
std::string Abrechnungsstand::nummern_von(std::int64_t haendler_id) const
{
    std::string text;
    for (const auto& [id, g] : gutschriften)
        if (g.haendler_id == haendler_id)
            text += (text.empty() ? "" : ", ") + (g.art == DokumentArt::Gutschrift ? g.nummer : g.bezeichnung());
    return text;
}

Abrechnungsstand abrechnungsstand(const Abrechnungssitzung& sitzung)
{
    Abrechnungsstand stand;
    // Without an open settlement the map stays empty, and von() then returns null for whatever
    // position is asked.
    if (sitzung.aid())
        stand.gutschriften = sitzung.db().gutschriften_der_abrechnung(*sitzung.aid());
    return stand;
}

std::map<std::int64_t, AbrechnungStatus> abrechnung_stati(const Abrechnungssitzung& sitzung)
{
    return sitzung.db().abrechnung_stati();
}

void abgerechnete_ablehnen(const Abrechnungssitzung& sitzung, const std::vector<std::int64_t>& pids)
{
    // Ids the session does not hold are ignored, as are open positions. The store is asked only
    // when at least one settled position is among them, so the usual case costs no query.
    std::vector<std::int64_t> abgerechnete;
    for (const std::int64_t id : pids)
        if (const PositionsZeile* p = sitzung.position(id); p && p->abgerechnet())
            abgerechnete.push_back(id);
    // The message names the documents as the store holds them.
    if (!abgerechnete.empty())
        sitzung.db().abgerechnete_ablehnen(abgerechnete);
}

HaendlerVerwendung haendler_verwendung(const Abrechnungssitzung& sitzung, std::int64_t haendler_id)
{
    const Datenbank& db = sitzung.db();
    const Datenbank::Verwendung v = db.haendler_verwendung(haendler_id);
    HaendlerVerwendung h;
    h.dokumente = v.dokumente;
    for (const auto& [aid, anzahl] : v.positionen) {
        const std::optional<AbrechnungZeile> a = db.abrechnung(aid);
        // A settlement that cannot be found is still listed with its id and count, but with an
        // empty title, so the use of the dealer is not understated.
        h.abrechnungen.push_back({aid, a ? a->titel : std::string(), anzahl});
    }
    return h;
}

} // namespace vardelo
