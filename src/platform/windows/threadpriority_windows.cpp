#include "platform/threadpriority.h"

#include <windows.h>

namespace zentaro::platform {

bool LowerCurrentThreadPriority() noexcept {
    // One step below normal, so that the window's thread wins the processor
    // when both want it.
    return ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

} // namespace zentaro::platform
