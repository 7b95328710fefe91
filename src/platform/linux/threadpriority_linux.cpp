#include "platform/threadpriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentaro::platform {

namespace {

// A small step: enough for the window's thread to win the processor when
// both want it, too little to slow a worker down on an otherwise idle machine.
constexpr int kNiceStep = 2;

} // namespace

bool LowerCurrentThreadPriority() noexcept {
    // On Linux a thread's nice value is its own: setpriority on the thread's
    // id changes this thread only.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, thread, now + kNiceStep) == 0;
}

} // namespace zentaro::platform
