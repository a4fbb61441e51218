#include "vardelo/importer/lesen.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string_view>

#include <QString>

#include "vardelo/pfad.hpp"
#include "vardelo/plattform/sha256.hpp"
#include "vardelo/speicher.hpp"
#include "vardelo/text.hpp"

namespace vardelo {

// ---------------------------------------------------------------- table discovery

namespace {
constexpr std::size_t KOPF_SUCHE_ZEILEN = 40;  // the header must stand in rows 1 to 40
constexpr std::size_t MAX_LEERZEILEN = 20;     // the 21st empty row in a row ends the table
} // namespace

TabellenSuche::TabellenSuche(std::string datei, std::string blatt, std::size_t platz,
                             std::size_t hoechstens, std::size_t text_hoechstens,
                             std::shared_ptr<Textspeicher> texte)
    : datei_(std::move(datei)), blatt_(std::move(blatt)), platz_(std::min(platz, hoechstens)),
      hoechstens_(hoechstens), text_hoechstens_(text_hoechstens),
      texte_(texte ? std::move(texte) : std::make_shared<Textspeicher>())
{
}

void text_zu_viel(const std::string& datei)
{
    throw ImportFehler("„" + datei + "“ ergibt mehr als " + text::gruppiert(MAX_TEXT >> 20) +
                       " MB Text. So große Dateien werden nicht eingelesen; bitte die Abrechnung "
                       "aufteilen.");
}

bool TabellenSuche::kopfzeile_pruefen(const Zeile& zellen)
{
    std::vector<std::string> normiert;
    normiert.reserve(zellen.size());
    for (const auto& zelle : zellen)
        normiert.push_back(_norm(zelle));
    for (const Format* format : FORMATE) {
        if (format->passt(normiert)) {
            format_ = format;
            positionen_.reserve(platz_);
            kopf_.emplace(zellen);
            kopf_texte_.clear();
            for (const auto& zelle : zellen)
                kopf_texte_.emplace_back(ist_null(zelle) ? std::string_view()
                                                         : text::trimme(text_form(zelle)));
            vorlage_ = texte_->aufbewahren(std::make_shared<const RohVorlage>(zellen, blatt_));
            quelle_ = texte_->ablegen(datei_);
            return true;
        }
    }
    return false;
}

bool TabellenSuche::roh_ablegen(const Zeile& zellen, std::size_t rest, Rohzeile& roh)
{
    // The row as read: header text → cell, the later of two equal header texts winning in the
    // earlier one's place.  Only the values are kept; the template adds the keys.
    const std::vector<int>& slot_je_spalte = vorlage_->slot_je_spalte();
    const std::size_t n = std::min(slot_je_spalte.size(), zellen.size());
    roh_spalte_.assign(vorlage_->slot_anzahl(), -1);
    std::size_t hoechstens = vorlage_->fest();
    for (std::size_t spalte = 0; spalte < n; ++spalte) {
        if (const int slot = slot_je_spalte[spalte]; slot >= 0) {
            roh_spalte_[static_cast<std::size_t>(slot)] = static_cast<int>(spalte);
            hoechstens += RohVorlage::hoechstens(zellen[spalte]);
        }
    }

    // Written at the end of the store with room for the longest text the row can give.  A row
    // that could give more than the text the file has left is not written (at the budget's very
    // end this may be a row that would have fitted: a few kilobytes of hundreds of megabytes).
    if (hoechstens > rest)
        return false;
    roh_texte_.assign(zellen.size(), std::string_view());
    char* const anfang = texte_->platz(hoechstens);
    char* aus = anfang;
    const int blatt_slot = vorlage_->blatt_slot();
    for (std::size_t slot = 0; slot < roh_spalte_.size(); ++slot) {
        const int spalte = roh_spalte_[slot];
        if (spalte < 0)
            aus = RohVorlage::fehlt_schreiben(aus);
        else if (static_cast<int>(slot) == blatt_slot)
            aus = RohVorlage::leer_schreiben(aus);  // the sheet's name stands there instead
        else  // a text cell's text is kept as it stands, for the fields to refer to
            aus = RohVorlage::wert_schreiben(aus, zellen[static_cast<std::size_t>(spalte)],
                                             roh_texte_[static_cast<std::size_t>(spalte)]);
    }
    roh = Rohzeile(vorlage_, texte_->behalten(anfang, static_cast<std::size_t>(aus - anfang)));
    return true;
}

std::string TabellenSuche::spaltenkopf(std::size_t spalte) const
{
    return spalte < kopf_texte_.size() ? kopf_texte_[spalte] : std::string();
}

bool TabellenSuche::zeile(Zeile& zellen)
{
    ++zeilen_;
    if (!format_) {
        if (zeilen_ > KOPF_SUCHE_ZEILEN)
            return false;
        if (kopfzeile_pruefen(zellen))
            return true;
        return zeilen_ < KOPF_SUCHE_ZEILEN;
    }
    if (leer_ > MAX_LEERZEILEN)
        return false;
    if (std::all_of(zellen.begin(), zellen.end(), _text_leer)) {
        return ++leer_ <= MAX_LEERZEILEN;
    }
    leer_ = 0;
    Position position;
    const std::size_t vorher = texte_->groesse();
    const std::size_t rest = text_hoechstens_ - text_;
    try {
        // The row as read is kept first, so that the fields that are its texts unchanged can
        // refer to them instead of copies.  A row it does not fit for is refused once the format
        // has had its say (a cell's error comes first, a row it skips is no refusal).
        const bool roh_passt = roh_ablegen(zellen, rest, position.roh);
        if (!format_->zeile(ZeilenMap(*kopf_, zellen, roh_passt ? &roh_texte_ : nullptr), quelle_,
                            *texte_, position)) {
            if (roh_passt)
                texte_->zuruecknehmen(position.roh.werte());
            return true;
        }
        if (positionen_.size() >= hoechstens_)
            throw ImportFehler("„" + datei_ + "“ enthält mehr als " +
                               text::gruppiert(MAX_POSITIONEN) +
                               " Positionen. So große Dateien werden nicht eingelesen; bitte die "
                               "Abrechnung aufteilen.");
        if (!roh_passt || texte_->groesse() - vorher > rest)
            text_zu_viel(datei_);
        text_ += texte_->groesse() - vorher;
    } catch (const FeldFehler& e) {
        // The cell's place: the rows are counted from the sheet's first, as the spreadsheet
        // numbers them.
        const std::size_t spalte = kopf_->spalte(e.feld);
        throw UngueltigerWert(e.what(), Fundstelle{datei_, blatt_, zeilen_, spalte,
                                                   spaltenkopf(spalte)});
    }
    positionen_.push_back(position);
    return true;
}

std::optional<Tabelle> TabellenSuche::ergebnis() &&
{
    if (!format_)
        return std::nullopt;
    // Give back room the guess made that the table did not need, when it is most of it (many
    // small sheets would otherwise each hold a large guess).  Room never written costs address
    // space only, while giving it back moves every position into new pages: a large table
    // within a few times of the guess keeps it.
    if (positionen_.capacity() > 4 * positionen_.size() + 1024)
        positionen_.shrink_to_fit();
    return Tabelle{format_, std::move(positionen_), texte_};
}

std::optional<Tabelle> _tabellen_aus_rows(const std::vector<Zeile>& zeilen,
                                          const std::string& datei, const std::string& blatt)
{
    TabellenSuche suche(datei, blatt);
    for (const Zeile& z : zeilen) {
        Zeile kopie = z;
        if (!suche.zeile(kopie))
            break;
    }
    return std::move(suche).ergebnis();
}

// ---------------------------------------------------------------- reading a file

namespace {

struct BlattTabelle {
    std::string blatt;
    Tabelle tabelle;
};

// Runs the table discovery on every sheet as the reader delivers it.
class DateiLeser : public ZeilenZiel {
public:
    DateiLeser(std::string datei, std::size_t platz, const LeseFortschritt& fortschritt)
        : datei_(std::move(datei)), platz_(platz), fortschritt_(fortschritt ? &fortschritt : nullptr)
    {
    }

    std::vector<std::string> blattnamen;     // every sheet, in order
    std::vector<BlattTabelle> tabellen;       // sheets with a format and positions
    std::shared_ptr<Textspeicher> texte = std::make_shared<Textspeicher>();  // of all of them

    void blatt_beginn(const std::string& name) override
    {
        blattnamen.push_back(name);
        nur_erkennen_ = vodafone_vorn_ && name != blattnamen.front();
        suche_.emplace(datei_, name, nur_erkennen_ ? 0 : platz_, MAX_POSITIONEN - gelesen_,
                       MAX_TEXT - text_, texte);
    }
    bool zeile(Zeile& zellen) override
    {
        // One count and one test per row; the report itself only every LESE_TAKT rows.
        if (fortschritt_ && ++zeilen_ % LESE_TAKT == 0)
            (*fortschritt_)(zeilen_);
        if (!suche_ || !suche_->zeile(zellen))
            return false;
        // Once the first sheet holds a Vodafone table, every other sheet is dropped whatever it
        // holds: it is read only until it shows a table, to be named in the warning.
        return !(nur_erkennen_ && suche_->anzahl() > 0);
    }
    std::string spaltenkopf(std::size_t spalte) const override
    {
        return suche_ ? suche_->spaltenkopf(spalte) : std::string();
    }
    void blatt_ende() override
    {
        if (!suche_)
            return;
        const std::size_t text = suche_->text();
        std::optional<Tabelle> t = std::move(*suche_).ergebnis();
        suche_.reset();
        if (!t || t->positionen.empty())
            return;
        gelesen_ += t->positionen.size();
        text_ += text;
        if (blattnamen.size() == 1 && t->format->key == "vodafone")
            vodafone_vorn_ = true;
        tabellen.push_back(BlattTabelle{blattnamen.back(), std::move(*t)});
    }

private:
    std::string datei_;
    std::size_t platz_;
    std::size_t gelesen_ = 0;  // positions of the sheets before
    std::size_t text_ = 0;     // and their bytes of text
    bool vodafone_vorn_ = false;  // the first sheet holds a Vodafone table
    bool nur_erkennen_ = false;   // the current sheet is dropped in any case
    std::optional<TabellenSuche> suche_;
    const LeseFortschritt* fortschritt_ = nullptr;
    std::size_t zeilen_ = 0;  // rows of all sheets so far
};

// The extension in lower case with its dot, or "" when the name has none.
std::string endung(const std::filesystem::path& pfad)
{
    std::string ext = utf8_aus_pfad(pfad.filename().extension());
    if (ext == ".")
        return {};
    return QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size())).toLower().toStdString();
}

// Room for the positions of a file: a statement row takes some 50 bytes of a file or more,
// compressed or not.  Room that is not used costs address space only; the cap keeps even that
// small.
std::size_t platz_schaetzen(const std::filesystem::path& pfad)
{
    std::error_code fehler;
    const auto groesse = std::filesystem::file_size(pfad, fehler);
    if (fehler)
        return 0;
    return static_cast<std::size_t>(std::min<std::uintmax_t>(groesse / 50, 200000));
}

// Whether the file holds nothing but blanks and line breaks, behind a UTF-8 byte-order mark if
// any (or no byte at all).  Only a regular file is looked at; one that cannot be read is left to
// its reader, whose message says why.  A statement shows its first character at once, so only an
// empty file is read to its end.
bool ohne_inhalt(const std::filesystem::path& pfad)
{
    std::error_code fehler;
    if (!std::filesystem::is_regular_file(pfad, fehler))
        return false;
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein)
        return false;
    std::string block(4096, '\0');
    bool anfang = true;
    while (ein) {
        ein.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::string_view teil(block.data(), static_cast<std::size_t>(ein.gcount()));
        if (anfang && teil.starts_with("\xEF\xBB\xBF"))
            teil.remove_prefix(3);
        anfang = false;
        for (const char c : teil)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
                return false;
    }
    return !ein.bad();
}

} // namespace

namespace {

ImportErgebnis datei_lesen(const std::filesystem::path& pfad, const LeseFortschritt& fortschritt)
{
    const std::string datei = utf8_aus_pfad(pfad.filename());
    const std::string ext = endung(pfad);
    void (*leser_fuer)(const std::filesystem::path&, ZeilenZiel&) = nullptr;
    if (ext == ".csv" || ext == ".txt")
        leser_fuer = _lies_csv;
    else if (ext == ".xlsx" || ext == ".xlsm")
        leser_fuer = _lies_xlsx;
    else if (ext == ".xls")
        leser_fuer = _lies_xls;
    else
        throw ImportFehler("Dateityp " + (ext.empty() ? std::string("(ohne Endung)") : ext) +
                           " wird nicht unterstützt.");
    // Told apart from a file whose table is not recognised: there is nothing to recognise.
    if (ohne_inhalt(pfad))
        throw ImportFehler("Die Datei ist leer.");

    // The digest is computed beside the reading; the reader's own error about the file wins, so
    // the digest's result is asked for only once the file has been read.  (Where no thread can
    // be had, the digest is computed when asked for.)
    std::future<std::string> digest =
        std::async(std::launch::async | std::launch::deferred, _sha256, pfad);
    DateiLeser leser(datei, platz_schaetzen(pfad), fortschritt);
    leser_fuer(pfad, leser);

    std::vector<BlattTabelle>& tabellen = leser.tabellen;
    if (tabellen.empty())
        throw ImportFehler(
            "In „" + datei +
            "“ wurde keine bekannte Provisionsliste gefunden.\n"
            "Erwartet wird eine freenet-Abrechnung (Spalten Verguetungsart/Unterhaendler/Betrag) "
            "oder eine Vodafone/Euronics-Abrechnung (Spalten "
            "Anschaltdatum/Artikelbezeichnung/Vo-Nr).");

    ImportErgebnis ergebnis;
    ergebnis.datei = datei;
    ergebnis.texte = leser.texte;

    // Vodafone workbooks repeat their table on the sheets of single runs: only the first sheet
    // counts, and then for every table of the file.
    const bool vodafone = std::any_of(tabellen.begin(), tabellen.end(), [](const auto& t) {
        return t.tabelle.format->key == "vodafone";
    });
    if (vodafone) {
        const std::string erste = leser.blattnamen.front();
        std::string ignoriert;
        std::vector<BlattTabelle> bleiben;
        for (auto& t : tabellen) {
            if (t.blatt == erste) {
                bleiben.push_back(std::move(t));
            } else {
                if (!ignoriert.empty())
                    ignoriert += ", ";
                ignoriert += t.blatt;
            }
        }
        if (!ignoriert.empty())
            ergebnis.warnungen.push_back("Nur die erste Seite „" + erste +
                                         "“ übernommen, ignoriert: " + ignoriert);
        if (bleiben.empty())
            throw ImportFehler("Auf der ersten Seite von „" + datei +
                               "“ wurde keine Vodafone-Abrechnung gefunden.");
        tabellen = std::move(bleiben);
    }

    std::set<std::string> keys;
    std::size_t anzahl = 0;
    for (const auto& t : tabellen) {
        keys.insert(t.tabelle.format->key);
        anzahl += t.tabelle.positionen.size();
    }
    if (tabellen.size() == 1) {
        ergebnis.positionen = std::move(tabellen.front().tabelle.positionen);
    } else {
        ergebnis.positionen.reserve(anzahl);
        for (const auto& t : tabellen)
            ergebnis.positionen.anhaengen(t.tabelle.positionen);
    }
    for (const auto& k : keys)
        ergebnis.format += (ergebnis.format.empty() ? "" : "+") + k;

    const auto ohne = std::count_if(ergebnis.positionen.begin(), ergebnis.positionen.end(),
                                    [](const Position& p) { return p.kennung.empty(); });
    if (ohne > 0)
        ergebnis.warnungen.push_back(text::gruppiert(static_cast<std::uint64_t>(ohne)) +
                                     " Position(en) ohne Unterhändler-/VO-Nummer.");

    ergebnis.sha256 = digest.get();
    return ergebnis;
}

} // namespace

ImportErgebnis lies_datei(const std::filesystem::path& pfad)
{
    return lies_datei(pfad, LeseFortschritt());
}

ImportErgebnis lies_datei(const std::filesystem::path& pfad, const LeseFortschritt& fortschritt)
{
    // Callers get the importer's own errors with German messages; a library's error (memory
    // exhausted, say) must not reach the user in its English words.
    try {
        return datei_lesen(pfad, fortschritt);
    } catch (const ImportFehler&) {
        throw;
    } catch (const LeseFehler&) {
        throw;
    } catch (const UngueltigerWert&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw LeseFehler("Nicht genug Arbeitsspeicher, um „" + utf8_aus_pfad(pfad.filename()) +
                         "“ zu lesen.");
    } catch (const std::exception&) {
        throw LeseFehler("„" + utf8_aus_pfad(pfad.filename()) +
                         "“ kann wegen eines unerwarteten Fehlers nicht gelesen werden.");
    }
}

std::string _sha256(const std::filesystem::path& pfad)
{
    // Only a file is opened: a pipe would wait for a writer, and the read would wait for the
    // digest.
    std::error_code fehler;
    std::ifstream ein;
    if (std::filesystem::is_regular_file(pfad, fehler))
        ein.open(pfad, std::ios::binary);
    if (!ein.is_open() || !ein)
        throw LeseFehler("Die Datei „" + utf8_aus_pfad(pfad.filename()) +
                         "“ kann nicht geöffnet werden.");
    // The system's SHA-256 uses the processor's SHA instructions where there are any: the digest
    // of a large statement then costs a few milliseconds instead of a good part of the read.
    std::optional<plattform::Sha256> hash;
    try {
        hash.emplace();
    } catch (const std::runtime_error&) {
        throw LeseFehler("Die Prüfsumme von „" + utf8_aus_pfad(pfad.filename()) +
                         "“ kann nicht berechnet werden: SHA-256 ist nicht verfügbar.");
    }
    std::vector<char> block(65536);
    while (ein) {
        ein.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize n = ein.gcount();
        if (n > 0)
            hash->dazu(block.data(), static_cast<std::size_t>(n));
    }
    if (ein.bad())
        throw LeseFehler("Die Datei „" + utf8_aus_pfad(pfad.filename()) +
                         "“ kann nicht gelesen werden.");
    return plattform::hex(hash->ende());
}

} // namespace vardelo
