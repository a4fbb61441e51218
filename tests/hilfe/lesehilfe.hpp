#pragma once
// Shared helper of the importer tests.

#include <exception>
#include <filesystem>
#include <string>

#include "vardelo/importer/lesen.hpp"

namespace testhilfe {

// The message of the error a read ends with ("ImportFehler: " before the importer's own kind),
// or "" when it succeeds.
inline std::string fehler_beim_lesen(const std::filesystem::path& pfad)
{
    try {
        vardelo::lies_datei(pfad);
    } catch (const vardelo::ImportFehler& e) {
        return std::string("ImportFehler: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace testhilfe
