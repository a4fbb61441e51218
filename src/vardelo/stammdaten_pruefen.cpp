// Checks of IBAN, BIC, USt-IdNr., Steuernummer, postcode and the Gutschrift number format.

#include "vardelo/stammdaten_pruefen.hpp"

#include <algorithm>
#include <array>
#include <regex>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>
#include <fmt/format.h>

#include "vardelo/fehler.hpp"
#include "vardelo/text.hpp"

namespace vardelo {

namespace {

// Plain ASCII ranges, independent of the locale. The bytes of a multi-byte UTF-8 character such as
// „ä“ match neither this nor ist_buchstabe, so the checks built on the two refuse them.
bool ist_ziffer(char c) { return c >= '0' && c <= '9'; }
bool ist_buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char gross(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text without blanks (and tabs, which a copied number may carry), letters in capitals.
std::string kompakt(std::string_view text)
{
    // Trims first, then drops the blanks and tabs inside. Any other byte stays, with only a to z
    // changed, so a hyphen or an umlaut still reaches the caller's own check and is refused there
    // instead of vanishing silently.
    std::string aus;
    for (const char c : text::trimme(text))
        if (c != ' ' && c != '\t')
            aus += gross(c);
    return aus;
}

// Lengths of the IBAN by the country's entry in the IBAN register.
constexpr std::array<std::pair<std::string_view, int>, 89> IBAN_LAENGEN = {{
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HN", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26},
    {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20},
    {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20},
    {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24},
    {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24},
    {"SC", 31}, {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25},
    {"SV", 28}, {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20},
    {"YE", 30},
}};

// The USt-IdNr. after the country's two letters, by the member state's format.
struct UstMuster {
    std::string_view land;
    const char* muster;   // ECMAScript regular expression of the rest
    const char* beispiel; // shown in the message
};
// Each pattern has to describe the whole rest after the two letters, because ust_idnr_pruefen uses
// std::regex_match; anchors are therefore not needed. The DE pattern must keep its exactly nine
// digits: the check digit is read from the ninth without another length check.
constexpr std::array<UstMuster, 28> UST_MUSTER = {{
    {"AT", "U[0-9]{8}", "ATU12345678"},
    {"BE", "[01][0-9]{9}", "BE0123456789"},
    {"BG", "[0-9]{9,10}", "BG123456789"},
    {"CY", "[0-9]{8}[A-Z]", "CY12345678X"},
    {"CZ", "[0-9]{8,10}", "CZ12345678"},
    {"DE", "[0-9]{9}", "DE123456788"},
    {"DK", "[0-9]{8}", "DK12345678"},
    {"EE", "[0-9]{9}", "EE123456789"},
    {"EL", "[0-9]{9}", "EL123456789"},
    {"ES", "[0-9A-Z][0-9]{7}[0-9A-Z]", "ESX1234567X"},
    {"FI", "[0-9]{8}", "FI12345678"},
    {"FR", "[0-9A-HJ-NP-Z]{2}[0-9]{9}", "FR12345678901"},
    {"HR", "[0-9]{11}", "HR12345678901"},
    {"HU", "[0-9]{8}", "HU12345678"},
    {"IE", "[0-9]{7}[A-W][A-I]?|[0-9][A-Z+*][0-9]{5}[A-W]", "IE1234567X"},
    {"IT", "[0-9]{11}", "IT12345678901"},
    {"LT", "[0-9]{9}|[0-9]{12}", "LT123456789"},
    {"LU", "[0-9]{8}", "LU12345678"},
    {"LV", "[0-9]{11}", "LV12345678901"},
    {"MT", "[0-9]{8}", "MT12345678"},
    {"NL", "[0-9]{9}B[0-9]{2}", "NL123456789B01"},
    {"PL", "[0-9]{10}", "PL1234567890"},
    {"PT", "[0-9]{9}", "PT123456789"},
    {"RO", "[0-9]{2,10}", "RO1234567890"},
    {"SE", "[0-9]{10}01", "SE123456789001"},
    {"SI", "[0-9]{8}", "SI12345678"},
    {"SK", "[0-9]{10}", "SK1234567890"},
    {"XI", "[0-9]{9}|[0-9]{12}|GD[0-9]{3}|HA[0-9]{3}", "XI123456789"},
}};

// The check digit of a German USt-IdNr. (ISO 7064, MOD 11,10) over its first eight digits.
char de_pruefziffer(std::string_view acht)
{
    // Example 12345678: the product starts at 10 and becomes 2, 8, 2, 1, 1, 3, 9 and 3 digit by
    // digit; 11 - 3 gives the check digit 8, so DE123456788 is valid.
    int produkt = 10;
    for (const char c : acht) {
        int summe = (c - '0' + produkt) % 10;
        // A sum of 0 counts as 10. Without this the product could become 0; with it, twice the sum
        // is an even number from 2 to 20, no multiple of 11, and the product stays within 1 to 10.
        if (summe == 0)
            summe = 10;
        produkt = (2 * summe) % 11;
    }
    // The product is 1 to 10, so the difference is too. Only 10 has no single digit; it is written
    // as 0.
    const int ziffer = 11 - produkt;
    return static_cast<char>('0' + (ziffer == 10 ? 0 : ziffer));
}

} // namespace

// ---- IBAN, BIC ----

std::string iban_pruefen(std::string_view text)
{
    // Works on the compact form and returns it, while the messages quote the text as it was typed.
    // Empty input is accepted and gives an empty string; whether an IBAN is required is for the
    // caller to decide.
    const std::string iban = kompakt(text);
    if (iban.empty())
        return iban;
    // Has to come before the remainder is computed: the loop there takes whatever is no digit for
    // a capital letter, and any other byte would give a meaningless value.
    if (!std::all_of(iban.begin(), iban.end(), [](char c) { return ist_ziffer(c) || ist_buchstabe(c); }))
        throw UngueltigerWert(fmt::format("Die IBAN „{}“ darf nur Buchstaben, Ziffern und Leerzeichen enthalten.",
                                          text::trimme(text)));
    // The length is tested first, so the four index accesses stay inside the string.
    if (iban.size() < 4 || !ist_buchstabe(iban[0]) || !ist_buchstabe(iban[1]) || !ist_ziffer(iban[2]) ||
        !ist_ziffer(iban[3]))
        throw UngueltigerWert(fmt::format("Die IBAN „{}“ muss mit dem Länderkennzeichen und zwei Prüfziffern "
                                          "beginnen, z. B. DE89 3704 0044 0532 0130 00.",
                                          text::trimme(text)));
    const std::string_view land(iban.data(), 2);
    const auto eintrag = std::find_if(IBAN_LAENGEN.begin(), IBAN_LAENGEN.end(),
                                      [&](const auto& e) { return e.first == land; });
    // A country in the table must match its exact length. One that is not listed is still accepted
    // within the general range of 15 to 34, with the remainder as its only further check.
    if (eintrag != IBAN_LAENGEN.end()) {
        if (static_cast<int>(iban.size()) != eintrag->second)
            throw UngueltigerWert(fmt::format("Die IBAN „{}“ hat {} Stellen; eine IBAN aus {} hat {}.",
                                              text::trimme(text), iban.size(), land, eintrag->second));
    } else if (iban.size() < 15 || iban.size() > 34) {
        throw UngueltigerWert(fmt::format("Die IBAN „{}“ hat {} Stellen; eine IBAN hat 15 bis 34.",
                                          text::trimme(text), iban.size()));
    }
    // Country and check digits go to the end, letters count 10 to 35; the remainder by 97 is 1.
    int rest = 0;
    // The remainder is carried along because the whole number would fit no integer type. A letter
    // stands for two digits, hence the factor 100. Example DE89 3704 0044 0532 0130 00: the 18
    // digits after DE89 leave 16, D (13) makes 1613 and leaves 61, E (14) makes 6114 and leaves 3,
    // then 8 gives 38 and 9 gives 389, which leaves 1. As the remainder stays below 97, no step
    // exceeds an int.
    const std::string umgestellt = iban.substr(4) + iban.substr(0, 4);
    for (const char c : umgestellt) {
        if (ist_ziffer(c))
            rest = (rest * 10 + (c - '0')) % 97;
        else
            rest = (rest * 100 + (c - 'A' + 10)) % 97;
    }
    if (rest != 1)
        throw UngueltigerWert(fmt::format("Die IBAN „{}“ ist ungültig.", text::trimme(text)));
    return iban;
}

bool iban_im_sepa_raum(std::string_view iban)
{
    // The countries of the SEPA scheme by their IBAN's code; their territories (Åland, the French
    // overseas departments, the Channel Islands) use the mother country's.
    static constexpr std::array<std::string_view, 42> SEPA = {
        "AD", "AL", "AT", "BE", "BG", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR",
        "GB", "GI", "GR", "HR", "HU", "IE", "IS", "IT", "LI", "LT", "LU", "LV", "MC", "MD",
        "ME", "MK", "MT", "NL", "NO", "PL", "PT", "RO", "RS", "SE", "SI", "SK", "SM", "VA",
    };
    // Expects the compact form in capitals that iban_pruefen returns; „de“ would not be found. An
    // empty IBAN gives an empty code and so false, as long as the array size equals the number of
    // entries: a surplus element would be an empty string and match it.
    const std::string_view land = iban.substr(0, 2);
    return std::find(SEPA.begin(), SEPA.end(), land) != SEPA.end();
}

std::string iban_gruppiert(std::string_view iban)
{
    std::string aus;
    for (std::size_t i = 0; i < iban.size(); ++i) {
        // The blank goes before a group, not after it, so the result neither starts nor ends with
        // one: 22 characters become five groups of four and one of two. Blanks already in the
        // input would be counted as characters, so it has to be compact.
        if (i > 0 && i % 4 == 0)
            aus += ' ';
        aus += iban[i];
    }
    return aus;
}

std::string bic_pruefen(std::string_view text)
{
    const std::string bic = kompakt(text);
    if (bic.empty())
        return bic;
    // The length is settled first, as the iterators up to begin() + 6 below need at least six
    // characters.
    if (bic.size() != 8 && bic.size() != 11)
        throw UngueltigerWert(fmt::format("Die BIC „{}“ hat {} Zeichen; eine BIC hat 8 oder 11 Zeichen, z. B. "
                                          "COBADEFFXXX.",
                                          text::trimme(text), bic.size()));
    const auto alnum = [&](std::size_t von, std::size_t bis) {
        return std::all_of(bic.begin() + von, bic.begin() + bis, [](char c) { return ist_ziffer(c) || ist_buchstabe(c); });
    };
    // Form only: COBADEFFXXX passes with COBADE as letters and FFXXX as letters or digits. The
    // country inside is neither looked up nor compared with that of an IBAN.
    if (!std::all_of(bic.begin(), bic.begin() + 6, ist_buchstabe) || !alnum(6, bic.size()))
        throw UngueltigerWert(fmt::format("Die BIC „{}“ ist ungültig: Sie beginnt mit vier Buchstaben der Bank "
                                          "und zwei des Landes, dann folgen zwei oder fünf Buchstaben oder "
                                          "Ziffern.",
                                          text::trimme(text)));
    return bic;
}

// ---- Tax numbers ----

std::string ust_idnr_pruefen(std::string_view text)
{
    const std::string nr = kompakt(text);
    if (nr.empty())
        return nr;
    // The minimum keeps the view inside a number of a single character. Such a short code equals
    // no entry, so the function throws before substr(2), which would itself throw
    // std::out_of_range there.
    const std::string_view land(nr.data(), std::min<std::size_t>(nr.size(), 2));
    const auto muster = std::find_if(UST_MUSTER.begin(), UST_MUSTER.end(), [&](const UstMuster& m) {
        return m.land == land;
    });
    if (muster == UST_MUSTER.end())
        throw UngueltigerWert(fmt::format("Die USt-IdNr. „{}“ muss mit dem Kennzeichen eines EU-Landes beginnen, "
                                          "z. B. DE123456788 (Griechenland: EL).",
                                          text::trimme(text)));
    const std::string rest = nr.substr(2);
    // The rest is already free of blanks and in capitals, so the patterns name neither blanks nor
    // small letters. Dots or hyphens were not removed and lead to the refusal here.
    if (!std::regex_match(rest, std::regex(muster->muster)))
        throw UngueltigerWert(fmt::format("Die USt-IdNr. „{}“ hat nicht die Form einer USt-IdNr. aus {}, "
                                          "z. B. {}.",
                                          text::trimme(text), land, muster->beispiel));
    // Runs after the pattern on purpose: only that ensures nine digits, and with them rest[8]. For
    // the other countries the form is all that is checked.
    if (land == "DE" && de_pruefziffer(std::string_view(rest).substr(0, 8)) != rest[8])
        throw UngueltigerWert(fmt::format("Die USt-IdNr. „{}“ ist ungültig: Die Prüfziffer stimmt nicht.",
                                          text::trimme(text)));
    return nr;
}

std::string steuernummer_pruefen(std::string_view text)
{
    // Only the ends are trimmed: the slashes and inner blanks are returned as typed, unlike with
    // the IBAN and the USt-IdNr.
    const std::string nr(text::trimme(text));
    if (nr.empty())
        return nr;
    if (!std::all_of(nr.begin(), nr.end(), [](char c) { return ist_ziffer(c) || c == '/' || c == ' '; }))
        throw UngueltigerWert(fmt::format("Die Steuernummer „{}“ darf nur Ziffern, „/“ und Leerzeichen "
                                          "enthalten, z. B. 21/815/08150.",
                                          nr));
    // Separators do not count, and their positions are not checked: 21/815/08150 has 2 + 3 + 5 =
    // 10 digits and passes.
    const auto ziffern = std::count_if(nr.begin(), nr.end(), ist_ziffer);
    if (ziffern != 10 && ziffern != 11 && ziffern != 13)
        throw UngueltigerWert(fmt::format("Die Steuernummer „{}“ hat {} Ziffern; eine Steuernummer hat 10 oder "
                                          "11 Ziffern (z. B. 21/815/08150) oder im bundeseinheitlichen Format "
                                          "13.",
                                          nr, ziffern));
    return nr;
}

// ---- Address ----

std::string land_pruefen(std::string_view text)
{
    // An empty entry means Germany, so the result is never empty and always two capitals. It is
    // not looked up in a list of countries.
    const std::string land = kompakt(text);
    if (land.empty())
        return "DE";
    if (land.size() != 2 || !ist_buchstabe(land[0]) || !ist_buchstabe(land[1]))
        throw UngueltigerWert(fmt::format("Das Land „{}“ ist kein Länderkennzeichen aus zwei Buchstaben, z. B. DE "
                                          "oder AT.",
                                          text::trimme(text)));
    return land;
}

std::string plz_pruefen(std::string_view text, std::string_view land)
{
    const std::string plz(text::trimme(text));
    if (plz.empty())
        return plz;
    // Compares with the form land_pruefen returns; a „de“ in small letters would fall through to
    // the looser rule for other countries.
    if (land == "DE") {
        if (plz.size() != 5 || !std::all_of(plz.begin(), plz.end(), ist_ziffer))
            throw UngueltigerWert(fmt::format("Die Postleitzahl „{}“ ist keine deutsche Postleitzahl aus fünf "
                                              "Ziffern.",
                                              plz));
        return plz;
    }
    if (plz.size() > 10 ||
        !std::all_of(plz.begin(), plz.end(), [](char c) { return ist_ziffer(c) || ist_buchstabe(c) || c == ' ' || c == '-'; }))
        throw UngueltigerWert(fmt::format("Die Postleitzahl „{}“ darf nur bis zu zehn Buchstaben, Ziffern, "
                                          "Leerzeichen und Bindestriche enthalten.",
                                          plz));
    return plz;
}

std::string telefon_pruefen(std::string_view text)
{
    const std::string nr(text::trimme(text));
    // Empty text passes, since std::all_of is true for an empty range; the field is optional.
    if (!std::all_of(nr.begin(), nr.end(), [](char c) {
            return ist_ziffer(c) || c == ' ' || c == '+' || c == '/' || c == '-' || c == '(' || c == ')' || c == '.';
        }))
        throw UngueltigerWert(fmt::format("Die Telefonnummer „{}“ darf nur Ziffern, Leerzeichen und + / - ( ) "
                                          "enthalten.",
                                          nr));
    return nr;
}

Haendler haendler_pruefen(const Haendler& h)
{
    // Works on a copy: the first field that fails throws, and the caller's dealer is left as it
    // was. The caller has to go on with the returned dealer, because only that one holds the
    // normalised values.
    Haendler p = h;
    const auto trimmen = [](std::string& s) { s = std::string(text::trimme(s)); };
    for (std::string* s : {&p.name, &p.ansprechpartner, &p.email, &p.strasse, &p.ort, &p.kontoinhaber})
        trimmen(*s);
    // The country comes first because the postcode is judged by it, and in its normalised form: an
    // empty country has become DE by then and demands five digits.
    p.land = land_pruefen(h.land);
    p.plz = plz_pruefen(h.plz, p.land);
    p.telefon = telefon_pruefen(h.telefon);
    p.steuernummer = steuernummer_pruefen(h.steuernummer);
    p.ust_idnr = ust_idnr_pruefen(h.ust_idnr);
    p.iban = iban_pruefen(h.iban);
    p.bic = bic_pruefen(h.bic);
    // A missing account is allowed; the upper bound is the largest number of nine digits.
    if (p.kreditor && (*p.kreditor < 1 || *p.kreditor > 999'999'999))
        throw UngueltigerWert(fmt::format("Das Kreditorenkonto „{}“ muss eine Kontonummer mit 1 bis 9 Ziffern sein.",
                                          *p.kreditor));
    return p;
}

void leistungszeitraum_pruefen(const std::optional<std::string>& von, const std::optional<std::string>& bis)
{
    // A missing end gives an invalid QDate, which the comparison below takes as open. The word
    // passed in completes the message, „beginnt“ or „endet“.
    const auto datum = [](const std::optional<std::string>& text, const char* ende) {
        if (!text)
            return QDate();
        const QDate d = QDate::fromString(QString::fromStdString(*text), Qt::ISODate);
        // The length is checked as well, so that a valid date followed by something else, such as
        // a time, is refused.
        if (!d.isValid() || text->size() != 10)
            throw UngueltigerWert(fmt::format("Der Leistungszeitraum {} mit „{}“; das ist kein Datum der Form "
                                              "JJJJ-MM-TT.",
                                              ende, *text));
        return d;
    };
    const QDate a = datum(von, "beginnt");
    const QDate b = datum(bis, "endet");
    // Compared only when both ends are given. A period of one day, with the same date twice, is
    // valid.
    if (a.isValid() && b.isValid() && b < a)
        throw UngueltigerWert(fmt::format("Der Leistungszeitraum endet am {} vor seinem Beginn am {}.",
                                          b.toString(u"dd.MM.yyyy").toStdString(),
                                          a.toString(u"dd.MM.yyyy").toStdString()));
}

// ---- Number format ----

namespace {

// One piece of a number format: literal text, or a placeholder.
struct Stueck {
    enum Art { Text, Jahr4, Jahr2, Laufend } art = Text;
    std::string text;  // literal text
    int stellen = 0;   // digits of the running number
};

// The format in pieces; std::nullopt with the reason for a malformed one.
std::vector<Stueck> zerlegen(std::string_view format, std::string* fehler = nullptr)
{
    // A malformed format yields an empty vector and, if asked for, the reason in `fehler`. An
    // empty format yields an empty vector too, but no reason, so a caller that reports the reason
    // must rule that case out first. Example GS-{JJJJ}-{NNNN}: the text „GS-“, a four-digit year,
    // the text „-“ and a running number of four digits.
    std::vector<Stueck> stuecke;
    const auto falsch = [&](std::string grund) {
        if (fehler)
            *fehler = std::move(grund);
        return std::vector<Stueck>{};
    };
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '}')
            return falsch("eine schließende Klammer „}“ ohne öffnende");
        if (format[i] != '{') {
            // Neighbouring literal characters are collected in one piece. So a text piece is never
            // empty, and nummernformat_pruefen may call front() on it.
            if (stuecke.empty() || stuecke.back().art != Stueck::Text)
                stuecke.push_back({Stueck::Text, {}, 0});
            stuecke.back().text += format[i++];
            continue;
        }
        const std::size_t zu = format.find('}', i);
        if (zu == std::string_view::npos)
            return falsch("eine öffnende Klammer „{“ ohne schließende");
        const std::string_view name = format.substr(i + 1, zu - i - 1);
        if (name == "JJJJ")
            stuecke.push_back({Stueck::Jahr4, {}, 0});
        else if (name == "JJ")
            stuecke.push_back({Stueck::Jahr2, {}, 0});
        else if (!name.empty() && name.size() <= 9 && name.find_first_not_of('N') == std::string_view::npos)
            stuecke.push_back({Stueck::Laufend, {}, static_cast<int>(name.size())});
        else
            return falsch(fmt::format("den unbekannten Platzhalter „{{{}}}“", name));
        i = zu + 1;
    }
    return stuecke;
}

std::string jahr_text(Stueck::Art art, int jahr)
{
    // The short form keeps its leading zero: 2005 becomes 05, 2027 becomes 27.
    return art == Stueck::Jahr4 ? fmt::format("{:04d}", jahr) : fmt::format("{:02d}", jahr % 100);
}

} // namespace

void nummernformat_pruefen(std::string_view format)
{
    const auto falsch = [&](const std::string& grund) {
        return UngueltigerWert(fmt::format("Das Nummernformat „{}“ {}", format, grund));
    };
    // Blank formats are dealt with here, so an empty result of zerlegen below can only mean a
    // malformed format, and `fehler` holds its reason.
    if (text::trimme(format).empty())
        throw UngueltigerWert(fmt::format("Bitte ein Nummernformat angeben, z. B. {}.", NUMMERNFORMAT_STANDARD));
    std::string fehler;
    const std::vector<Stueck> stuecke = zerlegen(format, &fehler);
    if (stuecke.empty())
        throw falsch(fmt::format("enthält {}. Erlaubt sind {{JJJJ}}, {{JJ}} und {{NNNN}}.", fehler));
    const auto laufende = std::count_if(stuecke.begin(), stuecke.end(), [](const Stueck& s) { return s.art == Stueck::Laufend; });
    if (laufende != 1)
        throw falsch("braucht genau einen Platzhalter für die laufende Nummer, z. B. {NNNN}.");
    // A digit right after the running number would read as one of its digits.
    const auto lauf = std::find_if(stuecke.begin(), stuecke.end(), [](const Stueck& s) { return s.art == Stueck::Laufend; });
    // The end is tested before lauf[1] is read. A placeholder directly behind is refused as well,
    // as it yields digits: {NNNN}{JJJJ} would turn 12 and 2027 into 00122027, and laufende_nummer,
    // which takes all digits in a row, could not split it again.
    if (lauf + 1 != stuecke.end() && (lauf[1].art != Stueck::Text || ist_ziffer(lauf[1].text.front())))
        throw falsch("braucht hinter der laufenden Nummer ein Zeichen, das keine Ziffer ist, z. B. „-“.");
    // Measured on the format as written, so {JJJJ} counts six characters although it yields four.
    if (text::zeichen_zahl(format, 40) > 40)
        throw falsch("ist länger als 40 Zeichen.");
    // Only literal text needs this look, since the placeholders yield digits. The cast matters
    // where char is signed: the bytes of an umlaut would be negative and pass for control
    // characters.
    for (const Stueck& s : stuecke)
        for (const char c : s.text)
            if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
                throw falsch(fmt::format("enthält „{}“; die Nummer steht auch im Dateinamen, dort sind "
                                         "\\ / : * ? \" < > | nicht erlaubt.",
                                         c));
    if (text::trimme(format) != format)
        throw falsch("beginnt oder endet mit einem Leerzeichen.");
}

bool nummernformat_mit_jahr(std::string_view format)
{
    const std::vector<Stueck> stuecke = zerlegen(format);
    return std::any_of(stuecke.begin(), stuecke.end(),
                       [](const Stueck& s) { return s.art == Stueck::Jahr4 || s.art == Stueck::Jahr2; });
}

std::string nummer_formatieren(std::string_view format, int jahr, std::int64_t laufend)
{
    // A malformed format has no pieces and gives an empty string, without an error;
    // nummernformat_pruefen is where a format gets refused.
    std::string aus;
    for (const Stueck& s : zerlegen(format)) {
        switch (s.art) {
        case Stueck::Text:
            aus += s.text;
            break;
        case Stueck::Jahr4:
        case Stueck::Jahr2:
            aus += jahr_text(s.art, jahr);
            break;
        case Stueck::Laufend:
            // The inner braces take the width from s.stellen. It is a minimum: with {NNNN}, 12
            // becomes 0012, while 12345 keeps all five digits.
            aus += fmt::format("{:0{}d}", laufend, s.stellen);
            break;
        }
    }
    return aus;
}

std::optional<std::int64_t> laufende_nummer(std::string_view format, int jahr, std::string_view nummer)
{
    // The reverse of nummer_formatieren: walks through the pieces with `i` as the position in the
    // number. Example GS-{JJJJ}-{NNNN} with 2027 and GS-2027-0006: `i` goes to 3, 7 and 8, the
    // digits 0006 take it to 12, the end, and the result is 6. With another year the comparison
    // fails and nothing is returned.
    std::optional<std::int64_t> laufend;
    std::size_t i = 0;
    const std::vector<Stueck> stuecke = zerlegen(format);
    if (stuecke.empty())
        return std::nullopt;
    for (std::size_t k = 0; k < stuecke.size(); ++k) {
        const Stueck& s = stuecke[k];
        if (s.art == Stueck::Laufend) {
            // The digits up to where the next literal text or the end begins.
            std::size_t ende = i;
            while (ende < nummer.size() && ist_ziffer(nummer[ende]))
                ++ende;
            // More digits than the placeholder has are accepted, because a large number outgrows
            // its width when it is formatted. The limit of 18 digits keeps std::stoll from
            // overflowing.
            if (ende - i < static_cast<std::size_t>(s.stellen) || ende - i > 18)
                return std::nullopt;
            laufend = std::stoll(std::string(nummer.substr(i, ende - i)));
            i = ende;
            continue;
        }
        const std::string erwartet = s.art == Stueck::Text ? s.text : jahr_text(s.art, jahr);
        // `i` never passes the end, as it only advances over characters that were found, so substr
        // does not throw. A number that is too short gives a shorter piece and differs.
        if (nummer.substr(i, erwartet.size()) != erwartet)
            return std::nullopt;
        i += erwartet.size();
    }
    // Anything left over means that the number was not made by this format, for instance
    // GS-2027-0006a.
    if (i != nummer.size())
        return std::nullopt;
    return laufend;
}

} // namespace vardelo
