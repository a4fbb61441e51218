#pragma once
// Shared by the fuzz targets: the error kinds a reader may throw for a hostile file (anything
// else escapes and counts as a finding), and a per-process file for readers that take paths.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "vardelo/fehler.hpp"
#include "vardelo/importer/position.hpp"

namespace fuzz {

// Every refusal must carry a message.
inline void meldung_pruefen(const std::exception& e)
{
    if (std::string(e.what()).empty())
        std::abort();
}

// Writes the bytes to one file per process (in /dev/shm when there is one) and returns its path.
inline std::filesystem::path als_datei(const std::uint8_t* daten, std::size_t groesse,
                                       const char* endung)
{
    static const std::filesystem::path ordner =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                  : std::filesystem::temp_directory_path();
    const std::filesystem::path pfad =
        ordner / ("vardelo_fuzz_" + std::to_string(getpid()) + endung);
    // Removed when the process ends normally (a crash leaves it behind with the finding).
    static struct Aufraeumen {
        std::filesystem::path pfad;
        ~Aufraeumen()
        {
            std::error_code fehler;
            std::filesystem::remove(pfad, fehler);
        }
    } aufraeumen{pfad};
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(reinterpret_cast<const char*>(daten), static_cast<std::streamsize>(groesse));
    aus.close();
    if (!aus)
        std::abort();
    return pfad;
}

// Reads a statement file the way the program does; only the project's error kinds may leave.
template <class Lesen>
void lesen_erwartet(Lesen&& lesen)
{
    try {
        lesen();
    } catch (const vardelo::ImportFehler& e) {
        meldung_pruefen(e);
    } catch (const vardelo::LeseFehler& e) {
        meldung_pruefen(e);
    } catch (const vardelo::UngueltigerWert& e) {
        meldung_pruefen(e);
    }
}

} // namespace fuzz
