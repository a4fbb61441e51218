#pragma once
// A dealer of the open settlement as the export and the print list him: only dealers holding
// positions, with their count and payout sum.

#include <QString>

#include <cstdint>

#include "vardelo/money.hpp"

namespace vardelo {

struct ExportHaendler {
    std::int64_t id = 0;
    QString name;
    std::int64_t anzahl = 0;
    Cent summe = 0;
};

} // namespace vardelo
