#pragma once
// The statement row as read, kept for position.roh.  A table's header gives the keys once
// (RohVorlage); each row keeps only its values, already as JSON text, and the object text is
// written when it is stored or shown.  A row of a wide statement is mostly its keys: kept whole
// for every row they would take more memory than the file itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo/zelle.hpp"

namespace vardelo {

// The keys of one table's rows: the header texts in the order of their first column, a text
// that occurs twice keeping its first place and its last value; "_blatt" names the worksheet
// and stands last unless the header has a column of that name.
//
// A row's values are kept in slot order, each behind a mark that gives its kind and length: a
// text cell as the text itself (so that the position's fields can be pieces of it, and no
// quotes or escapes are kept for every row), any other value as its JSON text.
class RohVorlage {
public:
    // kopfzellen: the header row; blatt: the sheet's name, empty for CSV files.
    RohVorlage(const std::vector<Zellwert>& kopfzellen, const std::string& blatt);

    // Per column of the header, its key slot (-1: the column has no key).
    const std::vector<int>& slot_je_spalte() const { return slot_; }
    std::size_t slot_anzahl() const { return schluessel_.size(); }
    // The slot whose value is the sheet's name instead of the cell, or -1.
    int blatt_slot() const { return blatt_json_.empty() ? -1 : blatt_slot_; }

    // The values of a row as wert_schreiben wrote them, to the JSON object text appended to
    // aus.
    void json_anhaengen(std::string& aus, std::string_view werte) const;

    // Bytes a row's values take at most: fest() plus, per present slot, hoechstens(cell).
    std::size_t fest() const { return schluessel_.size() * MARKE_LANG; }
    static std::size_t hoechstens(const Zellwert& wert);

    // Writes one slot's mark and value at aus (a slot that the row is too short to reach is
    // marked absent), returns the end; text tells where a text cell's text stands (else it is
    // an empty view).
    static char* fehlt_schreiben(char* aus);
    static char* wert_schreiben(char* aus, const Zellwert& wert, std::string_view& text);
    static char* leer_schreiben(char* aus);

private:
    static constexpr std::size_t MARKE_LANG = 5;
    std::vector<int> slot_;
    std::vector<std::string> schluessel_;  // per slot: the key as JSON text with ": " behind
    int blatt_slot_ = -1;
    std::string blatt_json_;  // the sheet name as JSON text, empty for CSV files
};

// position.roh: a row kept by a template, or (for positions made otherwise) its JSON text.
class Rohzeile {
public:
    Rohzeile() = default;
    // The JSON object text itself; it must outlive the row.
    explicit Rohzeile(std::string_view json) : daten_(json) {}
    Rohzeile(const RohVorlage* vorlage, std::string_view werte) : vorlage_(vorlage), daten_(werte) {}

    // The text stored in position.roh (roh_json's form), appended to aus.
    void json_anhaengen(std::string& aus) const;
    std::string json() const;
    // The kept values (or the JSON text), as they lie in the store.
    std::string_view werte() const { return daten_; }
    // The template of the keys, or null when the row is its JSON text.
    const RohVorlage* vorlage() const { return vorlage_; }

private:
    const RohVorlage* vorlage_ = nullptr;
    std::string_view daten_;
};

} // namespace vardelo
