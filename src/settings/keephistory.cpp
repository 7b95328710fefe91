/*
 * Keeps the history switch as the integer 1 or 0; a missing or unparsable value reads as on, as
 * does any nonzero.
 */
#include "settings/keephistory.h"

namespace zentaro::settings {

namespace {
const QString kName = QStringLiteral("KeepResultsHistory");
}

bool KeepResultsHistory(const SettingsStore& store) {
    return store.ReadInteger(kName, 1) != 0;
}

bool SetKeepResultsHistory(SettingsStore& store, bool on) {
    return store.WriteInteger(kName, on ? 1 : 0);
}

} // namespace zentaro::settings
