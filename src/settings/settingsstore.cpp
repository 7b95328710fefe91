/*
 * Opens a back end, either the user's own store or a named file, and reads and writes named values
 * in the "Settings/" section through it. Open copies the back end's opened, refused and reason
 * flags into the store. While the store is not opened, every read gives its default and every
 * write fails. Integers are kept as decimal text and parsed back by ParseDecimal.
 */
#include "settings/settingsstore.h"

#include "settings/settingsbackend.h"

#include <limits>

namespace zentaro::settings {

namespace {

const QString kSection = QStringLiteral("Settings/");
const char* const kOrganisation = "KESTRIX";
const char* const kApplication = "Zentaro";

} // namespace

SettingsStore::SettingsStore() = default;
SettingsStore::~SettingsStore() = default;

std::unique_ptr<SettingsStore> SettingsStore::Open(const QString& file) {
    OpenedBackend opening =
        file.isEmpty() ? OpenUserSettings(kOrganisation, kApplication) : OpenSettingsFile(file);
    // Built with new because the constructor is private.
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->backend_ = std::move(opening.backend);
    store->opened_ = opening.opened;
    store->refused_ = opening.refused;
    store->reason_ = opening.reason;
    return store;
}

const QString& SettingsStore::fileName() const {
    return backend_->fileName();
}

QString SettingsStore::lockFileName() const {
    return backend_->lockFileName();
}

bool SettingsStore::lockFileUsable() const {
    QString why;
    // A name that holds nothing reads as empty contents, so it also counts as usable.
    return ReadIfRegular(lockFileName(), why).has_value();
}

QString SettingsStore::ReadString(const QString& name, const QString& defaultValue) const {
    if (!opened_)
        return defaultValue;
    const std::optional<QVariant> value = backend_->Value(kSection + name);
    // Only a string value counts; a value of any other type reads as the default.
    if (!value || value->typeId() != QMetaType::QString)
        return defaultValue;
    return value->toString();
}

int SettingsStore::ReadInteger(const QString& name, int defaultValue) const {
    int value = 0;
    // A missing value gives an empty string, which fails to parse, so the default comes back.
    return ParseDecimal(ReadString(name, QString()), value) ? value : defaultValue;
}

bool SettingsStore::WriteString(const QString& name, const QString& value) {
    if (!opened_)
        return false;
    // A failed write can leave its reason in reason_, where reason() reports it.
    return backend_->SetValue(kSection + name, value, reason_);
}

bool SettingsStore::WriteInteger(const QString& name, int value) {
    return WriteString(name, QString::number(value));
}

bool ParseDecimal(const QString& text, int& value) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        ++i;
    if (i == text.size())
        return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Stopping at INT_MAX + 1 keeps the long long from overflowing while still letting
        // "-2147483648" through, since its magnitude is one above INT_MAX.
        if (magnitude > 1LL + std::numeric_limits<int>::max())
            return false;
    }
    const long long signed_ = negative ? -magnitude : magnitude;
    if (signed_ < std::numeric_limits<int>::min() || signed_ > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signed_);
    return true;
}

} // namespace zentaro::settings
