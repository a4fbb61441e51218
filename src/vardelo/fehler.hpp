#pragma once
// Error kinds of the core.  Every error carries a German message that callers show as it stands.

#include <stdexcept>
#include <string>

namespace vardelo {

// An amount or percentage that is no number, a percentage out of range, an identifier held by
// another dealer: the caller shows the message and the user corrects the input.
class UngueltigerWert : public std::runtime_error {
public:
    explicit UngueltigerWert(const std::string& meldung) : std::runtime_error(meldung) {}
};

} // namespace vardelo
