// The payment list: the transfers of one payment file on paper, for a shop that types them into
// its bank's portal by hand or keeps them with its books.  A4 portrait: the shop's account, the
// execution date, then per transfer recipient, IBAN, BIC, amount and remittance text, and the
// total.  Names and texts are shown as typed (with their umlauts), cut to the lengths a bank
// takes: 70 characters of a name, 140 of the remittance text.
#pragma once

#include "vardelo/export/sepa.hpp"

#include <string>

namespace vardelo::gui {

// The list as PDF bytes; the same file gives the same bytes (the PDF's creation date is the
// file's creation day).  The caller writes them beside the target and renames them over it
// (schreibe_pdf in beleg_druck.hpp).  Needs a QGuiApplication; runs on the interface thread.
// Throws ExportFehler when the writer fails.
std::string zahlungsliste_pdf(const sepa::Zahlungsdatei& datei);

} // namespace vardelo::gui
