#pragma once

#include "cli/cli.h"
#include "cli/options.h"
#include "cli/report.h"

#include <iosfwd>

namespace zentaro::cli {

// Runs the stability test the options ask for and reports it: in plain text a
// line at the start, one every ten seconds and the figures and verdict at the
// end; with --json one object at the end. An interrupt ends the test early and
// still reports what was measured. Returns kExitOk for a test that found no
// error, kExitFailure for one that did (or could not run, or whose output
// could not be written), and the console's interrupt status for a test the
// user ended early without an error.
int RunStabilityTest(const Options& options, const Environment& env, const Identity& identity,
                     const JsonContext& context, std::ostream& out, std::ostream& err);

} // namespace zentaro::cli
