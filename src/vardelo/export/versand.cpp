/*
 * Reads settings by key and falls back to the given default unless the stored value has the
 * expected kind, so a flag stored as the text "true" does not count.
 */
#include "vardelo/export/versand.hpp"

namespace vardelo {

std::string text_einstellung(const Einstellungen& e, const char* schluessel, std::string_view standard)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string(standard);
}

bool schalter_einstellung(const Einstellungen& e, const char* schluessel, bool standard)
{
    const auto it = e.find(schluessel);
    return it != e.end() && it->is_boolean() ? it->get<bool>() : standard;
}

Absender absender_aus(const Einstellungen& e)
{
    // The values are passed by position, so their order matters.
    return {text_einstellung(e, ABSENDER_FIRMA), text_einstellung(e, ABSENDER_ANSCHRIFT),
            text_einstellung(e, ABSENDER_TELEFON), text_einstellung(e, ABSENDER_EMAIL)};
}

} // namespace vardelo
