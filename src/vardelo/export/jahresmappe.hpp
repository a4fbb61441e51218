#pragma once
// The year overview as an Excel workbook: sheet "Händler" with one block per measure (dealers ×
// months, the year's column and the sum row), sheet "Marge" with what the shop kept per month.
// Money cells are numbers in euros with the statement's euro format, counts whole numbers, the
// cancellation rate a percentage; cells of months without data stay empty.

#include <filesystem>

#include "vardelo/sitzung/jahresuebersicht.hpp"

namespace vardelo {

// Writes the workbook beside ziel and renames it over ziel (ersetze_vollstaendig).  Throws
// ExportFehler naming ziel when it cannot be written.
void schreibe_jahresuebersicht_xlsx(const std::filesystem::path& ziel, const Jahresuebersicht& u);

} // namespace vardelo
