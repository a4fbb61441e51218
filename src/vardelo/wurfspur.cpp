#include "vardelo/wurfspur.hpp"

#include <array>

#if defined(__GLIBC__) && defined(__GLIBCXX__)
#include <dlfcn.h>
#include <execinfo.h>
#define VARDELO_WURF_AUFZEICHNEN 1
#endif

namespace {

constexpr int TIEFE = 64;

struct Wurfspur {
    std::array<void*, TIEFE> adressen{};
    int anzahl = 0;
};

thread_local Wurfspur spur;

} // namespace

#ifdef VARDELO_WURF_AUFZEICHNEN

// This thread's record.  Exported, so that a library loaded at run time reads the program's
// record rather than its own copy (looked up in letzte_wurfspur).
extern "C" __attribute__((visibility("default"))) Wurfspur* vardelo_wurfspur()
{
    return &spur;
}

// Every throw of the process passes here first: note where it came from, then throw as usual.
// (The compiler declares it with the type information as void*.)
extern "C" [[noreturn]] __attribute__((visibility("default"))) void
__cxa_throw(void* objekt, void* typ, void (*zerstoerer)(void*))
{
    using Werfen = void (*)(void*, void*, void (*)(void*));
    static const auto werfen = reinterpret_cast<Werfen>(dlsym(RTLD_NEXT, "__cxa_throw"));
    Wurfspur& s = *vardelo_wurfspur();
    s.anzahl = backtrace(s.adressen.data(), TIEFE);
    werfen(objekt, typ, zerstoerer);
    __builtin_unreachable();
}

#endif

namespace vardelo {

std::span<void* const> letzte_wurfspur()
{
#ifdef VARDELO_WURF_AUFZEICHNEN
    // The first definition in the process: the program's when it exports one, else this one.
    using Zugriff = Wurfspur* (*)();
    static const auto zugriff = [] {
        auto* gefunden = reinterpret_cast<Zugriff>(dlsym(RTLD_DEFAULT, "vardelo_wurfspur"));
        return gefunden ? gefunden : &vardelo_wurfspur;
    }();
    const Wurfspur& s = *zugriff();
    // Frame 0 is the hook itself.
    if (s.anzahl > 1)
        return {s.adressen.data() + 1, static_cast<std::size_t>(s.anzahl - 1)};
#endif
    return {};
}

} // namespace vardelo
