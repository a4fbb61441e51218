#pragma once
// Error kinds of the core.  Every error carries a German message that callers show as it stands.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace vardelo {

// The cell of a statement file an error came from, so that the user can find it.
struct Fundstelle {
    std::string datei;       // file name without folder
    std::string blatt;       // sheet name; empty for CSV files
    std::size_t zeile = 0;   // row as the spreadsheet shows it, from 1 (for CSV the record)
    std::size_t spalte = 0;  // column index, from 0
    std::string kopf;        // the column's header text; empty when the table has none there

    // The column as the message names it: its header text, else its letters ("C", "AB").
    std::string spalte_text() const;
};

// "A", …, "Z", "AA", … for the column index from 0.
std::string spalten_buchstaben(std::size_t spalte);

// The message with the place behind it on the same line:
// "{meldung} – in „a.xlsx“, Blatt „arts“, Zeile 18, Spalte „Betrag“."
std::string mit_fundstelle(const std::string& meldung, const Fundstelle& ort);

// Base of the error kinds that may name the cell they came from.
class MitFundstelle : public std::runtime_error {
public:
    explicit MitFundstelle(const std::string& meldung) : std::runtime_error(meldung) {}
    // The same with the cell of a statement it came from, named after the message.
    MitFundstelle(const std::string& meldung, Fundstelle ort)
        : std::runtime_error(mit_fundstelle(meldung, ort)), ort_(std::make_shared<const Fundstelle>(std::move(ort)))
    {
    }

    // The place, or nullptr when the error names none.
    const Fundstelle* fundstelle() const noexcept { return ort_.get(); }

private:
    std::shared_ptr<const Fundstelle> ort_;  // shared: copying an error never throws
};

// An amount or percentage that is no number, a percentage out of range, an identifier held by
// another dealer: the caller shows the message and the user corrects the input.
class UngueltigerWert : public MitFundstelle {
public:
    using MitFundstelle::MitFundstelle;
};

} // namespace vardelo
