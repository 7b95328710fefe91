#pragma once

// The change of a run's speed against an earlier run's, as the history shows it
// beside each run ("+2.3 %") in the window and on the command line.
#include <optional>

namespace zentaro::history {

// (now - earlier) / earlier; nothing when either speed is not a positive,
// finite figure, so that no change is ever made up from a missing one.
std::optional<double> ChangeOf(double now, double earlier);

} // namespace zentaro::history
