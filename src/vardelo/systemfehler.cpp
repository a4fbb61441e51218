/*
 * Turns an error code of the system into a German sentence, or into nothing when the code is no
 * known fault of the machine. systemfehler_grund asks the two predicates first and then compares
 * with further portable conditions. The predicates likewise try the portable condition before the
 * raw Windows code. Nothing is stored between calls, and a zero code counts as no fault.
 */
#include "vardelo/systemfehler.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vardelo {

#ifdef _WIN32
namespace {

// Windows' own codes, which not every C++ library maps to a portable condition.
bool win32_code(const std::error_code& fehler, std::initializer_list<DWORD> codes)
{
    // The same number means something else in another category, so values are compared only within
    // the system category.
    if (fehler.category() != std::system_category())
        return false;
    for (const DWORD code : codes)
        if (static_cast<DWORD>(fehler.value()) == code)
            return true;
    return false;
}

} // namespace
#endif

bool ist_laufwerk_voll(const std::error_code& fehler)
{
    if (!fehler)
        return false;
    if (fehler == std::errc::no_space_on_device)
        return true;
#ifdef EDQUOT
    // A used-up quota has an errno value apart from that of a full disk, and std::errc has no name
    // for it, hence the condition built by hand.
    if (fehler == std::error_condition(EDQUOT, std::generic_category()))
        return true;
#endif
#ifdef _WIN32
    // ERROR_DISK_QUOTA_EXCEEDED, which not every SDK names.
    constexpr DWORD KONTINGENT_ERSCHOEPFT = 1295;
    return win32_code(fehler, {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, KONTINGENT_ERSCHOEPFT});
#else
    return false;
#endif
}

bool ist_schreibgeschuetzt(const std::error_code& fehler)
{
    if (!fehler)
        return false;
    if (fehler == std::errc::read_only_file_system)
        return true;
#ifdef _WIN32
    return win32_code(fehler, {ERROR_WRITE_PROTECT});
#else
    return false;
#endif
}

std::optional<std::string> systemfehler_grund(const std::error_code& fehler)
{
    if (!fehler)
        return std::nullopt;
    if (ist_laufwerk_voll(fehler))
        return "Das Laufwerk ist voll.";
    if (ist_schreibgeschuetzt(fehler))
        return "Das Laufwerk ist schreibgeschützt.";
    if (fehler == std::errc::io_error)
        return "Das Laufwerk meldet einen Lese- oder Schreibfehler.";
    if (fehler == std::errc::file_too_large)
        return "Die Datei ist zu groß für das Laufwerk.";
    if (fehler == std::errc::no_such_device || fehler == std::errc::network_unreachable
        || fehler == std::errc::host_unreachable || fehler == std::errc::network_down)
        return "Das Laufwerk ist nicht erreichbar.";
    return std::nullopt;
}

} // namespace vardelo
