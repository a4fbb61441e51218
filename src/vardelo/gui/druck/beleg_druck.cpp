// The statement on paper and as PDF (see beleg_druck.hpp).
#include "vardelo/gui/druck/beleg_druck.hpp"
#include "vardelo/utf8.hpp"

#include "vardelo/export/ersetzen.hpp"
#include "vardelo/export/export.hpp"
#include "vardelo/gui/druck/belegsatz.hpp"
#include "vardelo/pfad.hpp"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace vardelo::gui {

using namespace belegsatz;

BelegMasse BelegLayout::masse(const Beleg& beleg)
{
    return masse_mit(beleg, std::make_shared<const Umbrueche>(beleg));
}

void belege_malen(QPainter& maler, QPagedPaintDevice& geraet, const std::vector<Beleg>& belege, bool glyphen)
{
    Setzer setzer(maler, geraet, glyphen);
    bool erste = true;
    for (const Beleg& beleg : belege) {
        const auto umbrueche = std::make_shared<const Umbrueche>(beleg);
        SeitenMaler seite(setzer, beleg, *umbrueche);
        seiten_malen(maler, geraet, seite, beleg_seiten(beleg, masse_mit(beleg, umbrueche)), erste);
    }
}

void drucker_einrichten(QPrinter& drucker)
{
    drucker.setPageSize(QPageSize(QPageSize::A4));
    drucker.setPageOrientation(QPageLayout::Portrait);
    // Our margins are part of the drawing; the sheet's corner is the origin.
    drucker.setFullPage(true);
}

std::string beleg_pdf(const Beleg& beleg, const std::string& datum, PdfArt art)
{
    return pdf_bytes(
        u8(beleg.haendler + " – " + beleg.ueberschrift()), datum,
        [&](QPainter& maler, QPdfWriter& pdf) { belege_malen(maler, pdf, {beleg}, true); }, art);
}

void schreibe_pdf(const std::filesystem::path& ziel, const std::string& bytes)
{
    // The PDF writer reports no failure of its own device: what it left short is caught here,
    // before it could replace anything.
    if (!export_datei::pdf_vollstaendig(bytes))
        throw ExportFehler(fmt::format("Das PDF „{}“ ist unvollständig und wurde nicht gespeichert.", utf8_aus_pfad(ziel)),
                           ziel, false);
    export_datei::schreibe_ganz(ziel, bytes);
}

void schreibe_beleg_pdf(const std::filesystem::path& ziel, const Beleg& beleg)
{
    // Drawn in memory first: the PDF writer does not report a failed write.
    const std::string bytes = beleg_pdf(beleg, {});
    schreibe_pdf(ziel, bytes);
}

} // namespace vardelo::gui
