#include "settings/settingsbackend.h"

#include <QDir>
#include <QSettings>

namespace zentaro::settings {

namespace {

// The registry through Qt's native format, as Qt keeps it for organisation and
// application under the current user.
class RegistryBackend final : public SettingsBackend {
public:
    RegistryBackend(const char* organisation, const char* application)
        : organisation_(QString::fromLatin1(organisation)),
          application_(QString::fromLatin1(application)) {}

    const QString& fileName() const override { return none_; }
    // There is no file beside which to keep it.
    QString lockFileName() const override {
        return QDir::temp().filePath(QStringLiteral("%1-%2.lock").arg(organisation_, application_));
    }

    std::optional<QVariant> Value(const QString& key) const override {
        const auto settings = Native();
        QVariant value = settings->value(key);
        if (settings->status() != QSettings::NoError)
            return std::nullopt;
        return value;
    }

    bool SetValue(const QString& key, const QString& value, QString&) override {
        const auto settings = Native();
        settings->setValue(key, value);
        settings->sync();
        return settings->status() == QSettings::NoError;
    }

    std::unique_ptr<QSettings> Native() const {
        auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    organisation_, application_);
        // The user's own values only, not the system-wide defaults Qt would add.
        settings->setFallbacksEnabled(false);
        return settings;
    }

private:
    QString organisation_;
    QString application_;
    QString none_;
};

} // namespace

// The registry: Qt's native format keeps a user's settings there on Windows.
OpenedBackend OpenUserSettings(const char* organisation, const char* application) {
    auto backend = std::make_unique<RegistryBackend>(organisation, application);
    OpenedBackend result;
    const auto native = backend->Native();
    // isWritable() creates the key, as opening the store should.
    result.opened = native->status() == QSettings::NoError && native->isWritable();
    if (!result.opened) {
        result.refused = true;
        result.reason = QStringLiteral("The settings cannot be opened.");
    }
    result.backend = std::move(backend);
    return result;
}

} // namespace zentaro::settings
