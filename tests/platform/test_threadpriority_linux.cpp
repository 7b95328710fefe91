#include "platform/threadpriority.h"

#include <QTest>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

int NiceOf(pid_t thread) {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

pid_t ThisThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

} // namespace

class TestThreadPriority : public QObject {
    Q_OBJECT

private slots:
    void lowersOnlyTheCallingThread();
};

// A worker lowers itself; the thread that started it keeps its priority, as
// the window's thread must.
void TestThreadPriority::lowersOnlyTheCallingThread() {
    const int mine = NiceOf(ThisThread());
    int before = 0;
    int after = 0;
    bool lowered = false;
    std::thread worker([&] {
        before = NiceOf(ThisThread());
        lowered = zentaro::platform::LowerCurrentThreadPriority();
        after = NiceOf(ThisThread());
    });
    worker.join();
    // At the weakest priority already there is no step left to take.
    if (before >= 19)
        QSKIP("the test runs at the lowest priority already");
    QVERIFY(lowered);
    QCOMPARE(after, std::min(before + 2, 19));
    QCOMPARE(NiceOf(ThisThread()), mine);
}

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "test_threadpriority_linux.moc"
