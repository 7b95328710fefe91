#include "platform/settingslocation.h"
#include "settings/settingsbackend.h"

namespace zentaro::settings {

// A file where the platform layer says the system keeps it. Only the place is
// asked for: a native QSettings would read the file as it is made, before the
// store has looked at what the name holds.
OpenedBackend OpenUserSettings(const char* organisation, const char* application) {
    const platform::SettingsLocation place =
        platform::UserSettingsLocation(organisation, application);
    return OpenSettingsFile(QString::fromStdString(place.file));
}

} // namespace zentaro::settings
