/*
 * Turns a sustained run's per-second samples and computation errors into a summary and a one-line
 * verdict. Summarise averages the first minute and slides a window over the samples. From that it
 * finds the lowest mean, the first slowdown, and the clock, temperature and throttle readings.
 * DecideVerdict checks for errors first, then for too few samples, then for a slowdown, and
 * otherwise calls the run stable. It builds the text with FormatDuration, FormatThousands and
 * SlowdownCause.
 */
#include "verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zentaro {

namespace {

constexpr const char* kArrow = "\xE2\x86\x92"; // U+2192, in UTF-8

// Mean operations per second over samples from `from` up to `from + count`, a range the caller
// keeps inside the vector; a count of zero gives 0 rather than a division by zero.
double MeanSpeed(const std::vector<SustainedSample>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += samples[i].operationsPerSecond;
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// Averages only the samples that have a reading and rounds to the nearest MHz, so a missing
// reading never pulls the mean toward 0; empty when none in the range has one.
std::optional<int> MeanClock(const std::vector<SustainedSample>& samples, std::size_t from,
                             std::size_t count) {
    double sum = 0;
    int known = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (samples[i].clockMhz) {
            sum += *samples[i].clockMhz;
            ++known;
        }
    }
    if (known == 0)
        return std::nullopt;
    return static_cast<int>(std::lround(sum / known));
}

} // namespace

StabilitySummary Summarise(const std::vector<SustainedSample>& samples,
                           const std::vector<ComputationError>& errors) {
    StabilitySummary s;
    s.errorCount = errors.size();
    // With no samples only the error count is set: the speeds keep their defaults and every
    // optional stays empty.
    if (samples.empty())
        return s;
    const std::size_t n = samples.size();
    s.firstMinutePerSecond = MeanSpeed(samples, 0, std::min<std::size_t>(n, kFirstMinuteSamples));
    s.lastPerSecond = samples.back().operationsPerSecond;

    // The lowest mean over a window, and the first window past the threshold.
    const std::size_t window = std::min<std::size_t>(n, kSlowdownWindowSamples);
    // With a first-minute mean of 1,000,000 and a threshold of 0.1, a window must average below
    // 900,000 to count as a slowdown.
    const double threshold = s.firstMinutePerSecond * (1.0 - kSlowdownThreshold);
    s.lowestPerSecond = std::numeric_limits<double>::infinity();
    std::size_t lowestFrom = 0;
    // The window is clamped to n, so at least one window always fits and lowestPerSecond never
    // stays infinite; only the first window below the threshold sets the slowdown time.
    for (std::size_t from = 0; from + window <= n; ++from) {
        const double mean = MeanSpeed(samples, from, window);
        if (mean < s.lowestPerSecond) {
            s.lowestPerSecond = mean;
            lowestFrom = from;
        }
        if (!s.slowdownAfterSeconds && mean < threshold) {
            // It began with the window's first second that was past the
            // threshold itself; a sample's time is the end of its second.
            std::size_t first = from;
            // With a threshold of 900 and window speeds 950, 880, 870, this stops at the 880
            // sample; if no single sample is below it, the search stops at the window's last
            // sample.
            while (first + 1 < from + window && samples[first].operationsPerSecond >= threshold)
                ++first;
            // The end of the previous sample's second is when the slow second began; a slow first
            // sample means slow from the start, 0.
            s.slowdownAfterSeconds = first == 0 ? 0.0 : samples[first - 1].elapsedSeconds;
        }
    }
    // The drop from the first minute to the slowest window, in percent, floored at 0 so a run that
    // sped up reports 0; left at its default when the first minute had no speed.
    if (s.firstMinutePerSecond > 0)
        s.heldWithinPercent = std::max(0.0, (s.firstMinutePerSecond - s.lowestPerSecond) /
                                                s.firstMinutePerSecond * 100.0);

    for (const SustainedSample& sample : samples) {
        if (sample.clockMhz) {
            s.clockFirstMhz = sample.clockMhz;
            break;
        }
    }
    // The clock averaged over the slowest window pairs with the first known clock in
    // SlowdownCause.
    s.clockLowestMhz = MeanClock(samples, lowestFrom, window);
    s.temperatureNow = samples.back().temperatureCelsius;
    for (const SustainedSample& sample : samples) {
        if (sample.temperatureCelsius)
            s.temperatureHighest =
                std::max(s.temperatureHighest.value_or(*sample.temperatureCelsius),
                         *sample.temperatureCelsius);
        // Each sample's throttle count runs from the run's start, so the last sample with a
        // reading holds the total.
        if (sample.throttleEvents)
            s.throttleEvents = sample.throttleEvents;
    }
    return s;
}

std::string FormatDuration(double seconds) {
    // Negative, NaN or infinite input reads as 0 and fractions are dropped; 3725 gives "1 h 02
    // min", with seconds dropped from an hour on.
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char text[64];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%lld s", whole);
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
    return text;
}

std::string FormatThousands(long long value) {
    const bool negative = value < 0;
    // Through unsigned, so that the most negative value has a magnitude too.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    // Commas go in from the right every three digits: 1234567 becomes 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return negative ? "-" + digits : digits;
}

std::string SlowdownCause(const StabilitySummary& summary) {
    std::string parts;
    if (summary.clockFirstMhz && summary.clockLowestMhz)
        parts = "clock " + FormatThousands(*summary.clockFirstMhz) + " " + kArrow + " " +
                FormatThousands(*summary.clockLowestMhz) + " MHz";
    if (summary.throttleEvents) {
        const auto events = *summary.throttleEvents;
        if (!parts.empty())
            parts += ", ";
        parts += FormatThousands(static_cast<long long>(events)) +
                 (events == 1 ? " throttle event" : " throttle events");
    }
    // Empty when neither a clock pair nor a throttle count is known, so DecideVerdict appends
    // nothing; otherwise for example "(clock 4,500 → 3,900 MHz, 12 throttle events)".
    return parts.empty() ? parts : "(" + parts + ")";
}

StabilityVerdict DecideVerdict(const std::vector<SustainedSample>& samples,
                               const std::vector<ComputationError>& errors) {
    StabilityVerdict v;
    v.summary = Summarise(samples, errors);
    const StabilitySummary& s = v.summary;
    if (!errors.empty()) {
        // Of several workers' errors, the earliest by elapsed time is reported, with its 0-based
        // worker number as the processor.
        const ComputationError& first = *std::min_element(
            errors.begin(), errors.end(), [](const ComputationError& a, const ComputationError& b) {
                return a.elapsedSeconds < b.elapsedSeconds;
            });
        v.kind = VerdictKind::Unstable;
        v.processor = first.worker;
        v.atSeconds = first.elapsedSeconds;
        v.text = "Unstable: logical processor " + std::to_string(v.processor) +
                 " computed a wrong value after " + FormatDuration(v.atSeconds);
    } else if (samples.size() < static_cast<std::size_t>(kMinimumVerdictSamples)) {
        v.kind = VerdictKind::TooShort;
        // Samples come once a second, so the minimum sample count doubles as seconds in the text.
        v.atSeconds = samples.empty() ? 0.0 : samples.back().elapsedSeconds;
        v.text = "Too short to judge: no errors in " + FormatDuration(v.atSeconds) +
                 ", a verdict needs at least " + FormatDuration(kMinimumVerdictSamples);
    } else if (s.slowdownAfterSeconds) {
        v.kind = VerdictKind::StableButSlows;
        v.percent = static_cast<int>(std::lround(s.heldWithinPercent));
        v.atSeconds = *s.slowdownAfterSeconds;
        v.text = "Stable, but slows down: " + std::to_string(v.percent) +
                 " % below the first minute after " + FormatDuration(v.atSeconds);
        if (const std::string cause = SlowdownCause(s); !cause.empty())
            v.text += " " + cause;
    } else {
        v.kind = VerdictKind::Stable;
        // Rounded to a hundredth first, so that 2.0000001 % reads "2 %".
        const double held = std::round(s.heldWithinPercent * 100.0) / 100.0;
        // Rounded up to a whole percent and never below 1: a held drop of 0 reads "1 %", 2.3 reads
        // "3 %".
        v.percent = std::max(1, static_cast<int>(std::ceil(held)));
        v.text = "Stable: no errors, speed held within " + std::to_string(v.percent) + " %";
    }
    return v;
}

} // namespace zentaro
