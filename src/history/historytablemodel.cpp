/*
 * Shows the runs a Filter matches in a HistoryStore as a Qt table read on demand: SetFilter resets
 * the model, counts the matches and reads the first page, then fetchMore or FetchThrough append
 * pages through Fetch, each a ListRuns call offset by the rows already held. Every store reply
 * passes through Note, which keeps a fault line, a moved-aside path or the read-only state, and
 * storeNews is emitted when there is something to report. exhausted_ stops reading once a read
 * fails, comes back short or reaches total_.
 */
#include "history/historytablemodel.h"

#include "engine/resulttext.h"
#include "history/change.h"
#include "i18n/catalogue.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zentaro::history {

using i18n::TranslateText;

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Read from the default QLocale on every call; the model keeps a copy in separator_, taken at
// construction and again on each SetFilter.
std::string DecimalSeparator() {
    return QLocale().decimalPoint().toStdString();
}

// A test length above 0 is shown as it is; otherwise the operation count is shown, e.g. testLength
// 0 and 5000 operations give "5000 ops".
QString LengthText(const Run& run) {
    return run.testLength > 0 ? QString::number(run.testLength)
                              : QString::number(run.operations) + QStringLiteral(" ops");
}

} // namespace

// The fraction is scaled to percent with one decimal, e.g. 0.023 gives "2.3 %" and then "+2.3 %";
// a negative fraction gets no added sign.
QString ChangeText(double fraction) {
    const std::string text = FixedText(fraction * 100.0, 1, DecimalSeparator()) + " %";
    // A change that rounds to nothing keeps the sign of its direction.
    return FromStd(fraction >= 0 && text.front() != '-' ? "+" + text : text);
}

// Microseconds are floored to milliseconds, not truncated toward zero: -1 µs gives (-1 - 999) /
// 1000 = -1 ms, where plain division would give 0. The format is fixed, not the locale's.
QString LocalTimeText(std::int64_t utcMicroseconds) {
    const qint64 ms =
        utcMicroseconds >= 0 ? utcMicroseconds / 1000 : (utcMicroseconds - 999) / 1000;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString CoresText(const Run& run) {
    if (!run.multiCore)
        return TranslateText(QStringLiteral("Single-core"));
    if (run.workers == 1)
        return TranslateText(QStringLiteral("Multi-core, 1 thread"));
    return TranslateText(QStringLiteral("Multi-core, %1 threads")).arg(run.workers);
}

// The later run is the one that started later, or on equal start times the one with the higher id,
// so the sentence does not depend on the order of a and b; with no comparable change the result is
// an empty string.
QString DifferenceText(const Run& a, const Run& b) {
    const bool aLater =
        a.startedUtcUs > b.startedUtcUs || (a.startedUtcUs == b.startedUtcUs && a.id > b.id);
    const Run& later = aLater ? a : b;
    const Run& earlier = aLater ? b : a;
    const std::optional<double> change =
        ChangeOf(later.operationsPerSecond, earlier.operationsPerSecond);
    if (!change)
        return {};
    const QString laterTime = LocalTimeText(later.startedUtcUs);
    const QString earlierTime = LocalTimeText(earlier.startedUtcUs);
    const std::string percent = FixedText(std::fabs(*change) * 100.0, 1, DecimalSeparator());
    // What shows as 0.0 % is as fast, whichever way the last digits go.
    if (percent == FixedText(0.0, 1, DecimalSeparator()))
        return TranslateText(QStringLiteral("Run of %1 is as fast as the run of %2."))
            .arg(laterTime, earlierTime);
    // Reached only when the rounded percent is not zero, so a positive change reads faster and a
    // negative one slower.
    const QString text =
        *change > 0 ? TranslateText(QStringLiteral("Run of %1 is %2 % faster than the run of %3."))
                    : TranslateText(QStringLiteral("Run of %1 is %2 % slower than the run of %3."));
    return text.arg(laterTime, FromStd(percent), earlierTime);
}

HistoryTableModel::HistoryTableModel(std::shared_ptr<HistoryStore> store, std::string machineKey,
                                     QObject* parent)
    : QAbstractTableModel(parent), store_(std::move(store)), machineKey_(std::move(machineKey)),
      separator_(DecimalSeparator()) {
    exhausted_ = true; // nothing to read before the first filter
}

HistoryTableModel::~HistoryTableModel() = default;

QColor HistoryTableModel::FasterColour() {
    return QColor(0x1e, 0x8c, 0x2e);
}

QColor HistoryTableModel::SlowerColour() {
    return QColor(0xd0, 0x32, 0x2a);
}

// Folds one store reply into the model: readOnly_ is only ever set, even SetFilter leaves it; a
// moved-aside path replaces the last one only when the reply has one; fault_ takes a failed
// reply's reason and is left as it was by a successful one.
void HistoryTableModel::Note(const Outcome& outcome) {
    if (outcome.newerVersion)
        readOnly_ = true;
    if (!outcome.movedAside.empty())
        movedAside_ = FromStd(outcome.movedAside);
    if (!outcome.done)
        fault_ = FromStd(outcome.reason);
}

// Every change happens between beginResetModel and endResetModel, so a view sees the old rows or
// the new ones, never a mix; the count is read first and no page is read when it fails.
void HistoryTableModel::SetFilter(const Filter& filter, bool read) {
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    total_ = 0;
    fault_.clear();
    movedAside_.clear();
    exhausted_ = false;
    separator_ = DecimalSeparator();
    if (store_ && read) {
        const Answer<std::int64_t> count = store_->Count(filter_);
        Note(count.outcome);
        if (count.outcome.done) {
            total_ = count.value;
            // The first page at once: the view shows it without asking.
            Answer<std::vector<ListedRun>> page = ListRuns(*store_, filter_, kPageSize, 0);
            Note(page.outcome);
            rows_ = std::move(page.value);
            // E.g. a total of 150 arrives in one page and stops; a total of 500 keeps 200 rows and
            // leaves 300 for fetchMore.
            if (!page.outcome.done || static_cast<std::int64_t>(rows_.size()) >= total_)
                exhausted_ = true;
        } else {
            exhausted_ = true;
        }
    } else {
        exhausted_ = true;
    }
    endResetModel();
    // Emitted after the reset, so a slot reading fault() or movedAside() sees this filter's state.
    if (!fault_.isEmpty() || !movedAside_.isEmpty())
        emit storeNews();
}

const ListedRun* HistoryTableModel::RunAt(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size()
               ? &rows_[static_cast<std::size_t>(row)]
               : nullptr;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // With a machine key in the filter the count equals MachineColumn's index, which leaves that
    // last column out; otherwise there is one column more.
    return filter_.machineKey ? MachineColumn : MachineColumn + 1;
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !exhausted_ && static_cast<std::int64_t>(rows_.size()) < total_;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        Fetch(kPageSize);
}

// Rounds the shortfall up to whole pages: with 200 rows held and row 450 asked for, missing is 251
// and (251 + 199) / 200 * 200 = 400 rows are read, up to row 599.
void HistoryTableModel::FetchThrough(int row) {
    const std::int64_t missing = std::int64_t{row} + 1 - static_cast<std::int64_t>(rows_.size());
    if (missing > 0 && canFetchMore())
        Fetch((missing + kPageSize - 1) / kPageSize * kPageSize);
}

// Reached only when canFetchMore holds, which needs a SetFilter that read with a store, so store_
// is set here; the offset is the number of rows held.
void HistoryTableModel::Fetch(std::int64_t count) {
    Answer<std::vector<ListedRun>> page =
        ListRuns(*store_, filter_, count, static_cast<std::int64_t>(rows_.size()));
    Note(page.outcome);
    if (!page.outcome.done || page.value.empty()) {
        // Another program may have deleted runs meanwhile; what was read stays.
        exhausted_ = true;
        emit storeNews();
        return;
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(page.value.size()) - 1);
    for (ListedRun& listed : page.value)
        rows_.push_back(std::move(listed));
    endInsertRows();
    // A page shorter than asked for, or one that reaches the count, ends the list.
    if (static_cast<std::int64_t>(page.value.size()) < count ||
        static_cast<std::int64_t>(rows_.size()) >= total_)
        exhausted_ = true;
    if (!movedAside_.isEmpty())
        emit storeNews();
}

// The Change column shows the signed percent, "first" for a kind's earliest run, or nothing when
// no change could be computed.
QString HistoryTableModel::Text(const ListedRun& listed, int column) const {
    const Run& run = listed.run;
    switch (column) {
    case DateColumn:
        return LocalTimeText(run.startedUtcUs);
    case TestTypeColumn:
        return TranslateText(FromStd(run.testType));
    case CoresColumn:
        return CoresText(run);
    case LengthColumn:
        return LengthText(run);
    case ElapsedColumn:
        return FromStd(ElapsedText(run.elapsedSeconds, separator_));
    case SpeedColumn:
        return FromStd(SpeedText(run.operationsPerSecond, separator_));
    case RatingColumn:
        return FromStd(run.rating);
    case ChangeColumn:
        if (listed.change)
            return ChangeText(*listed.change);
        return listed.first ? TranslateText(QStringLiteral("first")) : QString();
    case MachineColumn:
        return FromStd(run.processorName);
    default:
        return {};
    }
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    const ListedRun* listed = index.isValid() ? RunAt(index.row()) : nullptr;
    if (!listed || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(*listed, index.column());
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case LengthColumn:
        case ElapsedColumn:
        case SpeedColumn:
        case ChangeColumn:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    case Qt::ForegroundRole:
        // A change of exactly zero, or none, keeps the view's default colour.
        if (index.column() == ChangeColumn && listed->change && *listed->change != 0)
            return *listed->change > 0 ? FasterColour() : SlowerColour();
        return {};
    case RunIdRole:
        return QVariant::fromValue(static_cast<qint64>(listed->run.id));
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole) {
        const bool number = section == LengthColumn || section == ElapsedColumn ||
                            section == SpeedColumn || section == ChangeColumn;
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return TranslateText(QStringLiteral("Date and Time"));
    case TestTypeColumn:
        return TranslateText(QStringLiteral("Test Type"));
    case CoresColumn:
        return TranslateText(QStringLiteral("Cores"));
    case LengthColumn:
        return TranslateText(QStringLiteral("Test Length"));
    case ElapsedColumn:
        return TranslateText(QStringLiteral("Elapsed Time"));
    case SpeedColumn:
        return TranslateText(QStringLiteral("Speed"));
    case RatingColumn:
        return TranslateText(QStringLiteral("Rating"));
    case ChangeColumn:
        return TranslateText(QStringLiteral("Change"));
    case MachineColumn:
        return TranslateText(QStringLiteral("Machine"));
    default:
        return {};
    }
}

} // namespace zentaro::history
