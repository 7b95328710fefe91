/*
 * Writes the runs that a filter selects to a file as CSV or JSON. It reads them through ListRuns,
 * builds the whole text in memory, and saves it through QSaveFile, so the target is replaced only
 * when commit succeeds.
 */
#include "history/historyexport.h"

#include "history/exporttext.h"
#include "history/listing.h"

#include <QSaveFile>

namespace zentaro::history {

ExportFormat FormatOfName(const QString& path, ExportFormat chosen) {
    // An extension that names a format wins over the dialog's choice; for example, runs.JSON with
    // the CSV filter chosen gives JSON.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return ExportFormat::Csv;
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        return ExportFormat::Json;
    return chosen;
}

QString ExportRuns(HistoryStore& store, const ExportRequest& request) {
    const Answer<std::vector<ListedRun>> listed = ListRuns(store, request.filter);
    if (!listed.outcome.done)
        return QString::fromStdString(listed.outcome.reason);
    const std::string contents =
        request.format == ExportFormat::Csv
            ? CsvExport(listed.value, request.machineKey)
            : JsonExport(listed.value, request.machineKey, request.product, request.version);
    QSaveFile file(request.path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as a failure. The reason is read first, and the write is then
    // cancelled, so nothing replaces the existing file.
    if (file.write(contents.data(), static_cast<qint64>(contents.size())) !=
        static_cast<qint64>(contents.size())) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace zentaro::history
