#include "vardelo/gui/fehlerverlauf.hpp"

#include <boost/stacktrace.hpp>

#include <string>
#include <vector>

#include "vardelo/wurfspur.hpp"

namespace vardelo::gui {

QString letzter_verlauf(const char* grenze)
{
    std::vector<boost::stacktrace::frame> rahmen;
    const auto spur = letzte_wurfspur();
    if (!spur.empty()) {
        for (void* adresse : spur)
            rahmen.emplace_back(adresse);
    } else {
        // Nothing recorded on this system: the trace where the error is caught.
        for (const boost::stacktrace::frame& f : boost::stacktrace::stacktrace())
            rahmen.push_back(f);
    }
    // Innermost first as recorded; keep the frames up to the event dispatch.
    std::vector<std::string> zeilen;
    for (const boost::stacktrace::frame& f : rahmen) {
        std::string name = f.name();
        if (name.empty())
            name = "?";
        std::string zeile = "  " + name;
        const std::string datei = f.source_file();
        if (!datei.empty())
            zeile += " (" + datei + ':' + std::to_string(f.source_line()) + ')';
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
