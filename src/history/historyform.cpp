#include "historyform.h"

#include "history/historystore.h"

namespace zentaro::history {

THistoryForm::THistoryForm(HistoryFormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(std::move(environment)) {
    setWindowTitle(QStringLiteral("Results History"));
    setAttribute(Qt::WA_DeleteOnClose);
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::Reload() {}

} // namespace zentaro::history
