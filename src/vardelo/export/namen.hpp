#pragma once
// The names of one export's files in one folder: every file gets a name of its own, compared as the
// target system compares names, and short enough for its file system.

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

#include <QString>

#include "vardelo/plattform/plattform.hpp"

namespace vardelo {

// Longest name of one file: 255 bytes on the Linux file systems, 255 UTF-16 units on Windows'.
inline constexpr std::size_t MAX_NAMENSLAENGE = 255;
// Longest path Windows opens without the long-path prefix (MAX_PATH less the final zero).
inline constexpr std::size_t MAX_WINDOWS_PFAD = 259;

class Dateinamen {
public:
    // windows: names equal without regard to case (beyond ASCII, as Windows compares them) are one
    // name, and whole paths are kept within MAX_PATH.
    explicit Dateinamen(std::filesystem::path ordner, bool windows = plattform::IST_WINDOWS);

    struct Name {
        std::filesystem::path pfad;
        bool gekuerzt = false;  // the stem was cut to fit
    };

    // The path in the folder for stamm + endung (endung with its dot), the first this export has
    // not given yet: "stamm.xlsx", else "stamm (2).xlsx", "stamm (3).xlsx", ….  A name too long for
    // the file system is cut: first the dealer's part, when stamm begins with dateiname(haendler),
    // so that the title stays; only then the end of the stem.  The extension always stays.
    Name vergeben(const std::string& stamm, const std::string& endung, const std::string& haendler = {});

    // Whether the name fits the file system (and on Windows the path, MAX_PATH).
    bool passt(const std::string& name) const;

private:
    QString schluessel(const std::string& name) const;
    std::string gekuerzt(const std::string& stamm, const std::string& ende, std::size_t vorne) const;

    std::filesystem::path ordner_;
    bool windows_;
    std::size_t ordner_laenge_;  // UTF-16 units of the folder with its separator (Windows)
    std::set<QString> vergeben_;
};

} // namespace vardelo
