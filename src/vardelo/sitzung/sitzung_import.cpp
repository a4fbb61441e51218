// The session's import: statement files read and stored one by one into the open settlement,
// with the question before a file imported before and a line of the report per file.
#include "vardelo/sitzung/abrechnungssitzung.hpp"

#include "vardelo/fehler.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/pfad.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>

namespace vardelo {

namespace {

std::string titel_liste(const std::vector<std::string>& titel)
{
    std::string text;
    for (const std::string& t : titel)
        text += (text.empty() ? "" : ", ") + t;
    return text;
}

// Without a line break find returns npos, and substr then takes the whole text.
std::string erste_zeile(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// How many bytes of a file one statement row takes, roughly: for the bar while a file is read.
double bytes_je_zeile(const std::filesystem::path& pfad)
{
    // Lower case, so that ".XLSX" counts like ".xlsx". The lambda takes unsigned char because
    // std::tolower is undefined for negative values, which the bytes of an umlaut can be as plain
    // char.
    std::string endung = utf8_aus_pfad(pfad.extension());
    std::transform(endung.begin(), endung.end(), endung.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // These two are zip archives, so a row takes fewer bytes on disk.
    if (endung == ".xlsx" || endung == ".xlsm")
        return 60;
    if (endung == ".xls")
        return 120;
    return 150;
}

// "36 von 40 Positionen", "1 von 40 Positionen".
std::string von_gesamt(std::size_t n, std::size_t gesamt)
{
    return fmt::format("{} von {} Positionen", n, gesamt);
}

// The note of the report line for the file's repeated rows, and what its entry keeps.
struct WiederholtVermerk {
    std::string hinweis;
    // Empty means that nothing of the file is stored: importieren goes by this to skip the file.
    std::string datei;
};

// Words the outcome for both places, the report line and the file's entry. The verbs follow the
// number of repeated rows, with the singular just for 1.
WiederholtVermerk vermerk(WiederholtAntwort antwort, const WiederholungsFrage& f)
{
    const std::string orte = fundorte_text(f.fundorte);
    const bool eine = f.wiederholt == 1;
    const std::string stand = eine ? "1 Position stand" : fmt::format("{} Positionen standen", f.wiederholt);
    switch (antwort) {
    case WiederholtAntwort::NurNeue:
        // With 36 of 40 rows repeated, 4 are left to store. With 40 of 40 nothing is left, and the
        // file ends up in the "übersprungen" text below although the answer was not to skip.
        if (f.wiederholt < f.gesamt)
            return {fmt::format("{} schon in {} und {} nicht übernommen", stand, orte, eine ? "wurde" : "wurden"),
                    fmt::format("Nur neue übernommen: {} standen schon in {}", von_gesamt(f.wiederholt, f.gesamt),
                                orte)};
        break;
    case WiederholtAntwort::Alle:
        return {fmt::format("{} schon in {} und {} trotzdem übernommen", stand, orte, eine ? "wurde" : "wurden"),
                fmt::format("Alle übernommen: {} standen schon in {}", von_gesamt(f.wiederholt, f.gesamt), orte)};
    case WiederholtAntwort::Ueberspringen:
        break;
    }
    // Nothing of the file is stored: skipped, or nothing new in it.
    return {fmt::format("übersprungen: {} {} schon in {}", von_gesamt(f.wiederholt, f.gesamt),
                        eine ? "steht" : "stehen", orte),
            {}};
}

} // namespace

// Expects the places grouped by settlement: only neighbours with the same abrechnung_id are put
// together, so a settlement whose files lie apart in the list would be named more than once.
std::string fundorte_text(const std::vector<Fundort>& fundorte)
{
    // Per settlement its files; a long list of weekly files is cut after three.
    constexpr std::size_t HOECHSTENS = 3;
    std::vector<std::string> teile;
    for (std::size_t i = 0; i < fundorte.size();) {
        std::size_t ende = i;
        while (ende < fundorte.size() && fundorte[ende].abrechnung_id == fundorte[i].abrechnung_id)
            ++ende;
        std::string dateien;
        // With five files in one settlement the first three are named and "und 2 weiteren"
        // follows; with exactly three nothing is added.
        for (std::size_t k = i; k < ende && k < i + HOECHSTENS; ++k)
            dateien += fmt::format("{}„{}“", k == i ? "" : ", ", fundorte[k].dateiname);
        if (ende - i > HOECHSTENS)
            dateien += fmt::format(" und {} weiteren", ende - i - HOECHSTENS);
        teile.push_back(fmt::format("„{}“ (aus {})", fundorte[i].titel, dateien));
        i = ende;
    }
    std::string text;
    // Two parts become "A und B", three "A, B und C".
    for (std::size_t i = 0; i < teile.size(); ++i)
        text += (i == 0 ? "" : i + 1 == teile.size() ? " und " : ", ") + teile[i];
    return text;
}

std::string WiederholungsFrage::text() const
{
    const bool eine = wiederholt == 1;
    return fmt::format("{} aus „{}“ {} schon in {}\n\nDoppelt übernommen {} sie zweimal ausgezahlt.",
                       von_gesamt(wiederholt, gesamt), name, eine ? "steht" : "stehen", fundorte_text(fundorte),
                       eine ? "würde" : "würden");
}

// Takes the files in the order given and returns one report line for each, whether stored, skipped
// or failed. nullopt means that no settlement is open or that vorbei() ended the run; files stored
// before that are not taken back here, only their report is dropped. positionen_ is not refreshed
// here, so the caller has to read the settlement again.
std::optional<std::vector<BerichtZeile>>
Abrechnungssitzung::importieren(const std::vector<std::filesystem::path>& dateien, const ImportRueckfragen& fragen)
{
    if (!aid_)
        return std::nullopt;
    // Every callback may be unset. vorbei ends the run at once without a report and is asked again
    // after each call that may have let the window act; abgebrochen lets the run go on to the end,
    // with a line for every remaining file.
    const auto vorbei = [&] { return fragen.vorbei && fragen.vorbei(); };
    const auto abgebrochen = [&] { return fragen.abgebrochen && fragen.abgebrochen(); };
    const auto melden = [&](const ImportFortschritt& stand) {
        if (fragen.fortschritt)
            fragen.fortschritt(stand);
    };
    std::vector<BerichtZeile> zeilen;
    const int n = static_cast<int>(dateien.size());
    bool abbruch = false;
    for (int i = 0; i < n; ++i) {
        const std::filesystem::path& pfad = dateien[static_cast<std::size_t>(i)];
        const std::string name = utf8_aus_pfad(pfad.filename());
        BerichtZeile zeile{name, NICHT_GELESEN, 0, 0, {}};
        if (abbruch) {
            zeile.hinweis = "abgebrochen";
            zeilen.push_back(std::move(zeile));
            continue;
        }
        // Each file has an equal share of the bar whatever its size: the third of four starts at 2
        // / 4 = 0.5.
        const double anteil = static_cast<double>(i) / n;
        ImportFortschritt stand{i, n, name, std::nullopt, false, anteil};
        melden(stand);
        if (vorbei())
            return std::nullopt;

        // Each file on its own: read, ask when known, store whole.
        std::error_code groesse_fehler;
        // The overload with an error code does not throw. On failure its return value is no size
        // and must not be used: 0 takes its place, and max makes that 1.0, so the division below
        // never has a zero divisor.
        const auto groesse = std::filesystem::file_size(pfad, groesse_fehler);
        const double erwartet =
            std::max(1.0, (groesse_fehler ? 0.0 : static_cast<double>(groesse)) / bytes_je_zeile(pfad));
        std::optional<ImportErgebnis> gelesen;
        // A file that fails costs only its own report line, and the next one is still read.
        // Handlers are tried in order, so std::exception has to stay last or it would take the
        // more specific ones' place.
        try {
            gelesen = lies_datei(pfad, [&](std::size_t gelesene) {
                ImportFortschritt lesend = stand;
                lesend.zeilen = gelesene;
                // The expected row count is an estimate and can be too low, so reading stops at 95
                // % of the file's share: the third of four files gets no further than 0.5 + 0.95 /
                // 4 = 0.7375.
                lesend.anteil = anteil + std::min(0.95, static_cast<double>(gelesene) / erwartet) / n;
                melden(lesend);
            });
        } catch (const ImportFehler& e) {
            zeile.hinweis = erste_zeile(e.what());
        } catch (const LeseFehler& e) {
            zeile.hinweis = std::string("Fehler: ") + e.what();
        } catch (const UngueltigerWert& e) {
            zeile.hinweis = std::string("Fehler: ") + e.what();
        } catch (const std::bad_alloc&) {
            zeile.hinweis = "Fehler: Für diese Datei reicht der Arbeitsspeicher nicht.";
        } catch (const std::filesystem::filesystem_error&) {
            zeile.hinweis = "Fehler: Die Datei kann nicht gelesen werden.";
        } catch (const std::exception& e) {
            zeile.hinweis = std::string("Fehler: ") + e.what();
        }
        if (vorbei())
            return std::nullopt;
        // A cancel while this file was read: it is still stored, the rest not.
        abbruch = abbruch || abgebrochen();
        // Still empty only if reading threw; the hint is already set by then.
        if (!gelesen) {
            zeilen.push_back(std::move(zeile));
            continue;
        }
        zeile.format = gelesen->format;
        // Has to come before the file is stored, because it may change aid_ and abrechnung_. The
        // file then goes into the settlement chosen here, and the files after it start from that
        // one too.
        if (const std::optional<std::string> nicht = in_seinen_monat(name, *gelesen, fragen, abbruch)) {
            if (vorbei())
                return std::nullopt;
            zeile.hinweis = *nicht;
            zeilen.push_back(std::move(zeile));
            continue;
        }
        if (vorbei())
            return std::nullopt;

        // Looked up by the hash of the content, so a renamed file is recognised as well.
        const std::vector<std::string> frueher = db_->datei_schon_importiert(gelesen->sha256);
        if (!frueher.empty()) {
            // After a cancel no more questions.
            if (abbruch) {
                zeile.hinweis = "abgebrochen";
                zeilen.push_back(std::move(zeile));
                continue;
            }
            // Without a callback the answer is no: a known file is not stored a second time
            // unasked.
            const bool nochmal = fragen.nochmal && fragen.nochmal(name, frueher);
            if (vorbei())
                return std::nullopt;
            if (!nochmal) {
                zeile.hinweis = "übersprungen (bereits importiert)";
                zeilen.push_back(std::move(zeile));
                continue;
            }
        }

        // A file not known as a whole may still repeat rows of others (a monthly list over its
        // weekly lists): asked once, before anything of it is stored.
        Uebernahme uebernahme;
        std::optional<WiederholtVermerk> wiederholt;
        // For a file known as a whole the user has just said yes to importing it again, so its
        // rows are not asked about once more.
        if (frueher.empty()) {
            uebernahme.wiederholungen = db_->wiederholungen(*gelesen);
            if (!uebernahme.wiederholungen.leer()) {
                // A file read before the cancel is stored only if that needs no question; this one
                // would need one.
                if (abbruch) {
                    zeile.hinweis = "abgebrochen";
                    zeilen.push_back(std::move(zeile));
                    continue;
                }
                const WiederholungsFrage frage{name, uebernahme.wiederholungen.anzahl(), gelesen->positionen.size(),
                                               uebernahme.wiederholungen.fundorte};
                // Without a callback the repeated rows are left out, which avoids paying them
                // twice.
                const WiederholtAntwort antwort =
                    fragen.wiederholt ? fragen.wiederholt(frage) : WiederholtAntwort::NurNeue;
                if (vorbei())
                    return std::nullopt;
                wiederholt = vermerk(antwort, frage);
                if (wiederholt->datei.empty()) {
                    zeile.hinweis = wiederholt->hinweis;
                    zeilen.push_back(std::move(zeile));
                    continue;
                }
                // Skipping has already left the loop through the empty datei, so just Alle and
                // NurNeue get here.
                uebernahme.art = antwort == WiederholtAntwort::Alle ? Uebernahme::Art::Alle : Uebernahme::Art::NurNeue;
                uebernahme.vermerk = wiederholt->datei;
            }
        } else {
            uebernahme.vermerk = fmt::format("Noch einmal importiert, bereits in: {}", titel_liste(frueher));
        }

        stand.speichern = true;
        // Goes on where the cap on reading ended, so the bar does not jump back.
        stand.anteil = anteil + 0.95 / n;
        melden(stand);
        if (vorbei())
            return std::nullopt;
        // A cancel noticed here no longer holds up this file, only the ones after it.
        abbruch = abbruch || abgebrochen();
        zeile.anzahl = db_->importieren(*aid_, *gelesen, uebernahme);
        zeile.abrechnung = abrechnung_ ? abrechnung_->titel : std::string();
        // All rows read are added up first, and those left out come off again: 400 € read with 350
        // € of it repeated leaves 50 €. With Alle nothing comes off, as every row was taken.
        for (const Position& p : gelesen->positionen)
            zeile.summe += p.betrag_cent;
        if (uebernahme.art == Uebernahme::Art::NurNeue)
            for (const Wiederholungen::Zeile& w : uebernahme.wiederholungen.zeilen)
                zeile.summe -= gelesen->positionen[w.position].betrag_cent;
        // Warnings come first, then the note on repeated rows, separated by "; ". "OK" stands only
        // where there is neither.
        for (const std::string& w : gelesen->warnungen)
            zeile.hinweis += (zeile.hinweis.empty() ? "" : "; ") + w;
        if (wiederholt)
            zeile.hinweis += (zeile.hinweis.empty() ? "" : "; ") + wiederholt->hinweis;
        if (zeile.hinweis.empty())
            zeile.hinweis = "OK";
        zeilen.push_back(std::move(zeile));
        // Asked again after storing, so that a cancel during it is not lost for the next file.
        abbruch = abbruch || abgebrochen();
    }
    return zeilen;
}

// Groups the positions without a dealer by provider and identifier together, as the same
// identifier under two providers makes two entries. The ordered map returns them sorted by
// provider, then identifier.
std::vector<UnzugeordneteKennung> Abrechnungssitzung::unzugeordnete_kennungen() const
{
    std::map<std::pair<std::string, std::string>, UnzugeordneteKennung> je_kennung;
    for (const PositionsZeile& p : positionen_) {
        if (p.haendler_id != UNZUGEORDNET)
            continue;
        UnzugeordneteKennung& e = je_kennung[{p.anbieter, p.kennung}];
        // A count of 0 marks an entry the map has just created.
        if (e.anzahl == 0) {
            e.anbieter = p.anbieter;
            e.kennung = p.kennung;
        }
        ++e.anzahl;
        // Adds up betrag_orig, whereas haendler_mit_positionen adds up betrag.
        e.summe += p.betrag_orig;
    }
    std::vector<UnzugeordneteKennung> liste;
    liste.reserve(je_kennung.size());
    for (auto& [schluessel, eintrag] : je_kennung)
        liste.push_back(std::move(eintrag));
    return liste;
}

} // namespace vardelo
