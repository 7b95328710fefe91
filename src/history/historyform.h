#pragma once

// The "Results History" window: the kept runs, newest first, with filters, a
// chart of their speed over time, the difference of two chosen runs, deletion
// and export; or the kept stability tests, with the chosen one's samples in the
// chart again.
#include "history/historystore.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class THistoryForm;
}

namespace zentaro::history {

class HistoryTableModel;

// Asks where to export to: the file's path, empty when the user cancelled, and
// the file type chosen among filters in chosenFilter.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QStringList& filters, QString& chosenFilter)>;

// What the window lists: benchmark runs or stability tests.
enum class HistoryView { Runs, StabilityTests };

struct HistoryFormEnvironment {
    // The user's history; the window reads it when shown and after each change.
    std::shared_ptr<HistoryStore> store;
    // This machine's key, for the "this machine" filter and the change column.
    std::string machineKey;
    // The English name of the test type selected in the main window: the test
    // type the window opens with; empty or unknown for all of them.
    QString selectedTestType;
    // The JSON export's "product" and "version"; empty: the application's.
    std::string productName;
    std::string programVersion;
    // Null: the system's save dialog.
    SaveFileChooser chooseSaveFile;
    // What the window opens with.
    HistoryView view = HistoryView::Runs;
};

class THistoryForm : public QWidget {
    Q_OBJECT

public:
    explicit THistoryForm(HistoryFormEnvironment environment, QWidget* parent = nullptr);
    ~THistoryForm() override;

    // Reads the history again, keeping the filters: the main window calls it
    // after keeping a run.
    void Reload();
    // Lists runs or stability tests, as the "Show" choice does.
    void ShowView(HistoryView view);

private:
    void FilterChanged();
    void SelectionChanged();
    void ChartPointChosen(int series, int index);
    void ButtonDeleteClick();
    void ButtonExportClick();
    Filter CurrentFilter() const;
    std::vector<std::int64_t> SelectedIds() const;
    // The chart's point of a row's run, and the row of a point's; -1 when none.
    int PointOfRow(int row) const;
    int RowOfPoint(int index);
    QString DescribePoint(int index);
    void ShowStatus();
    bool StabilityShown() const;
    void ReloadStability(const Filter& filter);
    void StabilitySelectionChanged();
    std::vector<std::int64_t> SelectedStabilityIds() const;
    // The chart of the test at a row of the stability table; an empty chart for -1.
    void ShowSamples(int row);
    QString DescribeSample(int series, int index) const;

    std::unique_ptr<Ui::THistoryForm> ui;
    HistoryFormEnvironment env_;
    HistoryTableModel* model_ = nullptr;
    std::vector<RunPoint> points_;
    std::vector<StabilityTest> stability_; // the stability table's rows, without samples
    // The shown test's samples, and for each chart series the sample of each point.
    std::vector<SustainedSample> samples_;
    std::vector<std::vector<std::size_t>> sampleOfPoint_;
    std::int64_t samplesOf_ = 0;     // the id of the test whose samples are shown; 0: none
    bool stabilityReadOnly_ = false; // a newer version's history: nothing is deleted
    QString fault_;                  // the window's own calls' (chart, delete) last failure
};

} // namespace zentaro::history
