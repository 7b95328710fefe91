/*
 * Formats the stability window's texts: durations, the live figure column, the verdict and the
 * ending sentence. Each one goes through TranslateText, with numbers formatted by the given
 * locale. FiguresOf derives its figures from the sample list through Summarise, and VerdictText
 * and EndingText give the lines ShowOutcome joins below the chart.
 */
#include "stability/stabilitytexts.h"

#include "engine/resulttext.h"
#include "i18n/catalogue.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zentaro::stability {

using i18n::TranslateText;

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

QString Speed(double opsPerSecond, const QLocale& locale) {
    // The locale's decimal point is passed on, so a comma-decimal locale gives a comma.
    return FromStd(SpeedText(opsPerSecond, locale.decimalPoint().toStdString()));
}

QString NotAvailable() {
    return TranslateText(QStringLiteral("Not available"));
}

QString Degrees(double celsius, const QLocale& locale) {
    // Rounded to whole degrees: 71.6 gives "72 °C".
    return TranslateText(QStringLiteral("%1 °C")).arg(locale.toString(qRound(celsius)));
}

long long WholeSeconds(double seconds) {
    // NaN, infinities, zero and negatives all give 0; fractions are cut off, so 59.9 gives 59.
    return std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
}

} // namespace

QString DurationChoiceText(int minutes) {
    // Zero or fewer minutes stands for a test run until stopped.
    if (minutes <= 0)
        return TranslateText(QStringLiteral("Until stopped"));
    if (minutes == 1)
        return TranslateText(QStringLiteral("1 minute"));
    return TranslateText(QStringLiteral("%1 minutes")).arg(minutes);
}

QString ClockText(double seconds) {
    const long long whole = WholeSeconds(seconds);
    const long long hours = whole / 3600;
    // For 3725 s this gives 1 hour, 2 minutes and 5 s, shown as "1:02:05"; 125 s gives "2:05".
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QChar(u'0'))
            .arg(rest, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QChar(u'0'));
}

QString SpanText(double seconds) {
    const long long whole = WholeSeconds(seconds);
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    // The seconds are dropped once there are hours: 3725 s gives "1 h 02 min", 125 s gives "2 min
    // 05 s", and 42 s gives "42 s".
    if (hours > 0)
        return TranslateText(QStringLiteral("%1 h %2 min"))
            .arg(hours)
            .arg(minutes, 2, 10, QChar(u'0'));
    if (minutes > 0)
        return TranslateText(QStringLiteral("%1 min %2 s"))
            .arg(minutes)
            .arg(rest, 2, 10, QChar(u'0'));
    return TranslateText(QStringLiteral("%1 s")).arg(rest);
}

LiveFigures FiguresOf(const std::vector<SustainedSample>& samples,
                      const std::vector<ComputationError>& errors, std::chrono::seconds planned,
                      const QLocale& locale) {
    LiveFigures figures;
    const double elapsed = samples.empty() ? 0.0 : samples.back().elapsedSeconds;
    // Never negative: planned 600 s with 125.4 s elapsed leaves 474.6, shown as "7:54", and
    // overrunning the plan shows "0:00".
    figures.remaining =
        planned.count() > 0
            ? ClockText(std::max(0.0, static_cast<double>(planned.count()) - elapsed))
            : TranslateText(QStringLiteral("Until stopped"));
    figures.anyError = !errors.empty();
    // The error count stays blank until a sample or an error exists.
    if (!samples.empty() || !errors.empty())
        figures.errors = locale.toString(static_cast<qulonglong>(errors.size()));
    // Without samples, the elapsed time, speeds and readings stay empty.
    if (samples.empty())
        return figures;

    const StabilitySummary summary = Summarise(samples, errors);
    const SustainedSample& now = samples.back();
    figures.elapsed = ClockText(elapsed);
    figures.speedNow = Speed(now.operationsPerSecond, locale);
    figures.speedFirstMinute = Speed(summary.firstMinutePerSecond, locale);
    figures.speedLowest = Speed(summary.lowestPerSecond, locale);
    figures.clockNow =
        now.clockMhz ? TranslateText(QStringLiteral("%1 MHz")).arg(*now.clockMhz) : NotAvailable();
    if (summary.temperatureNow) {
        // Falls back to the current reading when the summary has no highest.
        const double highest = summary.temperatureHighest.value_or(*summary.temperatureNow);
        figures.temperature =
            TranslateText(QStringLiteral("%1, highest %2"))
                .arg(Degrees(*summary.temperatureNow, locale), Degrees(highest, locale));
    } else {
        figures.temperature = NotAvailable();
    }
    figures.throttle = summary.throttleEvents
                           ? locale.toString(static_cast<qulonglong>(*summary.throttleEvents))
                           : NotAvailable();
    return figures;
}

QString VerdictText(const StabilityVerdict& verdict, const QLocale& locale) {
    const StabilitySummary& s = verdict.summary;
    switch (verdict.kind) {
    case VerdictKind::Stable:
        return TranslateText(QStringLiteral("Stable: no errors, speed held within %1 %"))
            .arg(locale.toString(verdict.percent));
    case VerdictKind::StableButSlows: {
        // What is known of the cause, as the engine's own text gives it.
        QStringList causes;
        // The clock cause needs both the first and the lowest reading.
        if (s.clockFirstMhz && s.clockLowestMhz)
            causes << TranslateText(QStringLiteral("clock %1 → %2 MHz"))
                          .arg(locale.toString(*s.clockFirstMhz),
                               locale.toString(*s.clockLowestMhz));
        if (s.throttleEvents)
            causes << (*s.throttleEvents == 1
                           ? TranslateText(QStringLiteral("1 throttle event"))
                           : TranslateText(QStringLiteral("%1 throttle events"))
                                 .arg(locale.toString(static_cast<qulonglong>(*s.throttleEvents))));
        QString text =
            TranslateText(QStringLiteral("Stable, but slows down: %1 % below the first minute "
                                         "after %2"))
                .arg(locale.toString(verdict.percent), SpanText(verdict.atSeconds));
        if (!causes.isEmpty())
            text += QStringLiteral(" (") + causes.join(QStringLiteral(", ")) + u')';
        return text;
    }
    case VerdictKind::Unstable:
        return TranslateText(
                   QStringLiteral("Unstable: logical processor %1 computed a wrong value after %2"))
            .arg(verdict.processor)
            .arg(SpanText(verdict.atSeconds));
    case VerdictKind::TooShort:
        // TooShort, and any value outside these cases, gets the sentence after the switch.
        break;
    }
    return TranslateText(
               QStringLiteral("Too short to judge: no errors in %1, a verdict needs at least %2"))
        .arg(SpanText(verdict.atSeconds), SpanText(kMinimumVerdictSamples));
}

QString EndingText(const SustainedOutcome& outcome) {
    switch (outcome.status) {
    case SustainedOutcome::Status::Completed:
        // Completed needs no line; the verdict follows on its own.
        return {};
    case SustainedOutcome::Status::Stopped:
        return TranslateText(QStringLiteral("Stopped after %1."))
            .arg(SpanText(outcome.elapsedSeconds));
    case SustainedOutcome::Status::Failed:
        break;
    }
    // Failed and any other status show the engine's error text.
    return TranslateText(QStringLiteral("The test could not run: %1")).arg(FromStd(outcome.error));
}

} // namespace zentaro::stability
