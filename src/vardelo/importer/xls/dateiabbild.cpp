#include "vardelo/importer/xls/dateiabbild.hpp"

#include <fmt/format.h>

#include "vardelo/importer/position.hpp"
#include "vardelo/speicher.hpp"

#ifdef _WIN32
#include <fstream>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vardelo::xls {

namespace {

[[noreturn]] void nicht_zu_oeffnen(const std::string& name)
{
    throw LeseFehler(fmt::format("Die Datei „{}“ kann nicht geöffnet werden.", name));
}

[[noreturn]] void zu_gross(const std::string& name)
{
    throw LeseFehler(fmt::format("Die Datei „{}“ ist zu groß für eine Excel-Arbeitsmappe.", name));
}

[[noreturn]] void nicht_zu_lesen(const std::string& name)
{
    throw LeseFehler(fmt::format("Die Datei „{}“ kann nicht gelesen werden.", name));
}

} // namespace

#ifdef _WIN32

Dateiabbild::Dateiabbild(const std::filesystem::path& pfad, const std::string& name,
                         std::uintmax_t hoechstens)
{
    std::error_code fehler;
    const std::uintmax_t groesse = std::filesystem::file_size(pfad, fehler);
    std::ifstream ein(pfad, std::ios::binary);
    if (fehler || !ein)
        nicht_zu_oeffnen(name);
    if (groesse > hoechstens)
        zu_gross(name);
    groesse_ = static_cast<std::size_t>(groesse);
    puffer_ = grosser_puffer(groesse_);  // left uninitialised
    ein.read(reinterpret_cast<char*>(puffer_.get()), static_cast<std::streamsize>(groesse_));
    if (static_cast<std::uintmax_t>(ein.gcount()) != groesse)
        nicht_zu_lesen(name);
    daten_ = puffer_.get();
}

Dateiabbild::~Dateiabbild() = default;

#else

Dateiabbild::Dateiabbild(const std::filesystem::path& pfad, const std::string& name,
                         std::uintmax_t hoechstens)
{
    // Folders and other files that are no regular files fail here, before they are opened (a
    // pipe would wait for a writer).
    std::error_code fehler;
    if (!std::filesystem::is_regular_file(pfad, fehler))
        nicht_zu_oeffnen(name);
    const int datei = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (datei < 0)
        nicht_zu_oeffnen(name);
    const struct Schliessen {
        int datei;
        ~Schliessen() { ::close(datei); }
    } schliessen{datei};
    // The size read is that of the opened file, not of an earlier look.
    struct stat angaben {};
    if (::fstat(datei, &angaben) != 0 || !S_ISREG(angaben.st_mode))
        nicht_zu_oeffnen(name);
    const auto groesse = static_cast<std::uintmax_t>(angaben.st_size);
    if (groesse > hoechstens)
        zu_gross(name);
    if (groesse == 0)
        return;  // an empty file has no bytes
    // The bytes are read, not mapped: a mapped file that another program shortens meanwhile
    // would end the program instead of failing the read.
    groesse_ = static_cast<std::size_t>(groesse);
    puffer_ = grosser_puffer(groesse_);  // left uninitialised
    std::size_t gelesen = 0;
    while (gelesen < groesse_) {
        const ssize_t n = ::read(datei, puffer_.get() + gelesen, groesse_ - gelesen);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        gelesen += static_cast<std::size_t>(n);
    }
    if (gelesen != groesse_)
        nicht_zu_lesen(name);
    daten_ = puffer_.get();
}

Dateiabbild::~Dateiabbild() = default;

#endif

} // namespace vardelo::xls
