// The Gutschrift's PDF/A-3b with its e-invoice attached (see zugferd.hpp), through qpdf.
#include "vardelo/export/zugferd.hpp"

#include "vardelo/export/export.hpp"
#include "vardelo/text.hpp"
#include "vardelo/utf8.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <QXmlStreamWriter>

#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <vector>

namespace vardelo {

using namespace Qt::StringLiterals;

namespace {

// Takes the finished PDF of a Gutschrift and its Factur-X XML and returns a new PDF that carries
// the XML as an associated file. zugferd_pdf is the entry and translates errors; umwandeln does
// the work in a fixed sequence: read and check, tidy the Info dictionary, attach the XML, replace
// the XMP metadata, write. The Info entries must be read before the metadata is built, because
// PDF/A wants both to say the same. Page content, fonts and colours are taken over as they are, so
// the input must already meet PDF/A. No clock or random value enters, so equal input gives equal
// bytes.
const QString NS_RDF = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"_s;
const QString NS_DC = u"http://purl.org/dc/elements/1.1/"_s;
const QString NS_XMP = u"http://ns.adobe.com/xap/1.0/"_s;
const QString NS_PDF = u"http://ns.adobe.com/pdf/1.3/"_s;
const QString NS_PDFAID = u"http://www.aiim.org/pdfa/ns/id/"_s;
const QString NS_EXTENSION = u"http://www.aiim.org/pdfa/ns/extension/"_s;
const QString NS_SCHEMA = u"http://www.aiim.org/pdfa/ns/schema#"_s;
const QString NS_PROPERTY = u"http://www.aiim.org/pdfa/ns/property#"_s;
const QString NS_FX = u"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"_s;

constexpr const char* NICHT_LESBAR =
    "Das PDF der Gutschrift konnte nicht gelesen werden; die ZUGFeRD-Rechnung wurde nicht erstellt.";

// Being noreturn, it may end a function that returns a value, as the last handler of zugferd_pdf
// does.
[[noreturn]] void fehler(const std::string& meldung)
{
    throw ExportFehler(meldung, {}, false);
}

// A PDF date "D:20270103000000Z" or "D:20270103000000+01'00'" as XMP date
// "2027-01-03T00:00:00Z", "…+01:00"; nullopt for any other form.
std::optional<std::string> xmp_datum(const std::string& pdf_datum)
{
    // Group 7 is the Z, group 8 the sign, 9 and 10 the offset: "+01'00'" becomes "+01:00". A date
    // without a zone is accepted and stays without one; a shortened date such as "D:2027" does not
    // match. The pattern is static so that it is compiled once.
    static const std::regex form(R"(D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:(Z)(?:00'?00'?)?|([+-])(\d{2})'?(\d{2})'?)?)");
    std::smatch m;
    if (!std::regex_match(pdf_datum, m, form))
        return std::nullopt;
    std::string xmp = m.str(1) + "-" + m.str(2) + "-" + m.str(3) + "T" + m.str(4) + ":" + m.str(5) + ":" + m.str(6);
    if (m[7].matched)
        xmp += "Z";
    else if (m[8].matched)
        xmp += m.str(8) + m.str(9) + ":" + m.str(10);
    return xmp;
}

// The Info dictionary's entries that PDF/A mirrors in the XMP metadata.
struct Infos {
    // nullopt means the entry is missing or is no string, and its XMP element is left out. An
    // empty string is a value and is mirrored as such.
    std::optional<std::string> titel, autor, thema, stichwoerter, ersteller, erzeuger;
    std::optional<std::string> erstellt, geaendert;  // XMP dates
    std::optional<std::string> erstellt_pdf;         // the creation date as the PDF writes it
};

std::optional<std::string> text_eintrag(QPDFObjectHandle info, const char* schluessel)
{
    // A missing key yields a null object, so the one type test covers both absence and a wrong
    // type. The value is converted to UTF-8 from whichever text encoding the PDF string uses.
    QPDFObjectHandle wert = info.getKey(schluessel);
    if (!wert.isString())
        return std::nullopt;
    return wert.getUTF8Value();
}

// Reads the Info entries; a date that is no PDF date is removed from the Info dictionary, since
// the XMP metadata could not say the same.
Infos infos_lesen(QPDFObjectHandle info)
{
    Infos i;
    // Without an Info dictionary everything stays nullopt, and the XMP packet holds only the PDF/A
    // identification and the Factur-X parts.
    if (!info.isDictionary())
        return i;
    i.titel = text_eintrag(info, "/Title");
    i.autor = text_eintrag(info, "/Author");
    i.thema = text_eintrag(info, "/Subject");
    i.stichwoerter = text_eintrag(info, "/Keywords");
    i.ersteller = text_eintrag(info, "/Creator");
    i.erzeuger = text_eintrag(info, "/Producer");
    const auto datum = [&](const char* schluessel) -> std::optional<std::string> {
        if (!info.hasKey(schluessel))
            return std::nullopt;
        const std::optional<std::string> text = text_eintrag(info, schluessel);
        std::optional<std::string> xmp = text ? xmp_datum(*text) : std::nullopt;
        // The handle refers to the document's own dictionary, so this changes the PDF that
        // umwandeln writes later. An entry that is not a string is removed too.
        if (!xmp)
            info.removeKey(schluessel);
        return xmp;
    };
    i.erstellt = datum("/CreationDate");
    i.geaendert = datum("/ModDate");
    // The attachment's date needs the PDF notation, not the XMP one; it is kept only when the date
    // was accepted above.
    if (i.erstellt)
        i.erstellt_pdf = text_eintrag(info, "/CreationDate");
    return i;
}

// The Factur-X namespace's properties as the PDF/A extension schema describes them.
struct FxEigenschaft {
    QString name, beschreibung;
};

// PDF/A requires a description for XMP properties outside its predefined schemas. The names must
// therefore match the fx elements that xmp_metadaten writes; a new element there needs an entry
// here.
const std::vector<FxEigenschaft>& fx_eigenschaften()
{
    static const std::vector<FxEigenschaft> alle = {
        {u"DocumentFileName"_s, u"The name of the embedded XML document"_s},
        {u"DocumentType"_s, u"The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"_s},
        {u"Version"_s, u"The actual version of the standard applying to the embedded XML document"_s},
        {u"ConformanceLevel"_s, u"The conformance level of the embedded XML document"_s},
    };
    return alle;
}

// The XMP packet: PDF/A-3b, the Info entries, the Factur-X extension schema and its values.
QByteArray xmp_metadaten(const Infos& infos)
{
    QByteArray xmp;
    QXmlStreamWriter w(&xmp);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    // The packet header takes the place of an XML declaration, so writeStartDocument is not
    // called. The begin and id values are fixed by the XMP standard and must stay as they are.
    w.writeProcessingInstruction(u"xpacket"_s, u"begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\""_s);
    w.writeNamespace(u"adobe:ns:meta/"_s, u"x"_s);
    w.writeNamespace(NS_RDF, u"rdf"_s);
    w.writeStartElement(u"adobe:ns:meta/"_s, u"xmpmeta"_s);
    w.writeStartElement(NS_RDF, u"RDF"_s);

    // One description per namespace, as PDF/A validators read them most reliably.
    const auto beschreibung = [&](const QString& ns, const QString& praefix) {
        // Leaves the element open; the caller fills it and closes it with writeEndElement. The
        // empty rdf:about means the document itself.
        w.writeStartElement(NS_RDF, u"Description"_s);
        w.writeNamespace(ns, praefix);
        w.writeAttribute(NS_RDF, u"about"_s, QString());
    };
    const auto feld = [&](const QString& ns, const QString& name, const std::string& wert) {
        // Info texts may hold characters that XML forbids; they are replaced before writing.
        w.writeTextElement(ns, name, u8(text::xml_tauglich(wert)));
    };
    const auto sprachfeld = [&](const QString& name, const std::string& wert) {
        // XMP defines title and description as language alternatives, so the text sits in an
        // rdf:Alt under x-default; a plain text element would be the wrong type.
        w.writeStartElement(NS_DC, name);
        w.writeStartElement(NS_RDF, u"Alt"_s);
        w.writeStartElement(NS_RDF, u"li"_s);
        w.writeAttribute(u"xml:lang"_s, u"x-default"_s);
        w.writeCharacters(u8(text::xml_tauglich(wert)));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };

    // This declares PDF/A-3b but does not establish it. Part 3 is the one that admits embedded
    // files of any format, such as XML.
    beschreibung(NS_PDFAID, u"pdfaid"_s);
    w.writeTextElement(NS_PDFAID, u"part"_s, u"3"_s);
    w.writeTextElement(NS_PDFAID, u"conformance"_s, u"B"_s);
    w.writeEndElement();

    // The group is opened only when one of its fields exists. A field added inside must also join
    // this condition, or it is lost when it is the only one.
    if (infos.titel || infos.autor || infos.thema) {
        beschreibung(NS_DC, u"dc"_s);
        if (infos.titel)
            sprachfeld(u"title"_s, *infos.titel);
        if (infos.autor) {
            // The creator is an ordered list in XMP. The author goes in undivided as a single
            // item, so that it equals the Info entry even if it names several people.
            w.writeStartElement(NS_DC, u"creator"_s);
            w.writeStartElement(NS_RDF, u"Seq"_s);
            w.writeTextElement(NS_RDF, u"li"_s, u8(text::xml_tauglich(*infos.autor)));
            w.writeEndElement();
            w.writeEndElement();
        }
        if (infos.thema)
            sprachfeld(u"description"_s, *infos.thema);
        w.writeEndElement();
    }
    // The names differ between the two places: Creator becomes CreatorTool, CreationDate becomes
    // CreateDate and ModDate becomes ModifyDate.
    if (infos.ersteller || infos.erstellt || infos.geaendert) {
        beschreibung(NS_XMP, u"xmp"_s);
        if (infos.ersteller)
            feld(NS_XMP, u"CreatorTool"_s, *infos.ersteller);
        if (infos.erstellt)
            feld(NS_XMP, u"CreateDate"_s, *infos.erstellt);
        if (infos.geaendert)
            feld(NS_XMP, u"ModifyDate"_s, *infos.geaendert);
        w.writeEndElement();
    }
    if (infos.erzeuger || infos.stichwoerter) {
        beschreibung(NS_PDF, u"pdf"_s);
        if (infos.erzeuger)
            feld(NS_PDF, u"Producer"_s, *infos.erzeuger);
        if (infos.stichwoerter)
            feld(NS_PDF, u"Keywords"_s, *infos.stichwoerter);
        w.writeEndElement();
    }

    // Written out instead of calling beschreibung, because this one element needs three
    // namespaces.
    w.writeStartElement(NS_RDF, u"Description"_s);
    w.writeNamespace(NS_EXTENSION, u"pdfaExtension"_s);
    w.writeNamespace(NS_SCHEMA, u"pdfaSchema"_s);
    w.writeNamespace(NS_PROPERTY, u"pdfaProperty"_s);
    w.writeAttribute(NS_RDF, u"about"_s, QString());
    w.writeStartElement(NS_EXTENSION, u"schemas"_s);
    w.writeStartElement(NS_RDF, u"Bag"_s);
    w.writeStartElement(NS_RDF, u"li"_s);
    w.writeAttribute(NS_RDF, u"parseType"_s, u"Resource"_s);
    w.writeTextElement(NS_SCHEMA, u"schema"_s, u"Factur-X PDFA Extension Schema"_s);
    w.writeTextElement(NS_SCHEMA, u"namespaceURI"_s, NS_FX);
    w.writeTextElement(NS_SCHEMA, u"prefix"_s, u"fx"_s);
    w.writeStartElement(NS_SCHEMA, u"property"_s);
    w.writeStartElement(NS_RDF, u"Seq"_s);
    for (const FxEigenschaft& e : fx_eigenschaften()) {
        w.writeStartElement(NS_RDF, u"li"_s);
        // parseType Resource lets the property's fields stand directly inside the list item,
        // without a nested Description.
        w.writeAttribute(NS_RDF, u"parseType"_s, u"Resource"_s);
        w.writeTextElement(NS_PROPERTY, u"name"_s, e.name);
        w.writeTextElement(NS_PROPERTY, u"valueType"_s, u"Text"_s);
        w.writeTextElement(NS_PROPERTY, u"category"_s, u"external"_s);
        w.writeTextElement(NS_PROPERTY, u"description"_s, e.beschreibung);
        w.writeEndElement();
    }
    w.writeEndElement();  // rdf:Seq
    w.writeEndElement();  // pdfaSchema:property
    w.writeEndElement();  // rdf:li
    w.writeEndElement();  // rdf:Bag
    w.writeEndElement();  // pdfaExtension:schemas
    w.writeEndElement();  // rdf:Description

    // The file name comes from the same constant as the attachment's, since readers find the XML
    // by it. The level "EN 16931" must agree with the guideline id inside the XML, so the XML has
    // to be built with ERechnungProfil::FacturX.
    beschreibung(NS_FX, u"fx"_s);
    w.writeTextElement(NS_FX, u"DocumentType"_s, u"INVOICE"_s);
    w.writeTextElement(NS_FX, u"DocumentFileName"_s, u8(FACTURX_DATEINAME));
    w.writeTextElement(NS_FX, u"Version"_s, u"1.0"_s);
    w.writeTextElement(NS_FX, u"ConformanceLevel"_s, u"EN 16931"_s);
    w.writeEndElement();

    w.writeEndElement();  // rdf:RDF
    w.writeEndElement();  // x:xmpmeta
    w.writeProcessingInstruction(u"xpacket"_s, u"end=\"w\""_s);
    if (w.hasError())
        throw std::runtime_error("Die Metadaten der E-Rechnung konnten nicht als XML geschrieben werden.");
    // The packet's first byte is its header: the writer's formatting puts a line end before it.
    return xmp.trimmed() + '\n';
}

// The filespec's name as it is stored: the UTF-8 name of /UF, else /F's text.
std::string dateiname(QPDFObjectHandle spec)
{
    for (const char* schluessel : {"/UF", "/F"})
        if (QPDFObjectHandle name = spec.getKey(schluessel); name.isString())
            return name.getUTF8Value();
    // An entry without a usable name gives an empty text, which does not match the invoice's name,
    // so umwandeln keeps it.
    return {};
}

std::string umwandeln(std::string_view pdf, std::string_view xml)
{
    QPDF q;
    // This only stops qpdf from printing; warnings are still recorded and are checked after
    // writing. With recovery off, a damaged file structure raises an error instead of being
    // rebuilt by guesswork.
    q.setSuppressWarnings(true);
    q.setAttemptRecovery(false);
    // qpdf reads from the caller's memory without copying it, so pdf must stay valid until the
    // writer is done. The name given here serves only as a label in qpdf's messages.
    q.processMemoryFile("Gutschrift.pdf", pdf.data(), pdf.size());
    // PDF/A forbids encryption, so even a file that opens without a password is refused.
    if (q.isEncrypted())
        fehler("Das PDF der Gutschrift ist verschlüsselt und kann keine ZUGFeRD-Rechnung werden.");
    if (QPDFPageDocumentHelper(q).getAllPages().empty())
        fehler("Das PDF der Gutschrift hat keine Seite; die ZUGFeRD-Rechnung wurde nicht erstellt.");

    QPDFObjectHandle katalog = q.getRoot();
    // The output intent is not added here, so its absence means the PDF was not produced as PDF/A.
    // Only its presence is checked, not its content.
    if (QPDFObjectHandle absichten = katalog.getKey("/OutputIntents");
        !absichten.isArray() || absichten.getArrayNItems() == 0)
        fehler("Dem PDF der Gutschrift fehlt die Farbangabe (Output Intent) eines PDF/A; die ZUGFeRD-Rechnung "
               "wurde nicht erstellt.");

    const Infos infos = infos_lesen(q.getTrailer().getKey("/Info"));

    // The invoice: an embedded file stream with its size, checksum and date, in its filespec.
    QPDFEFStreamObjectHelper datei = QPDFEFStreamObjectHelper::createEFStream(q, std::string(xml));
    datei.setSubtype("text/xml");
    // The date comes from the Info dictionary rather than the clock, which keeps the output
    // reproducible; without a usable creation date the attachment carries none.
    if (infos.erstellt_pdf)
        datei.setModDate(*infos.erstellt_pdf);
    QPDFFileSpecObjectHelper spec =
        QPDFFileSpecObjectHelper::createFileSpec(q, std::string(FACTURX_DATEINAME), datei);
    spec.setDescription("Rechnungsdaten im Format Factur-X/ZUGFeRD (EN 16931)");
    QPDFObjectHandle spec_objekt = spec.getObjectHandle();
    // PDF/A-3 demands a stated relationship; Alternative says that the XML is the same invoice in
    // another form.
    spec_objekt.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    // Both keys lead to the same stream, so a reader finds the XML whether it looks under /F or
    // /UF.
    spec_objekt.getKey("/EF").replaceKey("/UF", datei.getObjectHandle());
    // This enters the file in the document's list of attachments. An entry of the same name is
    // replaced, so converting a PDF twice leaves one invoice.
    QPDFEmbeddedFileDocumentHelper(q).replaceEmbeddedFile(std::string(FACTURX_DATEINAME), spec);

    // The document's associated files: an earlier invoice gives way to this one.
    QPDFObjectHandle af = QPDFObjectHandle::newArray();
    // Entries with other names keep their order, and the new invoice is appended: an old invoice
    // followed by a second file becomes that file followed by the new invoice. A missing /AF
    // starts as an empty list.
    if (QPDFObjectHandle bisher = katalog.getKey("/AF"); bisher.isArray())
        for (QPDFObjectHandle eintrag : bisher.aitems())
            if (dateiname(eintrag) != FACTURX_DATEINAME)
                af.appendItem(eintrag);
    af.appendItem(spec_objekt);
    katalog.replaceKey("/AF", af);

    const QByteArray xmp = xmp_metadaten(infos);
    QPDFObjectHandle metadaten = q.newStream(std::string(xmp.constData(), static_cast<std::size_t>(xmp.size())));
    QPDFObjectHandle metadaten_dict = metadaten.getDict();
    metadaten_dict.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadaten_dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    // Any earlier XMP packet is replaced as a whole; what it held beyond the Info entries is not
    // carried over.
    katalog.replaceKey("/Metadata", metadaten);

    QPDFWriter schreiber(q);
    schreiber.setOutputMemory();
    // The file identifier is derived from the content instead of time and chance. Like the other
    // settings, it must be made before write.
    schreiber.setDeterministicID(true);
    // PDF/A-3 builds on PDF 1.7; a higher version in the input is kept.
    schreiber.setMinimumPDFVersion("1.7");
    schreiber.setObjectStreamMode(qpdf_o_disable);
    schreiber.write();
    // A damaged object that qpdf only meets while writing is reported as a warning.
    if (q.anyWarnings())
        fehler(NICHT_LESBAR);
    const std::shared_ptr<Buffer> puffer = schreiber.getBufferSharedPointer();
    // The bytes are copied with their explicit size, because the PDF may contain NUL bytes.
    return std::string(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());
}

} // namespace

std::string zugferd_pdf(std::string_view pdf, std::string_view xml)
{
    try {
        return umwandeln(pdf, xml);
    } catch (const ExportFehler&) {
        // Handlers are tried in order, so this one must precede the general one: it keeps the
        // specific messages of umwandeln, such as the one for a missing page.
        throw;
    } catch (const std::bad_alloc&) {
        // Lack of memory says nothing about the PDF, so it is passed on instead of being reported
        // as an unreadable file.
        throw;
    } catch (const std::exception&) {
        // qpdf's English report would reach the user; the German message says what failed.
        fehler(NICHT_LESBAR);
    }
}

} // namespace vardelo
