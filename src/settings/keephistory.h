#pragma once

#include "settings/settingsstore.h"

namespace zentaro::settings {

// The "Keep Results History" switch, kept as "KeepResultsHistory" (1 or 0) in
// the section every other setting lives in. On unless the user turned it off:
// a store that cannot be read keeps runs as a new installation does.
bool KeepResultsHistory(const SettingsStore& store);
// False when the choice could not be written; store.reason() says why.
bool SetKeepResultsHistory(SettingsStore& store, bool on);

} // namespace zentaro::settings
