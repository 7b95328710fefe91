// Linked into every test program of the Windows build. A Windows program
// without a console sends QtTest's report and Qt's messages to the debugger,
// where nobody reads them under Wine (which also hands on no QT_ variable of
// its caller): the report goes to the standard streams instead, set before
// QtTest starts.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool kReportOnStandardStreams = qputenv("QT_FORCE_STDERR_LOGGING", "1");
} // namespace
