#pragma once

// Writing the runs a filter matches to a file, as the window's Export does: the
// whole file or nothing, never a half-written one in the place of the old.
#include "history/historystore.h"

#include <QString>
#include <string>

namespace zentaro::history {

enum class ExportFormat { Csv, Json };

// The format a chosen name asks for by its extension (any letter case), else
// the one of the file type chosen in the dialog.
ExportFormat FormatOfName(const QString& path, ExportFormat chosen);

struct ExportRequest {
    QString path;
    ExportFormat format = ExportFormat::Csv;
    Filter filter;
    std::string machineKey; // this machine's, for "this_machine"
    std::string product;    // the JSON's "product" and "version"
    std::string version;
};

// Empty when written; otherwise one line saying why not (the store's, or the
// file's). The file is written beside its place and renamed over it at the end.
QString ExportRuns(HistoryStore& store, const ExportRequest& request);

} // namespace zentaro::history
