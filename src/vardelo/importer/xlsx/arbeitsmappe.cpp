/*
 * Gathers from the zip container what must be known before worksheet cells can be read: the sheets
 * with their part names, the shared strings, the kind of number per cell style and the date
 * system. mappe_lesen drives it: the package relationships lead to the workbook part, and that
 * part's own relationships lead to sheets, styles and texts, so these two are read first. Small
 * parts go through expat_lesen, which hands element events to a receiver defined for that step;
 * the shared strings stream through XmlScanner into TexteLeser, which appends straight to the
 * result. Missing styles or texts leave their tables empty, while a missing workbook part or an
 * unlinked sheet throws LeseFehler.
 */
#include "vardelo/importer/xlsx/arbeitsmappe.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>

#include <expat.h>

#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"
#include "vardelo/importer/xlsx/xml_scanner.hpp"

namespace vardelo {

namespace {

// Cuts a namespace prefix, so "r:id" becomes "id" and "id" stays as it is. The result is a view
// into the argument and lives no longer than it.
std::string_view lokal(std::string_view qname)
{
    const auto doppelpunkt = qname.find(':');
    return doppelpunkt == std::string_view::npos ? qname : qname.substr(doppelpunkt + 1);
}

// ---------------------------------------------------------------- small parts through expat

class ExpatEmpfaenger {
public:
    virtual ~ExpatEmpfaenger() = default;
    virtual void start(std::string_view name, const char** attribute) = 0;
    virtual void ende(std::string_view) {}
};

// An attribute by its local name; with mit_praefix only a prefixed one (r:id, not id).
const char* attribut(const char** attribute, std::string_view name, bool mit_praefix = false)
{
    // Expat passes names and values alternately in one array that ends with a null pointer, hence
    // the step of two.
    for (const char** a = attribute; *a; a += 2) {
        const std::string_view q = a[0];
        if (lokal(q) == name && (!mit_praefix || q.find(':') != std::string_view::npos))
            return a[1];
    }
    return nullptr;
}

// Shared by expat_lesen and its handlers through expat's user data pointer. The handlers return
// nothing, so they report a refusal by setting dtd or zu_tief and stopping the parser.
struct ExpatZustand {
    XML_Parser parser = nullptr;
    ExpatEmpfaenger* empfaenger = nullptr;
    bool dtd = false;
    std::size_t tiefe = 0;
    bool zu_tief = false;
};

// Workbook parts nest a handful of elements deep.
constexpr std::size_t MAX_TIEFE = 256;

// Parses a part with expat.  Document type declarations are refused outright; expat's own
// protection against entity amplification stays on.
void expat_lesen(const ZipArchiv& zip, const std::string& teil, ExpatEmpfaenger& empfaenger)
{
    // The smart pointer frees the parser also when pruefen or the zip reader throws halfway
    // through the part.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    // The parser keeps only the address of zustand, so it has to stay in this scope until the last
    // XML_Parse call.
    ExpatZustand zustand{parser.get(), &empfaenger};
    XML_SetUserData(parser.get(), &zustand);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartDoctypeDeclHandler(
        parser.get(), [](void* daten, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            auto* z = static_cast<ExpatZustand*>(daten);
            z->dtd = true;
            // XML_FALSE makes the stop final: the running XML_Parse call returns an error, and
            // pruefen then finds the flag.
            XML_StopParser(z->parser, XML_FALSE);
        });
    XML_SetElementHandler(
        parser.get(),
        [](void* daten, const XML_Char* name, const XML_Char** attribute) {
            auto* z = static_cast<ExpatZustand*>(daten);
            // Counts the elements open at the moment; ende takes one off again. Depth 256 still
            // passes, the 257th nested element stops the parser before the receiver sees it.
            if (++z->tiefe > MAX_TIEFE) {
                z->zu_tief = true;
                XML_StopParser(z->parser, XML_FALSE);
                return;
            }
            z->empfaenger->start(lokal(name), attribute);
        },
        [](void* daten, const XML_Char* name) {
            auto* z = static_cast<ExpatZustand*>(daten);
            --z->tiefe;
            z->empfaenger->ende(lokal(name));
        });
    const std::string wo = "„" + zip.name() + "“ ist beschädigt: Der Teil „" + teil + "“";
    // The flags are tested before the status, because a stop from a handler also yields an error
    // status, whose expat text would only say that parsing was aborted.
    auto pruefen = [&](XML_Status status) {
        if (zustand.dtd)
            throw LeseFehler(wo + " ist kein gültiges XML (Dokumenttyp-Deklarationen sind nicht "
                                  "erlaubt).");
        if (zustand.zu_tief)
            throw LeseFehler(wo + " ist kein gültiges XML (Elemente zu tief verschachtelt).");
        if (status != XML_STATUS_OK)
            throw LeseFehler(wo + " ist kein gültiges XML (" +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + ").");
    };
    zip.lesen(teil, [&](const char* daten, std::size_t laenge) {
        pruefen(XML_Parse(parser.get(), daten, static_cast<int>(laenge), XML_FALSE));
        return true;
    });
    // The empty closing call tells expat that the document is over. Without it a part that breaks
    // off inside an element, or has no content, would pass as valid.
    pruefen(XML_Parse(parser.get(), nullptr, 0, XML_TRUE));
}

// ---------------------------------------------------------------- relationships

struct Beziehung {
    std::string typ;   // the last segment of the type URI: "worksheet", "sharedStrings", …
    std::string ziel;  // resolved part name
};

// Keeps the trailing slash so that a target can be appended directly: "xl/workbook.xml" gives
// "xl/", a name without a slash gives the empty string.
std::string ordner_von(const std::string& teil)
{
    const auto schraeg = teil.rfind('/');
    return schraeg == std::string::npos ? std::string() : teil.substr(0, schraeg + 1);
}

// The relationships of a part lie in a _rels folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string rels_von(const std::string& teil)
{
    const auto schraeg = teil.rfind('/');
    const std::string datei = schraeg == std::string::npos ? teil : teil.substr(schraeg + 1);
    return ordner_von(teil) + "_rels/" + datei + ".rels";
}

// The relationships of a part by their id; an empty teil stands for the package itself. A part
// without a relationship file yields an empty map, not an error.
std::map<std::string, Beziehung> beziehungen_lesen(const ZipArchiv& zip, const std::string& teil)
{
    struct Leser : ExpatEmpfaenger {
        std::string ordner;
        std::map<std::string, Beziehung> ergebnis;
        void start(std::string_view name, const char** a) override
        {
            if (name != "Relationship")
                return;
            const char* id = attribut(a, "Id");
            const char* typ = attribut(a, "Type");
            const char* ziel = attribut(a, "Target");
            const char* modus = attribut(a, "TargetMode");
            // An external target names no part of this container. Leaving it out means that a
            // sheet pointing to one counts as not linked in mappe_lesen.
            if (!id || !typ || !ziel || (modus && std::string_view(modus) == "External"))
                return;
            std::string t = typ;
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole type is
            // kept.
            t = t.substr(t.rfind('/') + 1);
            // emplace keeps the first entry when an id occurs twice.
            ergebnis.emplace(id, Beziehung{t, ziel_aufloesen(ordner, ziel)});
        }
    } leser;
    leser.ordner = teil.empty() ? std::string() : ordner_von(teil);
    const std::string rels = teil.empty() ? std::string("_rels/.rels") : rels_von(teil);
    if (zip.finde(rels))
        expat_lesen(zip, rels, leser);
    // ergebnis is a member, not a local variable, so without std::move the map would be copied.
    return std::move(leser.ergebnis);
}

// ---------------------------------------------------------------- shared strings

// <si> holds one <t> or rich-text runs <r><t>…</t></r>; phonetic runs <rPh> are no part of it.
// More shared texts than a workbook of the largest statement could use: a part of millions of
// empty texts would otherwise cost far more memory than its own size.
constexpr std::size_t MAX_GETEILTE_TEXTE = 16u << 20;
// Room made for the shared texts in advance at most; larger parts grow as they are read.
constexpr std::uint64_t TEXTE_PLATZ = 32u << 20;

// Turns the XML events into entries of GeteilteTexte. Cells refer to a text by its position, so
// each <si> must add exactly one entry, even when it is empty or too long.
class TexteLeser : public XmlEmpfaenger {
public:
    TexteLeser(GeteilteTexte& texte, std::string wo, std::string datei)
        : texte_(texte), wo_(std::move(wo)), datei_(std::move(datei))
    {
    }
    bool start(std::string_view name, const std::vector<XmlAttribut>&, bool leer) override
    {
        if (ist(name, "si")) {
            // An empty <si/> has no content to wait for and is completed at once; it still takes
            // up a number.
            in_si_ = !leer;
            roh_.clear();
            if (leer)
                abschliessen();
        } else if (ist(name, "rPh")) {
            in_rph_ = !leer;
        } else if (ist(name, "t") && in_si_ && !in_rph_) {
            // Only a <t> inside <si> and outside <rPh> counts. The runs of a rich text all append
            // to the same roh_, so "<r><t>ab</t></r><r><t>c</t></r>" becomes "abc".
            in_t_ = !leer;
        }
        return true;
    }
    bool ende(std::string_view name) override
    {
        if (ist(name, "t"))
            in_t_ = false;
        else if (ist(name, "rPh"))
            in_rph_ = false;
        else if (ist(name, "si")) {
            in_si_ = false;
            abschliessen();
        }
        return true;
    }
    bool will_text() const override { return in_t_; }
    void text(std::string_view stueck) override
    {
        // A character takes at most 7 bytes here (_xHHHH_): beyond that the text is too long
        // for a cell whatever it holds, and the rest is not kept.
        if (roh_.size() + stueck.size() > 7 * MAX_ZELLTEXT)
            ueberlang_ = true;
        else
            roh_.append(stueck);
    }

private:
    void abschliessen()
    {
        // Tested before adding: 16,777,216 texts are accepted, the next one throws.
        if (texte_.anzahl() >= MAX_GETEILTE_TEXTE)
            throw LeseFehler(wo_ + " enthält mehr als " + text::gruppiert(MAX_GETEILTE_TEXTE) +
                             " Texte.");
        const std::size_t vorher = texte_.text.size();
        // Decoding waits until the text is complete, so an escape split over two pieces is still
        // recognised. Texts without "_x" skip the decoder.
        if (roh_.find("_x") != std::string::npos)
            texte_.text += ooxml_entschluesseln(roh_);
        else
            texte_.text += roh_;
        // The buffer is cut back to where this text began, which leaves an empty entry. anzahl()
        // is still this text's own number here, because its end is pushed only below; the numbers
        // in zu_lang therefore ascend, as its binary search requires.
        if (ueberlang_ || ueber_zellgrenze(std::string_view(texte_.text).substr(vorher))) {
            texte_.text.resize(vorher);
            texte_.zu_lang.push_back(texte_.anzahl());
        }
        ueberlang_ = false;
        if (texte_.text.size() > MAX_TEXT)
            text_zu_viel(datei_);
        // The end of this text is the start of the next: after "ab" and "" anfang holds 0, 2, 2.
        texte_.anfang.push_back(texte_.text.size());
    }
    // Refers to the caller's object, which must outlive this reader.
    GeteilteTexte& texte_;
    std::string wo_;
    std::string datei_;
    // The current <si> as written in the XML, with its _xHHHH_ escapes still in place.
    std::string roh_;
    bool in_si_ = false, in_rph_ = false, in_t_ = false;
    bool ueberlang_ = false;
};

// Falls back to vorgabe for a missing attribute, one that does not start with a number, or one too
// large for int. Characters after the digits are ignored: "14x" gives 14.
int zahl_attribut(const char* wert, int vorgabe)
{
    if (!wert)
        return vorgabe;
    int n = vorgabe;
    const std::string_view s = wert;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), n);
    return fehler == std::errc() ? n : vorgabe;
}

// Accepts the two XML spellings of true, in lower case only; a missing attribute counts as false.
bool wahr(const char* wert)
{
    return wert && (std::string_view(wert) == "1" || std::string_view(wert) == "true");
}

} // namespace

// Decodes the target, joins it to the folder, then resolves "." and ".." segment by segment. With
// "xl/" the target "../docProps/a%20b.xml" becomes "docProps/a b.xml". The result has no leading
// slash.
std::string ziel_aufloesen(const std::string& ordner, const std::string& ziel)
{
    // Targets are URIs: undo percent-encoding.
    std::string entschluesselt;
    for (std::size_t i = 0; i < ziel.size(); ++i) {
        // Both digits are checked first, so std::stoi cannot throw here; a stray percent sign is
        // copied as it stands. The decoding runs before the split, so an encoded slash or dot
        // takes part in resolving the path.
        if (ziel[i] == '%' && i + 2 < ziel.size() && std::isxdigit(static_cast<unsigned char>(ziel[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(ziel[i + 2]))) {
            entschluesselt += static_cast<char>(std::stoi(ziel.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            entschluesselt += ziel[i] == '\\' ? '/' : ziel[i];
        }
    }
    const std::string voll =
        !entschluesselt.empty() && entschluesselt[0] == '/' ? entschluesselt : ordner + entschluesselt;
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    // The <= lets an empty path or one ending in a slash pass through once more with an empty
    // segment, which is dropped. After the last segment anfang is size + 1 and the loop ends.
    while (anfang <= voll.size()) {
        auto ende = voll.find('/', anfang);
        if (ende == std::string::npos)
            ende = voll.size();
        const std::string teil = voll.substr(anfang, ende - anfang);
        if (teil == "..") {
            // A ".." at the root has nothing to remove and is ignored, so the name cannot climb
            // out of the container.
            if (!teile.empty())
                teile.pop_back();
        } else if (!teil.empty() && teil != ".") {
            teile.push_back(teil);
        }
        anfang = ende + 1;
    }
    std::string aus;
    for (const auto& t : teile)
        aus += (aus.empty() ? "" : "/") + t;
    return aus;
}

// Scans once from left to right and does not look at its own output again. So "_x005F_x000D_"
// yields "_" for the first seven characters and then the rest literally, giving the text
// "_x000D_".
std::string ooxml_entschluesseln(std::string_view s)
{
    auto hex4 = [&](std::size_t i, char32_t& z) {
        // Matches a complete seven-character escape at i. The length test comes first and keeps
        // the index accesses inside s; on false the caller must not use z.
        if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
            return false;
        z = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const char c = s[k];
            int w;
            if (c >= '0' && c <= '9')
                w = c - '0';
            else if (c >= 'a' && c <= 'f')
                w = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                w = c - 'A' + 10;
            else
                return false;
            z = z * 16 + static_cast<char32_t>(w);
        }
        return true;
    };
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t z;
        if (s[i] == '_' && hex4(i, z)) {
            i += 7;
            char32_t tief;
            // Characters above U+FFFF are written as two escapes, one per UTF-16 surrogate:
            // _xD83D_ and _xDE00_ give 0x10000 + 0xF400 + 0x200 = 0x1F600. If no low surrogate
            // follows, i stays put and the next escape is decoded by itself.
            if (z >= 0xD800 && z <= 0xDBFF && hex4(i, tief) && tief >= 0xDC00 && tief <= 0xDFFF) {
                z = 0x10000 + ((z - 0xD800) << 10) + (tief - 0xDC00);
                i += 7;
            }
            text::utf8_anhaengen(aus, z);
        } else {
            aus += s[i++];
        }
    }
    return aus;
}

Mappe mappe_lesen(const ZipArchiv& zip)
{
    Mappe mappe;
    const std::string beschaedigt = "„" + zip.name() + "“ ist beschädigt: ";

    // The workbook part: named by the package relationships, by convention xl/workbook.xml.
    std::string mappenteil;
    // There is no break, so among several fitting relationships the last in the order of their ids
    // is taken. One whose part is not in the container is passed over.
    for (const auto& [id, b] : beziehungen_lesen(zip, ""))
        if (b.typ == "officeDocument" && zip.finde(b.ziel))
            mappenteil = b.ziel;
    if (mappenteil.empty() && zip.finde("xl/workbook.xml"))
        mappenteil = "xl/workbook.xml";
    if (mappenteil.empty())
        throw LeseFehler("„" + zip.name() +
                         "“ ist keine gültige Excel-Arbeitsmappe: Die Datei enthält keine "
                         "Arbeitsmappe (xl/workbook.xml fehlt).");
    // Both ways of setting mappenteil have tested finde, so there is a result to dereference. The
    // name it returns is the one used from here on.
    mappenteil = *zip.finde(mappenteil);
    const auto beziehungen = beziehungen_lesen(zip, mappenteil);

    // Only collects; the sheets are resolved after parsing. The names and ids are copied because
    // expat's attribute strings are valid only during the call.
    struct MappenLeser : ExpatEmpfaenger {
        std::vector<std::pair<std::string, std::string>> blaetter;  // name, relationship id
        bool datum1904 = false;
        void start(std::string_view name, const char** a) override
        {
            if (name == "workbookPr") {
                datum1904 = wahr(attribut(a, "date1904"));
            } else if (name == "sheet") {
                const char* n = attribut(a, "name");
                const char* id = attribut(a, "id", true);
                blaetter.emplace_back(n ? n : "", id ? id : "");
            }
        }
    } mappen_leser;
    expat_lesen(zip, mappenteil, mappen_leser);
    mappe.datum1904 = mappen_leser.datum1904;
    for (const auto& [name, id] : mappen_leser.blaetter) {
        const auto it = beziehungen.find(id);
        // A sheet without a relationship ends the import instead of being left out, so no table
        // goes missing unnoticed.
        if (it == beziehungen.end())
            throw LeseFehler(beschaedigt + "Das Blatt „" + name + "“ ist nicht verknüpft.");
        if (it->second.typ != "worksheet")
            continue;  // chart sheets, dialog and macro sheets hold no table
        mappe.blaetter.push_back(MappenBlatt{name, it->second.ziel});
    }

    // Finds a part through the workbook's relationships, else under its usual name. An empty
    // result means the workbook has no such part, and the callers then skip that step.
    auto teil_vom_typ = [&](const std::string& typ, const std::string& ueblich) -> std::string {
        for (const auto& [id, b] : beziehungen)
            if (b.typ == typ && zip.finde(b.ziel))
                return b.ziel;
        return zip.finde(ueblich) ? ueblich : std::string();
    };

    // Number formats: which cell styles show dates.
    if (const std::string stile = teil_vom_typ("styles", "xl/styles.xml"); !stile.empty()) {
        struct StilLeser : ExpatEmpfaenger {
            std::map<int, std::string> codes;
            std::vector<int> xf_formate;
            bool in_cellxfs = false;
            void start(std::string_view name, const char** a) override
            {
                if (name == "numFmt") {
                    const char* code = attribut(a, "formatCode");
                    codes[zahl_attribut(attribut(a, "numFmtId"), -1)] = code ? code : "";
                } else if (name == "cellXfs") {
                    // <xf> elements also occur in cellStyleXfs, but cells number their styles by
                    // cellXfs alone. Counting the others would shift every index in stil_art.
                    in_cellxfs = true;
                } else if (name == "xf" && in_cellxfs) {
                    xf_formate.push_back(zahl_attribut(attribut(a, "numFmtId"), 0));
                }
            }
            void ende(std::string_view name) override
            {
                if (name == "cellXfs")
                    in_cellxfs = false;
            }
        } stil_leser;
        expat_lesen(zip, stile, stil_leser);
        // Runs after parsing, so the order of numFmt and xf in the part does not matter. A code
        // spelled out in the workbook takes precedence over the built-in meaning of its number.
        // Each xf adds one entry, so the position in stil_art is the style number.
        for (const int id : stil_leser.xf_formate) {
            const auto code = stil_leser.codes.find(id);
            mappe.stil_art.push_back(code != stil_leser.codes.end() ? zahlart_aus_code(code->second)
                                                                    : zahlart_eingebaut(id));
        }
    }

    if (const std::string texte = teil_vom_typ("sharedStrings", "xl/sharedStrings.xml");
        !texte.empty()) {
        // The texts take less room than their XML: room for all of them at once.  The size is
        // what the container claims, so only up to a bound: a forged claim must not cost more.
        const auto groesse = std::min<std::uint64_t>(zip.groesse(texte), TEXTE_PLATZ);
        mappe.texte.text.reserve(static_cast<std::size_t>(groesse));
        // Reckons with one text per 16 bytes of XML, plus the leading 0. At the 32 MiB bound that
        // is room for 2,097,153 entries; more texts simply let the vector grow.
        mappe.texte.anfang.reserve(static_cast<std::size_t>(groesse / 16 + 1));
        const std::string wo = beschaedigt + "Der Teil „" + texte + "“";
        TexteLeser leser(mappe.texte, wo, zip.name());
        XmlScanner scanner(leser, wo);
        zip.lesen(texte, [&](const char* daten, std::size_t laenge) {
            return scanner.futtern(daten, laenge);
        });
        // Has to come after zip.lesen has delivered the last piece, since only then is the end of
        // the part known.
        scanner.abschluss();
    }
    return mappe;
}

} // namespace vardelo
