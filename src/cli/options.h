#pragma once

#include "engine/workloads.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro::cli {

struct Options {
    WorkloadKind kind = WorkloadKind::Default;
    int length = 1;
    std::optional<std::uint64_t> operations; // exact count, overrides length
    bool single = true;
    bool multi = true;
    bool modeGiven = false;             // --single, --multi or --both was given
    unsigned repeat = 1;                // runs of each kind, one after another
    std::optional<unsigned> threads;    // workers of a multi-core run; default: every processor
    bool scaling = false;               // single-core, then multi-core on 1, 2, 4, ... workers
    bool quiet = false;                 // no warnings in plain output
    std::optional<std::string> compare; // an earlier --json output to compare with
    bool json = false;
    bool info = false;
    bool help = false;
    bool version = false;

    // The results history: what to do with it instead of running, and whether
    // this run is kept in it.
    enum class HistoryAction { None, List, Export, Import };
    HistoryAction history = HistoryAction::None;
    std::string historyFile;           // of --history-export and --history-import
    std::optional<std::int64_t> limit; // the newest N runs of --history and --history-export
    bool noHistory = false;            // --no-history: this run is not kept
    bool typeGiven = false;
    // --stability DURATION: the stability test instead of the benchmark runs.
    std::optional<std::chrono::seconds> stability;

    std::uint64_t operationCount() const {
        return operations ? *operations : OperationCountForLength(length);
    }
};

struct ParseResult {
    Options options;
    // One line, safe to print (arguments escaped and cut); empty when the
    // arguments are good.
    std::string error;
};

inline constexpr unsigned kMaxRepeat = 1000;
inline constexpr unsigned kMaxThreads = 4096;
inline constexpr std::int64_t kMaxLimit = 1000000000;
// The longest stability test: a week.
inline constexpr std::chrono::seconds kMaxStabilityDuration = std::chrono::hours(168);

// A stability test's duration: a whole number followed by s, m or h ("90s",
// "10m", "1h"); a bare number is seconds. Empty for anything else, for 0 and
// for more than kMaxStabilityDuration.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// How much of an argument an error message quotes.
inline constexpr std::size_t kQuotedArgumentLength = 60;

ParseResult ParseArguments(const std::vector<std::string>& args);
std::string UsageText();

} // namespace zentaro::cli
