#pragma once
// Issued documents on their way to the dealer: their stored files written where the export puts
// the workbooks, and the e-mail draft that carries them.
//
// Nothing here builds a document again: every file is the stored bytes (sitzung/gutschriften.hpp,
// dokument_speichern), so that exporting again gives byte-identical files.
//
// Failures: a file or draft that cannot be written throws ExportFehler (export/export.hpp) naming
// it; what was written before stays whole.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "vardelo/config.hpp"
#include "vardelo/db/gutschriftzeile.hpp"
#include "vardelo/sitzung/abrechnungssitzung.hpp"

namespace vardelo {

// Writes every stored file of the document into `ordner` (created when missing) under the name it
// was stored with; returns the paths in the order of the store (by art).  A document without
// files (the cancellation of a dealer's own invoice) writes nothing.
std::vector<std::filesystem::path> dokumente_schreiben(const Abrechnungssitzung& sitzung, std::int64_t gutschrift_id,
                                                       const std::filesystem::path& ordner);

// The valid documents (Gutschriften and plain statements, not cancelled) the open settlement has
// issued to the dealer, oldest first.
std::vector<GutschriftZeile> gueltige_dokumente(const Abrechnungssitzung& sitzung, std::int64_t haendler_id);

// The e-mail draft of an issued document to its dealer, with the files attached: a Gutschrift's
// subject and text name its number and what is paid out or owed (export/mail.hpp,
// GUTSCHRIFT_BETREFF_STANDARD, GUTSCHRIFT_TEXT_STANDARD), a plain statement's are the statement's
// (the settings' email_betreff, email_text).  The shop as sender from the settings.  False (and
// nothing written) when the dealer has no e-mail address.
bool gutschrift_entwurf_schreiben(const Abrechnungssitzung& sitzung, const GutschriftZeile& dokument,
                                  const std::filesystem::path& ziel,
                                  const std::vector<std::filesystem::path>& anhaenge, const Einstellungen& settings);

} // namespace vardelo
