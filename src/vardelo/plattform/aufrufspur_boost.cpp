// Call traces off Windows, through Boost.Stacktrace with libbacktrace (file and line from the
// program's DWARF debug information).
#ifndef _WIN32

#include "vardelo/plattform/aufrufspur.hpp"

#include <boost/stacktrace.hpp>

namespace vardelo::plattform {

std::vector<void*> aufrufe_hier()
{
    std::vector<void*> adressen;
    // Frame 0 is this function.
    const boost::stacktrace::stacktrace spur(1, static_cast<std::size_t>(-1));
    for (const boost::stacktrace::frame& f : spur)
        adressen.push_back(const_cast<void*>(reinterpret_cast<const void*>(f.address())));
    return adressen;
}

std::vector<Aufruf> aufrufe_benennen(std::span<void* const> adressen)
{
    std::vector<Aufruf> aufrufe;
    aufrufe.reserve(adressen.size());
    for (void* adresse : adressen) {
        const boost::stacktrace::frame f(adresse);
        aufrufe.push_back({f.name(), f.source_file(), static_cast<unsigned>(f.source_line())});
    }
    return aufrufe;
}

} // namespace vardelo::plattform

#endif
