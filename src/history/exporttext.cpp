#include "history/exporttext.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zentaro::history {

namespace {

using Json = nlohmann::ordered_json;

Json RunJson(const ListedRun& l, const std::string& machineKey) {
    const Run& r = l.run;
    Json warnings = Json::array();
    for (const std::string& w : r.warnings)
        warnings.push_back(w);
    Json run;
    run["started_utc"] = UtcText(r.startedUtcUs);
    run["started_utc_us"] = r.startedUtcUs;
    run["source"] = r.source == Source::CommandLine ? "cli" : "window";
    run["test_type"] = r.testType;
    run["mode"] = r.multiCore ? "multi" : "single";
    run["threads"] = r.workers;
    run["operations"] = r.operations;
    run["test_length"] = r.testLength > 0 ? Json(r.testLength) : Json(nullptr);
    run["elapsed_seconds"] = r.elapsedSeconds;
    run["ops_per_second"] = r.operationsPerSecond;
    run["rating"] = r.rating;
    run["change"] = l.change ? Json(*l.change) : Json(nullptr);
    run["processor"] = r.processorName;
    run["base_speed_mhz"] = r.baseClockMhz >= 0 ? Json(r.baseClockMhz) : Json(nullptr);
    run["current_speed_mhz"] = r.currentClockMhz >= 0 ? Json(r.currentClockMhz) : Json(nullptr);
    run["os"] = r.operatingSystem.empty() ? Json(nullptr) : Json(r.operatingSystem);
    run["kernel"] = r.kernel.empty() ? Json(nullptr) : Json(r.kernel);
    run["program_version"] = r.programVersion;
    run["machine_key"] = r.machineKey;
    run["this_machine"] = r.machineKey == machineKey;
    run["warnings"] = std::move(warnings);
    return run;
}

// A field of CSV (RFC 4180). A text that a spreadsheet would take as a formula
// gets a leading apostrophe: an imported history is someone else's text.
std::string CsvText(const std::string& text) {
    std::string field = text;
    if (!field.empty() && std::strchr("=+-@\t\r", field.front()) != nullptr)
        field.insert(field.begin(), '\'');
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
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

std::string UtcText(std::int64_t utcMicroseconds) {
    using namespace std::chrono;
    const sys_time<microseconds> moment{microseconds(utcMicroseconds)};
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{moment - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

std::string CsvExport(const std::vector<ListedRun>& listed, const std::string& machineKey) {
    std::string csv = "started_utc,started_utc_us,source,test_type,mode,threads,operations,"
                      "test_length,elapsed_seconds,ops_per_second,rating,change,processor,"
                      "base_speed_mhz,current_speed_mhz,os,kernel,program_version,machine_key,"
                      "this_machine,warnings\r\n";
    for (const ListedRun& l : listed) {
        const Run& r = l.run;
        std::string warnings;
        for (const std::string& w : r.warnings)
            warnings += (warnings.empty() ? "" : "\n") + w;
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
    std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
    if (listed.empty())
        return text + "\n";
    // Each run is dumped on its own and indented as the list's items, which is
    // what the whole document dumped at once gives, without a tree of every
    // run in memory at once.
    text.resize(text.size() - std::string_view("[]\n}").size());
    text += "[\n";
    bool firstRun = true;
    for (const ListedRun& l : listed) {
        const std::string run =
            RunJson(l, machineKey).dump(2, ' ', false, Json::error_handler_t::replace);
        text += firstRun ? "    " : ",\n    ";
        firstRun = false;
        // Line breaks inside texts are escaped, so every one here starts a line.
        for (char c : run) {
            text += c;
            if (c == '\n')
                text += "    ";
        }
    }
    return text + "\n  ]\n}\n";
}

} // namespace zentaro::history
