#pragma once

// What the Stability Test window writes: the choices it offers, the live
// figures beside its chart and the verdict in the user's language. Qt Core
// only; the numbers behind each figure come from the engine's Summarise and
// DecideVerdict, so the window, the command line and the history agree.
#include "engine/sustained.h"
#include "engine/verdict.h"

#include <QLocale>
#include <QString>
#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

namespace zentaro::stability {

// The durations offered, in minutes, in the order shown; 0 is "until stopped".
inline constexpr std::array<int, 6> kDurationMinutes = {1, 5, 10, 30, 60, 0};

// "1 minute", "10 minutes", "Until stopped".
QString DurationChoiceText(int minutes);

// A running clock's reading: "0:42", "12:04", "1:05:00" (whole seconds, cut).
QString ClockText(double seconds);
// A span in words, for verdicts: "45 s", "3 min 20 s", "1 h 05 min" (whole
// seconds, cut, as the engine's English verdict writes it).
QString SpanText(double seconds);

// The figures beside the chart, each as its label shows it.
struct LiveFigures {
    QString elapsed;
    QString remaining;
    QString speedNow;
    QString speedFirstMinute;
    QString speedLowest;
    QString clockNow;
    QString temperature; // now and the highest so far
    QString throttle;
    QString errors;
    bool anyError = false;
};

// The figures after the samples so far; planned is zero for "until stopped".
// Before the first sample every figure but the remaining time (and the
// errors, once there is one) is empty.
LiveFigures FiguresOf(const std::vector<SustainedSample>& samples,
                      const std::vector<ComputationError>& errors, std::chrono::seconds planned,
                      const QLocale& locale);

// The verdict in the user's language, from the engine's kind and numbers; in
// English it is the engine's own text, the locale's digit grouping aside.
QString VerdictText(const StabilityVerdict& verdict, const QLocale& locale);

// How the test ended, said before the verdict: empty when it ran its whole
// duration.
QString EndingText(const SustainedOutcome& outcome);

} // namespace zentaro::stability
