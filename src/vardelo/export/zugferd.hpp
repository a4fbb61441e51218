// The Gutschrift as ZUGFeRD (Factur-X) e-invoice: its PDF/A-1b, as the window draws it, becomes a
// PDF/A-3b that carries the invoice's XML as the attachment "factur-x.xml", the form of the
// profile EN 16931.
//
// The attachment is an associated file of the document (/AFRelationship /Alternative, listed in
// the catalog's /AF and /Names/EmbeddedFiles) and the XMP metadata are replaced by the PDF/A-3
// identification and the Factur-X extension schema, their title, tool and dates taken from the
// Info dictionary, so that both agree.  The fonts and the sRGB output intent are the input's.
//
// Issued documents are stored as bytes and exported again byte for byte: the same input gives
// the same bytes, whenever and in whichever process it is made.  No time stamp of now goes in;
// the attachment's date is the PDF's creation date, the file identifier a digest of the content.
#pragma once

#include <string>
#include <string_view>

namespace vardelo {

// The attachment's name in the PDF and in the XMP metadata.
inline constexpr std::string_view FACTURX_DATEINAME = "factur-x.xml";

// The Gutschrift's PDF as a PDF/A-3b with `xml` embedded as factur-x.xml (deterministic bytes).
// Throws ExportFehler with a German message when pdf cannot be read (damaged, encrypted, no
// pages) or has no output intent, which a PDF/A needs.
std::string zugferd_pdf(std::string_view pdf, std::string_view xml);

} // namespace vardelo
