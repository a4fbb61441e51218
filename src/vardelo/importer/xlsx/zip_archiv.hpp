#pragma once
// Read-only access to the parts of a ZIP container (an Office Open XML workbook), with bounds
// against hostile files: a part may inflate to at most MAX_TEIL_GROESSE bytes, and a large part
// may not be compressed more strongly than MAX_VERHAELTNIS to one (worksheets, even ones
// formatted down to their last row, stay far below that).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace vardelo {

inline constexpr std::uint64_t MAX_TEIL_GROESSE = 512ull << 20;
inline constexpr std::uint64_t MAX_VERHAELTNIS = 250;
// Below this size a part may be compressed as strongly as it likes.
inline constexpr std::uint64_t VERHAELTNIS_AB = 16ull << 20;
// From this size on a part is inflated ahead on a thread of its own (a worksheet of some
// thousand rows); zlib takes about a third of reading a large sheet.
inline constexpr std::uint64_t VORAUS_AB = 1ull << 20;

class ZipArchiv {
public:
    // Opens the file.  Throws LeseFehler with a German message naming the file (not found,
    // cannot be opened, no ZIP container, damaged).
    explicit ZipArchiv(const std::filesystem::path& pfad);
    ~ZipArchiv();
    ZipArchiv(const ZipArchiv&) = delete;
    ZipArchiv& operator=(const ZipArchiv&) = delete;

    // The stored name of a part, looked up exactly, then ignoring case, then with backslashes
    // (some writers use them); nullopt when the part is missing.
    std::optional<std::string> finde(const std::string& teil) const;

    // Streams a part's inflated bytes to `stueck` in blocks; stops early when it returns false.
    // Throws LeseFehler when the part is missing, encrypted, too large or damaged.  A part that
    // declares voraus_ab bytes or more is inflated on a thread of its own, a few blocks ahead of
    // `stueck`, which is still called on the caller's thread, in order, as without it.
    void lesen(const std::string& teil,
               const std::function<bool(const char* daten, std::size_t laenge)>& stueck,
               std::uint64_t voraus_ab = VORAUS_AB) const;

    // The inflated size a part declares, 0 when unknown or missing.
    std::uint64_t groesse(const std::string& teil) const;

    // The file name for messages.
    const std::string& name() const { return name_; }

private:
    zip* archiv_ = nullptr;
    std::string name_;
};

} // namespace vardelo
