#include "vardelo/start/pruefen.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vardelo/db/positionszeile.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/fehler.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/importer/position_felder.hpp"
#include "vardelo/pfad.hpp"

namespace vardelo {

namespace {

using Json = nlohmann::ordered_json;

const char* const AUFRUF =
    "Aufruf: vardelo --pruefen DATEI [DATEI ...] [--kurz] [--xlsx ZIEL]\n"
    "Liest Abrechnungsdateien (CSV, XLSX, XLS), ohne sie zu importieren, und gibt je Datei eine\n"
    "Zeile JSON aus: die gelesenen Positionen oder den Fehler.  Mit --kurz nur Anzahl und Summe.\n"
    "Mit --xlsx ZIEL zusätzlich alle gelesenen Positionen als Arbeitsmappe im Händlerformat.\n"
    "Exit-Status: 0 alle Dateien gelesen, 1 mindestens eine Datei fehlerhaft, 2 Aufruffehler.\n";

// The stored text with JavaScript's words for non-finite numbers (NaN, Infinity, -Infinity)
// outside strings replaced by null, which JSON has instead.
std::string ohne_nichtendliche(const std::string& text)
{
    std::string aus;
    aus.reserve(text.size());
    bool in_text = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_text) {
            aus += c;
            if (c == '\\' && i + 1 < text.size())
                aus += text[++i];
            else if (c == '"')
                in_text = false;
            continue;
        }
        if (c == '"')
            in_text = true;
        bool ersetzt = false;
        for (const std::string_view wort : {"-Infinity", "Infinity", "NaN"}) {
            if (text.compare(i, wort.size(), wort) == 0) {
                aus += "null";
                i += wort.size() - 1;
                ersetzt = true;
                break;
            }
        }
        if (!ersetzt)
            aus += c;
    }
    return aus;
}

// The row map exactly as the database stores it; JSON has no words for the non-finite
// numbers that the stored text may hold, they become null.
Json roh_objekt(const std::string& roh)
{
    Json objekt = Json::parse(roh, nullptr, false);
    if (!objekt.is_discarded())
        return objekt;
    objekt = Json::parse(ohne_nichtendliche(roh), nullptr, false);
    return objekt.is_discarded() ? Json::object() : objekt;
}

// The fields in the table's order under their names, then the row as read.
Json position_json(const Position& p)
{
    Json j;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        Json& wert = j[std::string(f.name)];
        switch (f.art) {
        case FeldArt::Text:
            wert = p.*f.gelesen;
            break;
        case FeldArt::Datum:
            wert = p.datum ? Json(datum_iso(*p.datum)) : Json(nullptr);
            break;
        case FeldArt::Betrag:
            wert = p.betrag_cent;
            break;
        }
    }
    j["roh"] = roh_objekt(p.roh.json());
    return j;
}

// A read position in the dealer layout: paid out in full, numbered in reading order.
PositionsZeile als_auszahlung(const Position& p, std::int64_t reihenfolge)
{
    PositionsZeile z;
    z.reihenfolge = reihenfolge;
    for (const PositionsFeld& f : POSITIONS_FELDER) {
        switch (f.art) {
        case FeldArt::Text:
            z.*f.gespeichert = p.*f.gelesen;
            break;
        case FeldArt::Datum:
            z.*f.gespeichert = p.datum ? datum_iso(*p.datum) : std::string();
            break;
        case FeldArt::Betrag:
            z.betrag_orig = p.betrag_cent;
            break;
        }
    }
    z.betrag = p.betrag_cent;
    z.prozent = 100.0;
    return z;
}

// The line of a file that failed; an error of one cell adds its place, so that a script can
// point at the cell (blatt null for CSV files).
Json fehler_json(const std::string& datei, const std::exception& e, bool importfehler)
{
    Json zeile{{"datei", datei}, {"fehler", e.what()}, {"importfehler", importfehler}};
    const auto* mit = dynamic_cast<const MitFundstelle*>(&e);
    if (const Fundstelle* ort = mit ? mit->fundstelle() : nullptr) {
        zeile["blatt"] = ort->blatt.empty() ? Json(nullptr) : Json(ort->blatt);
        zeile["zeile"] = ort->zeile;
        zeile["spalte"] = ort->spalte_text();
    }
    return zeile;
}

std::string json_text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The line of a file read in full: the positions are written one after another behind the other
// members, never as one JSON tree, which for 100,000 rows would take some forty times the file's
// size.  The statement is read in full before the line begins; what is made while it is written
// is a position's JSON of a few kilobytes at a time.
void zeile_mit_positionen(std::ostream& aus, const Json& kopf, const ImportErgebnis& ergebnis)
{
    std::string text = json_text(kopf);
    text.pop_back();  // "}": the positions follow as the last member
    aus << text << ",\"positionen\":[";
    bool erste = true;
    for (const Position& p : ergebnis.positionen) {
        text = json_text(position_json(p));
        if (!erste)
            aus << ',';
        aus << text;
        erste = false;
    }
    aus << "]}\n";
}

// Reads one file and writes its JSON line; the positions read are appended to vorschau if given.
// Whether the file was read.
bool datei_pruefen(const std::string& argument, bool kurz, std::ostream& aus,
                   std::vector<PositionsZeile>* vorschau)
{
    const std::filesystem::path pfad = pfad_aus_utf8(argument);
    const std::string datei = utf8_aus_pfad(pfad.filename());
    Json zeile;
    try {
        const ImportErgebnis ergebnis = lies_datei(pfad);
        if (vorschau)
            for (const Position& p : ergebnis.positionen)
                vorschau->push_back(als_auszahlung(p, static_cast<std::int64_t>(vorschau->size()) + 1));
        zeile["datei"] = ergebnis.datei;
        zeile["sha256"] = ergebnis.sha256;
        zeile["format"] = ergebnis.format;
        zeile["warnungen"] = ergebnis.warnungen;
        if (kurz) {
            std::int64_t summe = 0;
            constexpr auto max = std::numeric_limits<std::int64_t>::max();
            constexpr auto min = std::numeric_limits<std::int64_t>::min();
            for (const Position& p : ergebnis.positionen) {
                const std::int64_t b = p.betrag_cent;
                if ((b > 0 && summe > max - b) || (b < 0 && summe < min - b))
                    throw UngueltigerWert("Die Summe der Beträge liegt außerhalb des Zahlenbereichs.");
                summe += b;
            }
            zeile["anzahl"] = ergebnis.positionen.size();
            zeile["summe_cent"] = summe;
            aus << json_text(zeile) << '\n';
        } else {
            zeile_mit_positionen(aus, zeile, ergebnis);
        }
        return true;
    } catch (const ImportFehler& e) {
        zeile = fehler_json(datei, e, true);
    } catch (const LeseFehler& e) {
        zeile = fehler_json(datei, e, false);
    } catch (const UngueltigerWert& e) {
        zeile = fehler_json(datei, e, false);
    } catch (const std::bad_alloc&) {
        // What was read is gone with the stack: the next file has the memory again.
        zeile = fehler_json(
            datei, LeseFehler("Nicht genug Arbeitsspeicher, um „" + datei + "“ zu lesen."), false);
    } catch (const std::exception&) {
        // Never a library's English words in front of the user.
        zeile = fehler_json(datei,
                            LeseFehler("„" + datei +
                                       "“ kann wegen eines unerwarteten Fehlers nicht geprüft werden."),
                            false);
    }
    aus << json_text(zeile) << '\n';
    return false;
}

} // namespace

int pruefen(const std::vector<std::string>& argumente, std::ostream& aus, std::ostream& fehler)
{
    std::vector<std::string> dateien;
    bool kurz = false;
    std::optional<std::string> xlsx_ziel;
    for (std::size_t i = 1; i < argumente.size(); ++i) {
        const std::string& a = argumente[i];
        if (a == "--kurz") {
            kurz = true;
        } else if (a == "--xlsx") {
            if (i + 1 >= argumente.size() || xlsx_ziel) {
                fehler << AUFRUF;
                return 2;
            }
            xlsx_ziel = argumente[++i];
        } else if (a.rfind("--", 0) == 0 || a.empty()) {
            fehler << "Unbekannte Angabe „" << a << "“.\n" << AUFRUF;
            return 2;
        } else {
            dateien.push_back(a);
        }
    }
    if (dateien.empty()) {
        fehler << AUFRUF;
        return 2;
    }
    int status = 0;
    std::vector<PositionsZeile> vorschau;
    for (const std::string& datei : dateien) {
        if (!datei_pruefen(datei, kurz, aus, xlsx_ziel ? &vorschau : nullptr))
            status = 1;
        aus.flush();
    }
    if (xlsx_ziel) {
        try {
            schreibe_xlsx(pfad_aus_utf8(*xlsx_ziel), vorschau, {.kopfzeile = true, .summe = true});
        } catch (const ExportFehler& e) {
            fehler << e.what() << '\n';
            return 1;
        } catch (const UngueltigerWert& e) {
            fehler << e.what() << '\n';
            return 1;
        } catch (const std::bad_alloc&) {
            fehler << "Nicht genug Arbeitsspeicher, um „" << *xlsx_ziel << "“ zu schreiben.\n";
            return 1;
        } catch (const std::exception&) {
            fehler << "„" << *xlsx_ziel
                   << "“ kann wegen eines unerwarteten Fehlers nicht geschrieben werden.\n";
            return 1;
        }
    }
    return status;
}

} // namespace vardelo
