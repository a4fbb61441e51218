#include "vardelo/gui/fehlerverlauf.hpp"

#include <boost/stacktrace.hpp>

#include <array>
#include <string>
#include <typeinfo>
#include <vector>

#if defined(__GLIBC__) && defined(__GLIBCXX__)
#include <dlfcn.h>
#include <execinfo.h>
#define VARDELO_WURF_AUFZEICHNEN 1
#endif

namespace vardelo::gui {

namespace {

constexpr int TIEFE = 64;

struct Aufzeichnung {
    std::array<void*, TIEFE> adressen{};
    int anzahl = 0;
};

thread_local Aufzeichnung aufzeichnung;

} // namespace

QString letzter_verlauf(const char* grenze)
{
    std::vector<boost::stacktrace::frame> rahmen;
#ifdef VARDELO_WURF_AUFZEICHNEN
    // Frame 0 is the recording hook itself.
    for (int i = 1; i < aufzeichnung.anzahl; ++i)
        rahmen.emplace_back(aufzeichnung.adressen[static_cast<std::size_t>(i)]);
#else
    for (const boost::stacktrace::frame& f : boost::stacktrace::stacktrace())
        rahmen.push_back(f);
#endif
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

#ifdef VARDELO_WURF_AUFZEICHNEN
// Every throw of the program passes here first: note where it came from, then throw as usual.
// (The compiler declares it with the type information as void*.)
extern "C" [[noreturn]] void __cxa_throw(void* objekt, void* typ, void (*zerstoerer)(void*))
{
    using Werfen = void (*)(void*, void*, void (*)(void*));
    static const auto werfen = reinterpret_cast<Werfen>(dlsym(RTLD_NEXT, "__cxa_throw"));
    auto& a = vardelo::gui::aufzeichnung;
    a.anzahl = backtrace(a.adressen.data(), vardelo::gui::TIEFE);
    werfen(objekt, typ, zerstoerer);
    __builtin_unreachable();
}
#endif
