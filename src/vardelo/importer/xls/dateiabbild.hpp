#pragma once
// A file's bytes for reading, without copying them where the system allows: on POSIX systems the
// file is mapped read-only, so that its pages come straight from the page cache; elsewhere, and
// where a file system cannot map files, it is read into a buffer that is not cleared first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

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

    // Valid as long as this object lives.  A file changed by another program while it is mapped
    // may show the change.
    std::span<const std::uint8_t> bytes() const { return {daten_, groesse_}; }

private:
    const std::uint8_t* daten_ = nullptr;
    std::size_t groesse_ = 0;
    std::unique_ptr<std::uint8_t[]> puffer_;  // the bytes when they were read, not mapped
};

} // namespace vardelo::xls
