/*
 * Turns the program's argument list into Options, or into the first error found, and also supplies
 * the stability duration parser and the usage text. ParseArguments walks the arguments once: it
 * splits off a value attached with "=" (or after -n and -t), maps short names to long ones with
 * LongName, takes a value from the attachment or the next argument when TakesValue says so, then
 * checks and stores it. Every option seen is also recorded in a list. After the walk that list is
 * checked against the chosen history action (GoesWith) or the stability test, and the remaining
 * clashes are checked. The first error returns at once, leaving the options partly filled.
 */
#include "options.h"

#include "terminaltext.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zentaro::cli {

namespace {

// Accepts only plain decimal digits filling the whole text: "", "+5", "-5" and "12x" fail, as does
// a value past the range of uint64 (from_chars then reports an error). Leading zeros are fine, so
// "007" gives 7.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Error messages echo the user's argument through TerminalText, capped at kQuotedArgumentLength.
std::string Quoted(const std::string& argument) {
    return TerminalText(argument, kQuotedArgumentLength);
}

} // namespace

// A trailing s, m or h sets the unit and is dropped; anything else leaves the text as a bare count
// of seconds. "90s" gives 90 s and "10m" gives 600 s. "m" alone leaves an empty count, which
// ParseUnsigned rejects, and "0s" is refused by the count == 0 test.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 's':
            text.remove_suffix(1);
            break;
        case 'm':
            unit = 60;
            text.remove_suffix(1);
            break;
        case 'h':
            unit = 3600;
            text.remove_suffix(1);
            break;
        default:
            break;
        }
    }
    std::uint64_t count = 0;
    if (!ParseUnsigned(std::string(text), count) || count == 0)
        return std::nullopt;
    const auto most = static_cast<std::uint64_t>(kMaxStabilityDuration.count());
    // Comparing count with most / unit rather than count * unit with most keeps a huge count from
    // wrapping around. For whole numbers, count > most / unit (rounded down) holds exactly when
    // count * unit > most.
    if (count > most / unit)
        return std::nullopt;
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(count * unit));
}

// ZENTARO_CLI_GUIDE is joined to the literals before it by adjacent-literal concatenation, so it
// must expand to a string literal.
std::string UsageText() {
    return "Usage: zentaro-cli [--type NAME] [--length N | --operations N]\n"
           "                  [--single | --multi | --both | --scaling] [-t N] [-n N]\n"
           "                  [--compare FILE] [-q] [-j] [--no-history]\n"
           "       zentaro-cli --stability DURATION [--type NAME] [-t N] [-j] [--no-history]\n"
           "       zentaro-cli --history [--type NAME] [--single | --multi] [--limit N] [-j]\n"
           "       zentaro-cli --history-export FILE [--type NAME] [--single | --multi]\n"
           "                  [--limit N]\n"
           "       zentaro-cli --history-import FILE\n"
           "       zentaro-cli --info [-j] | -h | -V\n"
           "\n"
           "  --type NAME        Default, \"Integer Arithmetic\", \"Floating Point Arithmetic\",\n"
           "                     Trigonometric, \"Branch Prediction and Control\" or \"Bitwise\n"
           "                     Logic\" (any letter case; default: Default)\n"
           "  --length N         test length 1 to 99999, each unit 100,000,000 operations\n"
           "                     (default 1)\n"
           "  --operations N     an exact operation count from 1 to 9999900000000, for quick\n"
           "                     checks\n"
           "  --single           single-core run only\n"
           "  --multi            multi-core run only (one worker per logical processor)\n"
           "  --both             both runs, single-core first (default)\n"
           "  --scaling          single-core run, then multi-core runs on 1, 2, 4, ... workers\n"
           "                     up to the processor count (or --threads), with the efficiency\n"
           "  -t, --threads N    workers of a multi-core run, 1 to 4096 (default: one per\n"
           "                     logical processor)\n"
           "  -n, --repeat N     run each kind N times, 1 to 1000 (default 1), and show the\n"
           "                     median, the range and the spread\n"
           "  --compare FILE     compare with an earlier --json output\n"
           "  -q, --quiet        leave the warnings about the machine's state out of the text\n"
           "  -j, --json         print one JSON object instead of text\n"
           "  --no-history       do not keep this run in the results history\n"
           "  --stability DURATION\n"
           "                     the stability test: every worker runs the test type again\n"
           "                     and again for DURATION (90s, 10m, 1h; a bare number is\n"
           "                     seconds; at most 168h), every result is checked, and the\n"
           "                     speed, clock and temperature are followed; a line every\n"
           "                     10 seconds, then the verdict. Ctrl+C ends it early\n"
           "  --history          list the kept runs, newest first, with the change against\n"
           "                     the previous run of the same kind on the same machine;\n"
           "                     --type, --single or --multi and --limit N filter them\n"
           "  --limit N          only the newest N runs, 1 to 1000000000\n"
           "  --history-export FILE\n"
           "                     write the kept runs to FILE, CSV or JSON by its extension\n"
           "                     (.csv or .json)\n"
           "  --history-import FILE\n"
           "                     merge the runs of a JSON export (from another machine)\n"
           "                     into the results history; a run kept already is left out\n"
           "  --info             print the machine facts only\n"
           "  -h, --help         print this text\n"
           "  -V, --version      print the product and version\n"
           "\n"
           "A value follows its option as the next argument or after \"=\" (--length=5,\n"
           "--type=\"bitwise logic\"); after -n and -t it may also follow at once (-n5).\n"
           "\n"
           "Every completed run is kept in the results history, a file of this user's\n"
           "(results.sqlite in the user's data folder), unless --no-history is given.\n"
           "\n"
           "Plain text is for people: it writes numbers the way your locale does. --json is\n"
           "for programs: the same in every locale, \".\" in numbers, speeds also as numbers,\n"
           "and a \"schema_version\".\n"
           "\n"
           "Every option, the exit statuses and the JSON output are described "
           "in\n" ZENTARO_CLI_GUIDE ".\n";
}

namespace {

// The options that take a value, by their long names.
bool TakesValue(std::string_view name) {
    // Must name every option whose branch in ParseArguments reads v; an option left out here would
    // be parsed as a flag and would get an empty value.
    return name == "--type" || name == "--length" || name == "--operations" || name == "--repeat" ||
           name == "--stability" || name == "--threads" || name == "--compare" ||
           name == "--limit" || name == "--history-export" || name == "--history-import";
}

// The long name of a short option; other names as they are.
std::string_view LongName(std::string_view name) {
    // Only these six short forms exist. Any other single-dash argument keeps its name and falls
    // through to "unknown argument" in ParseArguments.
    if (name == "-n")
        return "--repeat";
    if (name == "-t")
        return "--threads";
    if (name == "-q")
        return "--quiet";
    if (name == "-j")
        return "--json";
    if (name == "-V")
        return "--version";
    if (name == "-h")
        return "--help";
    return name;
}

// Used only to word the error for a flag given a value: "--json=1" is told that --json takes no
// value, while "--bogus=1" is an unknown argument.
bool IsFlag(std::string_view name) {
    return name == "--single" || name == "--multi" || name == "--both" || name == "--scaling" ||
           name == "--quiet" || name == "--json" || name == "--info" || name == "--help" ||
           name == "--version" || name == "--no-history" || name == "--history";
}

using Action = Options::HistoryAction;

// What an action of the results history does, for the message that refuses an
// option it cannot go with.
const char* ActionDoes(Action action) {
    // Called only when an action is set, so the empty text for None is never shown.
    switch (action) {
    case Action::List:
        return "--history lists the kept runs";
    case Action::Export:
        return "--history-export writes the kept runs to a file";
    case Action::Import:
        return "--history-import merges the runs of a file";
    case Action::None:
        break;
    }
    return "";
}

// Whether an option (by its long name) goes with a history action.
bool GoesWith(Action action, std::string_view name) {
    // --help and --version go with every action. --both is accepted as a filter because it asks
    // for no mode filter at all. The option that chose the action goes with itself, so repeating
    // it passes. Import takes nothing else, and None accepts everything.
    if (name == "--help" || name == "--version")
        return true;
    const bool filter = name == "--type" || name == "--single" || name == "--multi" ||
                        name == "--both" || name == "--limit";
    switch (action) {
    case Action::List:
        return filter || name == "--json" || name == "--history";
    case Action::Export:
        return filter || name == "--history-export";
    case Action::Import:
        return name == "--history-import";
    case Action::None:
        break;
    }
    return true;
}

} // namespace

// Options are applied in argument order, so a repeated option overwrites the earlier one: "--type
// Bitwise --type Default" keeps Default, and the last of --single, --multi and --both wins.
ParseResult ParseArguments(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    // Every option given, by its long name and as typed, for the clashes below.
    std::vector<std::pair<std::string, std::string>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The option as typed, and a value given in the same argument:
        // "--name=value", or "-n5" for the short options that take a number.
        std::string typed = a;
        std::optional<std::string> attached;
        if (a.starts_with("--")) {
            // The split is at the first "=", so "--type=a=b" gives the value "a=b".
            if (const std::size_t equals = a.find('='); equals != std::string::npos) {
                typed = a.substr(0, equals);
                attached = a.substr(equals + 1);
            }
        } else if (a.size() > 2 && (a.starts_with("-n") || a.starts_with("-t"))) {
            typed = a.substr(0, 2);
            attached = a.substr(2);
        }
        const std::string_view name = LongName(typed);
        // Recorded before the value is checked, but an invalid value returns before the clash
        // checks that read this list.
        given.emplace_back(std::string(name), typed);
        std::string v;
        if (TakesValue(name)) {
            if (attached) {
                v = *attached;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even when it looks like an option:
                // "--compare -j" compares with a file named "-j".
                v = args[++i];
            } else {
                r.error = "missing value for " + typed;
                return r;
            }
            // An empty text is no name, number or file; say so rather than
            // "unknown test type: " with nothing after it.
            if (v.empty()) {
                r.error = "empty value for " + typed;
                return r;
            }
        } else if (attached) {
            r.error = IsFlag(name) ? typed + " takes no value: " + Quoted(a)
                                   : "unknown argument: " + Quoted(a);
            return r;
        }

        if (name == "--type") {
            const auto kind = WorkloadForName(v);
            if (!kind) {
                r.error = "unknown test type: " + Quoted(v);
                return r;
            }
            o.kind = *kind;
            o.typeGiven = true;
        } else if (name == "--length") {
            std::uint64_t n = 0;
            // The bounds come from constants, while the message states 1 to 99999.
            if (!ParseUnsigned(v, n) || n < kMinTestLength || n > kMaxTestLength) {
                r.error = "test length must be a whole number from 1 to 99999: " + Quoted(v);
                return r;
            }
            o.length = static_cast<int>(n);
        } else if (name == "--operations") {
            // No more than the longest test length asks for.
            std::uint64_t n = 0;
            if (!ParseUnsigned(v, n) || n < 1 || n > kMaxOperationCount) {
                r.error = "operation count must be a whole number from 1 to " +
                          std::to_string(kMaxOperationCount) + ": " + Quoted(v);
                return r;
            }
            o.operations = n;
        } else if (name == "--repeat" || name == "--threads") {
            const bool repeat = name == "--repeat";
            const unsigned max = repeat ? kMaxRepeat : kMaxThreads;
            std::uint64_t n = 0;
            if (!ParseUnsigned(v, n) || n < 1 || n > max) {
                r.error = std::string(repeat ? "repeat count" : "thread count") +
                          " must be a whole number from 1 to " + std::to_string(max) + ": " +
                          Quoted(v);
                return r;
            }
            (repeat ? o.repeat : o.threads.emplace()) = static_cast<unsigned>(n);
        } else if (name == "--stability") {
            // ParseDuration returns nullopt for a bad unit, a zero count or more than
            // kMaxStabilityDuration; that nullopt is left in o.stability on the way out.
            o.stability = ParseDuration(v);
            if (!o.stability) {
                r.error = "stability test duration must be a whole number of seconds, minutes or "
                          "hours (90s, 10m, 1h) from 1 s to 168 h: " +
                          Quoted(v);
                return r;
            }
        } else if (name == "--compare") {
            o.compare = v;
        } else if (name == "--limit") {
            std::uint64_t n = 0;
            if (!ParseUnsigned(v, n) || n < 1 || n > static_cast<std::uint64_t>(kMaxLimit)) {
                r.error = "limit must be a whole number from 1 to " + std::to_string(kMaxLimit) +
                          ": " + Quoted(v);
                return r;
            }
            o.limit = static_cast<std::int64_t>(n);
        } else if (name == "--history-export" || name == "--history-import") {
            const Action action = name == "--history-export" ? Action::Export : Action::Import;
            // Repeating the same action passes this test, and the later file name replaces the
            // earlier one.
            if (o.history != Action::None && o.history != action) {
                r.error = "--history, --history-export and --history-import go alone: give one "
                          "of them";
                return r;
            }
            o.history = action;
            o.historyFile = v;
        } else if (name == "--history") {
            if (o.history != Action::None && o.history != Action::List) {
                r.error = "--history, --history-export and --history-import go alone: give one "
                          "of them";
                return r;
            }
            o.history = Action::List;
        } else if (name == "--no-history") {
            o.noHistory = true;
        } else if (name == "--single") {
            o.single = true;
            o.multi = false;
            o.modeGiven = true;
        } else if (name == "--multi") {
            o.single = false;
            o.multi = true;
            o.modeGiven = true;
        } else if (name == "--both") {
            o.single = o.multi = true;
            o.modeGiven = true;
        } else if (name == "--scaling") {
            o.scaling = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "--info") {
            o.info = true;
        } else if (name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else {
            r.error = "unknown argument: " + Quoted(a);
            return r;
        }
    }
    // A history action settles the parse here, so the stability, --limit and --scaling checks
    // below never apply to it. That is why --limit is allowed with --history and --history-export.
    if (o.history != Action::None) {
        for (const auto& [name, typed] : given) {
            if (!GoesWith(o.history, name)) {
                r.error = std::string(ActionDoes(o.history)) + ": leave out " + typed;
                return r;
            }
        }
        return r;
    }
    if (o.stability) {
        for (const auto& [name, typed] : given) {
            // Besides --stability itself, the stability test takes only --type, --threads, --json,
            // --no-history, --help and --version.
            if (name != "--stability" && name != "--type" && name != "--threads" &&
                name != "--json" && name != "--no-history" && name != "--help" &&
                name != "--version") {
                r.error = "--stability runs the stability test alone: leave out " + typed;
                return r;
            }
        }
    }
    // Reached only without a history action, so any --limit here has nothing to limit.
    if (o.limit) {
        r.error = "--limit goes with --history or --history-export";
        return r;
    }
    // As the last check, setting the error without returning has the same effect as returning;
    // --scaling with no mode option passes.
    if (o.scaling && o.modeGiven)
        r.error = "--scaling makes its own single- and multi-core runs: leave out --single, "
                  "--multi and --both";
    return r;
}

} // namespace zentaro::cli
