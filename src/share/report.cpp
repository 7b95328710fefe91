/*
 * Builds a saved text report of a run: a file name from the product and the date, a date-time line
 * in the user's locale, the report's lines and the bytes written to disk. ReportLines takes
 * ReportDateTime's result as its second line. ReportText ends every line with CRLF, and SavedBytes
 * turns any kind of line break into CRLF before encoding as UTF-8.
 */
#include "share/report.h"

namespace zentaro::share {

namespace {

// The locale's long time pattern without its time-zone fields ("t"), which a
// report of the local time does not need. Quoted literal text is kept.
QString TimeWithoutZone(const QString& pattern) {
    QString out;
    bool quoted = false;
    for (const QChar c : pattern) {
        // A quote flips the state and is copied too, so quoted text survives: "HH:mm:ss t" becomes
        // "HH:mm:ss " and, once trimmed, "HH:mm:ss".
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString SuggestedFilePath(const QString& folder, const QString& product, const QDateTime& now) {
    // An empty or all-space product falls back to the program's name.
    QString name = product.trimmed().isEmpty() ? QStringLiteral("Zentaro") : product.trimmed();
    // The product comes from the version block: nothing in it may reach
    // another folder.
    for (const QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u':')})
        name.replace(c, u'_');
    // A product of "A: B" becomes "A_ B", then a space, the year-month-day date and ".txt".
    name += u' ' + now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString ReportDateTime(const QDateTime& now, const QLocale& locale) {
    QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime time = now.time();
    // A time of exactly midnight gives the date alone.
    if (time == QTime(0, 0))
        return date;
    return date + u' ' +
           locale.toString(time, TimeWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QStringList ReportLines(const ReportSource& s, const QString& dateTime) {
    QStringList lines = {
        s.appTitle + u' ' + s.appVersion,
        dateTime,
        QString(),
        QStringLiteral("CPU Name: ") + s.cpuName,
        QStringLiteral("Architecture: ") + s.architecture,
        QStringLiteral("Threads: ") + s.threads,
        QStringLiteral("Base Speed: ") + s.baseSpeed,
        QStringLiteral("Current Speed: ") + s.currentSpeed,
        QString(),
        QStringLiteral("Elapsed Time: ") + s.elapsed,
        QStringLiteral("Single-Core: ") + s.singleCore,
        QStringLiteral("Multi-Core: ") + s.multiCore,
    };
    // The blank separator and the warning lines appear only when there is at least one warning.
    if (!s.warnings.isEmpty()) {
        lines << QString();
        for (const QString& warning : s.warnings)
            lines << QStringLiteral("Warning: ") + warning;
    }
    return lines;
}

QString ReportText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray SavedBytes(const QString& text) {
    QString normalised = text;
    // Done first; otherwise the lone-CR step would turn each CRLF into two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    normalised.replace(QChar::ParagraphSeparator, u'\n');
    normalised.replace(QChar::LineSeparator, u'\n');
    normalised.replace(u'\n', QStringLiteral("\r\n"));
    return normalised.toUtf8(); // no byte-order mark
}

} // namespace zentaro::share
