/*
 * Runs the results history window, which shows either benchmark runs or stability tests according
 * to ComboKind, filtered by test type, cores and machine. Each change of a combo goes through
 * Reload. For runs, Reload points the paged HistoryTableModel at the filter and reads every
 * matching run's chart point, one series per test type and core mode. For stability tests, it
 * fills a plain table and charts the chosen test's samples against elapsed time. Index maps
 * (drawnAt_, seriesPoints_, sampleOfPoint_) translate between chart positions, points_ or
 * samples_, and table rows. fault_ holds the window's own error text, which ShowStatus prefers
 * over the model's.
 */
#include "historyform.h"

#include "engine/resulttext.h"
#include "engine/workloads.h"
#include "history/historyexport.h"
#include "history/historystore.h"
#include "history/historytablemodel.h"
#include "i18n/catalogue.h"
#include "i18n/messagedlg.h"
#include "ui_historyform.h"
#include "widgets/chartwidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <algorithm>
#include <cmath>
#include <map>

namespace zentaro::history {

using i18n::TranslateText;

namespace {

QString FromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The history's file, or its journal, is there: something may have been kept.
bool HistoryFileThere(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // An empty path counts as there, so a store without a path is still asked. A journal file
    // beside the main one also counts.
    return path.empty() || QFileInfo::exists(file) || QFileInfo::exists(file + "-wal");
}

QString CsvFilter() {
    return TranslateText(QStringLiteral("CSV files (*.csv)"));
}

QString JsonFilter() {
    return TranslateText(QStringLiteral("JSON files (*.json)"));
}

// How many stability tests the window lists: years of them; each is a row read
// at once, as there are few.
constexpr int kStabilityRows = 5000;

enum StabilityColumn { ColumnDate, ColumnType, ColumnWorkers, ColumnDuration, ColumnVerdict };

QString DurationText(double seconds) {
    // Negative and non-finite durations show as 0 s. The value is rounded to whole seconds before
    // it is split: 3725.6 becomes 3726, shown as 1 h 02 min (seconds are dropped from an hour up),
    // and 125 becomes 2 min 05 s.
    const long long total = std::llround(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0);
    const QChar zero(u'0');
    if (total >= 3600)
        return TranslateText(QStringLiteral("%1 h %2 min"))
            .arg(total / 3600)
            .arg((total % 3600) / 60, 2, 10, zero);
    if (total >= 60)
        return TranslateText(QStringLiteral("%1 min %2 s"))
            .arg(total / 60)
            .arg(total % 60, 2, 10, zero);
    return TranslateText(QStringLiteral("%1 s")).arg(total);
}

// The verdict's kind in a word for the table; the whole verdict is shown below it.
QString VerdictWord(const std::string& kind) {
    // A stored word this program does not know is shown as Too short.
    switch (VerdictKindNamed(kind).value_or(VerdictKind::TooShort)) {
    case VerdictKind::Stable:
        return TranslateText(QStringLiteral("Stable"));
    case VerdictKind::StableButSlows:
        return TranslateText(QStringLiteral("Slows down"));
    case VerdictKind::Unstable:
        return TranslateText(QStringLiteral("Unstable"));
    case VerdictKind::TooShort:
        break;
    }
    return TranslateText(QStringLiteral("Too short"));
}

QString AskSaveFile(QWidget* parent, const QString& caption, const QStringList& filters,
                    QString& chosenFilter) {
    // QFileDialog expects the filters joined with ;;. chosenFilter comes back holding the filter
    // picked, which ButtonExportClick compares by its text.
    return QFileDialog::getSaveFileName(parent, caption, QString(),
                                        filters.join(QStringLiteral(";;")), &chosenFilter);
}

} // namespace

// The window deletes itself on close. env_ keeps the store, this machine's key, the starting view
// and the optional callbacks for the window's whole life.
THistoryForm::THistoryForm(HistoryFormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::THistoryForm>()),
      env_(std::move(environment)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TranslateText(QStringLiteral("Results History")));
    ui->LabelTestType->setText(TranslateText(QStringLiteral("Test type:")));
    ui->LabelCores->setText(TranslateText(QStringLiteral("Cores:")));
    ui->LabelMachines->setText(TranslateText(QStringLiteral("Machines:")));
    ui->ButtonDelete->setText(TranslateText(QStringLiteral("Delete...")));
    ui->ButtonExport->setText(TranslateText(QStringLiteral("Export...")));
    ui->ButtonClose->setText(TranslateText(QStringLiteral("Close")));
    ui->LabelKind->setText(TranslateText(QStringLiteral("Show:")));
    ui->ComboKind->addItems({TranslateText(QStringLiteral("Benchmark runs")),
                             TranslateText(QStringLiteral("Stability tests"))});
    // The combos get their first choices before they are connected below, so none of these
    // settings triggers a Reload; the constructor's own Reload at its end covers them all.
    ui->ComboKind->setCurrentIndex(env_.view == HistoryView::StabilityTests ? 1 : 0);

    // The item's data is the English name the history keeps; empty for all.
    ui->ComboTestType->addItem(TranslateText(QStringLiteral("All test types")), QString());
    for (WorkloadKind kind : kAllWorkloads) {
        const QString name = FromStd(WorkloadDisplayName(kind));
        ui->ComboTestType->addItem(TranslateText(name), name);
    }
    // A remembered type that is not in the list (findData gives -1) falls back to All test types.
    const int selected = ui->ComboTestType->findData(env_.selectedTestType);
    ui->ComboTestType->setCurrentIndex(env_.selectedTestType.isEmpty() || selected < 0 ? 0
                                                                                       : selected);
    // The order of these items matters. CurrentFilter reads Cores index 0 as all, 1 as single-core
    // and 2 as multi-core, and Machines index 0 as this machine only.
    ui->ComboCores->addItems({TranslateText(QStringLiteral("All")),
                              TranslateText(QStringLiteral("Single-core")),
                              TranslateText(QStringLiteral("Multi-core"))});
    ui->ComboMachines->addItems({TranslateText(QStringLiteral("This machine")),
                                 TranslateText(QStringLiteral("All machines"))});

    // The model is parented to the window and reads runs from the store in pages, as RowOfPoint's
    // fetching shows.
    model_ = new HistoryTableModel(env_.store, env_.machineKey, this);
    ui->TableRuns->setModel(model_);
    ui->TableRuns->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height: the font's height plus 6 pixels.
    ui->TableRuns->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    ui->TableStability->setColumnCount(5);
    ui->TableStability->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Date and Time")), TranslateText(QStringLiteral("Test Type")),
         TranslateText(QStringLiteral("Workers")), TranslateText(QStringLiteral("Duration")),
         TranslateText(QStringLiteral("Verdict"))});
    ui->TableStability->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->TableStability->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    // The splitter's three panes share its space as 2:3:3.
    ui->SplitterRuns->setStretchFactor(0, 2);
    ui->SplitterRuns->setStretchFactor(1, 3);
    ui->SplitterRuns->setStretchFactor(2, 3);

    for (QComboBox* combo : {ui->ComboKind, ui->ComboTestType, ui->ComboCores, ui->ComboMachines})
        connect(combo, &QComboBox::currentIndexChanged, this, &THistoryForm::FilterChanged);
    connect(ui->TableRuns->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &THistoryForm::SelectionChanged);
    connect(ui->TableStability->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &THistoryForm::StabilitySelectionChanged);
    connect(ui->Chart, &widgets::ChartWidget::pointChosen, this, &THistoryForm::ChartPointChosen);
    connect(model_, &HistoryTableModel::storeNews, this, &THistoryForm::ShowStatus);
    connect(ui->ButtonDelete, &QPushButton::clicked, this, &THistoryForm::ButtonDeleteClick);
    connect(ui->ButtonExport, &QPushButton::clicked, this, &THistoryForm::ButtonExportClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window from anywhere inside it, not only from a focused button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    Reload();
}

THistoryForm::~THistoryForm() = default;

// An unrestricted combo leaves its filter field unset: All test types, All cores, or All machines.
// For example, Cores index 2 gives multiCore = true, and index 1 gives false.
Filter THistoryForm::CurrentFilter() const {
    Filter filter;
    const QString type = ui->ComboTestType->currentData().toString();
    if (!type.isEmpty())
        filter.testType = type.toStdString();
    if (ui->ComboCores->currentIndex() > 0)
        filter.multiCore = ui->ComboCores->currentIndex() == 2;
    if (ui->ComboMachines->currentIndex() == 0)
        filter.machineKey = env_.machineKey;
    return filter;
}

void THistoryForm::FilterChanged() {
    Reload();
}

bool THistoryForm::StabilityShown() const {
    return ui->ComboKind->currentIndex() == 1;
}

// The index is set only when it really changes, because setting it fires currentIndexChanged and
// therefore a Reload. Asking for the view already shown does nothing.
void THistoryForm::ShowView(HistoryView view) {
    const int index = view == HistoryView::StabilityTests ? 1 : 0;
    if (ui->ComboKind->currentIndex() != index)
        ui->ComboKind->setCurrentIndex(index); // reloads
}

// The runs path clears everything the last view built, then re-reads the table model and the chart
// points under the same filter. The chart's axis kind and describer are set again each time
// because ShowSamples replaces them with the samples' own.
void THistoryForm::Reload() {
    const Filter filter = CurrentFilter();
    const bool stability = StabilityShown();
    ui->TableRuns->setVisible(!stability);
    ui->TableStability->setVisible(stability);
    if (stability) {
        ReloadStability(filter);
        return;
    }
    ui->Chart->setXKind(widgets::ChartXKind::DateTime);
    ui->Chart->setAxisTitles(TranslateText(QStringLiteral("Million ops/sec")));
    ui->Chart->setDescriber(
        [this](int series, int index) { return DescribePoint(GlobalPoint(series, index)); });
    samples_.clear();
    sampleOfPoint_.clear();
    // samplesOf_ goes back to 0, so returning to the stability view reads the chosen test's
    // samples again.
    samplesOf_ = 0;
    fault_.clear();
    points_.clear();
    // Nothing kept yet: no file is made just to show that.
    const bool there = env_.store && HistoryFileThere(env_.store->path());
    bool anyRun = false;
    if (there) {
        model_->SetFilter(filter);
        Answer<std::vector<RunPoint>> points = env_.store->Points(filter);
        // A failed points read is recorded only when the model has no fault of its own, so one
        // broken store gives one message, not two.
        if (points.outcome.done)
            points_ = std::move(points.value);
        else if (model_->fault().isEmpty())
            fault_ = QString::fromStdString(points.outcome.reason);
        anyRun = model_->total() > 0;
        // When the filter matches nothing, an unfiltered count tells an empty history apart from a
        // filter that hides every run. The empty-state text below depends on it.
        if (!anyRun && model_->fault().isEmpty()) {
            const Answer<std::int64_t> all = env_.store->Count({});
            anyRun = all.outcome.done && all.value > 0;
        }
    } else {
        model_->SetFilter(filter, false); // an empty table with the filter's columns
    }

    // One series per kind (test type, single- or multi-core): a single-core
    // and a multi-core run joined by a line would draw a saw, not a trend.
    std::vector<widgets::ChartSeries> chart;
    // Maps (test type, multi-core) to a series index; series are created in the order their kinds
    // first appear in points_.
    std::map<std::pair<std::string, bool>, int> seriesOfKind;
    // drawnAt_[i] is point i's (series, position in series), and seriesPoints_[s] lists the
    // indexes into points_ of series s, the reverse map. Example: A single-core, B multi-core, C
    // single-core give drawnAt_ = (0,0), (1,0), (0,1) and seriesPoints_ = {0, 2}, {1}.
    drawnAt_.assign(points_.size(), {-1, -1});
    seriesPoints_.clear();
    const bool oneType = filter.testType.has_value();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const RunPoint& p = points_[i];
        auto [kind, added] =
            seriesOfKind.try_emplace({p.testType, p.multiCore}, static_cast<int>(chart.size()));
        if (added) {
            widgets::ChartSeries series;
            const QString cores = TranslateText(p.multiCore ? QStringLiteral("Multi-core")
                                                            : QStringLiteral("Single-core"));
            // With one test type chosen, the series name leaves the type out and gives only the
            // core mode.
            series.name = oneType ? cores
                                  : TranslateText(QString::fromStdString(p.testType)) +
                                        QStringLiteral(", ") + cores;
            series.medianLine = true;
            chart.push_back(std::move(series));
            seriesPoints_.emplace_back();
        }
        const int s = kind->second;
        auto& target = chart[static_cast<std::size_t>(s)].points;
        drawnAt_[i] = {s, static_cast<int>(target.size())};
        seriesPoints_[static_cast<std::size_t>(s)].push_back(static_cast<int>(i));
        // X is the start time in seconds since the epoch, for the DateTime axis; Y is millions of
        // operations per second, matching the axis title.
        target.push_back({static_cast<double>(p.startedUtcUs) / 1e6, p.operationsPerSecond / 1e6});
    }
    ui->Chart->setSeries(std::move(chart));
    ui->Chart->setMarked(-1, -1);

    const std::int64_t total = model_->total();
    // Exactly one run gets its own wording; any other count uses the locale's digit grouping.
    ui->LabelCount->setText(
        total == 1 ? TranslateText(QStringLiteral("1 run"))
                   : TranslateText(QStringLiteral("%1 runs")).arg(QLocale().toString(total)));
    const bool faulty = !model_->fault().isEmpty() || !fault_.isEmpty();
    // The empty state is shown only when nothing went wrong, so a failed read shows its reason
    // instead of claiming there are no results.
    const bool empty = total == 0 && !faulty;
    if (empty)
        ui->LabelEmpty->setText(
            anyRun ? TranslateText(QStringLiteral("No kept run matches the chosen filters."))
                   : TranslateText(QStringLiteral(
                         "No results yet. Click \"Test Single-Core\" or \"Test Multi-Core\" in "
                         "the main window; every completed run is kept here.")));
    ui->LabelEmpty->setVisible(empty);
    ui->SplitterRuns->setVisible(!empty);
    // ReloadStability disables Export and gives it a tooltip, so the runs view enables it by its
    // total and clears that tooltip.
    ui->ButtonExport->setEnabled(total > 0);
    ui->ButtonExport->setToolTip(QString());
    if (total > 0)
        ui->TableRuns->resizeColumnsToContents();

    const bool readOnly = model_->readOnly();
    ui->ButtonDelete->setToolTip(
        readOnly ? TranslateText(QStringLiteral("This results history was written by a newer "
                                                "version of Zentaro: it is only read."))
                 : QString());
    // These redo the Delete button, the comparison text, the chart mark and the status line for
    // the freshly loaded rows.
    SelectionChanged();
    ShowStatus();
}

void THistoryForm::ShowStatus() {
    QStringList lines;
    // The table's model speaks for the runs only; the stability tests' faults
    // are the window's own.
    const bool runs = !StabilityShown();
    // A moved-aside notice comes first. After it comes fault_ if it is set, otherwise the model's
    // fault, so at most one error line shows. In the stability view, the model is not asked at
    // all.
    if (runs && !model_->movedAside().isEmpty())
        lines << TranslateText(QStringLiteral("The results history was damaged: it was moved "
                                              "aside to \"%1\" and a new one was started."))
                     .arg(model_->movedAside());
    if (!fault_.isEmpty())
        lines << fault_;
    else if (runs && !model_->fault().isEmpty())
        lines << model_->fault();
    ui->LabelStatus->setText(lines.join(u' '));
    ui->LabelStatus->setVisible(!lines.isEmpty());
}

// A selected row for which RunAt gives nothing is left out.
std::vector<std::int64_t> THistoryForm::SelectedIds() const {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : ui->TableRuns->selectionModel()->selectedRows())
        if (const ListedRun* listed = model_->RunAt(index.row()))
            ids.push_back(listed->run.id);
    return ids;
}

void THistoryForm::SelectionChanged() {
    const QModelIndexList rows = ui->TableRuns->selectionModel()->selectedRows();
    // Delete needs a selection and a history that is not read-only.
    ui->ButtonDelete->setEnabled(!rows.isEmpty() && !model_->readOnly());
    QString difference;
    // Only exactly two selected rows are compared. With any other count, a hint is shown, and only
    // when there are at least two runs to pick from.
    if (rows.size() == 2) {
        const ListedRun* a = model_->RunAt(rows[0].row());
        const ListedRun* b = model_->RunAt(rows[1].row());
        if (a && b)
            difference = DifferenceText(a->run, b->run);
    } else if (model_->total() >= 2) {
        difference = TranslateText(QStringLiteral("Select two runs to compare their speeds."));
    }
    ui->LabelDifference->setText(difference);
    const QModelIndex current = ui->TableRuns->selectionModel()->currentIndex();
    // The marked point is the current row when that row is selected, else the last selected row,
    // else none. Example: rows 3 and 7 are selected and the current index is on row 9, which is
    // not selected, so row 7 is marked.
    const int row = !rows.isEmpty() && ui->TableRuns->selectionModel()->isRowSelected(
                                           current.isValid() ? current.row() : -1, {})
                        ? current.row()
                        : (rows.isEmpty() ? -1 : rows.last().row());
    const int point = PointOfRow(row);
    if (point >= 0)
        ui->Chart->setMarked(drawnAt_[static_cast<std::size_t>(point)].first,
                             drawnAt_[static_cast<std::size_t>(point)].second);
    else
        ui->Chart->setMarked(-1, -1);
}

// The table's rows and points_ run in opposite orders, so row r is normally point size-1-r; with
// 10 points, row 0 is point 9. The id check confirms that guess, and a linear search covers the
// case where the two reads differ.
int THistoryForm::PointOfRow(int row) const {
    const ListedRun* listed = model_->RunAt(row);
    if (!listed)
        return -1;
    // The points are the rows in reverse unless the history changed between reads.
    const int guess = static_cast<int>(points_.size()) - 1 - row;
    if (guess >= 0 && points_[static_cast<std::size_t>(guess)].id == listed->run.id)
        return guess;
    const auto found = std::find_if(points_.begin(), points_.end(),
                                    [&](const RunPoint& p) { return p.id == listed->run.id; });
    return found == points_.end() ? -1 : static_cast<int>(found - points_.begin());
}

// Does the reverse of PointOfRow. The model may not have read the guessed row yet, so it first
// fetches through it. If the ids differ, it scans from the top, fetching another page whenever it
// reaches the end of the rows read so far, and gives -1 once the model can fetch no more.
int THistoryForm::RowOfPoint(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= points_.size())
        return -1;
    const std::int64_t id = points_[static_cast<std::size_t>(index)].id;
    const int guess = static_cast<int>(points_.size()) - 1 - index;
    model_->FetchThrough(guess);
    if (const ListedRun* listed = model_->RunAt(guess); listed && listed->run.id == id)
        return guess;
    for (int row = 0;; ++row) {
        if (row >= model_->rowCount()) {
            if (!model_->canFetchMore())
                return -1;
            model_->fetchMore();
            continue;
        }
        if (model_->RunAt(row)->run.id == id)
            return row;
    }
}

// Turns a chart (series, index) back into an index into points_ through seriesPoints_; anything
// out of range gives -1.
int THistoryForm::GlobalPoint(int series, int index) const {
    if (series < 0 || static_cast<std::size_t>(series) >= seriesPoints_.size())
        return -1;
    const std::vector<int>& members = seriesPoints_[static_cast<std::size_t>(series)];
    return index >= 0 && static_cast<std::size_t>(index) < members.size()
               ? members[static_cast<std::size_t>(index)]
               : -1;
}

// Does nothing in the stability view, where the chart shows samples, not runs. Otherwise it
// selects and centres the run's row, and the selection change then marks the point through
// SelectionChanged.
void THistoryForm::ChartPointChosen(int series, int index) {
    if (StabilityShown())
        return;
    const int row = RowOfPoint(GlobalPoint(series, index));
    if (row < 0)
        return;
    ui->TableRuns->selectRow(row);
    ui->TableRuns->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

// Builds a point's tooltip. The run's type, cores and rating come from the table row when that row
// holds the same run. Failing that, they come from a one-row store read at the guessed position,
// and when neither matches by id only the time and speed are shown.
QString THistoryForm::DescribePoint(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= points_.size())
        return {};
    const RunPoint& point = points_[static_cast<std::size_t>(index)];
    const int guess = static_cast<int>(points_.size()) - 1 - index;
    std::optional<Run> run;
    if (const ListedRun* listed = model_->RunAt(guess); listed && listed->run.id == point.id)
        run = listed->run;
    else if (env_.store) {
        // A run not read into the table yet: the one row, from the store.
        Answer<std::vector<Run>> one = env_.store->Runs(CurrentFilter(), 1, guess);
        if (one.outcome.done && !one.value.empty() && one.value.front().id == point.id)
            run = std::move(one.value.front());
    }
    // The speed is written with the locale's decimal mark.
    const std::string separator = QLocale().decimalPoint().toStdString();
    QStringList lines{LocalTimeText(point.startedUtcUs)};
    if (run)
        lines << TranslateText(QString::fromStdString(run->testType)) + QStringLiteral(", ") +
                     CoresText(*run);
    lines << QString::fromStdString(SpeedText(point.operationsPerSecond, separator));
    if (run)
        lines << QString::fromStdString(run->rating);
    return lines.join(u'\n');
}

// Reads up to kStabilityRows tests at once into stability_ and fills the plain table from them.
// The id of the test chosen before is remembered so that it stays chosen after the reload; if it
// is gone, the first row is chosen.
void THistoryForm::ReloadStability(const Filter& filter) {
    fault_.clear();
    // points_ belongs to the runs view and is emptied here; Reload fills it again for that view.
    points_.clear();
    // The test shown stays chosen when it is still listed.
    const QModelIndex current = ui->TableStability->currentIndex();
    const std::int64_t shown =
        current.isValid() && current.row() < static_cast<int>(stability_.size())
            ? stability_[static_cast<std::size_t>(current.row())].id
            : 0;
    stability_.clear();
    stabilityReadOnly_ = false;
    bool anyTest = false;
    if (env_.store && HistoryFileThere(env_.store->path())) {
        Answer<std::vector<StabilityTest>> listed =
            env_.store->StabilityTests(filter, kStabilityRows);
        // In this view ShowStatus does not ask the model, so a moved-aside history is reported
        // through fault_. The reason of a failed read, set next, takes its place.
        if (!listed.outcome.movedAside.empty())
            fault_ = TranslateText(QStringLiteral("The results history was damaged: it was moved "
                                                  "aside to \"%1\" and a new one was started."))
                         .arg(QString::fromStdString(listed.outcome.movedAside));
        if (listed.outcome.done) {
            stability_ = std::move(listed.value);
            // A history from a newer version is only read here: Delete stays disabled and its
            // tooltip says why.
            stabilityReadOnly_ = listed.outcome.newerVersion;
        } else {
            fault_ = QString::fromStdString(listed.outcome.reason);
        }
        // As in Reload, an unfiltered count tells an empty history apart from a filter that hides
        // every test.
        if (stability_.empty() && listed.outcome.done) {
            const Answer<std::int64_t> all = env_.store->StabilityCount({});
            anyTest = all.outcome.done && all.value > 0;
        }
    }

    // Selection signals are blocked while the rows are rebuilt, so StabilitySelectionChanged is
    // not called for each change along the way.
    const QSignalBlocker quiet(ui->TableStability->selectionModel());
    ui->TableStability->clearSelection();
    ui->TableStability->setRowCount(static_cast<int>(stability_.size()));
    int keep = stability_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < stability_.size(); ++i) {
        const StabilityTest& test = stability_[i];
        const int row = static_cast<int>(i);
        if (test.id == shown)
            keep = row;
        QString duration = DurationText(test.elapsedSeconds);
        // A test the user stopped shows "(stopped)" after its duration.
        if (test.stoppedByUser)
            duration = TranslateText(QStringLiteral("%1 (stopped)")).arg(duration);
        const QString cells[] = {
            LocalTimeText(test.startedUtcUs), TranslateText(QString::fromStdString(test.testType)),
            QLocale().toString(test.workers), duration, VerdictWord(test.verdictKind)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == ColumnWorkers)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table shows only the verdict's word; the full verdict text is the cell's tooltip
            // and, for the chosen row, the label below.
            if (column == ColumnVerdict)
                item->setToolTip(QString::fromStdString(test.verdictText));
            ui->TableStability->setItem(row, column, item);
        }
    }
    if (keep >= 0) {
        ui->TableStability->setCurrentCell(keep, 0);
        ui->TableStability->selectRow(keep);
    }

    const auto total = static_cast<std::int64_t>(stability_.size());
    ui->LabelCount->setText(
        total == 1
            ? TranslateText(QStringLiteral("1 stability test"))
            : TranslateText(QStringLiteral("%1 stability tests")).arg(QLocale().toString(total)));
    const bool empty = total == 0 && fault_.isEmpty();
    if (empty)
        ui->LabelEmpty->setText(
            anyTest ? TranslateText(QStringLiteral("No kept stability test matches the chosen "
                                                   "filters."))
                    : TranslateText(QStringLiteral(
                          "No stability tests yet. Choose \"Stability Test...\" in the Tools "
                          "menu of the main window; every finished test is kept here.")));
    ui->LabelEmpty->setVisible(empty);
    ui->SplitterRuns->setVisible(!empty);
    // The exports are of benchmark runs.
    ui->ButtonExport->setEnabled(false);
    ui->ButtonExport->setToolTip(
        TranslateText(QStringLiteral("Only benchmark runs are exported.")));
    if (total > 0)
        ui->TableStability->resizeColumnsToContents();
    ui->ButtonDelete->setToolTip(
        stabilityReadOnly_
            ? TranslateText(QStringLiteral("This results history was written by a newer "
                                           "version of Zentaro: it is only read."))
            : QString());
    // Called directly, since the blocked selection model sent no signal for the rebuilt selection.
    StabilitySelectionChanged();
    ShowStatus();
}

// A selected row outside stability_ is skipped.
std::vector<std::int64_t> THistoryForm::SelectedStabilityIds() const {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : ui->TableStability->selectionModel()->selectedRows())
        if (index.row() >= 0 && static_cast<std::size_t>(index.row()) < stability_.size())
            ids.push_back(stability_[static_cast<std::size_t>(index.row())].id);
    return ids;
}

void THistoryForm::StabilitySelectionChanged() {
    // Returns early in the runs view, where the label and the chart belong to the runs.
    if (!StabilityShown())
        return;
    const QModelIndexList rows = ui->TableStability->selectionModel()->selectedRows();
    // Same rule as for runs: a selection, and a history that is not read-only.
    ui->ButtonDelete->setEnabled(!rows.isEmpty() && !stabilityReadOnly_);
    // The chart shows the current row's test, or the one selected row's.
    const QModelIndex current = ui->TableStability->currentIndex();
    int row = -1;
    if (current.isValid() && ui->TableStability->selectionModel()->isRowSelected(current.row()))
        row = current.row();
    else if (!rows.isEmpty())
        row = rows.last().row();
    ui->LabelDifference->setText(
        row >= 0 ? QString::fromStdString(stability_[static_cast<std::size_t>(row)].verdictText)
                 : QString());
    ShowSamples(row);
}

// Charts one test's samples against elapsed time. The samples are read from the store only when
// the test differs from samplesOf_, so reselecting the same row does not read again; id 0 means no
// test and empties them.
void THistoryForm::ShowSamples(int row) {
    const std::int64_t id = row >= 0 && static_cast<std::size_t>(row) < stability_.size()
                                ? stability_[static_cast<std::size_t>(row)].id
                                : 0;
    ui->Chart->setXKind(widgets::ChartXKind::Elapsed);
    ui->Chart->setDescriber(
        [this](int series, int index) { return DescribeSample(series, index); });
    if (id != samplesOf_ || id == 0) {
        samples_.clear();
        samplesOf_ = id;
        if (id != 0 && env_.store) {
            Answer<std::vector<SustainedSample>> read = env_.store->StabilitySamples(id);
            if (read.outcome.done)
                samples_ = std::move(read.value);
            else {
                // A failed read leaves samples_ empty, so the chart has no points, and its reason
                // goes to the status line.
                fault_ = QString::fromStdString(read.outcome.reason);
                ShowStatus();
            }
        }
    }

    // Speed on the left; clock and temperature on the right, each only where
    // the system gave it (a missing reading is left out, never drawn as 0).
    widgets::ChartSeries speed, clock, temperature;
    speed.name = TranslateText(QStringLiteral("Speed"));
    clock.name = TranslateText(QStringLiteral("Clock (MHz)"));
    clock.axis = widgets::ChartAxis::Right;
    temperature.name = TranslateText(QStringLiteral("Temperature (°C)"));
    temperature.axis = widgets::ChartAxis::Right;
    // These record which sample each point of a series came from, since clock and temperature skip
    // samples without a reading. Example: three samples with a clock reading only on sample 1 give
    // clockOf = {1}.
    std::vector<std::size_t> speedOf, clockOf, temperatureOf;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const SustainedSample& sample = samples_[i];
        speed.points.push_back({sample.elapsedSeconds, sample.operationsPerSecond / 1e6});
        speedOf.push_back(i);
        if (sample.clockMhz) {
            clock.points.push_back({sample.elapsedSeconds, static_cast<double>(*sample.clockMhz)});
            clockOf.push_back(i);
        }
        if (sample.temperatureCelsius) {
            temperature.points.push_back({sample.elapsedSeconds, *sample.temperatureCelsius});
            temperatureOf.push_back(i);
        }
    }
    // The series go in the order speed, clock, temperature, each only if it has points.
    // sampleOfPoint_ is filled in the same order, so series indexes line up with it.
    std::vector<widgets::ChartSeries> chart;
    sampleOfPoint_.clear();
    chart.push_back(std::move(speed));
    sampleOfPoint_.push_back(std::move(speedOf));
    // The right scale's title names what is on it.
    const QString right = !clock.points.empty() && !temperature.points.empty()
                              ? TranslateText(QStringLiteral("MHz, °C"))
                          : !clock.points.empty()       ? TranslateText(QStringLiteral("MHz"))
                          : !temperature.points.empty() ? TranslateText(QStringLiteral("°C"))
                                                        : QString();
    if (!clock.points.empty()) {
        chart.push_back(std::move(clock));
        sampleOfPoint_.push_back(std::move(clockOf));
    }
    if (!temperature.points.empty()) {
        chart.push_back(std::move(temperature));
        sampleOfPoint_.push_back(std::move(temperatureOf));
    }
    ui->Chart->setAxisTitles(TranslateText(QStringLiteral("Million ops/sec")), right);
    ui->Chart->setSeries(std::move(chart));
    ui->Chart->setMarked(-1, -1);
}

// Finds the sample behind a chart point through sampleOfPoint_; an out-of-range series or index
// gives an empty tooltip. Temperature is shown with one decimal.
QString THistoryForm::DescribeSample(int series, int index) const {
    if (series < 0 || static_cast<std::size_t>(series) >= sampleOfPoint_.size())
        return {};
    const std::vector<std::size_t>& of = sampleOfPoint_[static_cast<std::size_t>(series)];
    if (index < 0 || static_cast<std::size_t>(index) >= of.size())
        return {};
    const SustainedSample& sample = samples_[of[static_cast<std::size_t>(index)]];
    const QLocale locale;
    QStringList lines{DurationText(sample.elapsedSeconds),
                      QString::fromStdString(SpeedText(sample.operationsPerSecond,
                                                       locale.decimalPoint().toStdString()))};
    if (sample.clockMhz)
        lines << TranslateText(QStringLiteral("%1 MHz")).arg(locale.toString(*sample.clockMhz));
    if (sample.temperatureCelsius)
        lines << TranslateText(QStringLiteral("%1 °C"))
                     .arg(locale.toString(*sample.temperatureCelsius, 'f', 1));
    return lines.join(u'\n');
}

// Deletes the selection of whichever view is shown, after a Yes in the confirmation. With no
// selection, no store, or a read-only history, it does nothing.
void THistoryForm::ButtonDeleteClick() {
    const bool stability = StabilityShown();
    const std::vector<std::int64_t> ids = stability ? SelectedStabilityIds() : SelectedIds();
    if (ids.empty() || (stability ? stabilityReadOnly_ : model_->readOnly()) || !env_.store)
        return;
    const QString question =
        stability ? (ids.size() == 1
                         ? TranslateText(QStringLiteral(
                               "Delete the selected stability test from the results history?"))
                         : TranslateText(QStringLiteral("Delete the %1 selected stability "
                                                        "tests from the results history?"))
                               .arg(ids.size()))
                  : (ids.size() == 1 ? TranslateText(QStringLiteral(
                                           "Delete the selected run from the results history?"))
                                     : TranslateText(QStringLiteral("Delete the %1 selected runs "
                                                                    "from the results history?"))
                                           .arg(ids.size()));
    const int answer = i18n::TranslatedMessageDlg(
        question, i18n::MsgDlgType::Confirmation, i18n::MsgDlgBtn::Yes | i18n::MsgDlgBtn::No,
        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
        TranslateText(QStringLiteral("Confirmation")));
    if (answer != i18n::mrYes)
        return;
    const Answer<int> deleted =
        stability ? env_.store->DeleteStability(ids) : env_.store->Delete(ids);
    // Reloaded even after a failure, so the view shows what the store now holds. The reason is set
    // only after Reload, because Reload clears fault_.
    Reload();
    if (!deleted.outcome.done) {
        fault_ = QString::fromStdString(deleted.outcome.reason);
        ShowStatus();
    }
}

// Asks for a file through env_.chooseSaveFile when one is given, else through the file dialog, and
// exports the runs under the current filter.
void THistoryForm::ButtonExportClick() {
    if (!env_.store)
        return;
    const QStringList filters{CsvFilter(), JsonFilter()};
    QString chosenFilter = filters.front();
    const SaveFileChooser choose = env_.chooseSaveFile ? env_.chooseSaveFile : AskSaveFile;
    QString path = choose(this, TranslateText(QStringLiteral("Export Results History")), filters,
                          chosenFilter);
    if (path.isEmpty())
        return;
    // The chosen filter is matched by its translated text, so it must be produced by the same
    // TranslateText call as the list's.
    const ExportFormat chosen =
        chosenFilter == JsonFilter() ? ExportFormat::Json : ExportFormat::Csv;
    const ExportFormat format = FormatOfName(path, chosen);
    // A name with neither extension gets the chosen format's: results with JSON files chosen
    // becomes results.json. A name already ending in .csv or .json keeps it, and its format wins.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".json");

    ExportRequest request;
    request.path = path;
    request.format = format;
    request.filter = CurrentFilter();
    request.machineKey = env_.machineKey;
    // An empty product or version falls back to the application's name and version set on
    // QCoreApplication.
    request.product = !env_.productName.empty() ? env_.productName
                                                : QCoreApplication::applicationName().toStdString();
    request.version = !env_.programVersion.empty()
                          ? env_.programVersion
                          : QCoreApplication::applicationVersion().toStdString();
    const QString why = ExportRuns(*env_.store, request);
    // Success is silent. A failure shows the path with native separators and the reason that
    // ExportRuns gave.
    if (why.isEmpty())
        return;
    i18n::TranslatedMessageDlg(
        TranslateText(QStringLiteral("The results history could not be exported to \"%1\"."))
                .arg(QDir::toNativeSeparators(path)) +
            QStringLiteral("\n\n") + why,
        i18n::MsgDlgType::Error, i18n::MsgDlgBtn::OK, {TranslateText(QStringLiteral("OK"))},
        TranslateText(QStringLiteral("Failure")));
}

} // namespace zentaro::history
