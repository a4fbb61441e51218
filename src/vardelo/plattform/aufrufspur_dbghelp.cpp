// Call traces on Windows through DbgHelp.  MinGW's debug information is DWARF, which DbgHelp
// does not read: it names the exported functions (Qt's, ours marked for export) and otherwise
// the module and offset, which addr2line turns into file and line on the build machine.
#ifdef _WIN32

#include "vardelo/plattform/aufrufspur.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <mutex>

#include <cxxabi.h>

#include "vardelo/plattform/windows_kopf.hpp"
#include <dbghelp.h>

namespace vardelo::plattform {

namespace {

// DbgHelp is single-threaded: every call goes through this lock.
std::mutex& dbghelp_sperre()
{
    static std::mutex sperre;
    return sperre;
}

bool dbghelp_bereit()
{
    static const bool bereit = [] {
        SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
        return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    return bereit;
}

std::string entwirrt(const char* name)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> klar(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && klar ? std::string(klar.get()) : std::string(name);
}

// "vardelo_fenster.dll+0x1a2b3" for an address without a known symbol.
std::string modul_und_abstand(void* adresse)
{
    HMODULE modul = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(adresse), &modul))
        return {};
    wchar_t pfad[MAX_PATH];
    const DWORD laenge = GetModuleFileNameW(modul, pfad, MAX_PATH);
    std::wstring_view datei(pfad, laenge);
    datei.remove_prefix(std::min(datei.size(), datei.find_last_of(L"\\/") + 1));
    std::string name(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, datei.data(), static_cast<int>(datei.size()),
                                                                   nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, datei.data(), static_cast<int>(datei.size()), name.data(),
                        static_cast<int>(name.size()), nullptr, nullptr);
    char abstand[32];
    std::snprintf(abstand, sizeof abstand, "+0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(adresse) -
                                                  reinterpret_cast<std::uintptr_t>(modul)));
    return name + abstand;
}

} // namespace

std::vector<void*> aufrufe_hier()
{
    void* adressen[62];
    // Frame 0 is this function.
    const USHORT anzahl = CaptureStackBackTrace(1, 62, adressen, nullptr);
    // Past the thread's start some systems (Wine) report null frames: the trace ends there.
    const auto ende = std::find(adressen, adressen + anzahl, nullptr);
    return std::vector<void*>(adressen, ende);  // not {…}: that would hold the two pointers
}

std::vector<Aufruf> aufrufe_benennen(std::span<void* const> adressen)
{
    const std::lock_guard<std::mutex> gesperrt(dbghelp_sperre());
    const bool bereit = dbghelp_bereit();
    std::vector<Aufruf> aufrufe;
    aufrufe.reserve(adressen.size());
    for (void* adresse : adressen) {
        Aufruf aufruf;
        const auto stelle = static_cast<DWORD64>(reinterpret_cast<std::uintptr_t>(adresse));
        alignas(SYMBOL_INFO) char puffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(puffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 verschiebung = 0;
        if (bereit && SymFromAddr(GetCurrentProcess(), stelle, &verschiebung, symbol))
            aufruf.name = entwirrt(symbol->Name);
        else
            aufruf.name = modul_und_abstand(adresse);
        IMAGEHLP_LINE64 zeile{};
        zeile.SizeOfStruct = sizeof zeile;
        DWORD spalte = 0;
        if (bereit && SymGetLineFromAddr64(GetCurrentProcess(), stelle, &spalte, &zeile)) {
            aufruf.datei = zeile.FileName ? zeile.FileName : "";
            aufruf.zeile = zeile.LineNumber;
        }
        aufrufe.push_back(std::move(aufruf));
    }
    return aufrufe;
}

} // namespace vardelo::plattform

#endif
