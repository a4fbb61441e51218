#pragma once
// A file's bytes for reading, read at once into a buffer that is not cleared first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "vardelo/speicher.hpp"

namespace vardelo::xls {

class Dateiabbild {
public:
    // Opens the file and makes its bytes available.  Throws LeseFehler naming the file `name`
    // when it cannot be opened or read, and when it is larger than hoechstens bytes.  An empty
    // file gives no bytes.
    Dateiabbild(const std::filesystem::path& pfad, const std::string& name,
                std::uintmax_t hoechstens);
    ~Dateiabbild();
    Dateiabbild(const Dateiabbild&) = delete;
    Dateiabbild& operator=(const Dateiabbild&) = delete;

    // Valid as long as this object lives.
    std::span<const std::uint8_t> bytes() const { return {daten_, groesse_}; }

private:
    const std::uint8_t* daten_ = nullptr;
    std::size_t groesse_ = 0;
    GrosserPuffer puffer_;  // the file's bytes
};

} // namespace vardelo::xls
