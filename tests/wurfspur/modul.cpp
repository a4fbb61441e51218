// Stands for the window library: throws of its own code and of libstdc++ on its behalf must be
// recorded by the program's hook, and the record it reads must be that one.
#include <dlfcn.h>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vardelo/wurfspur.hpp"

#define SICHTBAR extern "C" __attribute__((visibility("default"), noinline))

namespace {

// Whether a recorded frame lies in the function of that (exported) name.
bool spur_enthaelt(const char* name)
{
    for (void* adresse : vardelo::letzte_wurfspur()) {
        Dl_info info{};
        if (dladdr(adresse, &info) && info.dli_sname && std::strcmp(info.dli_sname, name) == 0)
            return true;
    }
    return false;
}

} // namespace

SICHTBAR void wurfspur_selbst_werfen()
{
    throw std::runtime_error("selbst");
}

SICHTBAR int wurfspur_at(const std::vector<int>& v)
{
    return v.at(v.size() + 2);  // thrown inside libstdc++
}

SICHTBAR int wurfspur_pruefen()
{
    int fehler = 0;
    const auto fall = [&](const char* was, bool ok) {
        std::cout << (ok ? "ok      " : "FEHLER  ") << was << '\n';
        fehler += ok ? 0 : 1;
    };
    try {
        wurfspur_selbst_werfen();
    } catch (const std::runtime_error&) {
        fall("eigener Wurf der Bibliothek aufgezeichnet", spur_enthaelt("wurfspur_selbst_werfen"));
    }
    try {
        wurfspur_at(std::vector<int>(3));
    } catch (const std::out_of_range&) {
        fall("Wurf der C++-Bibliothek für die Bibliothek aufgezeichnet", spur_enthaelt("wurfspur_at"));
    }
    return fehler == 0 ? 0 : 1;
}
