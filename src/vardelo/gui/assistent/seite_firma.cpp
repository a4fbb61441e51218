// Page 5 of the setup wizard: the shop's name, address and tax numbers, for the letterhead of
// its statements and as the issuer of its Gutschriften. Everything may stay empty.
#include "vardelo/gui/assistent/einrichtungsassistent.hpp"

#include "vardelo/fehler.hpp"
#include "vardelo/gui/assistent/seitenbau.hpp"
#include "vardelo/gui/win95/win95.hpp"
#include "vardelo/stammdaten_pruefen.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>
#include <tuple>
#include <utility>

namespace vardelo::gui {

using namespace seitenbau;

void Einrichtungsassistent::seite_firma(QWidget* s)
{
    QVBoxLayout* spalte = seitenspalte(s, QStringLiteral("Ihre Firma"));
    textzeile(s, spalte,
              QStringLiteral("Name und Anschrift stehen oben auf jeder Abrechnung und als Aussteller auf jeder "
                             "Gutschrift an Ihre Unterhändler; die Gutschrift nennt auch Ihre Steuernummer oder "
                             "USt-IdNr."));

    auto* raster = new QGridLayout;
    raster->setContentsMargins(0, 4, 0, 0);
    raster->setHorizontalSpacing(6);
    raster->setVerticalSpacing(3);
    raster->setColumnStretch(1, 1);
    int zeile = 0;
    const auto feld = [&](const QString& beschriftung, std::string& wert) {
        raster->addWidget(new QLabel(beschriftung, s), zeile, 0);
        auto* f = new QLineEdit(QString::fromStdString(wert), s);
        raster->addWidget(f, zeile++, 1);
        // The page's fields are built anew on every visit; the wizard keeps what was typed.
        connect(f, &QLineEdit::textChanged, this, [&wert](const QString& text) { wert = text.toStdString(); });
        return f;
    };
    v_firma = feld(QStringLiteral("Name / Firma:"), firma.firma);
    v_strasse = feld(QStringLiteral("Straße und Nr.:"), firma.strasse);
    std::tie(v_plz, v_ort) = feldpaar(raster, zeile++, s, QStringLiteral("PLZ / Ort:"), 6);
    v_plz->setText(QString::fromStdString(firma.plz));
    v_ort->setText(QString::fromStdString(firma.ort));
    connect(v_plz, &QLineEdit::textChanged, this, [this](const QString& t) { firma.plz = t.toStdString(); });
    connect(v_ort, &QLineEdit::textChanged, this, [this](const QString& t) { firma.ort = t.toStdString(); });
    v_steuernummer = feld(QStringLiteral("Steuernummer:"), firma.steuernummer);
    v_ust_idnr = feld(QStringLiteral("USt-IdNr.:"), firma.ust_idnr);
    spalte->addLayout(raster);
    spalte->addSpacing(6);
    textzeile(s, spalte,
              QStringLiteral("Alles, was hier leer bleibt, kann später unter Datei ▸ Einstellungen ergänzt werden."),
              6, SHADOW);
    spalte->addStretch(1);
}

bool Einrichtungsassistent::firma_pruefen()
{
    Firmendaten f = firma;
    // In the order of the page; the postcode goes by the country of the settings.
    const std::pair<QLineEdit*, std::function<void()>> felder[] = {
        {v_plz, [&] { f.plz = plz_pruefen(f.plz, land_pruefen(f.land)); }},
        {v_steuernummer, [&] { f.steuernummer = steuernummer_pruefen(f.steuernummer); }},
        {v_ust_idnr, [&] { f.ust_idnr = ust_idnr_pruefen(f.ust_idnr); }},
    };
    for (const auto& [feld, pruefen] : felder) {
        try {
            pruefen();
        } catch (const UngueltigerWert& e) {
            warnung(this, QStringLiteral("Ihre Firma"), QString::fromUtf8(e.what()));
            if (feld && !ist_zerstoert())
                feld->setFocus();
            return false;
        }
    }
    for (std::string* text : {&f.firma, &f.strasse, &f.ort})
        *text = QString::fromStdString(*text).trimmed().toStdString();
    firma = f;
    // Into the settings in memory; the wizard command saves them when the wizard has closed.
    firmendaten_setzen(einstellungen(), firma);
    return true;
}

} // namespace vardelo::gui
