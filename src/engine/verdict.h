#pragma once

// What a sustained run's samples say: the summary figures and the verdict in
// plain words. Every threshold behind a verdict is defined here and nowhere else.

#include "sustained.h"

#include <optional>
#include <string>
#include <vector>

namespace zentaro {

// A run holds its speed when its lowest speed (over any kSlowdownWindow) stays
// within this share of the first minute's; past it, it "slows down".
inline constexpr double kSlowdownThreshold = 0.05;
// The lowest speed is taken over windows of this many samples, so that one
// slow second (the system's own work) is not called a slowdown.
inline constexpr int kSlowdownWindowSamples = 10;
// The reference: the mean speed over the first minute, or over the samples
// there are when the run was shorter.
inline constexpr int kFirstMinuteSamples = 60;

struct StabilitySummary {
    double firstMinutePerSecond = 0;
    double lowestPerSecond = 0;         // lowest mean over kSlowdownWindowSamples
    double lastPerSecond = 0;           // the last sample's speed
    double heldWithinPercent = 0;       // how far below the first minute the lowest went, %
    std::optional<double> slowdownAfterSeconds; // when it first went past the threshold
    std::optional<int> clockFirstMhz;   // clock at the start and at the lowest
    std::optional<int> clockLowestMhz;
    std::optional<double> temperatureNow;
    std::optional<double> temperatureHighest;
    std::optional<std::uint64_t> throttleEvents;
    std::size_t errorCount = 0;
};

enum class VerdictKind { Stable, StableButSlows, Unstable, TooShort };

struct StabilityVerdict {
    VerdictKind kind = VerdictKind::TooShort;
    StabilitySummary summary;
    std::string text; // in plain English, as the window and the CLI show it
};

StabilitySummary Summarise(const std::vector<SustainedSample>& samples,
                           const std::vector<ComputationError>& errors);
StabilityVerdict DecideVerdict(const std::vector<SustainedSample>& samples,
                               const std::vector<ComputationError>& errors);

} // namespace zentaro
