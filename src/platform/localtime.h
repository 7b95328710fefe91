#pragma once

#include <ctime>
#include <optional>

namespace zentaro::platform {

// A moment as a calendar date and time in the user's time zone (TZ on Linux),
// safe to call from several threads; nothing when the system cannot say.
std::optional<std::tm> LocalCalendarTime(std::time_t moment);

} // namespace zentaro::platform
