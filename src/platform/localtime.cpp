#include "platform/localtime.h"

namespace zentaro::platform {

std::optional<std::tm> LocalCalendarTime(std::time_t moment) {
    std::tm local{};
    // Both keep the result in the caller's struct, not in one shared by all threads.
#ifdef _WIN32
    if (localtime_s(&local, &moment) != 0)
        return std::nullopt;
#else
    if (localtime_r(&moment, &local) == nullptr)
        return std::nullopt;
#endif
    return local;
}

} // namespace zentaro::platform
