#include "vardelo/gui/fehlerverlauf.hpp"

#include <string>
#include <vector>

#include "vardelo/plattform/aufrufspur.hpp"
#include "vardelo/wurfspur.hpp"

namespace vardelo::gui {

QString letzter_verlauf(const char* grenze)
{
    // Where nothing was recorded (off glibc): the trace where the error is caught.
    const auto spur = letzte_wurfspur();
    const std::vector<void*> hier = spur.empty() ? plattform::aufrufe_hier() : std::vector<void*>();
    const std::vector<plattform::Aufruf> rahmen =
        plattform::aufrufe_benennen(spur.empty() ? std::span<void* const>(hier) : spur);
    // Innermost first as recorded; keep the frames up to the event dispatch.
    std::vector<std::string> zeilen;
    for (const plattform::Aufruf& f : rahmen) {
        const std::string name = f.name.empty() ? std::string("?") : f.name;
        std::string zeile = "  " + name;
        if (!f.datei.empty())
            zeile += " (" + f.datei + ':' + std::to_string(f.zeile) + ')';
        zeilen.push_back(std::move(zeile));
        if (grenze && name.find(grenze) != std::string::npos)
            break;
    }
    QString text;
    for (auto it = zeilen.rbegin(); it != zeilen.rend(); ++it)
        text += QString::fromStdString(*it) + u'\n';
    return text;
}

} // namespace vardelo::gui
