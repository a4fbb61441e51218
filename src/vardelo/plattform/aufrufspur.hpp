#pragma once
// Call traces for error reports: the return addresses up to here, and their names with file and
// line where the program's debug information tells.  Boost.Stacktrace (libbacktrace) off
// Windows; on Windows DbgHelp, which names exported and COFF symbols (no file and line from
// MinGW's DWARF) and otherwise gives the module and offset.

#include <span>
#include <string>
#include <vector>

namespace vardelo::plattform {

struct Aufruf {
    std::string name;   // demangled; "Modul+0x…" when no symbol is known; empty when unknown
    std::string datei;  // empty when unknown
    unsigned zeile = 0;
};

// The return addresses of the current thread's calls, innermost (the caller of this) first.
std::vector<void*> aufrufe_hier();

// The calls at the addresses, in the same order.
std::vector<Aufruf> aufrufe_benennen(std::span<void* const> adressen);

} // namespace vardelo::plattform
