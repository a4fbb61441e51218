#pragma once
// Shared helpers of the test programs: temporary folders, fixture paths, Debian's Python, a
// statement line to import, the parties and details of a Gutschrift.

#include "vardelo/export/gutschrift.hpp"
#include "vardelo/importer/position.hpp"
#include "vardelo/money.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace testhilfe {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempOrdner {
public:
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
    const std::filesystem::path& pfad() const { return pfad_; }
    std::filesystem::path operator/(const std::string& name) const { return pfad_ / name; }

private:
    std::filesystem::path pfad_;
};

// A committed fixture file below tests/daten.
std::filesystem::path testdaten(const std::string& name);

// The vardelo executable of this build.
std::filesystem::path vardelo_programm();

// Runs a command, returns its exit status and (if given) its standard output.
int ausfuehren(const std::vector<std::string>& befehl, std::string* ausgabe = nullptr);

// Runs a Python snippet with Debian's /usr/bin/python3 (which has openpyxl, xlrd, XlsxWriter);
// the arguments follow as sys.argv[1:].  Returns the exit status, output in *ausgabe.
int python(const std::string& code, const std::vector<std::string>& argumente,
           std::string* ausgabe = nullptr);

// Validates e-invoices or SEPA payment files offline with the official rules (tests/erechnung,
// a copy of the shared validation folder): `art` is "" (XRechnung), "--facturx" or "--sepa".
// Returns the exit status (0: no file has an error); the validator's findings and its summary
// line "N Datei(en) geprüft, M mit Fehlern" in *ausgabe.
int pruefen(const std::string& art, const std::vector<std::filesystem::path>& dateien,
            std::string* ausgabe = nullptr);

// Reads and writes whole files as bytes.
std::string lies_datei(const std::filesystem::path& pfad);
void schreibe_datei(const std::filesystem::path& pfad, const std::string& inhalt);

// A statement line of the period `zeitraum` (by default the week 1.–7. October 2026), booked on
// 5 October 2026.
vardelo::Position position(const char* anbieter, const char* kennung, const char* art, const char* vorname,
                           const char* name, vardelo::Cent cent, const char* zeitraum = "2026.10.01-2026.10.07");

// A party of a Gutschrift with what issuing asks of it: name, address and tax number.
vardelo::Partei partei(std::string name, std::string strasse, std::string plz, std::string ort,
                       std::string steuernummer);

// A Gutschrift's details for December 2026, issued on 3 January 2027 under `nummer`.
vardelo::GutschriftAngaben angaben_dezember(std::string nummer, vardelo::Partei aussteller,
                                            vardelo::Partei leistender);

} // namespace testhilfe
