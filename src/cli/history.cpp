// The command line's side of the results history, on the history library.
#include "history.h"

#include "cli/summary.h"
#include "engine/rating.h"
#include "engine/resulttext.h"
#include "history/change.h"
#include "history/exporttext.h"
#include "history/historystore.h"
#include "history/keptrun.h"
#include "history/listing.h"
#include "platform/files.h"
#include "platform/localtime.h"
#include "terminaltext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace zentaro::cli {

namespace {

using Json = nlohmann::ordered_json;
namespace h = history;
using history::ChangeOf;

// An export holds the whole history of a machine, so it may be large; it is
// read whole all the same, and no more than this is.
constexpr std::size_t kMaxImportBytes = std::size_t{256} * 1024 * 1024;
// The parser callback in ReadExport stops the parse once an event lies deeper than this. That is
// far more than the run objects and their warnings lists need, and it keeps a deeply nested file
// from being parsed in full.
constexpr int kMaxImportDepth = 32;

// An unnamed kind becomes "unknown", so a kept test type is never empty; ImportedRun rejects an
// empty "test_type" as well.
std::string TypeName(WorkloadKind kind) {
    const std::string_view name = WorkloadDisplayName(kind);
    return name.empty() ? std::string("unknown") : std::string(name);
}

std::string Threads(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " thread" : " threads");
}

// The store keys runs by this count of microseconds since the system clock's epoch, which in C++20
// is the Unix epoch.
std::int64_t MicrosecondsOf(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
}

// "2026-12-11 14:03" in the user's time zone.
std::string LocalTimeText(std::int64_t utcMicroseconds) {
    // Division that rounds down, so times before the epoch fall into the right second: -1 µs gives
    // (-1 - 999999) / 1000000 = -1 s, where plain truncation would give 0 and a time one second
    // late.
    const std::time_t seconds = static_cast<std::time_t>(
        utcMicroseconds >= 0 ? utcMicroseconds / 1000000 : (utcMicroseconds - 999999) / 1000000);
    // A time the platform cannot turn into a calendar time is shown as "unknown time" rather than
    // failing the whole list.
    const std::optional<std::tm> local = platform::LocalCalendarTime(seconds);
    if (!local)
        return "unknown time";
    // "YYYY-MM-DD HH:MM" needs 16 characters and the terminator for a four-digit year, so 32
    // leaves room for longer years.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &*local);
    return text;
}

// "+2.3 %": a change as a fraction of the earlier speed.
std::string ChangeText(double fraction, std::string_view decimalSeparator) {
    const std::string text = FixedText(fraction * 100.0, 1, decimalSeparator) + " %";
    // A plus sign is added only when the text does not already start with '-', so a negative zero
    // cannot become "+-0.0 %". For example, 0.023 with "," as separator gives "+2,3 %", and -0.05
    // gives "-5,0 %".
    return fraction >= 0 && text.front() != '-' ? "+" + text : text;
}

// The store's one line made the command line's: "zentaro-cli: " comes before
// it, so it starts in lower case and ends without a full stop.
std::string Message(std::string line) {
    if (!line.empty() && line.back() == '.')
        line.pop_back();
    // Only a capital followed by a lower-case letter is lowered, so "Cannot open" becomes "cannot
    // open", while an all-capitals word such as "SQLite" keeps its first letter.
    if (line.size() > 1 && std::isupper(static_cast<unsigned char>(line[0])) &&
        std::islower(static_cast<unsigned char>(line[1])))
        line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    return line;
}

std::string MovedAsideMessage(const std::string& aside) {
    return "the results history was damaged: it was moved aside to \"" + aside +
           "\" and a new one was started";
}

// Collects the one-time news of the store's calls: a damaged file moved aside
// is told once, whichever call found it.
void Note(const h::Outcome& outcome, std::vector<std::string>& messages) {
    // An outcome without a moved-aside file adds nothing.
    if (!outcome.movedAside.empty())
        messages.push_back(MovedAsideMessage(outcome.movedAside));
}

// KeptRun fills in what the outcome holds; the machine and program facts come from the shared
// context and are the same for every run kept in one call.
h::Run HistoryRun(const RunToKeep& kept, const RunsContext& context,
                  const std::string& machineKey) {
    const RunOutcome& o = kept.outcome;
    h::Run run =
        h::KeptRun(o, h::Source::CommandLine, kept.testLength, MicrosecondsOf(kept.started));
    run.processorName = context.processorName;
    run.baseClockMhz = context.baseClockMhz;
    run.currentClockMhz = context.currentClockMhz;
    run.operatingSystem = context.operatingSystem;
    run.kernel = context.kernel;
    run.programVersion = context.programVersion;
    run.machineKey = machineKey;
    run.warnings = context.warnings;
    return run;
}

// "Single-core, Default" or "Multi-core, Default, 2 threads".
std::string KindText(bool multiCore, const std::string& testType, std::int64_t workers) {
    std::string text = multiCore ? "Multi-core, " : "Single-core, ";
    text += TerminalText(testType);
    // Only a multi-core run names its worker count, since a single-core run always has one.
    if (multiCore)
        text += ", " + Threads(workers);
    return text;
}

} // namespace

// This file is linked only in builds that have the history library, so the answer is fixed.
bool HistoryBuilt() {
    return true;
}

std::vector<std::string> KeepStabilityTest(const HistoryPlace& place, const StabilityToKeep& kept,
                                           const RunsContext& context) {
    std::vector<std::string> messages;
    h::StabilityTest test;
    test.startedUtcUs = MicrosecondsOf(kept.started);
    test.source = h::Source::CommandLine;
    test.testType = TypeName(kept.outcome.kind);
    // The worker count is narrowed to int here.
    test.workers = static_cast<int>(kept.outcome.workers);
    test.plannedSeconds = kept.planned.count();
    test.elapsedSeconds = kept.outcome.elapsedSeconds;
    test.chunkOperations = static_cast<std::int64_t>(kept.outcome.chunkOperations);
    test.stoppedByUser = kept.stoppedByUser;
    test.verdictKind = std::string(VerdictKindName(kept.verdict.kind));
    test.verdictText = kept.verdict.text;
    test.processorName = context.processorName;
    test.operatingSystem = context.operatingSystem;
    test.programVersion = context.programVersion;
    test.machineKey = place.machineKey;
    test.errors = kept.outcome.errors;
    test.samples = kept.outcome.samples;
    h::HistoryStore store(place.path);
    // The retry below only moves the start forward while the store reports that a test with this
    // start is already kept. After 1000 tries, or on any other failure, the last answer's reason
    // is reported.
    h::Answer<std::int64_t> answer = store.RecordStability(test);
    // As for runs: programs started together may start in the same microsecond.
    for (int tries = 0; !answer.outcome.done && answer.outcome.sameStartKept && tries < 1000;
         ++tries) {
        ++test.startedUtcUs;
        answer = store.RecordStability(test);
    }
    // Called before the failure line, so a history that was moved aside is reported ahead of any
    // failure that followed it.
    Note(answer.outcome, messages);
    if (!answer.outcome.done)
        messages.push_back(Message(answer.outcome.reason));
    return messages;
}

KeptRuns KeepRuns(const HistoryPlace& place, const std::vector<RunToKeep>& runs,
                  const RunsContext& context, std::string_view decimalSeparator) {
    KeptRuns kept;
    // With nothing to keep, no store is opened and both the changes text and the messages stay
    // empty.
    if (runs.empty())
        return kept;
    h::HistoryStore store(place.path);
    // All the runs are converted first because toKeep is also used below for the Previous lookups.
    // There the start must be the one actually stored.
    std::vector<h::Run> toKeep;
    toKeep.reserve(runs.size());
    for (const RunToKeep& run : runs)
        toKeep.push_back(HistoryRun(run, context, place.machineKey));

    bool keptAll = true;
    for (h::Run& run : toKeep) {
        h::Answer<std::int64_t> answer = store.Record(run);
        // Programs started together can start a run in the same microsecond;
        // the start is what tells their runs apart, so a later one moves on.
        for (int tries = 0; !answer.outcome.done && answer.outcome.sameStartKept && tries < 1000;
             ++tries) {
            // The shifted start stays in toKeep, so the comparison below looks for runs kept
            // before the start the store accepted.
            ++run.startedUtcUs;
            answer = store.Record(run);
        }
        Note(answer.outcome, kept.messages);
        // Stops at the first run that could not be kept; the comparisons below still run against
        // the history as it is.
        if (!answer.outcome.done) {
            // One line: the next run would meet the same fault.
            kept.messages.push_back(Message(answer.outcome.reason));
            keptAll = false;
            break;
        }
    }

    // Each kind against the newest run of its kind before this one's first.
    std::vector<RunOutcome> outcomes;
    for (const RunToKeep& run : runs)
        outcomes.push_back(run.outcome);
    std::string lines;
    // Kinds whose summary has no median are skipped and get no line.
    for (const RunSummary& s : Summarise(outcomes)) {
        if (!s.median)
            continue;
        // The first run of the kind is found with the same sameKind test that grouped the summary.
        // Earlier repeats of the same kind in this batch are therefore not taken as "previous".
        std::size_t first = 0;
        while (first < runs.size() && !s.sameKind(runs[first].outcome))
            ++first;
        const h::Answer<std::optional<h::Run>> previous = store.Previous(toKeep[first]);
        Note(previous.outcome, kept.messages);
        // A read failure drops every line built so far, leaving changes empty, as the header
        // promises. Its reason is added only when all runs were kept; otherwise a failure line was
        // already given for the same store.
        if (!previous.outcome.done) {
            if (keptAll)
                kept.messages.push_back(Message(previous.outcome.reason));
            return kept;
        }
        lines += "  " + KindText(s.multiCore, TypeName(s.kind), s.threads) + ": ";
        const std::optional<h::Run>& before = previous.value;
        // With no earlier run there is nothing to compare. When ChangeOf gives no value the change
        // reads "unknown"; when it gives 0.05 the line reads "+5.0 % against the run of …".
        const std::optional<double> change =
            before ? ChangeOf(*s.median, before->operationsPerSecond) : std::nullopt;
        if (!before) {
            lines += "the first run of this kind kept on this machine\n";
        } else {
            lines += (change ? ChangeText(*change, decimalSeparator) : std::string("unknown")) +
                     " against the run of " + LocalTimeText(before->startedUtcUs);
            // The earlier run's worker count is named only when it differs, e.g. " on 4 threads"
            // after a run now on 8.
            if (s.multiCore && before->workers != static_cast<int>(s.threads))
                lines += " on " + Threads(before->workers);
            lines += " (" + SpeedText(before->operationsPerSecond, decimalSeparator) + ")\n";
        }
    }
    // The heading appears only when at least one kind produced a line.
    if (!lines.empty())
        kept.changes = "Against the previous run in the results history\n" + lines;
    return kept;
}

namespace {

// A test length of 0 means the run was given an exact operation count, so the count is shown
// instead, e.g. "5000 ops".
std::string LengthText(const h::Run& run) {
    return run.testLength > 0 ? std::to_string(run.testLength)
                              : std::to_string(run.operations) + " ops";
}

std::string ModeText(const h::Run& run) {
    return run.multiCore ? "multi-core, " + Threads(run.workers) : std::string("single-core");
}

// Characters as a terminal counts them, for the columns.
std::size_t Width(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes,
    // counts as one. Each code point counts as one column, whatever its width on screen.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string PlainList(const std::vector<h::ListedRun>& listed, const std::string& machineKey,
                      std::string_view decimalSeparator) {
    if (listed.empty())
        return "No kept runs to show.\n";
    // The Machine column is shown only when at least one listed run comes from another machine.
    const bool others = std::any_of(listed.begin(), listed.end(), [&](const h::ListedRun& l) {
        return l.run.machineKey != machineKey;
    });
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> heading{"Date and time", "Test type", "Mode",   "Length",
                                     "Elapsed",       "Speed",     "Rating", "Change"};
    if (others)
        heading.push_back("Machine");
    table.push_back(heading);
    for (const h::ListedRun& l : listed) {
        const h::Run& r = l.run;
        std::vector<std::string> row{LocalTimeText(r.startedUtcUs),
                                     TerminalText(r.testType, 40),
                                     ModeText(r),
                                     LengthText(r),
                                     ElapsedText(r.elapsedSeconds, decimalSeparator),
                                     SpeedText(r.operationsPerSecond, decimalSeparator),
                                     TerminalText(r.rating, 20),
                                     l.change ? ChangeText(*l.change, decimalSeparator) : "first"};
        if (others)
            row.push_back(r.machineKey == machineKey ? std::string("this")
                                                     : TerminalText(r.processorName, 48));
        table.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(heading.size(), 0);
    for (const auto& row : table)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], Width(row[c]));
    std::string text;
    for (const auto& row : table) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Each column but the last is padded to its widest cell plus two spaces, with no
            // trailing spaces. A 16-wide column holding "Default" (7) gets 11 spaces.
            if (c + 1 < row.size())
                line += std::string(widths[c] - Width(row[c]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

// The runs the options ask for, newest first, each with its change.
h::Answer<std::vector<h::ListedRun>> ListRuns(h::HistoryStore& store, const Options& o) {
    h::Filter filter;
    // Only a --type given by the user filters, so the default kind does not hide the others.
    if (o.typeGiven)
        filter.testType = TypeName(o.kind);
    // Filters by mode only when exactly one of single and multi is set; --both sets both, so it
    // lists every mode.
    if (o.modeGiven && o.single != o.multi)
        filter.multiCore = o.multi;
    // -1 stands for no --limit.
    return h::ListRuns(store, filter, o.limit.value_or(-1));
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Quote(const std::string& file) {
    return "\"" + TerminalText(file, kQuotedArgumentLength) + "\"";
}

// Reads one run of an export, or says what is wrong with it.
std::optional<h::Run> ImportedRun(const Json& entry, std::string& why) {
    if (!entry.is_object()) {
        why = "is not an object";
        return std::nullopt;
    }
    // Each helper returns false with why filled in, so the first field that fails names the fault.
    const auto field = [&](const char* name) -> const Json* {
        const auto found = entry.find(name);
        if (found == entry.end()) {
            why = std::string("has no \"") + name + "\"";
            return nullptr;
        }
        return &*found;
    };
    const auto text = [&](const char* name, std::string& value, bool nullable) {
        const Json* j = field(name);
        if (!j)
            return false;
        // A null in a nullable field leaves the value as it was, so the defaults set below remain.
        if (nullable && j->is_null())
            return true;
        if (!j->is_string()) {
            why = std::string("\"") + name + "\" is not text";
            return false;
        }
        value = j->get<std::string>();
        return true;
    };
    const auto whole = [&](const char* name, std::int64_t min, std::int64_t max,
                           std::int64_t& value, bool nullable) {
        const Json* j = field(name);
        if (!j)
            return false;
        if (nullable && j->is_null())
            return true;
        // Rejects non-integers, unsigned values above INT64_MAX (which would not fit the int64
        // read) and values outside min..max. The narrowing casts at the end are in range because
        // of these bounds.
        if (!j->is_number_integer() ||
            (j->is_number_unsigned() &&
             j->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) ||
            j->get<std::int64_t>() < min || j->get<std::int64_t>() > max) {
            why = std::string("\"") + name + "\" is not a whole number from " +
                  std::to_string(min) + " to " + std::to_string(max);
            return false;
        }
        value = j->get<std::int64_t>();
        return true;
    };
    const auto positive = [&](const char* name, double& value) {
        const Json* j = field(name);
        if (!j)
            return false;
        // NaN fails the !(x > 0) test as well as isfinite, and zero and negatives fail it too.
        if (!j->is_number() || !std::isfinite(j->get<double>()) || !(j->get<double>() > 0)) {
            why = std::string("\"") + name + "\" is not a number above 0";
            return false;
        }
        value = j->get<double>();
        return true;
    };
    h::Run run;
    std::string source, mode;
    // These defaults survive a null: a null "test_length" stays 0 (an exact operation count), and
    // a null clock speed stays -1 (unknown), as in RunsContext.
    std::int64_t workers = 0, length = 0, base = -1, current = -1;
    // Checked in this order, so a run missing both "source" and "rating" is reported as having no
    // "source".
    if (!whole("started_utc_us", INT64_MIN, INT64_MAX, run.startedUtcUs, false) ||
        !text("source", source, false) || !text("test_type", run.testType, false) ||
        !text("mode", mode, false) || !whole("threads", 1, kMaxThreads, workers, false) ||
        !whole("operations", 1, INT64_MAX, run.operations, false) ||
        !whole("test_length", 1, kMaxTestLength, length, true) ||
        !positive("elapsed_seconds", run.elapsedSeconds) ||
        !positive("ops_per_second", run.operationsPerSecond) ||
        !text("rating", run.rating, false) || !text("processor", run.processorName, false) ||
        !whole("base_speed_mhz", 0, INT32_MAX, base, true) ||
        !whole("current_speed_mhz", 0, INT32_MAX, current, true) ||
        !text("os", run.operatingSystem, true) || !text("kernel", run.kernel, true) ||
        !text("program_version", run.programVersion, false) ||
        !text("machine_key", run.machineKey, false))
        return std::nullopt;
    if (source != "cli" && source != "window") {
        why = "\"source\" is neither \"cli\" nor \"window\"";
        return std::nullopt;
    }
    if (mode != "single" && mode != "multi") {
        why = "\"mode\" is neither \"single\" nor \"multi\"";
        return std::nullopt;
    }
    if (run.testType.empty() || run.machineKey.empty()) {
        why = run.testType.empty() ? "\"test_type\" is empty" : "\"machine_key\" is empty";
        return std::nullopt;
    }
    // "warnings" must be present, but it may be an empty list.
    const Json* warnings = field("warnings");
    if (!warnings)
        return std::nullopt;
    if (!warnings->is_array()) {
        why = "\"warnings\" is not a list";
        return std::nullopt;
    }
    for (const Json& w : *warnings) {
        // Each warning must be a non-empty string without a line break, so every warning stays one
        // line of text.
        if (!w.is_string() || w.get<std::string>().empty() ||
            w.get<std::string>().find('\n') != std::string::npos) {
            why = "\"warnings\" holds something other than lines of text";
            return std::nullopt;
        }
        run.warnings.push_back(w.get<std::string>());
    }
    run.source = source == "cli" ? h::Source::CommandLine : h::Source::Window;
    run.multiCore = mode == "multi";
    run.workers = static_cast<int>(workers);
    run.testLength = static_cast<int>(length);
    run.baseClockMhz = static_cast<int>(base);
    run.currentClockMhz = static_cast<int>(current);
    return run;
}

// The runs of an export, all of them or none.
std::optional<std::vector<h::Run>> ReadExport(const std::string& path, std::string& why) {
    platform::FileReadFailure failure;
    // The whole file is read at once, up to kMaxImportBytes, and anything that is not a regular
    // file is refused.
    const auto text = platform::ReadRegularFile(path, kMaxImportBytes, failure);
    if (!text) {
        using Kind = platform::FileReadFailure::Kind;
        why = failure.kind == Kind::NotRegular ? "not a regular file"
              : failure.kind == Kind::TooLarge
                  ? "larger than " + std::to_string(kMaxImportBytes / (1024 * 1024)) + " MiB"
              : failure.error != 0 ? std::string(std::strerror(failure.error))
                                   : std::string("cannot be read");
        return std::nullopt;
    }
    bool tooDeep = false;
    // Once too deep, the flag stays set and every later event is refused, which stops the parse.
    const Json::parser_callback_t depth = [&](int level, Json::parse_event_t, Json&) {
        tooDeep = tooDeep || level > kMaxImportDepth;
        return !tooDeep;
    };
    // With exceptions off, a syntax error yields a discarded value instead of throwing.
    const Json document = Json::parse(*text, depth, false);
    // Checked before is_discarded because a parse stopped for depth may also come back discarded,
    // and the depth reason is the more precise one.
    if (tooDeep) {
        why = "it is not an export of the results history (nested more than " +
              std::to_string(kMaxImportDepth) + " levels deep)";
        return std::nullopt;
    }
    if (document.is_discarded() || !document.is_object()) {
        why = "it is not an export of the results history (not a JSON object)";
        return std::nullopt;
    }
    const auto version = document.find("schema_version");
    const auto history = document.find("history");
    if (version == document.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != h::kExportSchemaVersion || history == document.end() ||
        !history->is_array()) {
        why = "it is not an export of the results history (no \"schema_version\" 2 and "
              "\"history\" list)";
        return std::nullopt;
    }
    std::vector<h::Run> runs;
    runs.reserve(history->size());
    // One bad run refuses the whole file, numbered from 1: "run 3 of its history has no
    // \"rating\"".
    for (std::size_t i = 0; i < history->size(); ++i) {
        std::string fault;
        std::optional<h::Run> run = ImportedRun((*history)[i], fault);
        if (!run) {
            why = "run " + std::to_string(i + 1) + " of its history " + fault;
            return std::nullopt;
        }
        runs.push_back(std::move(*run));
    }
    return runs;
}

std::string Runs(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " run" : " runs");
}

} // namespace

HistoryReply RunHistoryAction(const Options& o, const HistoryPlace* place,
                              const std::string& product, const std::string& programVersion,
                              std::string_view decimalSeparator) {
    using Action = Options::HistoryAction;
    HistoryReply reply;
    // Status 2 is used for a problem with the request or its file; status 1 is used for a failure
    // of the store itself.
    if (!place) {
        reply.status = 2;
        reply.messages.push_back("the results history is not available here");
        return reply;
    }
    // Everything about the file named is settled before the history is opened.
    bool csv = false;
    std::vector<h::Run> imported;
    if (o.history == Action::Export) {
        // The extension test ignores case, so "Runs.JSON" is exported as JSON.
        const std::string name = Lower(o.historyFile);
        csv = name.ends_with(".csv");
        if (!csv && !name.ends_with(".json")) {
            reply.status = 2;
            reply.messages.push_back("cannot export to " + Quote(o.historyFile) +
                                     ": its name must end in .csv or .json");
            return reply;
        }
    } else if (o.history == Action::Import) {
        // The import file is read and checked in full before the store is opened, so a bad file
        // leaves the history untouched.
        std::string why;
        std::optional<std::vector<h::Run>> runs = ReadExport(o.historyFile, why);
        if (!runs) {
            reply.status = 2;
            reply.messages.push_back("cannot import " + Quote(o.historyFile) + ": " +
                                     TerminalText(why));
            return reply;
        }
        imported = std::move(*runs);
    }

    h::HistoryStore store(place->path);
    if (o.history == Action::Import) {
        const h::Answer<h::ImportCount> answer = store.Import(imported);
        Note(answer.outcome, reply.messages);
        if (!answer.outcome.done) {
            reply.status = 1;
            reply.messages.push_back(Message(answer.outcome.reason));
            return reply;
        }
        // alreadyThere counts the runs the store already held; they are left out, not duplicated.
        reply.out = "Imported " + Runs(answer.value.added) + " from " + Quote(o.historyFile) +
                    "; " + std::to_string(answer.value.alreadyThere) +
                    (answer.value.alreadyThere == 1 ? " was" : " were") + " kept already.\n";
        return reply;
    }

    // Nothing kept yet: nothing to list, and no file made for it.
    std::error_code missing;
    std::vector<h::ListedRun> listed;
    // The store is asked unless the file is known to be absent. When the path is empty the store
    // decides, and when the existence check fails the error code counts as "maybe there". The path
    // bytes are taken as UTF-8.
    if (place->path.empty() ||
        std::filesystem::exists(
            std::filesystem::path(std::u8string(place->path.begin(), place->path.end())),
            missing) ||
        missing) {
        h::Answer<std::vector<h::ListedRun>> answer = ListRuns(store, o);
        Note(answer.outcome, reply.messages);
        if (!answer.outcome.done) {
            reply.status = 1;
            reply.messages.push_back(Message(answer.outcome.reason));
            return reply;
        }
        // When the file is absent, listed stays empty: the list says "No kept runs to show." and
        // an export writes a file with no runs.
        listed = std::move(answer.value);
    }
    if (o.history == Action::List) {
        reply.out = o.json ? h::JsonExport(listed, place->machineKey, product, programVersion)
                           : PlainList(listed, place->machineKey, decimalSeparator);
        return reply;
    }
    // The format follows the extension checked before the store was opened.
    const std::string contents =
        csv ? h::CsvExport(listed, place->machineKey)
            : h::JsonExport(listed, place->machineKey, product, programVersion);
    std::string error;
    // WriteNewFile's error text is passed through TerminalText before it is shown.
    if (!platform::WriteNewFile(o.historyFile, contents, error)) {
        reply.status = 1;
        reply.messages.push_back("cannot write " + Quote(o.historyFile) + ": " +
                                 TerminalText(error));
        return reply;
    }
    reply.out = "Exported " + Runs(static_cast<std::int64_t>(listed.size())) + " to " +
                Quote(o.historyFile) + ".\n";
    return reply;
}

} // namespace zentaro::cli
