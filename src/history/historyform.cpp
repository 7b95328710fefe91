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
#include <algorithm>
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
    return path.empty() || QFileInfo::exists(file) || QFileInfo::exists(file + "-wal");
}

QString CsvFilter() {
    return TranslateText(QStringLiteral("CSV files (*.csv)"));
}

QString JsonFilter() {
    return TranslateText(QStringLiteral("JSON files (*.json)"));
}

QString AskSaveFile(QWidget* parent, const QString& caption, const QStringList& filters,
                    QString& chosenFilter) {
    return QFileDialog::getSaveFileName(parent, caption, QString(),
                                        filters.join(QStringLiteral(";;")), &chosenFilter);
}

} // namespace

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

    // The item's data is the English name the history keeps; empty for all.
    ui->ComboTestType->addItem(TranslateText(QStringLiteral("All test types")), QString());
    for (WorkloadKind kind : kAllWorkloads) {
        const QString name = FromStd(WorkloadDisplayName(kind));
        ui->ComboTestType->addItem(TranslateText(name), name);
    }
    const int selected = ui->ComboTestType->findData(env_.selectedTestType);
    ui->ComboTestType->setCurrentIndex(env_.selectedTestType.isEmpty() || selected < 0 ? 0
                                                                                       : selected);
    ui->ComboCores->addItems({TranslateText(QStringLiteral("All")),
                              TranslateText(QStringLiteral("Single-core")),
                              TranslateText(QStringLiteral("Multi-core"))});
    ui->ComboMachines->addItems({TranslateText(QStringLiteral("This machine")),
                                 TranslateText(QStringLiteral("All machines"))});

    model_ = new HistoryTableModel(env_.store, env_.machineKey, this);
    ui->TableRuns->setModel(model_);
    ui->TableRuns->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->TableRuns->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    ui->Chart->setXKind(widgets::ChartXKind::DateTime);
    ui->Chart->setAxisTitles(TranslateText(QStringLiteral("Million ops/sec")));
    ui->Chart->setDescriber(
        [this](int series, int index) { return DescribePoint(GlobalPoint(series, index)); });
    ui->SplitterRuns->setStretchFactor(0, 2);
    ui->SplitterRuns->setStretchFactor(1, 3);

    for (QComboBox* combo : {ui->ComboTestType, ui->ComboCores, ui->ComboMachines})
        connect(combo, &QComboBox::currentIndexChanged, this, &THistoryForm::FilterChanged);
    connect(ui->TableRuns->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &THistoryForm::SelectionChanged);
    connect(ui->Chart, &widgets::ChartWidget::pointChosen, this, &THistoryForm::ChartPointChosen);
    connect(model_, &HistoryTableModel::storeNews, this, &THistoryForm::ShowStatus);
    connect(ui->ButtonDelete, &QPushButton::clicked, this, &THistoryForm::ButtonDeleteClick);
    connect(ui->ButtonExport, &QPushButton::clicked, this, &THistoryForm::ButtonExportClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    Reload();
}

THistoryForm::~THistoryForm() = default;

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

void THistoryForm::Reload() {
    const Filter filter = CurrentFilter();
    fault_.clear();
    points_.clear();
    // Nothing kept yet: no file is made just to show that.
    const bool there = env_.store && HistoryFileThere(env_.store->path());
    bool anyRun = false;
    if (there) {
        model_->SetFilter(filter);
        Answer<std::vector<RunPoint>> points = env_.store->Points(filter);
        if (points.outcome.done)
            points_ = std::move(points.value);
        else if (model_->fault().isEmpty())
            fault_ = QString::fromStdString(points.outcome.reason);
        anyRun = model_->total() > 0;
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
    std::map<std::pair<std::string, bool>, int> seriesOfKind;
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
        target.push_back({static_cast<double>(p.startedUtcUs) / 1e6, p.operationsPerSecond / 1e6});
    }
    ui->Chart->setSeries(std::move(chart));
    ui->Chart->setMarked(-1, -1);

    const std::int64_t total = model_->total();
    ui->LabelCount->setText(
        total == 1 ? TranslateText(QStringLiteral("1 run"))
                   : TranslateText(QStringLiteral("%1 runs")).arg(QLocale().toString(total)));
    const bool faulty = !model_->fault().isEmpty() || !fault_.isEmpty();
    const bool empty = total == 0 && !faulty;
    if (empty)
        ui->LabelEmpty->setText(
            anyRun ? TranslateText(QStringLiteral("No kept run matches the chosen filters."))
                   : TranslateText(QStringLiteral(
                         "No results yet. Click \"Test Single-Core\" or \"Test Multi-Core\" in "
                         "the main window; every completed run is kept here.")));
    ui->LabelEmpty->setVisible(empty);
    ui->SplitterRuns->setVisible(!empty);
    ui->ButtonExport->setEnabled(total > 0);
    if (total > 0)
        ui->TableRuns->resizeColumnsToContents();

    const bool readOnly = model_->readOnly();
    ui->ButtonDelete->setToolTip(
        readOnly ? TranslateText(QStringLiteral("This results history was written by a newer "
                                                "version of Zentaro: it is only read."))
                 : QString());
    SelectionChanged();
    ShowStatus();
}

void THistoryForm::ShowStatus() {
    QStringList lines;
    if (!model_->movedAside().isEmpty())
        lines << TranslateText(QStringLiteral("The results history was damaged: it was moved "
                                              "aside to \"%1\" and a new one was started."))
                     .arg(model_->movedAside());
    if (!fault_.isEmpty())
        lines << fault_;
    else if (!model_->fault().isEmpty())
        lines << model_->fault();
    ui->LabelStatus->setText(lines.join(u' '));
    ui->LabelStatus->setVisible(!lines.isEmpty());
}

std::vector<std::int64_t> THistoryForm::SelectedIds() const {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : ui->TableRuns->selectionModel()->selectedRows())
        if (const ListedRun* listed = model_->RunAt(index.row()))
            ids.push_back(listed->run.id);
    return ids;
}

void THistoryForm::SelectionChanged() {
    const QModelIndexList rows = ui->TableRuns->selectionModel()->selectedRows();
    ui->ButtonDelete->setEnabled(!rows.isEmpty() && !model_->readOnly());
    QString difference;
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

int THistoryForm::GlobalPoint(int series, int index) const {
    if (series < 0 || static_cast<std::size_t>(series) >= seriesPoints_.size())
        return -1;
    const std::vector<int>& members = seriesPoints_[static_cast<std::size_t>(series)];
    return index >= 0 && static_cast<std::size_t>(index) < members.size()
               ? members[static_cast<std::size_t>(index)]
               : -1;
}

void THistoryForm::ChartPointChosen(int series, int index) {
    const int row = RowOfPoint(GlobalPoint(series, index));
    if (row < 0)
        return;
    ui->TableRuns->selectRow(row);
    ui->TableRuns->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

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

void THistoryForm::ButtonDeleteClick() {
    const std::vector<std::int64_t> ids = SelectedIds();
    if (ids.empty() || model_->readOnly() || !env_.store)
        return;
    const QString question =
        ids.size() == 1
            ? TranslateText(QStringLiteral("Delete the selected run from the results history?"))
            : TranslateText(QStringLiteral("Delete the %1 selected runs from the results history?"))
                  .arg(ids.size());
    const int answer = i18n::TranslatedMessageDlg(
        question, i18n::MsgDlgType::Confirmation, i18n::MsgDlgBtn::Yes | i18n::MsgDlgBtn::No,
        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
        TranslateText(QStringLiteral("Confirmation")));
    if (answer != i18n::mrYes)
        return;
    const Answer<int> deleted = env_.store->Delete(ids);
    Reload();
    if (!deleted.outcome.done) {
        fault_ = QString::fromStdString(deleted.outcome.reason);
        ShowStatus();
    }
}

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
    const ExportFormat chosen =
        chosenFilter == JsonFilter() ? ExportFormat::Json : ExportFormat::Csv;
    const ExportFormat format = FormatOfName(path, chosen);
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".json");

    ExportRequest request;
    request.path = path;
    request.format = format;
    request.filter = CurrentFilter();
    request.machineKey = env_.machineKey;
    request.product = !env_.productName.empty() ? env_.productName
                                                : QCoreApplication::applicationName().toStdString();
    request.version = !env_.programVersion.empty()
                          ? env_.programVersion
                          : QCoreApplication::applicationVersion().toStdString();
    const QString why = ExportRuns(*env_.store, request);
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
