/*
 * Gives a speed's relative change against an earlier one, or nothing when either figure is
 * unusable.
 */
#include "change.h"

#include <cmath>

namespace zentaro::history {

std::optional<double> ChangeOf(double now, double earlier) {
    if (!(earlier > 0) || !std::isfinite(now) || !std::isfinite(earlier))
        return std::nullopt;
    return (now - earlier) / earlier;
}

} // namespace zentaro::history
