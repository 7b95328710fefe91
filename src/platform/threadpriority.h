#pragma once

namespace zentaro::platform {

// Lowers the calling thread's scheduling priority one small step below the
// process's normal one, so that a window's thread stays responsive while
// workers load every logical processor. False when the system refused;
// never throws.
bool LowerCurrentThreadPriority() noexcept;

} // namespace zentaro::platform
