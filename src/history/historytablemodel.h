#pragma once

// The kept runs as the history window's table shows them: newest first, read
// from the store a page at a time as the view scrolls (canFetchMore and
// fetchMore), so that a history of many thousand runs opens at once.
#include "history/historystore.h"
#include "history/listing.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentaro::history {

class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        DateColumn,
        TestTypeColumn,
        CoresColumn,
        LengthColumn,
        ElapsedColumn,
        SpeedColumn,
        RatingColumn,
        ChangeColumn,
        MachineColumn, // only when the filter takes every machine
    };
    // The store's number of the row's run (qint64).
    static constexpr int RunIdRole = Qt::UserRole;
    static constexpr int kPageSize = 200;

    HistoryTableModel(std::shared_ptr<HistoryStore> store, std::string machineKey,
                      QObject* parent = nullptr);
    ~HistoryTableModel() override;

    // Reads again from the first page with this filter; the machine column is
    // there when the filter takes the runs of every machine. Without read, the
    // table is empty and the store is not opened (nothing is kept yet).
    void SetFilter(const Filter& filter, bool read = true);
    const Filter& filter() const { return filter_; }
    // How many runs the filter matches, read or not.
    std::int64_t total() const { return total_; }
    // The run of a row that has been read; null past them.
    const ListedRun* RunAt(int row) const;
    // The last failed call's line ("The results history could not be read: ..."),
    // empty when the last read went well.
    const QString& fault() const { return fault_; }
    // Where a damaged history was moved aside, once, by the call that found it.
    const QString& movedAside() const { return movedAside_; }
    // The history was written by a newer version: it may be read, not changed.
    bool readOnly() const { return readOnly_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;
    // Reads, in one go, up to and including row (whole pages): for a run far
    // down that the user chose elsewhere (the chart).
    void FetchThrough(int row);

    // The colours of a faster and a slower run's change: dark enough to read on
    // a light background, light enough on a dark one.
    static QColor FasterColour();
    static QColor SlowerColour();

signals:
    // A read failed (fault() has the line) or a damaged file was moved aside.
    void storeNews();

private:
    void Note(const Outcome& outcome);
    void Fetch(std::int64_t count);
    QString Text(const ListedRun& listed, int column) const;

    std::shared_ptr<HistoryStore> store_;
    std::string machineKey_;
    Filter filter_;
    std::vector<ListedRun> rows_;
    std::int64_t total_ = 0;
    bool exhausted_ = false; // a read failed or came back short: no more pages
    QString fault_;
    QString movedAside_;
    bool readOnly_ = false;
    std::string separator_; // the locale's decimal separator, UTF-8
};

// "+2.3 %" or "-1.0 %": the sign always shown, one digit after the locale's
// decimal separator.
QString ChangeText(double fraction);
// "2026-12-13 14:03" in local time.
QString LocalTimeText(std::int64_t utcMicroseconds);
// One line on how two runs' speeds differ, the later run first.
QString DifferenceText(const Run& a, const Run& b);
// "Single-core" or "Multi-core, 8 threads", translated.
QString CoresText(const Run& run);

} // namespace zentaro::history
