#include "platform/files.h"
#include "settings/settingsbackend.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

namespace zentaro::settings {

namespace {

// A line as QSettings writes them; anything else would be lost when the file is
// written again, so a file holding one is taken for another program's.
bool IsSettingsLine(QByteArray line) {
    line = line.trimmed();
    return line.isEmpty() || (line.startsWith('[') && line.endsWith(']')) || line.contains('=');
}

// The lines that carry something, each key with the section it stands in, in an
// order of their own: Qt sorts sections and keys, and blank lines, line ends and a
// last line without one carry nothing.
QList<QByteArray> MeaningfulLines(const QByteArray& content) {
    QList<QByteArray> lines;
    QByteArray section;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith('[')) {
            section = line;
            lines.append(section);
        } else {
            lines.append(section + '\n' + line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Qt's own reading and writing of the format, on a private copy of the contents:
// QSettings never touches the real file, which is only read and replaced here.
class Scratch {
public:
    explicit Scratch(const QByteArray& content) {
        if (!dir_.isValid())
            return;
        QFile copy(dir_.filePath(QStringLiteral("Zentaro.conf")));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size())
            return;
        copy.close();
        settings_ = std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
        settings_->setFallbacksEnabled(false);
        if (settings_->status() != QSettings::NoError) {
            settings_.reset();
            unreadable_ = true;
        }
    }
    // Qt could not read the copy as settings (rather than there being no copy).
    bool unreadable() const { return unreadable_; }
    QSettings* settings() const { return settings_.get(); }
    std::optional<QByteArray> Contents() {
        settings_->sync();
        if (settings_->status() != QSettings::NoError)
            return std::nullopt;
        QFile copy(settings_->fileName());
        if (!copy.open(QIODevice::ReadOnly))
            return std::nullopt;
        return copy.readAll();
    }
    // Whether Qt writes the contents back with every line as it was: a comment, a
    // quoted value, a key outside any section would come back as something else.
    bool WrittenBackAsItWas(const QByteArray& content) {
        // A value set and then removed makes Qt write the whole file, twice.
        const QString probe = QStringLiteral("zentaro-round-trip");
        settings_->setValue(probe, 1);
        if (!Contents())
            return false;
        settings_->remove(probe);
        const std::optional<QByteArray> written = Contents();
        return written && MeaningfulLines(*written) == MeaningfulLines(content);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    bool unreadable_ = false;
};

// The settings file in Qt's hands, on a private copy (empty when there is no
// file): nothing, with the reason, when the name holds something the store must
// not use, read or rewrite. verified: contents known to come back as they were,
// kept so that the round trip, two writes to the disk, is made once per contents.
std::unique_ptr<Scratch> Load(const QString& file, QString& reason,
                              std::optional<QByteArray>& verified) {
    const std::optional<QByteArray> bytes = ReadIfRegular(file, reason);
    if (!bytes)
        return nullptr;
    for (const QByteArray& line : bytes->split('\n')) {
        if (!IsSettingsLine(line)) {
            reason = QStringLiteral("holds lines that are not settings");
            return nullptr;
        }
    }
    auto scratch = std::make_unique<Scratch>(*bytes);
    if (!scratch->settings()) {
        reason = scratch->unreadable()
                     ? QStringLiteral("holds lines that are not settings")
                     : QStringLiteral("cannot be read: there is no room for a private copy");
        return nullptr;
    }
    if (!bytes->isEmpty() && bytes != verified) {
        if (!scratch->WrittenBackAsItWas(*bytes)) {
            reason = QStringLiteral("holds lines this program would not write back as they are");
            return nullptr;
        }
        verified = bytes;
    }
    return scratch;
}

QString Quoted(const QString& file) {
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(file));
}

// The file is read afresh for every value and replaced as a whole for every write.
class FileBackend final : public SettingsBackend {
public:
    explicit FileBackend(QString file) : file_(std::move(file)) {}

    const QString& fileName() const override { return file_; }
    QString lockFileName() const override { return file_ + QStringLiteral(".lock"); }

    std::optional<QVariant> Value(const QString& key) const override {
        // Read afresh: another copy of the program may have written since.
        QString why;
        const std::unique_ptr<Scratch> scratch = Load(file_, why, verified_);
        if (!scratch)
            return std::nullopt;
        return scratch->settings()->value(key);
    }

    bool SetValue(const QString& key, const QString& value, QString& reason) override {
        // The file as it is now, so that what others wrote meanwhile stays.
        QString why;
        const std::unique_ptr<Scratch> scratch = Load(file_, why, verified_);
        if (!scratch) {
            reason = QStringLiteral("The settings file %1 %2; it is left as it is.")
                         .arg(Quoted(file_), why);
            return false;
        }
        scratch->settings()->setValue(key, value);
        const std::optional<QByteArray> updated = scratch->Contents();
        if (!updated) {
            reason = QStringLiteral("The settings file %1 cannot be written.").arg(Quoted(file_));
            return false;
        }
        // A link to a regular file (Load saw to that) stays; the file it leads to is
        // replaced, by a new file in its own folder renamed over it.
        const QString canonical = QFileInfo(file_).canonicalFilePath();
        QSaveFile out(canonical.isEmpty() ? file_ : canonical);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly) || out.write(*updated) != updated->size() ||
            !out.commit()) {
            reason = QStringLiteral("The settings file %1 cannot be written: %2")
                         .arg(Quoted(file_), out.errorString());
            return false;
        }
        verified_ = *updated; // as Qt writes it
        return true;
    }

    // Looks at what the name holds before anything reads it as settings, then
    // whether the file, or the regular file a link leads to, can be replaced.
    void Open(OpenedBackend& result) {
        QString why;
        if (!Load(file_, why, verified_)) {
            result.refused = true;
            result.reason = QStringLiteral("The settings file %1 %2; it is left as it is.")
                                .arg(Quoted(file_), why);
            return;
        }
        const QString canonical = QFileInfo(file_).canonicalFilePath();
        const QFileInfo target(canonical.isEmpty() ? file_ : canonical);
        const QString folder = target.absolutePath();
        if (!QDir().mkpath(folder)) {
            result.reason = QStringLiteral("The folder %1 cannot be created.").arg(Quoted(folder));
            return;
        }
        if (!QFileInfo(folder).isWritable() || (target.exists() && !target.isWritable())) {
            result.refused = target.exists();
            result.reason =
                QStringLiteral("The settings file %1 cannot be written.").arg(Quoted(file_));
            return;
        }
        result.opened = true;
    }

private:
    QString file_;
    // The file's last contents known to come back from Qt as they were.
    mutable std::optional<QByteArray> verified_;
};

} // namespace

std::optional<QByteArray> ReadIfRegular(const QString& file, QString& reason) {
    const QFileInfo info(file);
    if (!info.exists()) {
        if (!info.isSymLink())
            return QByteArray();
        reason = QStringLiteral("is a link that leads nowhere");
        return std::nullopt;
    }
    platform::FileReadFailure why;
    const std::optional<std::string> content = platform::ReadRegularFile(
        file.toStdString(), std::size_t(SettingsStore::kMaxFileBytes), why);
    if (!content) {
        switch (why.kind) {
        case platform::FileReadFailure::Kind::NotRegular:
            reason = QStringLiteral("is not a regular file");
            break;
        case platform::FileReadFailure::Kind::TooLarge:
            reason =
                QStringLiteral("is larger than %1 KiB").arg(SettingsStore::kMaxFileBytes / 1024);
            break;
        default:
            reason = QStringLiteral("cannot be read: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(why.error)));
        }
        return std::nullopt;
    }
    return QByteArray::fromStdString(*content);
}

OpenedBackend OpenSettingsFile(const QString& file) {
    auto backend = std::make_unique<FileBackend>(file);
    OpenedBackend result;
    backend->Open(result);
    result.backend = std::move(backend);
    return result;
}

} // namespace zentaro::settings
