/*
 * Words the place of an error for the user, naming a column by its header or, without one, by its
 * letters.
 */
#include "vardelo/fehler.hpp"

namespace vardelo {

std::string spalten_buchstaben(std::size_t spalte)
{
    std::string buchstaben;
    // Letters have no zero digit, hence the s - 1. Column 27: s = 28 gives "B", then s = 1 gives
    // "A", so "AB".
    for (std::size_t s = spalte + 1; s > 0; s = (s - 1) / 26)
        buchstaben.insert(buchstaben.begin(), static_cast<char>('A' + (s - 1) % 26));
    return buchstaben;
}

std::string Fundstelle::spalte_text() const
{
    return kopf.empty() ? spalten_buchstaben(spalte) : kopf;
}

std::string mit_fundstelle(const std::string& meldung, const Fundstelle& ort)
{
    std::string aus = meldung + " – in „" + ort.datei + "“";
    if (!ort.blatt.empty())
        aus += ", Blatt „" + ort.blatt + "“";
    aus += ", Zeile " + std::to_string(ort.zeile);
    aus += ort.kopf.empty() ? ", Spalte " + spalten_buchstaben(ort.spalte)
                            : ", Spalte „" + ort.kopf + "“";
    return aus + ".";
}

} // namespace vardelo
