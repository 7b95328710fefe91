// The command line of a build without the results history (no SQLite).
#include "history.h"

namespace zentaro::cli {

bool HistoryBuilt() {
    return false;
}

KeptRuns KeepRuns(const HistoryPlace&, const std::vector<RunToKeep>&, const RunsContext&,
                  std::string_view) {
    return {};
}

std::vector<std::string> KeepStabilityTest(const HistoryPlace&, const StabilityToKeep&,
                                           const RunsContext&) {
    return {};
}

HistoryReply RunHistoryAction(const Options&, const HistoryPlace*, const std::string&,
                              const std::string&, std::string_view) {
    return {2, {}, {"the results history is not available in this build"}};
}

} // namespace zentaro::cli
