#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace zentaro::settings {

// Where a SettingsStore keeps its values. Every build has the file back end
// (settingsfile.cpp); the user's own store is the one the system keeps per-user
// settings in, chosen when the program is built: a file where the platform
// layer names it (usersettings_file.cpp), or the registry on Windows
// (settingsregistry.cpp).
class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // The settings file as named (a link stays a link); empty when there is none.
    virtual const QString& fileName() const = 0;
    // The lock file that copies of the program share to change values together.
    virtual QString lockFileName() const = 0;
    // The value stored under key (section and name); nothing when it cannot be read.
    virtual std::optional<QVariant> Value(const QString& key) const = 0;
    // False when the value could not be written; reason is then set where there
    // is one to give, and left as it was otherwise.
    virtual bool SetValue(const QString& key, const QString& value, QString& reason) = 0;
};

// A back end as opened: opened and refused as SettingsStore tells them, reason
// why it is not open. The back end is there even when it is not open.
struct OpenedBackend {
    std::unique_ptr<SettingsBackend> backend;
    bool opened = false;
    bool refused = false;
    QString reason;
};

// An INI file of the store's own format, created when missing.
OpenedBackend OpenSettingsFile(const QString& file);

// The user's own store, where the system keeps the program's per-user settings.
OpenedBackend OpenUserSettings(const char* organisation, const char* application);

// What a name holds, as far as a regular file of at most
// SettingsStore::kMaxFileBytes: its contents, empty when there is nothing;
// nothing (with the reason) when the name holds something else. Never waits on
// what it finds, nor reads much of it.
std::optional<QByteArray> ReadIfRegular(const QString& file, QString& reason);

} // namespace zentaro::settings
