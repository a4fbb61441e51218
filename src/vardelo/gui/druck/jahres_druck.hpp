// The year overview as PDF: A4 landscape, the shop's name and the year, one table per measure
// (dealers × months with the year's column and the sum row), what the shop kept per month, and
// the bar chart of the payouts with all dealers stacked.
#pragma once

#include "vardelo/sitzung/jahresuebersicht.hpp"

#include <string>

namespace vardelo::gui {

// The PDF as bytes, drawn in memory; the caller writes them beside the target and renames them
// over it (schreibe_pdf in beleg_druck.hpp).  Needs a QGuiApplication.  Throws ExportFehler when
// the writer fails.
std::string jahresuebersicht_pdf(const Jahresuebersicht& u, const std::string& firma);

} // namespace vardelo::gui
