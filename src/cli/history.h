#pragma once

// The command line's side of the results history: keeping its completed runs,
// the line per kind of run that compares with the previous one, and listing,
// exporting and importing the kept runs. Built against the history library
// where there is one (history.cpp); otherwise (history_absent.cpp) every history
// action says it is not in this build and nothing is kept.
#include "cli/options.h"
#include "engine/run.h"
#include "engine/sustained.h"
#include "engine/verdict.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro::cli {

// Where this user's results history is and which machine this is; main() fills
// it in. Without one (tests, a build without the history) nothing is kept.
struct HistoryPlace {
    std::string path;       // empty when the system names no data folder
    std::string machineKey; // what tells this machine's runs from imported ones
};

// True when this build has the results history.
bool HistoryBuilt();

// A completed run with what the history keeps beside it.
struct RunToKeep {
    RunOutcome outcome;
    std::chrono::system_clock::time_point started;
    int testLength = 0; // 0 when an exact operation count was given
};

// What the runs have in common: the machine, the program and the warnings.
struct RunsContext {
    std::string processorName;
    int baseClockMhz = -1; // -1: unknown
    int currentClockMhz = -1;
    std::string operatingSystem;
    std::string kernel;
    std::string programVersion;
    std::vector<std::string> warnings;
};

struct KeptRuns {
    // For plain text: a heading and one line per kind of run, its change
    // against the previous run of that kind on this machine; empty when the
    // history could not be read.
    std::string changes;
    // Lines for standard error, without the program's name: the runs could not
    // be kept, or a damaged history was moved aside.
    std::vector<std::string> messages;
};

// Keeps the completed runs (the caller leaves out the others) and compares
// each kind with the previous run of that kind.
KeptRuns KeepRuns(const HistoryPlace& place, const std::vector<RunToKeep>& runs,
                  const RunsContext& context, std::string_view decimalSeparator);

// A finished stability test with what the history keeps beside it.
struct StabilityToKeep {
    SustainedOutcome outcome;
    StabilityVerdict verdict;
    std::chrono::system_clock::time_point started;
    std::chrono::seconds planned{0};
    bool stoppedByUser = false;
};

// Keeps a stability test with its samples and errors. Returns lines for
// standard error, without the program's name: it could not be kept, or a
// damaged history was moved aside.
std::vector<std::string> KeepStabilityTest(const HistoryPlace& place, const StabilityToKeep& test,
                                           const RunsContext& context);

// What a history action did: what goes to standard output and to standard
// error (lines without the program's name), and the exit status.
struct HistoryReply {
    int status = 0;
    std::string out;
    std::vector<std::string> messages;
};

// --history, --history-export and --history-import. place is null when there
// is no history to act on.
HistoryReply RunHistoryAction(const Options& options, const HistoryPlace* place,
                              const std::string& product, const std::string& programVersion,
                              std::string_view decimalSeparator);

} // namespace zentaro::cli
