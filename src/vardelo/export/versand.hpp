#pragma once
// The settings of the statement's sending: the shop's own lines on the document, what the export
// writes (workbook, PDF, e-mail drafts) and the drafts' subject and text.  All keys are absent
// until first written; the readers supply the defaults below.

#include <string>
#include <string_view>

#include "vardelo/config.hpp"
#include "vardelo/export/beleg.hpp"

namespace vardelo {

// The shop on the document and as the drafts' sender (texts; empty: left out).
inline constexpr const char* ABSENDER_FIRMA = "absender_firma";
inline constexpr const char* ABSENDER_ANSCHRIFT = "absender_anschrift";
inline constexpr const char* ABSENDER_TELEFON = "absender_telefon";
inline constexpr const char* ABSENDER_EMAIL = "absender_email";
// What the export writes (booleans): the workbook (default true), the PDF (default false), the
// e-mail drafts (default false).
inline constexpr const char* EXPORT_EXCEL = "export_excel";
inline constexpr const char* EXPORT_PDF = "export_pdf";
inline constexpr const char* EXPORT_ENTWUERFE = "export_entwuerfe";
// The drafts' subject and text with their placeholders (texts; defaults in mail.hpp).
inline constexpr const char* EMAIL_BETREFF = "email_betreff";
inline constexpr const char* EMAIL_TEXT = "email_text";

// A text setting; a missing key or one of another kind gives the default.
std::string text_einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard = {});
// A flag; a missing key or one of another kind gives the default.
bool schalter_einstellung(const Einstellungen& e, const char* schluessel, bool standard);

Absender absender_aus(const Einstellungen& e);

} // namespace vardelo
