#pragma once
// The cell formats every workbook of the program shares: one font and size, bold or not, a
// number format or none.

#include <new>
#include <string>
#include <string_view>

#include <xlsxwriter.h>

namespace vardelo::mappe {

inline constexpr const char* SCHRIFT = "Aptos Narrow";
inline constexpr double SCHRIFTGROESSE = 10;

// A format of the workbook; throws std::bad_alloc when libxlsxwriter has no memory for it.
inline lxw_format* neues_format(lxw_workbook* workbook, bool fett, std::string_view zahlformat)
{
    lxw_format* format = workbook_add_format(workbook);
    if (!format)
        throw std::bad_alloc();
    format_set_font_name(format, SCHRIFT);
    format_set_font_size(format, SCHRIFTGROESSE);
    if (fett)
        format_set_bold(format);
    if (!zahlformat.empty())
        format_set_num_format(format, std::string(zahlformat).c_str());
    return format;
}

} // namespace vardelo::mappe
