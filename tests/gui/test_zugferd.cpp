// The ZUGFeRD PDF, read back by qpdf (its check, the attachment, the objects as JSON), poppler
// (text and the first page's pixels) and the official Factur-X rules: the invoice comes out byte
// for byte, the PDF/A-3 structure and XMP metadata are there and agree with the Info dictionary,
// the same input gives the same bytes, a PDF that cannot become one is refused in German.
#include "vardelo/export/export.hpp"
#include "vardelo/export/gutschrift.hpp"
#include "vardelo/export/zugferd.hpp"
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/gui/druck/gutschrift_druck.hpp"

#include "testhilfe.hpp"

#include <QByteArray>
#include <QHashSeed>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace vardelo;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string NS_FX = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
const std::string NS_PDFAID = "http://www.aiim.org/pdfa/ns/id/";

fs::path beispiel(const std::string& name)
{
    return fs::path(VARDELO_PRUEFEN).parent_path() / "beispiele" / name;
}

std::vector<PositionsZeile> dezember()
{
    std::vector<PositionsZeile> liste;
    for (int i = 0; i < 12; ++i) {
        PositionsZeile p;
        p.reihenfolge = i;
        p.anbieter = i < 8 ? "freenet" : "vodafone";
        p.zeitraum = "2026.12";
        p.provisionsart = i < 8 ? "Aktivierung" : "Neuvertrag";
        p.datum = "2026-12-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
        p.vorname = "Jürgen";
        p.name = "Kunde-" + std::to_string(i);
        p.rufnummer = "0171" + std::to_string(5550000 + i);
        p.betrag = i < 8 ? 1000 : 950;
        liste.push_back(p);
    }
    return liste;
}

// A Gutschrift of December to a dealer whose name needs escaping in the XMP metadata.
GutschriftBeleg gutschrift(GutschriftArt art = GutschriftArt::Gutschrift)
{
    GutschriftAngaben a = testhilfe::angaben_dezember(
        "GS-2027-0001", testhilfe::partei("Handy-Eck GmbH", "Marktplatz 3", "99084", "Erfurt", "151/815/08156"),
        testhilfe::partei("Müller & Söhne <Funk>", "Bahnhofstraße 7", "12345", "Musterstadt", "123/456/78901"));
    a.art = art;
    return gutschrift_bauen(a, dezember());
}

// The objects of a PDF as qpdf --json gives them (version 2, stream data inline).
class PdfObjekte {
public:
    PdfObjekte(const fs::path& pdf)
    {
        std::string ausgabe;
        EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized",
                                         pdf.string()},
                                        &ausgabe),
                  0);
        objekte_ = json::parse(ausgabe).at("qpdf").at(1);
    }
    const json& trailer() const { return objekte_.at("trailer").at("value"); }
    const json& katalog() const { return wert(trailer().at("/Root")); }
    // An indirect object's value, or a stream's dictionary.
    const json& wert(const json& verweis) const
    {
        const json& o = objekte_.at("obj:" + verweis.get<std::string>());
        return o.contains("stream") ? o.at("stream").at("dict") : o.at("value");
    }
    std::string daten(const json& verweis) const
    {
        const json& s = objekte_.at("obj:" + verweis.get<std::string>()).at("stream");
        return QByteArray::fromBase64(QByteArray::fromStdString(s.at("data").get<std::string>())).toStdString();
    }

private:
    json objekte_;
};

// "u:text" -> "text": qpdf's form of a PDF text string.
std::string text(const json& wert)
{
    const std::string t = wert.get<std::string>();
    return t.starts_with("u:") ? t.substr(2) : t;
}

// The XMP's leaf elements: namespace and name to their texts, in order.
std::map<std::pair<std::string, std::string>, std::vector<std::string>> xmp_felder(const std::string& xmp)
{
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> felder;
    QXmlStreamReader r(QByteArray::fromStdString(xmp));
    std::vector<std::pair<std::string, std::string>> offen;
    std::string zeichen;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            offen.emplace_back(r.namespaceUri().toString().toStdString(), r.name().toString().toStdString());
            zeichen.clear();
        } else if (r.isCharacters()) {
            zeichen += r.text().toString().toStdString();
        } else if (r.isEndElement()) {
            felder[offen.back()].push_back(zeichen);
            offen.pop_back();
            zeichen.clear();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xmp;
    return felder;
}

std::string qpdf_anhang(const fs::path& pdf, const std::string& name)
{
    std::string inhalt;
    EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--show-attachment=" + name, pdf.string()}, &inhalt), 0);
    return inhalt;
}

std::string erste_seite_text(const fs::path& pdf)
{
    std::string text;
    EXPECT_EQ(testhilfe::ausfuehren({"pdftotext", "-f", "1", "-l", "1", "-layout", "-enc", "UTF-8", pdf.string(), "-"},
                                    &text),
              0);
    return text;
}

QImage erste_seite_bild(const fs::path& pdf, const fs::path& ziel)
{
    EXPECT_EQ(testhilfe::ausfuehren({"pdftoppm", "-f", "1", "-l", "1", "-r", "50", "-png", "-singlefile", pdf.string(),
                                     ziel.string()}),
              0)
        << "pdftoppm (Paket poppler-utils) fehlt oder scheitert";
    return QImage(QString::fromStdString(ziel.string() + ".png"));
}

// What is checked of every ZUGFeRD PDF: qpdf finds no fault, the attachment is the invoice byte for
// byte, the structure a PDF/A-3 with a Factur-X invoice needs, XMP and Info agree.
void aufbau_pruefen(const fs::path& pdf, const std::string& xml, const std::string& fall)
{
    SCOPED_TRACE(fall);
    std::string pruefung;
    EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--check", pdf.string()}, &pruefung), 0) << pruefung;
    EXPECT_NE(pruefung.find("No syntax or stream encoding errors found"), std::string::npos) << pruefung;
    EXPECT_EQ(pruefung.find("WARNING"), std::string::npos) << pruefung;
    EXPECT_TRUE(qpdf_anhang(pdf, "factur-x.xml") == xml) << "der Anhang ist nicht die Rechnung";
    EXPECT_TRUE(testhilfe::lies_datei(pdf).starts_with("%PDF-1.7\n"));

    const PdfObjekte o(pdf);
    const json& katalog = o.katalog();
    // One associated file, the same filespec as in the name tree.
    ASSERT_TRUE(katalog.contains("/AF")) << katalog.dump();
    ASSERT_EQ(katalog.at("/AF").size(), 1U);
    const json& spec_verweis = katalog.at("/AF").at(0);
    const json& namen = o.wert(katalog.at("/Names").at("/EmbeddedFiles")).at("/Names");
    ASSERT_EQ(namen.size(), 2U) << namen.dump();
    EXPECT_EQ(text(namen.at(0)), "factur-x.xml");
    EXPECT_EQ(namen.at(1), spec_verweis);

    const json& spec = o.wert(spec_verweis);
    EXPECT_EQ(spec.at("/Type"), "/Filespec");
    EXPECT_EQ(spec.at("/AFRelationship"), "/Alternative");
    EXPECT_EQ(text(spec.at("/F")), "factur-x.xml");
    EXPECT_EQ(text(spec.at("/UF")), "factur-x.xml");
    EXPECT_FALSE(text(spec.at("/Desc")).empty());
    const json& datei_verweis = spec.at("/EF").at("/F");
    EXPECT_EQ(spec.at("/EF").at("/UF"), datei_verweis);
    const json& datei = o.wert(datei_verweis);
    EXPECT_EQ(datei.at("/Type"), "/EmbeddedFile");
    EXPECT_EQ(datei.at("/Subtype"), "/text/xml");
    EXPECT_EQ(datei.at("/Params").at("/Size"), xml.size());
    EXPECT_TRUE(o.daten(datei_verweis) == xml);

    // The output intent of the PDF/A, and a file identifier.
    ASSERT_TRUE(katalog.contains("/OutputIntents"));
    const json& absicht = o.wert(katalog.at("/OutputIntents").at(0));
    EXPECT_EQ(absicht.at("/S"), "/GTS_PDFA1");
    EXPECT_TRUE(absicht.contains("/DestOutputProfile"));
    EXPECT_EQ(o.trailer().at("/ID").size(), 2U);

    // The Info entries and their XMP twins; the attachment's date is the creation date.
    const json& info = o.wert(o.trailer().at("/Info"));
    const std::string erstellt = text(info.at("/CreationDate"));
    EXPECT_EQ(erstellt, "D:20270103000000Z");
    EXPECT_EQ(text(datei.at("/Params").at("/ModDate")), erstellt);

    const json& metadaten = o.wert(katalog.at("/Metadata"));
    EXPECT_EQ(metadaten.at("/Type"), "/Metadata");
    EXPECT_EQ(metadaten.at("/Subtype"), "/XML");
    EXPECT_FALSE(metadaten.contains("/Filter")) << "PDF/A: die Metadaten stehen unkomprimiert";
    const std::string xmp = o.daten(katalog.at("/Metadata"));
    EXPECT_TRUE(xmp.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")) << xmp;
    EXPECT_NE(xmp.find("<?xpacket end=\"w\"?>"), std::string::npos);
    auto felder = xmp_felder(xmp);
    using Liste = std::vector<std::string>;
    const std::vector<std::pair<std::pair<std::string, std::string>, Liste>> erwartet = {
        {{NS_PDFAID, "part"}, {"3"}},
        {{NS_PDFAID, "conformance"}, {"B"}},
        {{NS_FX, "DocumentType"}, {"INVOICE"}},
        {{NS_FX, "DocumentFileName"}, {"factur-x.xml"}},
        {{NS_FX, "Version"}, {"1.0"}},
        {{NS_FX, "ConformanceLevel"}, {"EN 16931"}},
        {{"http://www.aiim.org/pdfa/ns/schema#", "namespaceURI"}, {NS_FX}},
        {{"http://www.aiim.org/pdfa/ns/schema#", "prefix"}, {"fx"}},
        {{"http://www.aiim.org/pdfa/ns/property#", "name"},
         {"DocumentFileName", "DocumentType", "Version", "ConformanceLevel"}},
        {{"http://www.aiim.org/pdfa/ns/property#", "valueType"}, {"Text", "Text", "Text", "Text"}},
        {{"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "li"}, {text(info.at("/Title"))}},
        {{"http://ns.adobe.com/xap/1.0/", "CreatorTool"}, {text(info.at("/Creator"))}},
        {{"http://ns.adobe.com/xap/1.0/", "CreateDate"}, {"2027-01-03T00:00:00Z"}},
        {{"http://ns.adobe.com/pdf/1.3/", "Producer"}, {text(info.at("/Producer"))}},
    };
    for (const auto& [feld, werte] : erwartet) {
        // rdf:li also names the schema and its properties; the title is the one with text.
        Liste ist = felder[feld];
        if (feld.second == "li")
            std::erase_if(ist, [](const std::string& t) { return t.find_first_not_of(" \n") == std::string::npos; });
        EXPECT_EQ(ist, werte) << feld.first << " " << feld.second;
    }
    // Without a ModDate in Info the XMP names no modification date either.
    EXPECT_FALSE(info.contains("/ModDate"));
    const std::pair<std::string, std::string> geaendert("http://ns.adobe.com/xap/1.0/", "ModifyDate");
    EXPECT_TRUE(felder[geaendert].empty());
}

} // namespace

// Each kind of document with a valid invoice, and an invoice whose bytes a careless copy would
// change (Windows line ends, umlauts, no final line end).  The invoices taken out again pass the
// Factur-X rules.
TEST(ZugferdPdf, RechnungEingebettetUndAufbauWiePdfA3)
{
    const std::string en16931 = testhilfe::lies_datei(beispiel("en16931-beispiel.xml"));
    // A self-billed invoice (389) under the guideline of the EN 16931 profile, as ZUGFeRD carries it.
    std::string gutschrift_389 = testhilfe::lies_datei(beispiel("xrechnung-389-gutschrift.xml"));
    const std::string xrechnung = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
    ASSERT_NE(gutschrift_389.find(xrechnung), std::string::npos);
    gutschrift_389.replace(gutschrift_389.find(xrechnung), xrechnung.size(), "urn:cen.eu:en16931:2017");
    std::string crlf;
    for (char c : en16931)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf += "<!-- Müller & Söhne -->";
    struct Fall {
        std::string name;
        std::function<GutschriftBeleg()> beleg;
        std::string xml;
        std::string nummer;  // on the first page
        bool gueltig;
    };
    const std::vector<Fall> faelle = {
        {"Gutschrift", [] { return gutschrift(); }, en16931, "GS-2027-0001", true},
        {"Storno", [] { return storno_bauen(gutschrift(), "GS-2027-0002", "2027-01-03"); }, gutschrift_389,
         "GS-2027-0002", true},
        {"Abrechnung, Zeilenenden CRLF", [] { return gutschrift(GutschriftArt::Abrechnung); }, crlf,
         "Provisionsabrechnung", false},
    };
    testhilfe::TempOrdner ordner;
    std::vector<fs::path> herausgeholt;
    for (const Fall& fall : faelle) {
        const fs::path pdf = ordner / (fall.name + ".pdf");
        testhilfe::schreibe_datei(pdf, zugferd_pdf(gui::gutschrift_pdf(fall.beleg()), fall.xml));
        aufbau_pruefen(pdf, fall.xml, fall.name);
        EXPECT_NE(erste_seite_text(pdf).find(fall.nummer), std::string::npos) << fall.name;
        if (fall.gueltig) {
            herausgeholt.push_back(ordner / (fall.name + ".xml"));
            testhilfe::schreibe_datei(herausgeholt.back(), qpdf_anhang(pdf, "factur-x.xml"));
        }
    }
    std::string bericht;
    EXPECT_EQ(testhilfe::pruefen("--facturx", herausgeholt, &bericht), 0) << bericht;
    EXPECT_NE(bericht.find("2 Datei(en) geprüft, 0 mit Fehlern"), std::string::npos) << bericht;
}

// The first page is the Gutschrift: rendered, it is pixel for pixel the page of the PDF it was
// made from, and it shows the number.
TEST(ZugferdPdf, ErsteSeiteIstDieGutschrift)
{
    testhilfe::TempOrdner ordner;
    const std::string vorlage = gui::gutschrift_pdf(gutschrift());
    testhilfe::schreibe_datei(ordner / "vorlage.pdf", vorlage);
    testhilfe::schreibe_datei(ordner / "zugferd.pdf",
                              zugferd_pdf(vorlage, testhilfe::lies_datei(beispiel("en16931-beispiel.xml"))));
    const QImage vorher = erste_seite_bild(ordner / "vorlage.pdf", ordner / "vorlage");
    const QImage nachher = erste_seite_bild(ordner / "zugferd.pdf", ordner / "zugferd");
    ASSERT_FALSE(vorher.isNull());
    ASSERT_EQ(nachher.size(), vorher.size());
    EXPECT_TRUE(nachher == vorher) << "die erste Seite sieht anders aus als die Gutschrift";
    // Not an empty page: a good part of it is ink.
    int dunkel = 0;
    for (int y = 0; y < nachher.height(); ++y)
        for (int x = 0; x < nachher.width(); ++x)
            dunkel += qGray(nachher.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dunkel, 500);
    const std::string text = erste_seite_text(ordner / "zugferd.pdf");
    for (const char* teil : {"Gutschrift GS-2027-0001", "Müller & Söhne <Funk>", "Summe netto"})
        EXPECT_NE(text.find(teil), std::string::npos) << teil << "\n" << text;
}

// Issued documents are exported again byte for byte: the same Gutschrift and invoice give the same
// bytes, also with the hash tables seeded otherwise; another invoice gives another file and
// another identifier.
TEST(ZugferdPdf, GleicheBytesFuerGleicheEingabe)
{
    const std::string xml = testhilfe::lies_datei(beispiel("en16931-beispiel.xml"));
    const std::string erstes = zugferd_pdf(gui::gutschrift_pdf(gutschrift()), xml);
    for (int i = 0; i < 3; ++i) {
        QHashSeed::resetRandomGlobalSeed();
        EXPECT_TRUE(zugferd_pdf(gui::gutschrift_pdf(gutschrift()), xml) == erstes) << "Lauf " << i;
    }
    const std::string anderes = zugferd_pdf(gui::gutschrift_pdf(gutschrift()), xml + "\n");
    EXPECT_FALSE(anderes == erstes);
    testhilfe::TempOrdner ordner;
    testhilfe::schreibe_datei(ordner / "a.pdf", erstes);
    testhilfe::schreibe_datei(ordner / "b.pdf", anderes);
    EXPECT_NE(PdfObjekte(ordner / "a.pdf").trailer().at("/ID").at(1),
              PdfObjekte(ordner / "b.pdf").trailer().at("/ID").at(1));
    // The stored bytes written again are the same bytes.
    gui::schreibe_pdf(ordner / "GS-2027-0001.pdf", erstes);
    EXPECT_TRUE(testhilfe::lies_datei(ordner / "GS-2027-0001.pdf") == erstes);
}

// A ZUGFeRD PDF made again from a ZUGFeRD PDF carries the new invoice only, once.
TEST(ZugferdPdf, NeueRechnungErsetztDieAlte)
{
    const std::string alt = testhilfe::lies_datei(beispiel("en16931-beispiel.xml"));
    const std::string neu = testhilfe::lies_datei(beispiel("xrechnung-389-gutschrift.xml"));
    testhilfe::TempOrdner ordner;
    testhilfe::schreibe_datei(ordner / "z.pdf", zugferd_pdf(zugferd_pdf(gui::gutschrift_pdf(gutschrift()), alt), neu));
    aufbau_pruefen(ordner / "z.pdf", neu, "zweimal");
    std::string liste;
    EXPECT_EQ(testhilfe::ausfuehren({"qpdf", "--list-attachments", (ordner / "z.pdf").string()}, &liste), 0);
    EXPECT_EQ(liste.find("factur-x.xml"), liste.rfind("factur-x.xml")) << liste;
}

// What cannot become a PDF/A-3 is refused with a German message that names the Gutschrift's PDF,
// never with qpdf's own English text.
TEST(ZugferdPdf, UnbrauchbaresPdfAbgelehnt)
{
    const std::string xml = testhilfe::lies_datei(beispiel("en16931-beispiel.xml"));
    const std::string gut = gui::gutschrift_pdf(gutschrift());
    testhilfe::TempOrdner ordner;
    testhilfe::schreibe_datei(ordner / "offen.pdf", gut);
    ASSERT_EQ(testhilfe::ausfuehren({"qpdf", "--encrypt", "", "geheim", "256", "--", (ordner / "offen.pdf").string(),
                                     (ordner / "zu.pdf").string()}),
              0);
    const std::string nicht_lesbar =
        "Das PDF der Gutschrift konnte nicht gelesen werden; die ZUGFeRD-Rechnung wurde nicht erstellt.";
    struct Fall {
        std::string name, pdf, meldung;
    };
    const std::vector<Fall> faelle = {
        {"leer", "", nicht_lesbar},
        {"kein PDF", "Gutschrift GS-2027-0001\n", nicht_lesbar},
        {"abgeschnitten", gut.substr(0, gut.size() / 2), nicht_lesbar},
        {"Querverweise kaputt", gut.substr(0, gut.rfind("startxref")) + "startxref\n12\n%%EOF\n", nicht_lesbar},
        {"verschlüsselt", testhilfe::lies_datei(ordner / "zu.pdf"),
         "Das PDF der Gutschrift ist verschlüsselt und kann keine ZUGFeRD-Rechnung werden."},
        {"kein PDF/A", gui::beleg_pdf(gutschrift(GutschriftArt::Abrechnung).beleg, "2027-01-03"),
         "Dem PDF der Gutschrift fehlt die Farbangabe (Output Intent) eines PDF/A; die ZUGFeRD-Rechnung wurde nicht "
         "erstellt."},
    };
    for (const Fall& fall : faelle) {
        try {
            zugferd_pdf(fall.pdf, xml);
            ADD_FAILURE() << fall.name << ": keine Ausnahme";
        } catch (const ExportFehler& f) {
            EXPECT_EQ(std::string(f.what()), fall.meldung) << fall.name;
        }
    }
}

// The writer stamps local time with its zone; in every zone the stored PDF/A-1b names the issue
// date in Info and XMP alike, and the ZUGFeRD PDF's metadata say what its Info says.
TEST(ZugferdPdf, DatumInJederZeitzone)
{
    struct Fall {
        const char* zone;
        std::string info, xmp;
    };
    const std::vector<Fall> faelle = {
        {"UTC", "D:20270103000000Z", "2027-01-03T00:00:00Z"},
        {"Europe/Berlin", "D:20270103000000+00'00'", "2027-01-03T00:00:00+00:00"},
        {"America/New_York", "D:20270103000000+00'00'", "2027-01-03T00:00:00+00:00"},
    };
    const char* vorher = std::getenv("TZ");
    const std::string alte_zone = vorher ? vorher : "";
    const std::string xml = testhilfe::lies_datei(beispiel("en16931-beispiel.xml"));
    testhilfe::TempOrdner ordner;
    for (const Fall& fall : faelle) {
        setenv("TZ", fall.zone, 1);
        tzset();
        const std::string a1b = gui::gutschrift_pdf(gutschrift());
        // Qt's own metadata of the PDF/A-1b: both of its dates are the issue date.
        for (const char* feld : {"xmp:CreateDate=\"", "xmp:ModifyDate=\""})
            EXPECT_NE(a1b.find(feld + fall.xmp + "\""), std::string::npos) << fall.zone << " " << feld;
        EXPECT_NE(a1b.find("pdfaid:part=\"1\""), std::string::npos);
        const fs::path pdf = ordner / (std::string("z") + std::to_string(&fall - faelle.data()) + ".pdf");
        testhilfe::schreibe_datei(pdf, zugferd_pdf(a1b, xml));
        const PdfObjekte o(pdf);
        EXPECT_EQ(text(o.wert(o.trailer().at("/Info")).at("/CreationDate")), fall.info) << fall.zone;
        const auto felder = xmp_felder(o.daten(o.katalog().at("/Metadata")));
        EXPECT_EQ(felder.at({"http://ns.adobe.com/xap/1.0/", "CreateDate"}), std::vector<std::string>{fall.xmp})
            << fall.zone;
    }
    if (vorher)
        setenv("TZ", alte_zone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
