/*
 * Turns a list of runs into the text of a CSV or a JSON export. The JSON export dumps a small root
 * object through nlohmann's writer, cuts off its empty history array, and then writes each run
 * field by field with AppendRun, copying the layout that an indent of 2 would give. Texts that
 * need escaping, and every floating-point number, still go through the writer's own dump, so their
 * text matches the writer's. The CSV export writes a fixed header and one row per run: free texts
 * pass through CsvText for quoting and formula guarding, and numbers pass through CsvNumber.
 * UtcText formats the start time, which both exports share.
 */
#include "history/exporttext.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zentaro::history {

namespace {

using Json = nlohmann::ordered_json;

// The JSON writer's own text of one value, for what the fast paths below leave
// to it: texts with characters to escape (or bytes that are not UTF-8, which
// become U+FFFD) and floating-point numbers.
std::string Dumped(const Json& value) {
    // An indent of -1 gives the compact one-line form. error_handler_t::replace puts U+FFFD in
    // place of invalid UTF-8 instead of throwing, so a bad byte in a kept text does not stop an
    // export.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendText(std::string& out, const std::string& text) {
    // Printable ASCII without a quote or backslash needs no escaping, so it is wrapped in quotes
    // as it is. Control bytes, 0x7f, and every byte of a UTF-8 multibyte character fail the test,
    // whether char is signed or not, and go to the writer. Example: abc takes the fast path, while
    // a tab or é goes to Dumped.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += Dumped(text);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// One run as the list's item, indented as the whole document dumped with an
// indent of 2 would have it, written field by field: a tree of JSON values per
// run made the export of a large history take seconds.
void AppendRun(std::string& out, const ListedRun& l, const std::string& machineKey) {
    const Run& r = l.run;
    // Writes the separator, the six-space indent and the quoted key. The first key opens the
    // object with four spaces and a brace; every later key starts with a comma and a newline. This
    // is the nesting dump(2) gives to an object inside the history array inside the root. The key
    // names are literals with nothing to escape.
    const auto key = [&out](const char* name, bool first = false) {
        out += first ? "    {\n      \"" : ",\n      \"";
        out += name;
        out += "\": ";
    };
    const auto integer = [&out](std::int64_t value) { out += std::to_string(value); };
    // A double goes through the writer, so its text is the same as dump would print for it.
    const auto real = [&out](double value) { out += Dumped(Json(value)); };
    // An empty os or kernel text is written as null, not as an empty string.
    const auto textOrNull = [&out](const std::string& text) {
        if (text.empty())
            out += "null";
        else
            AppendText(out, text);
    };
    // This field order fixes the order of keys in the JSON. It matches the column order of the CSV
    // header, so keep the two in step.
    key("started_utc", true);
    AppendText(out, UtcText(r.startedUtcUs));
    key("started_utc_us");
    integer(r.startedUtcUs);
    key("source");
    out += r.source == Source::CommandLine ? "\"cli\"" : "\"window\"";
    key("test_type");
    AppendText(out, r.testType);
    key("mode");
    out += r.multiCore ? "\"multi\"" : "\"single\"";
    key("threads");
    integer(r.workers);
    key("operations");
    integer(r.operations);
    key("test_length");
    // A test length of zero or less is written as null; the CSV leaves that field empty.
    if (r.testLength > 0)
        integer(r.testLength);
    else
        out += "null";
    key("elapsed_seconds");
    real(r.elapsedSeconds);
    key("ops_per_second");
    real(r.operationsPerSecond);
    key("rating");
    AppendText(out, r.rating);
    key("change");
    // A run without a change figure gets null, as the CSV gets an empty field.
    if (l.change)
        real(*l.change);
    else
        out += "null";
    key("processor");
    AppendText(out, r.processorName);
    key("base_speed_mhz");
    // A negative clock is written as null, while zero stays a figure; the same holds for the
    // current clock below.
    if (r.baseClockMhz >= 0)
        integer(r.baseClockMhz);
    else
        out += "null";
    key("current_speed_mhz");
    if (r.currentClockMhz >= 0)
        integer(r.currentClockMhz);
    else
        out += "null";
    key("os");
    textOrNull(r.operatingSystem);
    key("kernel");
    textOrNull(r.kernel);
    key("program_version");
    AppendText(out, r.programVersion);
    key("machine_key");
    AppendText(out, r.machineKey);
    key("this_machine");
    // Compares the run's key with the key passed in, so the same history exported on two machines
    // marks different runs as this machine's.
    out += r.machineKey == machineKey ? "true" : "false";
    key("warnings");
    // An empty list stays on one line as [], as dump writes an empty array. Otherwise each warning
    // gets its own line indented eight spaces, and the bracket closes at six.
    if (r.warnings.empty()) {
        out += "[]";
    } else {
        out += '[';
        for (std::size_t i = 0; i < r.warnings.size(); ++i) {
            out += i == 0 ? "\n        " : ",\n        ";
            AppendText(out, r.warnings[i]);
        }
        out += "\n      ]";
    }
    // Closes the object at four spaces, with no newline after it; JsonExport writes the separator
    // between runs.
    out += "\n    }";
}

// A field of CSV (RFC 4180). A text that a spreadsheet would take as a formula
// gets a leading apostrophe: an imported history is someone else's text.
std::string CsvText(const std::string& text) {
    std::string field = text;
    // A first character of =, +, -, @, tab or CR gets an apostrophe, so a spreadsheet shows the
    // field as text; for example, =SUM(A1) becomes '=SUM(A1). This runs before quoting, so the
    // apostrophe sits inside any quotes added next.
    if (!field.empty() && std::strchr("=+-@\t\r", field.front()) != nullptr)
        field.insert(field.begin(), '\'');
    // Only a field holding a comma, a quote, CR or LF is quoted, and each quote inside is doubled:
    // a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// The shortest text that reads back as the same number.
std::string CsvNumber(double value) {
    char text[64];
    // std::to_chars without a format gives the shortest text that reads back as the same double,
    // which fits well within 64 bytes. If the conversion fails, the field is left empty.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

std::string UtcText(std::int64_t utcMicroseconds) {
    using namespace std::chrono;
    // floor<days> rounds toward earlier times, so a moment before 1970 still splits into a valid
    // date and a non-negative time of day. For example, -1 µs gives 1969-12-31 and
    // 23:59:59.999999.
    const sys_time<microseconds> moment{microseconds(utcMicroseconds)};
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{moment - day};
    char text[40];
    // Fixed width throughout: a four-digit year, two-digit fields, six-digit microseconds and a
    // trailing Z.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

std::string CsvExport(const std::vector<ListedRun>& listed, const std::string& machineKey) {
    // The header names the columns in the order of the fields array below. Both must stay in step
    // with each other and with the JSON's key order.
    std::string csv = "started_utc,started_utc_us,source,test_type,mode,threads,operations,"
                      "test_length,elapsed_seconds,ops_per_second,rating,change,processor,"
                      "base_speed_mhz,current_speed_mhz,os,kernel,program_version,machine_key,"
                      "this_machine,warnings\r\n";
    for (const ListedRun& l : listed) {
        const Run& r = l.run;
        std::string warnings;
        // Warnings are joined with LF into one field; CsvText then quotes that field because of
        // the newline.
        for (const std::string& w : r.warnings)
            warnings += (warnings.empty() ? "" : "\n") + w;
        // Fixed words and integers go in unquoted, and every free text goes through CsvText. A
        // missing test length, change or clock becomes an empty field, not 0.
        const std::string fields[] = {UtcText(r.startedUtcUs),
                                      std::to_string(r.startedUtcUs),
                                      r.source == Source::CommandLine ? "cli" : "window",
                                      CsvText(r.testType),
                                      r.multiCore ? "multi" : "single",
                                      std::to_string(r.workers),
                                      std::to_string(r.operations),
                                      r.testLength > 0 ? std::to_string(r.testLength) : "",
                                      CsvNumber(r.elapsedSeconds),
                                      CsvNumber(r.operationsPerSecond),
                                      CsvText(r.rating),
                                      l.change ? CsvNumber(*l.change) : "",
                                      CsvText(r.processorName),
                                      r.baseClockMhz >= 0 ? std::to_string(r.baseClockMhz) : "",
                                      r.currentClockMhz >= 0 ? std::to_string(r.currentClockMhz)
                                                             : "",
                                      CsvText(r.operatingSystem),
                                      CsvText(r.kernel),
                                      CsvText(r.programVersion),
                                      CsvText(r.machineKey),
                                      r.machineKey == machineKey ? "true" : "false",
                                      CsvText(warnings)};
        bool firstField = true;
        for (const std::string& field : fields) {
            if (!firstField)
                csv += ',';
            csv += field;
            firstField = false;
        }
        // Every row ends in CR LF, the last one included.
        csv += "\r\n";
    }
    return csv;
}

std::string JsonExport(const std::vector<ListedRun>& listed, const std::string& machineKey,
                       const std::string& product, const std::string& version) {
    Json root;
    root["schema_version"] = kExportSchemaVersion;
    root["product"] = product;
    root["version"] = version;
    root["history"] = Json::array();
    // The root is dumped with an empty history array, so the writer itself lays out the head and
    // escapes product and version.
    std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
    // With no runs, the dump already reads "history": [] and only needs a final newline.
    if (listed.empty())
        return text + "\n";
    // The dump ends in the empty array, a newline and the closing brace, which are four
    // characters. Cutting them leaves the text ending at history's key and ": ", ready for the
    // array written by hand. This works because history is the last key, and ordered_json keeps
    // keys in insertion order.
    text.resize(text.size() - std::string_view("[]\n}").size());
    text += "[\n";
    // Reserves about 512 bytes per run to save reallocations for a large history; it is only a
    // size hint.
    text.reserve(text.size() + listed.size() * 512);
    bool firstRun = true;
    for (const ListedRun& l : listed) {
        if (!firstRun)
            text += ",\n";
        firstRun = false;
        AppendRun(text, l, machineKey);
    }
    // Closes the array at two spaces, then the root, ending with a newline as the empty case does.
    return text + "\n  ]\n}\n";
}

} // namespace zentaro::history
