#pragma once

// The two files the history is exported to, CSV and JSON, written alike by the
// window and the command line; the JSON one is also what an import reads and
// what the command line lists with --json.
#include "history/listing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentaro::history {

// The layout of a JSON export ("schema_version").
constexpr int kExportSchemaVersion = 2;

// "2026-12-11T01:02:03.123456Z": a start as the history keeps it.
std::string UtcText(std::int64_t utcMicroseconds);

// One header line and a line per run, fields as RFC 4180 quotes them, CR LF.
// machineKey is this machine's, for the "this_machine" field.
std::string CsvExport(const std::vector<ListedRun>& listed, const std::string& machineKey);

// {"schema_version", "product", "version", "history": [...]}, indented by two.
std::string JsonExport(const std::vector<ListedRun>& listed, const std::string& machineKey,
                       const std::string& product, const std::string& version);

} // namespace zentaro::history
