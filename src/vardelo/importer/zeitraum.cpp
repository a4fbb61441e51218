#include "vardelo/importer/zeitraum.hpp"

#include "vardelo/importer/formate.hpp"
#include "vardelo/importer/lesen.hpp"
#include "vardelo/text.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace vardelo {

namespace {

bool ziffer(char c)
{
    return c >= '0' && c <= '9';
}

bool trenner(char c)
{
    return c == '-' || c == '/' || c == '.';
}

// A run of n digits from i on, or -1.
int zahl(std::string_view s, std::size_t i, std::size_t n)
{
    if (i + n > s.size())
        return -1;
    int wert = 0;
    for (std::size_t k = i; k < i + n; ++k) {
        if (!ziffer(s[k]))
            return -1;
        wert = wert * 10 + (s[k] - '0');
    }
    return wert;
}

std::optional<Monat> monat_aus(int jahr, int monat)
{
    if (jahr < 1000 || monat < 1 || monat > 12)
        return std::nullopt;
    return Monat{jahr, monat};
}

// "2026-10", "2026/10", "2026.10", "10/2026", "10.2026", "10-2026", "202610".
std::optional<Monat> monat_zahlen(std::string_view s)
{
    // Year first: four digits, a separator, one or two digits.
    if ((s.size() == 6 || s.size() == 7) && trenner(s[4]) && zahl(s, 0, 4) >= 0) {
        const int monat = zahl(s, 5, s.size() - 5);
        if (monat >= 0)
            return monat_aus(zahl(s, 0, 4), monat);
    }
    // Month first: one or two digits, a separator, four digits.
    for (const std::size_t m : {std::size_t{1}, std::size_t{2}}) {
        if (s.size() == m + 5 && trenner(s[m]) && zahl(s, 0, m) >= 0 && zahl(s, m + 1, 4) >= 0)
            return monat_aus(zahl(s, m + 1, 4), zahl(s, 0, m));
    }
    // Six digits: only for this century, so that a plain number is not taken for a month.
    if (s.size() == 6 && zahl(s, 0, 6) >= 0 && s.substr(0, 2) == "20")
        return monat_aus(zahl(s, 0, 4), zahl(s, 4, 2));
    return std::nullopt;
}

std::optional<Datum> datum(std::string_view s)
{
    return s.empty() ? std::nullopt : _datum(Zellwert(std::string(s)));
}

std::chrono::sys_days tage(const Datum& d)
{
    return std::chrono::year_month_day{std::chrono::year{d.jahr}, std::chrono::month{static_cast<unsigned>(d.monat)},
                                       std::chrono::day{static_cast<unsigned>(d.tag)}};
}

// Two dates joined by a hyphen, a dash or "bis", the earlier first.
std::optional<Spanne> datum_bis_datum(std::string_view s)
{
    for (const std::string_view zeichen : {"-", "\xE2\x80\x93", "\xE2\x80\x94", "bis"}) {
        for (std::size_t p = s.find(zeichen); p != std::string_view::npos; p = s.find(zeichen, p + 1)) {
            const std::optional<Datum> von = datum(text::trimme(s.substr(0, p)));
            const std::optional<Datum> bis = datum(text::trimme(s.substr(p + zeichen.size())));
            if (von && bis)
                return Spanne{std::min(*von, *bis), std::max(*von, *bis)};
        }
    }
    return std::nullopt;
}

// Two dates: the month of the middle day.
std::optional<Monat> monat_spanne(std::string_view s)
{
    const std::optional<Spanne> spanne = datum_bis_datum(s);
    if (!spanne)
        return std::nullopt;
    const auto a = tage(spanne->von);
    const auto b = tage(spanne->bis);
    const std::chrono::year_month_day mitte{a + (b - a) / 2};
    return monat_aus(static_cast<int>(mitte.year()), static_cast<int>(static_cast<unsigned>(mitte.month())));
}

// One piece without blanks: a month, a date or a range of two dates.
std::optional<Monat> monat_stueck(std::string_view s)
{
    if (const auto m = monat_zahlen(s))
        return m;
    if (const auto d = datum(s))
        return Monat{d->jahr, d->monat};
    return monat_spanne(s);
}

// A German month name, written out or shortened to at least three letters ("Okt", "Sept.").
int monat_name(std::string_view wort)
{
    static constexpr std::array<std::string_view, 12> NAMEN = {
        "januar", "februar", "m\xC3\xA4rz", "april", "mai", "juni",
        "juli", "august", "september", "oktober", "november", "dezember"};
    std::string klein = text::ascii_klein(wort);
    if (!klein.empty() && klein.back() == '.')
        klein.pop_back();
    // "Ä" in upper case, and the spellings without umlaut.
    for (std::size_t p = klein.find("\xC3\x84"); p != std::string::npos; p = klein.find("\xC3\x84", p))
        klein.replace(p, 2, "\xC3\xA4");
    if (klein == "maerz" || klein == "mrz" || klein == "mar")
        return 3;
    if (klein == "j\xC3\xA4nner")
        return 1;
    if (klein.size() < 3)
        return 0;
    for (std::size_t i = 0; i < NAMEN.size(); ++i)
        if (NAMEN[i].starts_with(klein))
            return static_cast<int>(i) + 1;
    return 0;
}

// Blanks and the punctuation around words in a period text.
bool zwischenraum(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ')';
}

std::vector<std::string_view> woerter(std::string_view s)
{
    std::vector<std::string_view> liste;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && zwischenraum(s[i]))
            ++i;
        std::size_t ende = i;
        while (ende < s.size() && !zwischenraum(s[ende]))
            ++ende;
        if (ende > i)
            liste.push_back(s.substr(i, ende - i));
        i = ende;
    }
    return liste;
}

Datum datum_aus(std::chrono::sys_days t)
{
    const std::chrono::year_month_day d{t};
    return Datum{static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                 static_cast<int>(static_cast<unsigned>(d.day()))};
}

Spanne ganzer_monat(const Monat& m)
{
    const std::chrono::year_month_day_last letzter{std::chrono::year{m.jahr} / std::chrono::month{static_cast<unsigned>(m.monat)} /
                                                   std::chrono::last};
    return Spanne{Datum{m.jahr, m.monat, 1}, Datum{m.jahr, m.monat, static_cast<int>(static_cast<unsigned>(letzter.day()))}};
}

// Monday to Sunday of ISO week `woche` of `jahr` (the week holding that year's 4 January is 1).
std::optional<Spanne> iso_woche(int jahr, int woche)
{
    if (jahr < 1000 || woche < 1 || woche > 53)
        return std::nullopt;
    using namespace std::chrono;
    const sys_days vierter = year_month_day{year{jahr}, January, day{4}};
    const sys_days montag1 = vierter - (weekday{vierter} - Monday);
    const sys_days montag = montag1 + days{7 * (woche - 1)};
    // Week 53 exists only in years whose last week reaches it.
    if (woche == 53 && static_cast<int>(year_month_day{montag + days{3}}.year()) != jahr)
        return std::nullopt;
    return Spanne{datum_aus(montag), datum_aus(montag + days{6})};
}

// "KW" in any case, alone or with its number attached.
bool kw_wort(std::string_view w, std::string_view& rest)
{
    if (w.size() < 2 || (w[0] != 'K' && w[0] != 'k') || (w[1] != 'W' && w[1] != 'w'))
        return false;
    rest = w.substr(2);
    return true;
}

// A week number of one or two digits, possibly followed by a separator and the year.
bool woche_und_jahr(std::string_view s, int& woche, int& jahr)
{
    std::size_t i = 0;
    while (i < s.size() && i < 2 && ziffer(s[i]))
        ++i;
    if (i == 0)
        return false;
    woche = zahl(s, 0, i);
    if (i == s.size())
        return true;
    if (!trenner(s[i]) || s.size() != i + 5)
        return false;
    jahr = zahl(s, i + 1, 4);
    return jahr >= 0;
}

// "KW 49/2026", "KW49/2026", "KW 49 2026", "KW49 2026", "KW 49-2026", "49. KW 2026".
std::optional<Spanne> kalenderwoche(const std::vector<std::string_view>& liste)
{
    for (std::size_t i = 0; i < liste.size(); ++i) {
        std::string_view rest;
        int woche = -1;
        int jahr = -1;
        std::size_t naechstes = i + 1;
        if (kw_wort(liste[i], rest)) {
            if (rest.empty()) {
                if (naechstes >= liste.size() || !woche_und_jahr(liste[naechstes], woche, jahr))
                    continue;
                ++naechstes;
            } else if (!woche_und_jahr(rest, woche, jahr)) {
                continue;
            }
        } else if (i + 1 < liste.size() && liste[i].size() >= 2 && liste[i].back() == '.' &&
                   kw_wort(liste[i + 1], rest) && rest.empty()) {
            if (!woche_und_jahr(liste[i].substr(0, liste[i].size() - 1), woche, jahr) || jahr >= 0)
                continue;
            naechstes = i + 2;
        } else {
            continue;
        }
        if (jahr < 0 && naechstes < liste.size() && liste[naechstes].size() == 4)
            jahr = zahl(liste[naechstes], 0, 4);
        if (jahr >= 0)
            return iso_woche(jahr, woche);
    }
    return std::nullopt;
}

// One piece without blanks as days: a month, a date or a range of two dates.
std::optional<Spanne> spanne_stueck(std::string_view s)
{
    if (const auto m = monat_zahlen(s))
        return ganzer_monat(*m);
    if (const auto d = datum(s))
        return Spanne{*d, *d};
    return datum_bis_datum(s);
}

} // namespace

std::optional<Spanne> zeitraum_spanne(std::string_view zeitraum)
{
    const std::string_view s = text::trimme(zeitraum);
    if (s.empty())
        return std::nullopt;
    if (const auto sp = spanne_stueck(s))
        return sp;
    const std::vector<std::string_view> liste = woerter(s);
    if (const auto w = kalenderwoche(liste))
        return w;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (const auto sp = spanne_stueck(liste[i]))
            return sp;
        if (i + 1 < liste.size() && liste[i + 1].size() == 4) {
            const int monat = monat_name(liste[i]);
            const int jahr = zahl(liste[i + 1], 0, 4);
            if (monat > 0 && jahr >= 0)
                if (const auto m = monat_aus(jahr, monat))
                    return ganzer_monat(*m);
        }
    }
    return std::nullopt;
}

GelesenerZeitraum::GelesenerZeitraum(std::string_view zeitraum)
    : text(text::trimme(zeitraum)), spanne(zeitraum_spanne(zeitraum))
{
}

bool ueberlappen(const GelesenerZeitraum& a, const GelesenerZeitraum& b)
{
    if (a.text == b.text)
        return true;
    return a.spanne && b.spanne && a.spanne->von <= b.spanne->bis && b.spanne->von <= a.spanne->bis;
}

bool zeitraeume_ueberlappen(std::string_view a, std::string_view b)
{
    return ueberlappen(GelesenerZeitraum(a), GelesenerZeitraum(b));
}

std::optional<Monat> zeitraum_monat(std::string_view zeitraum)
{
    const std::string_view s = text::trimme(zeitraum);
    if (s.empty())
        return std::nullopt;
    if (const auto m = monat_stueck(s))
        return m;
    // Word by word: a piece that is a month or date, or a month name followed by its year.
    const std::vector<std::string_view> liste = woerter(s);
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (const auto m = monat_stueck(liste[i]))
            return m;
        if (i + 1 < liste.size() && liste[i + 1].size() == 4) {
            const int monat = monat_name(liste[i]);
            const int jahr = zahl(liste[i + 1], 0, 4);
            if (monat > 0 && jahr >= 0)
                if (const auto m = monat_aus(jahr, monat))
                    return m;
        }
    }
    return std::nullopt;
}

MonatsZaehlung zeitraum_monate(const Positionen& positionen)
{
    // A statement repeats its period on every row: each text is looked at once.
    std::unordered_map<std::string_view, std::size_t> je_text;
    for (const Position& p : positionen)
        ++je_text[p.zeitraum];
    MonatsZaehlung zaehlung;
    for (const auto& [text, anzahl] : je_text)
        if (const auto m = zeitraum_monat(text))
            zaehlung[*m] += anzahl;
    return zaehlung;
}

MonatsZaehlung zeitraum_monate(const std::filesystem::path& pfad)
{
    const ImportErgebnis e = lies_datei(pfad);
    return zeitraum_monate(e.positionen);
}

void addieren(MonatsZaehlung& a, const MonatsZaehlung& b)
{
    for (const auto& [monat, anzahl] : b)
        a[monat] += anzahl;
}

std::optional<Monat> haeufigster_monat(const MonatsZaehlung& zaehlung)
{
    std::optional<Monat> bester;
    std::size_t meiste = 0;
    // Ascending by month: the later month wins a tie with >=.
    for (const auto& [monat, anzahl] : zaehlung) {
        if (anzahl > 0 && anzahl >= meiste) {
            bester = monat;
            meiste = anzahl;
        }
    }
    return bester;
}

} // namespace vardelo
