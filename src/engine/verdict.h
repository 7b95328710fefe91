#pragma once

// What a sustained run's samples say: the summary figures and the verdict in
// plain words. Every threshold behind a verdict is defined here and nowhere else.

#include "sustained.h"

#include <optional>
#include <string>
#include <string_view>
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
// Fewer samples than this (a test stopped within its first seconds) give no
// verdict on the speed: "too short to judge", unless an error was found.
inline constexpr int kMinimumVerdictSamples = kSlowdownWindowSamples;

struct StabilitySummary {
    double firstMinutePerSecond = 0;
    double lowestPerSecond = 0;                 // lowest mean over kSlowdownWindowSamples
    double lastPerSecond = 0;                   // the last sample's speed
    double heldWithinPercent = 0;               // how far below the first minute the lowest went, %
    std::optional<double> slowdownAfterSeconds; // when it first went past the threshold
    std::optional<int> clockFirstMhz;           // the first clock reading there was
    std::optional<int> clockLowestMhz;          // the mean of the readings over the lowest window
    std::optional<double> temperatureNow;
    std::optional<double> temperatureHighest;
    std::optional<std::uint64_t> throttleEvents;
    std::size_t errorCount = 0;
};

enum class VerdictKind { Stable, StableButSlows, Unstable, TooShort };

// The verdict, and the pieces its text is made of, so that a window can build
// the same text in another language.
struct StabilityVerdict {
    VerdictKind kind = VerdictKind::TooShort;
    StabilitySummary summary;
    // Stable: the speed held within this many per cent (rounded up, at least
    // 1); StableButSlows: this many per cent below the first minute (rounded).
    int percent = 0;
    // StableButSlows: when the slowdown began; Unstable: when the first wrong
    // value came; TooShort: how long the test ran.
    double atSeconds = 0;
    // Unstable: the logical processor (the worker's number, from 0, as the
    // system's processor lists count) that computed the wrong value.
    unsigned processor = 0;
    std::string text; // in plain English, as the window and the CLI show it
};

// "45 s", "3 min 20 s", "12 min 04 s", "1 h 02 min": whole seconds, cut off.
std::string FormatDuration(double seconds);
// "3,800": a whole number with "," between thousands, as the English texts write it.
std::string FormatThousands(long long value);
// "(clock 3,800 → 3,100 MHz, 37 throttle events)": what is known of the
// slowdown's cause; empty when nothing is.
std::string SlowdownCause(const StabilitySummary& summary);

StabilitySummary Summarise(const std::vector<SustainedSample>& samples,
                           const std::vector<ComputationError>& errors);
StabilityVerdict DecideVerdict(const std::vector<SustainedSample>& samples,
                               const std::vector<ComputationError>& errors);

// The verdict's word as the history keeps it and the JSON report names it: "stable", "slows-down",
// "unstable", "too-short".
constexpr std::string_view VerdictKindName(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::Stable:
        return "stable";
    case VerdictKind::StableButSlows:
        return "slows-down";
    case VerdictKind::Unstable:
        return "unstable";
    case VerdictKind::TooShort:
        break;
    }
    return "too-short";
}

// The kind a stored word names; std::nullopt for a word this program does not know.
constexpr std::optional<VerdictKind> VerdictKindNamed(std::string_view name) {
    for (VerdictKind kind : {VerdictKind::Stable, VerdictKind::StableButSlows,
                             VerdictKind::Unstable, VerdictKind::TooShort})
        if (VerdictKindName(kind) == name)
            return kind;
    return std::nullopt;
}

} // namespace zentaro
