// The Gutschrift (and its cancellation) as PDF: the dealer's statement tables under a letterhead
// with both parties, the number, the issue date, the service period and the service, closed by
// net, VAT and gross (export/gutschrift.hpp says what; this draws it, A4 portrait).
//
// The PDF is made in memory: issuing stores its bytes and every later export writes those bytes
// again.  The same document gives the same bytes, in this process or any other.  A plain
// statement (dealer without self-billing agreement) is drawn as the statement is.
#pragma once

#include "vardelo/export/gutschrift.hpp"

#include <string>

namespace vardelo::gui {

// The document as PDF/A-1b bytes (the form an e-invoice's PDF is made from, see
// export/zugferd.hpp); the PDF's creation date is the issue date.  Needs a
// QGuiApplication; runs on the interface thread.  Throws ExportFehler when the writer fails.
std::string gutschrift_pdf(const GutschriftBeleg& gutschrift);

} // namespace vardelo::gui
