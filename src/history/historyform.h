#pragma once

// The "Results History" window: the kept runs, newest first, with filters, a
// chart of their speed over time, the difference of two chosen runs, deletion
// and export.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace zentaro::history {

class HistoryStore;

struct HistoryFormEnvironment {
    // The user's history; the window reads it when shown and after each change.
    std::shared_ptr<HistoryStore> store;
    // This machine's key, for the "this machine" filter and the change column.
    std::string machineKey;
    // The English name of the test type selected in the main window.
    QString selectedTestType;
};

class THistoryForm : public QWidget {
    Q_OBJECT

public:
    explicit THistoryForm(HistoryFormEnvironment environment, QWidget* parent = nullptr);
    ~THistoryForm() override;

    // Reads the history again: the main window calls it after keeping a run.
    void Reload();

private:
    HistoryFormEnvironment env_;
};

} // namespace zentaro::history
