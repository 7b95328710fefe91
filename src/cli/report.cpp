/*
 * Turns benchmark outcomes, per-kind summaries, thread-scaling steps, comparisons with an earlier
 * run, warnings, machine facts and stability-test results into either plain text for a terminal or
 * one JSON document. The plain functions each build one section as a string, passing the caller's
 * decimal separator down to the number formatters and sending free text through TerminalText. The
 * JSON side uses nlohmann's ordered_json, so keys come out in the order they are set. JsonReport
 * assembles the root from the per-item builders in the anonymous namespaces, and a stability
 * result takes the place of the run sections.
 */
#include "report.h"

#include "engine/rating.h"
#include "engine/resulttext.h"
#include "terminaltext.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zentaro::cli {

namespace {

// Always 0x followed by sixteen zero-padded lowercase hex digits, so 255 becomes
// "0x00000000000000ff"; that is 18 characters plus the terminator, well inside the buffer.
std::string Hex64(std::uint64_t v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// An empty display name becomes "unknown", so test_type and the plain headings never show a blank
// type.
std::string TypeName(WorkloadKind kind) {
    const std::string_view name = WorkloadDisplayName(kind);
    return name.empty() ? std::string("unknown") : std::string(name);
}

// Divides by one million before FixedText renders two decimals, so 12345678 operations per second
// is passed on as 12.345678.
std::string Millions(double opsPerSecond, std::string_view decimalSeparator) {
    return FixedText(opsPerSecond / 1'000'000.0, 2, decimalSeparator);
}

// The fraction is scaled to a percentage, so 0.05 is rendered from 5. With sign set, zero and
// positive values get a leading "+"; negative values get nothing added here.
std::string Percent(double fraction, std::string_view decimalSeparator, bool sign = false) {
    const std::string text = FixedText(fraction * 100.0, 2, decimalSeparator) + " %";
    return sign && fraction >= 0 ? "+" + text : text;
}

// Only exactly one is singular, so 0 reads "0 threads".
std::string Threads(unsigned n) {
    return std::to_string(n) + (n == 1 ? " thread" : " threads");
}

using Json = nlohmann::ordered_json;

// An empty optional is written as JSON null rather than being left out, so every key is present in
// every record.
template <typename T> Json Optional(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// An empty string counts as unknown and is written as null.
Json TextOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// Elapsed time is reported only for Completed and TooShort runs, since those are the statuses that
// ran to the end. Speed and rating depend separately on hasResult. The error key appears only when
// there is error text. Each entry in results becomes a hex string, or null where that entry is
// empty.
Json RunJson(const RunOutcome& o) {
    const bool timed =
        o.status == RunOutcome::Status::Completed || o.status == RunOutcome::Status::TooShort;
    const bool measured = o.hasResult();
    Json run;
    run["mode"] = o.multiCore ? "multi" : "single";
    run["test_type"] = TypeName(o.kind);
    run["status"] = std::string(StatusName(o.status));
    if (!o.error.empty())
        run["error"] = o.error;
    run["operations"] = o.operationCount;
    run["threads"] = o.threads;
    run["elapsed_seconds"] = timed ? Json(o.elapsedSeconds) : Json(nullptr);
    run["ops_per_second"] = measured ? Json(o.score) : Json(nullptr);
    run["rating"] = measured ? Json(std::string(RatingWord(o.ratingValue()))) : Json(nullptr);
    Json results = Json::array();
    for (const auto& result : o.results)
        results.push_back(result ? Json(Hex64(*result)) : Json(nullptr));
    run["results"] = std::move(results);
    return run;
}

// Median, minimum, maximum and spread turn into null when their optionals are empty, and the
// rating is null when ratingValue yields nothing.
Json SummaryJson(const RunSummary& s) {
    Json j;
    j["mode"] = s.multiCore ? "multi" : "single";
    j["test_type"] = TypeName(s.kind);
    j["threads"] = s.threads;
    j["repeats"] = s.repeats;
    j["measured"] = s.measured;
    j["median_ops_per_second"] = Optional(s.median);
    j["min_ops_per_second"] = Optional(s.minimum);
    j["max_ops_per_second"] = Optional(s.maximum);
    j["spread"] = Optional(s.spread);
    const auto rating = s.ratingValue();
    j["rating"] = rating ? Json(std::string(RatingWord(*rating))) : Json(nullptr);
    return j;
}

} // namespace

// The return after the switch handles a value outside the four enumerators, which is reported as
// "failed".
std::string_view StatusName(RunOutcome::Status status) {
    switch (status) {
    case RunOutcome::Status::Completed:
        return "completed";
    case RunOutcome::Status::TooShort:
        return "too_short";
    case RunOutcome::Status::Stopped:
        return "stopped";
    case RunOutcome::Status::Failed:
        return "failed";
    }
    return "failed";
}

// Numbering is added only when there is more than one run of the kind: (true, 2, 3) gives
// "Multi-core run 2 of 3", while (false, 1, 1) gives just "Single-core run".
std::string RunTitle(bool multiCore, std::size_t number, std::size_t of) {
    std::string title = multiCore ? "Multi-core run" : "Single-core run";
    if (of > 1) {
        // Piece by piece: " " + a temporary string draws a false -Wrestrict from
        // GCC 12's optimiser.
        title += ' ';
        title += std::to_string(number);
        title += " of ";
        title += std::to_string(of);
    }
    return title;
}

// The heading names the run, the type and the operation count, and adds the worker count only for
// multi-core runs, for example "Multi-core run 1 of 2 (name, 1000 operations x 8 threads)". Each
// status then gets its own body. Error text is escaped through TerminalText and replaced by
// "unknown error" when empty.
std::string PlainRunReport(const RunOutcome& outcome, std::string_view decimalSeparator,
                           std::size_t number, std::size_t of) {
    std::ostringstream out;
    const char* caption = outcome.multiCore ? "Multi-Core:" : "Single-Core:";
    out << RunTitle(outcome.multiCore, number, of) << " (" << TypeName(outcome.kind) << ", "
        << outcome.operationCount << " operations"
        << (outcome.multiCore ? " x " + Threads(outcome.threads) : "") << ")\n";
    switch (outcome.status) {
    case RunOutcome::Status::Completed:
        out << "  Elapsed Time: " << ElapsedText(outcome.elapsedSeconds, decimalSeparator) << "\n"
            << "  " << caption << " " << SpeedText(outcome.score, decimalSeparator) << "\n"
            << "  Rating: " << RatingWord(outcome.ratingValue()) << "\n";
        break;
    case RunOutcome::Status::TooShort:
        out << "  Elapsed Time: " << ElapsedText(outcome.elapsedSeconds, decimalSeparator) << "\n"
            << "  " << caption << " too short to measure (under one millisecond)\n";
        break;
    case RunOutcome::Status::Stopped:
        out << "  stopped before the end\n";
        break;
    case RunOutcome::Status::Failed:
        out << "  failed: " << TerminalText(outcome.error.empty() ? "unknown error" : outcome.error)
            << "\n";
        break;
    }
    return out.str();
}

// Every text fact goes through TerminalText. The thread count is a number and is written as it is.
std::string PlainMachineReport(const Identity& identity, const sysinfo::MachineFacts& m) {
    std::ostringstream out;
    out << TerminalText(identity.title) << " " << TerminalText(identity.version) << "\n"
        << "CPU Name: " << TerminalText(m.cpuName) << "\n"
        << "Architecture: " << TerminalText(m.architecture) << "\n"
        << "Threads: " << m.threads << "\n"
        << "Base Speed: " << TerminalText(m.baseSpeed) << "\n"
        << "Current Speed: " << TerminalText(m.currentSpeed) << "\n";
    return out.str();
}

// One block per summary. A summary without a median prints "no measured run" and skips the rest.
// The dereferences of minimum, maximum and ratingValue below rely on these being set whenever
// median is.
std::string PlainSummaryReport(const std::vector<RunSummary>& summary,
                               std::string_view decimalSeparator) {
    std::ostringstream out;
    for (const RunSummary& s : summary) {
        out << (s.multiCore ? "Multi-core summary (" : "Single-core summary (") << TypeName(s.kind)
            << (s.multiCore ? ", " + Threads(s.threads) : "") << ", " << s.measured << " of "
            << s.repeats << (s.repeats == 1 ? " run" : " runs") << " measured)\n";
        if (!s.median) {
            out << "  no measured run\n";
            continue;
        }
        // The range's lower end goes through Millions, a bare number, while its upper end goes
        // through SpeedText.
        out << "  Median: " << SpeedText(*s.median, decimalSeparator) << "\n"
            << "  Range: " << Millions(*s.minimum, decimalSeparator) << " to "
            << SpeedText(*s.maximum, decimalSeparator) << "\n";
        if (s.spread)
            out << "  Spread: " << Percent(*s.spread, decimalSeparator) << "\n";
        out << "  Rating: " << RatingWord(*s.ratingValue()) << "\n";
    }
    return out.str();
}

// A step without a speed prints "no measured run". A step with a speed but no efficiency prints
// "unknown" in place of the percentage.
std::string PlainScalingReport(WorkloadKind kind, const std::vector<ScalingStep>& scaling,
                               std::string_view decimalSeparator) {
    std::ostringstream out;
    out << "Thread scaling (" << TypeName(kind)
        << "; efficiency: speed / (threads x single-core speed))\n";
    for (const ScalingStep& step : scaling) {
        out << "  " << Threads(step.threads) << ": ";
        if (!step.opsPerSecond) {
            out << "no measured run\n";
            continue;
        }
        out << SpeedText(*step.opsPerSecond, decimalSeparator) << ", efficiency "
            << (step.efficiency ? Percent(*step.efficiency, decimalSeparator) : "unknown") << "\n";
    }
    return out.str();
}

// For multi-core entries the earlier thread count is shown only when it differs, as in "4 -> 8
// threads". A speed change is printed only when both now and change are set. Otherwise the earlier
// speed is followed by "no measured run".
std::string PlainComparisonReport(const std::string& file, const std::vector<Change>& changes,
                                  std::string_view decimalSeparator) {
    std::ostringstream out;
    out << "Compared with " << TerminalText(file) << "\n";
    for (const Change& c : changes) {
        out << "  " << (c.multiCore ? "Multi-core, " : "Single-core, ") << TerminalText(c.testType);
        if (c.multiCore) {
            out << ", ";
            if (c.earlierThreads != c.threads)
                out << c.earlierThreads << " -> ";
            out << Threads(c.threads);
        }
        out << ": ";
        if (c.now && c.change)
            out << Millions(c.earlier, decimalSeparator) << " -> "
                << SpeedText(*c.now, decimalSeparator) << " ("
                << Percent(*c.change, decimalSeparator, true) << ")\n";
        else
            out << SpeedText(c.earlier, decimalSeparator) << " -> no measured run\n";
    }
    return out.str();
}

// One "Warning:" line per entry, with the message escaped. No warnings yields an empty string.
std::string PlainWarnings(const std::vector<sysinfo::Warning>& warnings) {
    std::string out;
    for (const sysinfo::Warning& w : warnings)
        out += "Warning: " + TerminalText(w.message) + "\n";
    return out;
}

// Produces an ISO 8601 UTC time with a trailing Z at whole-second precision.
std::string UtcTimestamp(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    // floor, not a cast: before 1970 a cast would move the time forward.
    const auto second = floor<seconds>(moment);
    // Subtracting the floored day leaves a time of day from 0 up to 23:59:59, so hh_mm_ss never
    // sees a negative or overlong value. For example, 86399 s after the epoch gives
    // "1970-01-01T23:59:59Z".
    const auto day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{second - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

namespace {

// Clock, temperature and throttle readings become null when the sample has none.
Json SampleJson(const SustainedSample& s) {
    return {{"elapsed_seconds", s.elapsedSeconds},
            {"ops_per_second", s.operationsPerSecond},
            {"slowest_worker_ops_per_second", s.slowestWorkerPerSecond},
            {"fastest_worker_ops_per_second", s.fastestWorkerPerSecond},
            {"clock_mhz", Optional(s.clockMhz)},
            {"temperature_celsius", Optional(s.temperatureCelsius)},
            {"throttle_events", Optional(s.throttleEvents)}};
}

// Verdict details are written selectively: "percent" only for Stable and StableButSlows,
// "logical_processor" only for Unstable, and at_seconds always. With no samples at all, the
// summary's speed figures are written as null instead of their stored numbers. The optional clock
// and temperature figures use Optional as elsewhere.
Json StabilityJson(const StabilityResult& r) {
    const SustainedOutcome& o = r.outcome;
    const StabilitySummary& s = r.verdict.summary;
    Json samples = Json::array();
    for (const SustainedSample& sample : o.samples)
        samples.push_back(SampleJson(sample));
    Json errors = Json::array();
    for (const ComputationError& e : o.errors)
        errors.push_back({{"logical_processor", e.worker},
                          {"elapsed_seconds", e.elapsedSeconds},
                          {"expected", e.expected},
                          {"computed", e.computed}});
    Json verdict = {{"kind", VerdictKindName(r.verdict.kind)}, {"text", r.verdict.text}};
    if (r.verdict.kind == VerdictKind::Stable || r.verdict.kind == VerdictKind::StableButSlows)
        verdict["percent"] = r.verdict.percent;
    verdict["at_seconds"] = r.verdict.atSeconds;
    if (r.verdict.kind == VerdictKind::Unstable)
        verdict["logical_processor"] = r.verdict.processor;
    const bool measured = !o.samples.empty();
    auto speed = [measured](double v) { return measured ? Json(v) : Json(nullptr); };
    return {{"test_type", TypeName(o.kind)},
            {"workers", o.workers},
            {"planned_seconds", r.planned.count()},
            {"elapsed_seconds", o.elapsedSeconds},
            {"chunk_operations", o.chunkOperations},
            {"total_operations", o.totalOperations},
            {"stopped_by_user", r.stoppedByUser},
            {"samples", std::move(samples)},
            {"errors", std::move(errors)},
            {"summary",
             {{"first_minute_ops_per_second", speed(s.firstMinutePerSecond)},
              {"lowest_ops_per_second", speed(s.lowestPerSecond)},
              {"last_ops_per_second", speed(s.lastPerSecond)},
              {"held_within_percent", speed(s.heldWithinPercent)},
              {"slowdown_after_seconds", Optional(s.slowdownAfterSeconds)},
              {"clock_first_mhz", Optional(s.clockFirstMhz)},
              {"clock_lowest_mhz", Optional(s.clockLowestMhz)},
              {"temperature_now_celsius", Optional(s.temperatureNow)},
              {"temperature_highest_celsius", Optional(s.temperatureHighest)},
              {"throttle_events", Optional(s.throttleEvents)},
              {"error_count", s.errorCount}}},
            {"verdict", std::move(verdict)}};
}

// "72.5 °C"
std::string Celsius(double value, std::string_view decimalSeparator) {
    // The literal is split after the hex escapes so that the C is not read as one more hex digit
    // of the escape before it.
    return FixedText(value, 1, decimalSeparator) + " \xC2\xB0"
                                                   "C";
}

// Zero reads "no errors", one reads "1 error", and larger counts use the plural.
std::string ErrorsText(std::size_t errors) {
    if (errors == 0)
        return "no errors";
    return std::to_string(errors) + (errors == 1 ? " error" : " errors");
}

} // namespace

// The first line of a stability test, with the planned duration formatted by FormatDuration and a
// note that Ctrl+C ends the test early.
std::string PlainStabilityStart(WorkloadKind kind, unsigned workers, std::chrono::seconds planned) {
    return "Stability test: " + std::string(WorkloadDisplayName(kind)) + ", " +
           std::to_string(workers) + (workers == 1 ? " worker, " : " workers, ") +
           FormatDuration(static_cast<double>(planned.count())) + " (Ctrl+C ends it early)\n";
}

// One progress line per sample. The clock and temperature appear only when measured, and errors is
// the running count the caller passes in, not something taken from the sample.
std::string PlainStabilityLine(const SustainedSample& sample, std::size_t errors,
                               std::string_view decimalSeparator) {
    std::string line = FormatDuration(sample.elapsedSeconds) + ": " +
                       SpeedText(sample.operationsPerSecond, decimalSeparator);
    if (sample.clockMhz)
        line += ", clock " + std::to_string(*sample.clockMhz) + " MHz";
    if (sample.temperatureCelsius)
        line += ", " + Celsius(*sample.temperatureCelsius, decimalSeparator);
    return line + ", " + ErrorsText(errors) + "\n";
}

// The opening line picks one reason. A user stop takes precedence over errors, and errors over a
// normal finish. The three speed lines need at least one sample. The clock line needs both the
// first and the lowest reading. The end temperature is shown only alongside a highest temperature.
// Each computation error is then listed with its processor and time.
std::string PlainStabilityEnd(const StabilityResult& r, std::string_view decimalSeparator) {
    const SustainedOutcome& o = r.outcome;
    const StabilitySummary& s = r.verdict.summary;
    std::string text = "\n";
    const std::string elapsed = FormatDuration(o.elapsedSeconds);
    if (r.stoppedByUser)
        text += "Stopped after " + elapsed + " of " +
                FormatDuration(static_cast<double>(r.planned.count())) + "\n";
    else if (!o.errors.empty())
        text += "Ended at the first error, after " + elapsed + "\n";
    else
        text += "Ran for " + elapsed + "\n";
    if (!o.samples.empty()) {
        text +=
            "Speed in the first minute: " + SpeedText(s.firstMinutePerSecond, decimalSeparator) +
            "\n";
        text += "Lowest speed over " + FormatDuration(kSlowdownWindowSamples) + ": " +
                SpeedText(s.lowestPerSecond, decimalSeparator) + "\n";
        text += "Speed at the end: " + SpeedText(s.lastPerSecond, decimalSeparator) + "\n";
    }
    if (s.clockFirstMhz && s.clockLowestMhz)
        text += "Clock: " + std::to_string(*s.clockFirstMhz) + " MHz at the start, " +
                std::to_string(*s.clockLowestMhz) + " MHz at the lowest speed\n";
    if (s.temperatureHighest) {
        text += "Temperature: highest " + Celsius(*s.temperatureHighest, decimalSeparator);
        if (s.temperatureNow)
            text += ", at the end " + Celsius(*s.temperatureNow, decimalSeparator);
        text += "\n";
    }
    if (s.throttleEvents)
        text += "Throttle events: " + std::to_string(*s.throttleEvents) + "\n";
    text += "Errors: " + std::to_string(o.errors.size()) + "\n";
    for (const ComputationError& e : o.errors)
        text += "  logical processor " + std::to_string(e.worker) + " after " +
                FormatDuration(e.elapsedSeconds) + ": computed " + std::to_string(e.computed) +
                ", expected " + std::to_string(e.expected) + "\n";
    return text + "Verdict: " + r.verdict.text + "\n";
}

// With results null, only the header and machine block are written. A stability result replaces
// warnings, runs and summary entirely. Scaling and comparison sections appear only when present.
std::string JsonReport(const Identity& identity, const sysinfo::MachineFacts& m,
                       const JsonContext& context, const Results* results) {
    Json root;
    root["schema_version"] = kJsonSchemaVersion;
    root["product"] = identity.product;
    root["version"] = identity.version;
    root["started_utc"] = Optional(context.startedUtc);
    // The window's texts stay as they were; the numbers behind them and the
    // other facts come beside them.
    root["machine"] = {{"cpu_name", m.cpuName},
                       {"architecture", m.architecture},
                       {"threads", m.threads},
                       {"physical_cores", Optional(context.physicalCores)},
                       {"base_speed", m.baseSpeed},
                       {"base_speed_mhz", Optional(m.baseSpeedMhz)},
                       {"current_speed", m.currentSpeed},
                       {"current_speed_mhz", Optional(m.currentSpeedMhz)},
                       {"os", TextOrNull(context.os)},
                       {"kernel", TextOrNull(context.kernel)}};
    if (results && results->stability) {
        root["stability"] = StabilityJson(*results->stability);
    } else if (results) {
        Json warnings = Json::array();
        for (const sysinfo::Warning& w : results->warnings)
            warnings.push_back({{"code", w.code}, {"message", w.message}});
        root["warnings"] = std::move(warnings);
        Json runs = Json::array();
        for (const RunOutcome& o : results->runs)
            runs.push_back(RunJson(o));
        root["runs"] = std::move(runs);
        Json summary = Json::array();
        for (const RunSummary& s : results->summary)
            summary.push_back(SummaryJson(s));
        root["summary"] = std::move(summary);
        if (results->scaling) {
            Json scaling = Json::array();
            for (const ScalingStep& step : *results->scaling)
                scaling.push_back({{"threads", step.threads},
                                   {"ops_per_second", Optional(step.opsPerSecond)},
                                   {"efficiency", Optional(step.efficiency)}});
            root["scaling"] = std::move(scaling);
        }
        if (results->comparison) {
            Json comparison = Json::array();
            for (const Change& c : *results->comparison)
                comparison.push_back({{"mode", c.multiCore ? "multi" : "single"},
                                      {"test_type", c.testType},
                                      {"threads", c.threads},
                                      {"old_threads", c.earlierThreads},
                                      {"old_ops_per_second", c.earlier},
                                      {"new_ops_per_second", Optional(c.now)},
                                      {"change", Optional(c.change)}});
            root["comparison"] = std::move(comparison);
        }
    }
    // Two-space indentation. The replace handler substitutes invalid UTF-8 in strings such as the
    // CPU name instead of letting dump throw.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Convenience overload: it copies the runs, computes their summaries with Summarise, and passes a
// default JsonContext with no warnings, scaling or comparison.
std::string JsonReport(const Identity& identity, const sysinfo::MachineFacts& machine,
                       const std::vector<RunOutcome>& runs) {
    Results results;
    results.runs = runs;
    results.summary = Summarise(runs);
    return JsonReport(identity, machine, JsonContext{}, &results);
}

} // namespace zentaro::cli
