// Processor facts and clock sampling: the logic with fakes, and whole machines
// through the platform's fixture trees.
#include "platform/registryvalues.h"
#include "support/fakemachine.h"
#include "sysinfo/clocksampler.h"
#include "sysinfo/machinefacts.h"
#include "sysinfo/processorinfo.h"

#include <QTest>
#include <deque>

using namespace zentaro;
using namespace zentaro::platform;
using namespace zentaro::sysinfo;
using zentaro::testing::FakeRegistry;
using zentaro::testing::FakeSystemInfo;

namespace {

// The number beside a speed text is the one the text shows, and there is none
// beside "Unknown".
template <typename Number> QString SpeedOf(const std::optional<Number>& mhz) {
    // Formats through the same MhzText the code under test uses, so comparing SpeedOf(x) with the
    // expected text checks that the number and the text agree: a present value must print as the
    // expected text, and an empty one must go with "Unknown".
    return mhz ? QString::fromStdString(MhzText(*mhz)) : QString("Unknown");
}

// Hands out scripted samples; -1 once the script runs out.
class ScriptedClock : public ClockSpeedSource {
public:
    // Consumed from the front, one per query; each test fills the script before handing the clock
    // to the code under test.
    std::deque<int> samples;
    // Counts every query, including those made after the script ran out, so a test can check that
    // sampling stopped asking.
    int calls = 0;
    int QueryCurrentClockSpeed() noexcept override {
        ++calls;
        // Once the script is used up, every further query reports -1, so a script shorter than the
        // ticks ends in a failure.
        if (samples.empty())
            return -1;
        const int s = samples.front();
        samples.pop_front();
        return s;
    }
};

// Joins the fixture name to the ZENTARO_TEST_DATA literal at compile time; a name with no tree
// behind it, as in the "missing" row, gives a path that does not exist.
QString Machine(const char* name) {
    return QStringLiteral(ZENTARO_TEST_DATA "/machines/") + name;
}

} // namespace

class TestSysinfo : public QObject {
    Q_OBJECT

private slots:
    void cpuInfo_data();
    void cpuInfo();
    void wrongTypeEscapesAndClosesTheKey_data();
    void wrongTypeEscapesAndClosesTheKey();
    void architecture_data();
    void architecture();
    void sampling_data();
    void sampling();
    void machines_data();
    void machines();
    void factsSurviveABrokenKey();
};

// An invalid QVariant leaves that value out of the fake registry. The rows show that the name
// passes through unchanged, blanks and empty text included, that the speed covers the whole 32-bit
// range, and that a missing key gives "Unknown" for both facts even when values were set.
void TestSysinfo::cpuInfo_data() {
    QTest::addColumn<bool>("keyExists");
    QTest::addColumn<QVariant>("name");  // invalid: no value
    QTest::addColumn<QVariant>("speed"); // invalid: no value
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<QString>("speedText");
    QTest::newRow("both") << true << QVariant("Some CPU @ 3.60GHz") << QVariant(3600u)
                          << "Some CPU @ 3.60GHz"
                          << "3600 MHz";
    QTest::newRow("blanks unchanged")
        << true << QVariant("  Some  CPU ") << QVariant(1u) << "  Some  CPU "
        << "1 MHz";
    QTest::newRow("empty name") << true << QVariant("") << QVariant(0u) << ""
                                << "0 MHz";
    // The speed is still read without a name, so the two values are read independently.
    QTest::newRow("no name") << true << QVariant() << QVariant(12000u) << "Unknown"
                             << "12000 MHz";
    QTest::newRow("no speed") << true << QVariant("X") << QVariant() << "X"
                              << "Unknown";
    QTest::newRow("largest speed") << true << QVariant("X") << QVariant(4294967295u) << "X"
                                   << "4294967295 MHz";
    // With keyExists false, the values set above are never seen.
    QTest::newRow("no key") << false << QVariant("X") << QVariant(1u) << "Unknown"
                            << "Unknown";
}

// Fills a fake registry from the row, reads it, and checks the text and the number of each fact
// against each other through SpeedOf.
void TestSysinfo::cpuInfo() {
    QFETCH(bool, keyExists);
    QFETCH(QVariant, name);
    QFETCH(QVariant, speed);
    QFETCH(QString, nameText);
    QFETCH(QString, speedText);
    FakeRegistry registry;
    registry.keyExists = keyExists;
    if (name.isValid())
        registry.values["ProcessorNameString"] = name.toString().toStdString();
    // The speed is stored as uint32_t; the wrong-type test below shows that the same value stored
    // as text makes the read throw.
    if (speed.isValid())
        registry.values["~MHz"] = std::uint32_t(speed.toUInt());
    const CpuInfo info = GetCPUInfo(registry);
    QCOMPARE(QString::fromStdString(info.name), nameText);
    QCOMPARE(QString::fromStdString(info.baseSpeed), speedText);
    QCOMPARE(SpeedOf(info.baseMhz), speedText);
    // openKeys back at 0 means every key the reader opened was closed again, on the paths with
    // missing values as well.
    QCOMPARE(registry.openKeys, 0);
}

// Each row breaks one value and keeps the other well typed, so that either read on its own has to
// raise.
void TestSysinfo::wrongTypeEscapesAndClosesTheKey_data() {
    QTest::addColumn<bool>("nameIsNumber");
    QTest::newRow("number for the name") << true;
    QTest::newRow("text for the speed") << false;
}

// A value of the wrong type is not turned into "Unknown". GetCPUInfo throws RegistryError, and
// openKeys back at 0 shows the key was closed while the exception left.
void TestSysinfo::wrongTypeEscapesAndClosesTheKey() {
    QFETCH(bool, nameIsNumber);
    FakeRegistry registry;
    if (nameIsNumber) {
        registry.values["ProcessorNameString"] = std::uint32_t(5);
        registry.values["~MHz"] = std::uint32_t(3600);
    } else {
        registry.values["ProcessorNameString"] = std::string("X");
        registry.values["~MHz"] = std::string("3600");
    }
    // Fails if nothing is thrown or if an exception of another type comes out.
    QVERIFY_THROWS_EXCEPTION(RegistryError, GetCPUInfo(registry));
    QCOMPARE(registry.openKeys, 0);
}

// Only codes 0, 5 and 9 get a word; Itanium, ARM64 and any other code read "Unknown".
void TestSysinfo::architecture_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("word");
    QTest::newRow("x86") << 0 << "x86";
    QTest::newRow("ARM") << 5 << "ARM";
    QTest::newRow("Itanium") << 6 << "Unknown";
    QTest::newRow("x64") << 9 << "x64";
    QTest::newRow("ARM64") << 12 << "Unknown";
    QTest::newRow("unknown") << 0xFFFF << "Unknown";
}

void TestSysinfo::architecture() {
    QFETCH(int, code);
    QFETCH(QString, word);
    FakeSystemInfo system;
    // The thread count, 16, comes back as the text "16" whatever the architecture.
    system.info = {std::uint16_t(code), 16};
    const ArchitectureInfo a = ShowSystemCPUArchitecture(system);
    QCOMPARE(QString::fromStdString(a.architecture), word);
    QCOMPARE(a.threads, std::string("16"));
}

// Not sampled -> showing -> stopped; 0 is a sample; the first failure is final.
void TestSysinfo::sampling_data() {
    QTest::addColumn<QList<int>>("script");
    // Because the loop below stops as soon as the timer goes off, this is an upper bound. For
    // "fails at once", the first Sample() already gets -1 and stops the timer, so none of the 3
    // ticks runs and only 1 query is made.
    QTest::addColumn<int>("ticks"); // calls of Sample() after the first
    QTest::addColumn<int>("queries");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("timer");
    QTest::newRow("fails at once") << QList<int>{-1} << 3 << 1 << false << "Unknown" << false;
    // A reading of 0 is shown as "0 MHz" and keeps the timer running; it is not treated as a
    // failure.
    QTest::newRow("zero is a sample") << QList<int>{0} << 0 << 1 << true << "0 MHz" << true;
    // Three samples in three calls, with the last one, 800, shown, so each sample replaces the one
    // before it.
    QTest::newRow("keeps sampling")
        << QList<int>{4190, 4200, 800} << 2 << 3 << true << "800 MHz" << true;
    // 4190 and 4200 are shown, then -1 stops the sampler after two of the five ticks allowed. The
    // 5000 is never asked for (3 queries), and 4200 stays on show.
    QTest::newRow("later failure keeps the last value")
        << QList<int>{4190, 4200, -1, 5000} << 5 << 3 << true << "4200 MHz" << false;
}

// Before any Sample() the sampler is NotSampled, with the row hidden, the timer on and the text
// "Unknown".
void TestSysinfo::sampling() {
    QFETCH(QList<int>, script);
    QFETCH(int, ticks);
    QFETCH(int, queries);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QFETCH(bool, timer);
    ScriptedClock clock;
    clock.samples.assign(script.begin(), script.end());
    ClockSampler sampler(clock);
    QCOMPARE(sampler.state(), ClockSampler::State::NotSampled);
    QVERIFY(!sampler.rowVisible() && sampler.timerEnabled());
    QCOMPARE(sampler.valueText(), std::string("Unknown"));

    sampler.Sample(); // during the window's creation
    // The timerEnabled check stands in for a stopped timer, which would fire no more ticks.
    for (int i = 0; i < ticks && sampler.timerEnabled(); ++i)
        sampler.Sample();
    QCOMPARE(clock.calls, queries);
    QCOMPARE(sampler.rowVisible(), visible);
    QCOMPARE(QString::fromStdString(sampler.valueText()), text);
    QCOMPARE(SpeedOf(sampler.valueMhz()), text);
    QCOMPARE(sampler.timerEnabled(), timer);
    // Timer on goes with Showing, timer off with Stopped, in every row.
    QCOMPARE(sampler.state(), !timer ? ClockSampler::State::Stopped : ClockSampler::State::Showing);
    if (!timer) { // stopped is final: no further query, nothing changes
        // After stopping, Sample() reports false without querying the clock again.
        QVERIFY(!sampler.Sample());
        QCOMPARE(clock.calls, queries);
        QCOMPARE(QString::fromStdString(sampler.valueText()), text);
    }
}

// Whole machines through the Linux sources: each fact and where it came from.
void TestSysinfo::machines_data() {
    // The first four rows show which source supplies each fact (see the comment above each row).
    // The last two show that an unreadable or absent tree gives "Unknown" everywhere.
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("baseSpeed");
    QTest::addColumn<QString>("currentSpeed");
    // base_frequency; scaling_cur_freq
    QTest::newRow("Intel desktop with cpufreq") << "intel-desktop"
                                                << "Intel(R) Core(TM) i7-10700K CPU @ 3.80GHz"
                                                << "3800 MHz"
                                                << "4700 MHz";
    // CPPC nominal_freq; the name's trailing blanks as the kernel gives them
    QTest::newRow("AMD desktop with CPPC") << "amd-cppc"
                                           << "AMD Ryzen 7 5800X 8-Core Processor            "
                                           << "3800 MHz"
                                           << "2200 MHz";
    // No model name and no rated speed: only the current one
    QTest::newRow("ARM board") << "arm-board"
                               << "Unknown"
                               << "Unknown"
                               << "1500 MHz";
    // cpu MHz for both
    QTest::newRow("virtual machine") << "vm"
                                     << "Intel(R) Xeon(R) Processor"
                                     << "2600 MHz"
                                     << "2600 MHz";
    QTest::newRow("unreadable cpuinfo") << "unreadable"
                                        << "Unknown"
                                        << "Unknown"
                                        << "Unknown";
    QTest::newRow("no such root") << "missing"
                                  << "Unknown"
                                  << "Unknown"
                                  << "Unknown";
}

// The registry and clock sources are the platform's real ones, built over the fixture root; only
// the system info is faked, so architecture and threads are the same in every row.
void TestSysinfo::machines() {
    QFETCH(QString, machine);
    QFETCH(QString, name);
    QFETCH(QString, baseSpeed);
    QFETCH(QString, currentSpeed);
    const std::string root = Machine(qPrintable(machine)).toStdString();
    const auto registry = CreateSystemRegistry(root);
    const auto clock = CreateClockSpeedSource(root);
    FakeSystemInfo system;
    system.info = {kArchitectureAmd64, 8};
    const MachineFacts f = CollectMachineFacts(*registry, system, *clock);
    QCOMPARE(QString::fromStdString(f.cpuName), name);
    QCOMPARE(QString::fromStdString(f.baseSpeed), baseSpeed);
    QCOMPARE(QString::fromStdString(f.currentSpeed), currentSpeed);
    QCOMPARE(SpeedOf(f.baseSpeedMhz), baseSpeed);
    QCOMPARE(SpeedOf(f.currentSpeedMhz), currentSpeed);
    QCOMPARE(f.architecture, std::string("x64"));
    QCOMPARE(f.threads, 8u);
    // The error stays empty even for "unreadable" and "missing": files that can't be read count as
    // absent facts, not as failures.
    QVERIFY(f.error.empty());
}

// The wrong-typed name that makes GetCPUInfo throw is caught inside CollectMachineFacts. The
// registry facts become "Unknown" and error is set, while the architecture and current speed are
// still taken from their own sources.
void TestSysinfo::factsSurviveABrokenKey() {
    FakeRegistry registry;
    registry.values["ProcessorNameString"] = std::uint32_t(5);
    FakeSystemInfo system;
    system.info = {kArchitectureIntel, 2};
    ScriptedClock clock;
    clock.samples = {1234};
    const MachineFacts f = CollectMachineFacts(registry, system, clock);
    QCOMPARE(f.cpuName, std::string("Unknown"));
    QCOMPARE(f.baseSpeed, std::string("Unknown"));
    QVERIFY(!f.baseSpeedMhz);
    QVERIFY(!f.error.empty());
    QCOMPARE(f.architecture, std::string("x86"));
    QCOMPARE(f.currentSpeed, std::string("1234 MHz"));
    QCOMPARE(f.currentSpeedMhz, std::optional<int>(1234));
}

// Runs the slots without creating an application object; nothing in these tests shows a widget.
QTEST_APPLESS_MAIN(TestSysinfo)
#include "test_sysinfo.moc"
