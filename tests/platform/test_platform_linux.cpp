// The Linux sources behind the platform interfaces: ELF version sections, the
// processor key built from /proc and /sys, the clock, the system information,
// whole-file reads and the program's own file.
#include "platform/clockspeed.h"
#include "platform/datafolders.h"
#include "platform/files.h"
#include "platform/kernelrelease.h"
#include "platform/linux/elfsection.h"
#include "platform/linux/systeminfo_linux.h"
#include "platform/linux/versionresource_linux.h"
#include "platform/processortopology.h"
#include "platform/registry.h"
#include "platform/temperature.h"
#include "platform/versionblock.h"
#include "support/elffixture.h"
#include "support/filetree.h"
#include "support/oddfiles.h"

#include <QTest>
#include <cerrno>
#include <cmath>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace zentaro;
using namespace zentaro::platform;
using Bytes = std::vector<std::uint8_t>;

using zentaro::testing::BuildTree;
using zentaro::testing::WriteText;

namespace {

// One translation and one string table with a single CompanyName value. versionSection compares
// read-back bytes with a second call, so two builds must give the same bytes.
Bytes SmallBlock() {
    versionblock::Contents c;
    c.translations = {{0x0409, 0x04B0}};
    c.tables = {{"040904b0", {{"CompanyName", "KESTRIX"}}}};
    return *versionblock::Build(c);
}

// A file that cannot be opened yields a marker text that no expected contents equal, so it cannot
// pass as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

Bytes FromQByteArray(const QByteArray& a) {
    return Bytes(a.begin(), a.end());
}

// The reader callback copies size bytes at offset, and answers false for any range not wholly
// inside the vector, so the finder sees the same limits as a real file.
std::optional<linux_impl::ElfSection> FindInMemory(const Bytes& file) {
    return linux_impl::FindElfSection(
        [&file](std::uint64_t offset, void* destination, std::size_t size) {
            // Comparing size with the bytes left after offset, not offset + size with the length,
            // keeps a huge offset or size from wrapping round and passing.
            if (offset > file.size() || size > file.size() - offset)
                return false;
            std::memcpy(destination, file.data() + offset, size);
            return true;
        },
        file.size(), linux_impl::kVersionSection);
}

} // namespace

class TestPlatformLinux : public QObject {
    Q_OBJECT

private slots:
    void versionSection_data();
    void versionSection();
    void damagedElf();
    void processorKey_data();
    void processorKey();
    void otherKeysDoNotExist();
    void clockReadsAfresh();
    void kilohertzNearTheLimits_data();
    void kilohertzNearTheLimits();
    void specialMachineFiles_data();
    void specialMachineFiles();
    void readRegularFile_data();
    void readRegularFile();
    void writeNewFile_data();
    void writeNewFile();
    void systemFolders_data();
    void systemFolders();
    void runningImage();
    void architecture_data();
    void architecture();
    void affinityCount();
    void kernelRelease_data();
    void kernelRelease();
    void liveKernelRelease();
    void physicalCores_data();
    void physicalCores();
    void temperature_data();
    void temperature();
    void temperatureReadsAfresh();

private:
    // Each test function and data row gets its own folder, so a tree written for one row is never
    // seen by another.
    QString Root() const {
        return tmp_.filePath(QTest::currentTestFunction() + QString("-") + QTest::currentDataTag());
    }
    // Shared by all test functions and removed with the test object.
    QTemporaryDir tmp_;
};

// Size and contents of the version section, and the error code when there is none.
void TestPlatformLinux::versionSection_data() {
    QTest::addColumn<QByteArray>("contents"); // of the file; "<missing>", "<folder>" special
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("error");
    const Bytes block = SmallBlock();
    // The other file's section name differs only by a trailing s, so the finder must match the
    // whole name and not a prefix.
    const Bytes elf = testing::MakeElfWithSection(".zentaro_version", block);
    const QByteArray elfBytes(reinterpret_cast<const char*>(elf.data()), int(elf.size()));
    const Bytes other = testing::MakeElfWithSection(".zentaro_versions", block);
    QTest::newRow("block") << elfBytes << int(block.size()) << 0;
    QTest::newRow("other section name")
        << QByteArray(reinterpret_cast<const char*>(other.data()), int(other.size())) << 0
        << ENODATA;
    // A cut ELF expects ENODATA, as a file without the section does, while files that are no ELF
    // at all expect ENOEXEC.
    QTest::newRow("ELF cut inside its headers")
        << elfBytes.left(int(elf.size()) - 10) << 0 << ENODATA;
    // 64 bytes is the size of an ELF64 file header, so only that header is left.
    QTest::newRow("ELF header only") << elfBytes.left(64) << 0 << ENODATA;
    QTest::newRow("text file") << QByteArray("just some text, long enough to be an ELF header "
                                             "if it were one\n")
                               << 0 << ENOEXEC;
    QTest::newRow("empty file") << QByteArray() << 0 << ENOEXEC;
    QTest::newRow("missing file") << QByteArray("<missing>") << 0 << ENOENT;
    QTest::newRow("folder") << QByteArray("<folder>") << 0 << EISDIR;
    // A FIFO and a device expect ENOEXEC as well: neither is taken for an executable.
    QTest::newRow("FIFO") << QByteArray("<fifo>") << 0 << ENOEXEC;
    QTest::newRow("link to a device") << QByteArray("<device>") << 0 << ENOEXEC;
}

void TestPlatformLinux::versionSection() {
    QFETCH(QByteArray, contents);
    QFETCH(int, size);
    QFETCH(int, error);
    // The data tag names the file, so every row has its own path.
    const QString path = tmp_.filePath(QTest::currentDataTag());
    if (contents == "<folder>")
        QVERIFY(QDir().mkpath(path));
    else if (contents == "<fifo>")
        QVERIFY(testing::MakeFifo(path));
    else if (contents == "<device>")
        QVERIFY(testing::MakeDeviceLink(path));
    else if (contents != "<missing>")
        QVERIFY(testing::WriteFile(path.toStdString(), FromQByteArray(contents)));

    const auto resources = CreateVersionResource();
    // Codes start at -1 so that a call that never sets its code fails the comparison with 0.
    int sizeCode = -1;
    int readCode = -1;
    std::uint32_t blockSize = 0;
    bool read = false;
    // At least one byte, so the rows with size 0 still hand ReadBlock a buffer.
    Bytes buffer(std::max(size, 1));
    // Opening a FIFO for reading waits for a writer, so both calls run under the time limit and a
    // blocked read fails the row instead of hanging the run.
    QVERIFY(testing::FinishesInTime(
        [&] {
            blockSize = resources->BlockSize(path.toStdString(), sizeCode);
            read = resources->ReadBlock(path.toStdString(), buffer, readCode);
        },
        {path}));
    QCOMPARE(int(blockSize), size);
    QCOMPARE(sizeCode, error);
    // ReadBlock must fail exactly when there is no block, and report the same code as BlockSize.
    QCOMPARE(read, size > 0);
    QCOMPARE(readCode, error);
    if (size > 0) {
        QCOMPARE(buffer, SmallBlock());
        const auto company =
            resources->QueryValue(buffer, "\\StringFileInfo\\040904b0\\CompanyName");
        QVERIFY(company);
        QCOMPARE(versionblock::TextOf(*company), std::string("KESTRIX"));
    } else {
        // Every code the rows expect must have a message.
        QVERIFY(!resources->ErrorText(error).empty());
    }
}

// Section headers that point anywhere: the finder never reads outside the
// file and never hands out a section that is not all inside it.
void TestPlatformLinux::damagedElf() {
    const Bytes good = testing::MakeElfWithSection(".zentaro_version", SmallBlock());
    QVERIFY(FindInMemory(good));
    // A fixed seed damages the same bytes on every run, so a failing round can be replayed from
    // the number in the message.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        Bytes f = good;
        for (int d = 0; d < 1 + int(random() % 4); ++d) {
            const std::size_t at = random() % f.size();
            const int width = 1 << (random() % 4); // one field of 1 to 8 bytes
            // A third of the bytes become 0xFF, which drives offsets, sizes and counts toward
            // their largest values; the rest are random.
            for (int i = 0; i < width && at + i < f.size(); ++i)
                f[at + i] = random() % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(random());
        }
        // One round in four also truncates the file, so headers that were valid may now point past
        // its end.
        if (random() % 4 == 0)
            f.resize(random() % f.size());
        const auto s = FindInMemory(f);
        // The bound is checked by subtraction, as in FindInMemory, so the check itself cannot
        // overflow; finding no section always passes.
        QVERIFY2(!s || (s->offset <= f.size() && s->size <= f.size() - s->offset),
                 qPrintable(QString("round %1").arg(round)));
    }
}

// The processor key from odd /proc/cpuinfo and sysfs contents.
void TestPlatformLinux::processorKey_data() {
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QByteArray>("baseFrequency"); // kHz; empty: no file
    QTest::addColumn<QByteArray>("nominalFreq");   // MHz; empty: no file
    QTest::addColumn<QString>("name");             // "<none>": no value
    QTest::addColumn<int>("mhz");                  // -1: no value
    // Plain CPU at 2599.998 MHz rounds to 2600, the speed expected whenever neither sysfs file
    // gives a usable figure.
    const QByteArray vm = "processor\t: 0\nmodel name\t: Plain CPU\ncpu MHz\t\t: 2599.998\n\n";
    // The name keeps its inner and outer blanks, and 1000.4 rounds down to 1000.
    QTest::newRow("blanks kept as they stand")
        << QByteArray("processor\t: 0\nmodel name\t:   Odd  CPU  \ncpu MHz\t\t: 1000.4\n\n")
        << QByteArray() << QByteArray() << "  Odd  CPU  " << 1000;
    // 999.5 rounds up to 1000, and an empty model name still counts as a value.
    QTest::newRow("empty name, half rounds up")
        << QByteArray("processor\t: 0\nmodel name\t:\ncpu MHz\t\t: 999.5\n") << QByteArray()
        << QByteArray() << "" << 1000;
    // Only the first processor's block is read: its speed of 800 is taken, and the second block's
    // model name is not.
    QTest::newRow("name only in the second processor")
        << QByteArray("processor\t: 0\ncpu MHz\t\t: 800.000\n\nprocessor\t: 1\n"
                      "model name\t: Second\n\n")
        << QByteArray() << QByteArray() << "<none>" << 800;
    // A speed that is not a number leaves ~MHz absent while the name still stands.
    QTest::newRow("unreadable speed") << QByteArray("model name\t: A\ncpu MHz\t\t: fast\n\n")
                                      << QByteArray() << QByteArray() << "A" << -1;
    // 5000000000 MHz does not fit in 32 bits, so ~MHz is absent rather than cut down.
    QTest::newRow("speed beyond 32 bits")
        << QByteArray("model name\t: A\ncpu MHz\t\t: 5000000000.0\n") << QByteArray()
        << QByteArray() << "A" << -1;
    // base_frequency, in kHz, wins over nominal_freq: 3800000 kHz gives 3800.
    QTest::newRow("base frequency first")
        << vm << QByteArray("3800000\n") << QByteArray("3700\n") << "Plain CPU" << 3800;
    // 2899500 kHz is 2899.5 MHz, which rounds up to 2900.
    QTest::newRow("base frequency rounds")
        << vm << QByteArray("2899500\n") << QByteArray() << "Plain CPU" << 2900;
    // A base frequency of zero counts as absent, so nominal_freq's 3700 is taken.
    QTest::newRow("zero base frequency falls through")
        << vm << QByteArray("0\n") << QByteArray("3700\n") << "Plain CPU" << 3700;
    // With no base frequency and an unreadable nominal_freq, cpuinfo's 2599.998 gives 2600.
    QTest::newRow("broken nominal falls through")
        << vm << QByteArray() << QByteArray("n/a\n") << "Plain CPU" << 2600;
    // Without cpuinfo the key still opens, with no name and its speed from sysfs: 2000000 kHz is
    // 2000 MHz.
    QTest::newRow("no cpuinfo, sysfs speed")
        << QByteArray("<none>") << QByteArray("2000000") << QByteArray() << "<none>" << 2000;
}

void TestPlatformLinux::processorKey() {
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QByteArray, baseFrequency);
    QFETCH(QByteArray, nominalFreq);
    QFETCH(QString, name);
    QFETCH(int, mhz);
    const QString root = tmp_.filePath(QString("key-") + QTest::currentDataTag());
    const QString cpu0 = root + "/sys/devices/system/cpu/cpu0";
    if (cpuinfo != "<none>")
        QVERIFY(WriteText(root + "/proc/cpuinfo", cpuinfo));
    if (!baseFrequency.isEmpty())
        QVERIFY(WriteText(cpu0 + "/cpufreq/base_frequency", baseFrequency));
    if (!nominalFreq.isEmpty())
        QVERIFY(WriteText(cpu0 + "/acpi_cppc/nominal_freq", nominalFreq));

    // The registry reads its facts from files under root, not from the machine, so the files
    // written above are all the key sees.
    const auto key = CreateSystemRegistry(root.toStdString())
                         ->OpenKeyReadOnly(RegistryRoot::LocalMachine, kProcessorKeyPath);
    // Every row gives at least one value, and the key must open in each.
    QVERIFY(key);
    QCOMPARE(key->ValueExists("ProcessorNameString"), name != "<none>");
    if (name != "<none>")
        QCOMPARE(QString::fromStdString(key->ReadString("ProcessorNameString")), name);
    QCOMPARE(key->ValueExists("~MHz"), mhz >= 0);
    if (mhz >= 0)
        QCOMPARE(int(key->ReadInteger("~MHz")), mhz);
}

void TestPlatformLinux::otherKeysDoNotExist() {
    const QString root = QStringLiteral(ZENTARO_TEST_DATA "/machines/vm");
    const auto registry = CreateSystemRegistry(root.toStdString());
    // A path in lower case and without a leading backslash still opens the key.
    QVERIFY(registry->OpenKeyReadOnly(RegistryRoot::LocalMachine,
                                      "hardware\\description\\system\\centralprocessor\\0"));
    // The same path under another root has no key.
    QVERIFY(!registry->OpenKeyReadOnly(RegistryRoot::CurrentUser, kProcessorKeyPath));
    // Only processor 0 is served, even on a fixture machine.
    QVERIFY(!registry->OpenKeyReadOnly(RegistryRoot::LocalMachine,
                                       "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1"));
    // Keys outside the processor's do not exist.
    QVERIFY(!registry->OpenKeyReadOnly(RegistryRoot::LocalMachine,
                                       "\\SOFTWARE\\Microsoft\\Cryptography"));
    // Nothing at all to read: the key is missing.
    QVERIFY(!CreateSystemRegistry(tmp_.filePath("empty-root").toStdString())
                 ->OpenKeyReadOnly(RegistryRoot::LocalMachine, kProcessorKeyPath));
}

// Each sample reads the files again, and each source stands in for the one before.
void TestPlatformLinux::clockReadsAfresh() {
    const QString root = tmp_.filePath("clock");
    const QString cur = root + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq";
    // One source serves every sample below, so each answer shows the files were read again at that
    // call.
    const auto clock = CreateClockSpeedSource(root.toStdString());
    // -1 means no source gave a figure; root holds no files yet.
    QCOMPARE(clock->QueryCurrentClockSpeed(), -1);
    QVERIFY(WriteText(root + "/proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 1199.7\n\n"));
    // With cpuinfo alone, 1199.7 MHz rounds to 1200.
    QCOMPARE(clock->QueryCurrentClockSpeed(), 1200);
    QVERIFY(WriteText(cur, "3400100\n"));
    // scaling_cur_freq now stands before cpuinfo: 3400100 kHz gives 3400.
    QCOMPARE(clock->QueryCurrentClockSpeed(), 3400);
    QVERIFY(WriteText(cur, "0\n"));
    QCOMPARE(clock->QueryCurrentClockSpeed(), 0); // a valid sample
    QVERIFY(WriteText(cur, "garbage\n"));
    // An unreadable scaling_cur_freq falls back to cpuinfo, not to -1 or 0.
    QCOMPARE(clock->QueryCurrentClockSpeed(), 1200);
    QVERIFY(QFile::remove(cur) && QFile::remove(root + "/proc/cpuinfo"));
    // With both files gone, there is no figure again.
    QCOMPARE(clock->QueryCurrentClockSpeed(), -1);
}

// kHz figures at and past the limits of the numbers they become: a figure that
// does not fit counts as absent and the next source is asked.
void TestPlatformLinux::kilohertzNearTheLimits_data() {
    QTest::addColumn<QByteArray>("khz"); // base_frequency and scaling_cur_freq alike
    QTest::addColumn<bool>("nominal");   // acpi_cppc/nominal_freq of 3700 MHz present
    QTest::addColumn<QString>("base");   // ~MHz
    QTest::addColumn<int>("current");
    // The largest signed 64-bit kHz figure is far past 32 bits in MHz, so ~MHz falls to nominal
    // 3700 and the current speed to cpuinfo's 2600.
    QTest::newRow("64-bit limit") << QByteArray("9223372036854775807\n") << true << "3700" << 2600;
    // Without nominal_freq, ~MHz falls further, to cpuinfo's 2600.
    QTest::newRow("64-bit limit, then cpu MHz")
        << QByteArray("9223372036854775807\n") << false << "2600" << 2600;
    // One past the 64-bit limit does not parse, and the same fallbacks apply.
    QTest::newRow("past 64 bits") << QByteArray("9223372036854775808\n") << true << "3700" << 2600;
    // 4294967295499 kHz rounds down to 4294967295 MHz, the largest unsigned 32-bit value, which
    // ~MHz can hold; the current speed, an int, cannot, so it falls to 2600.
    QTest::newRow("largest 32-bit MHz")
        << QByteArray("4294967295499\n") << true << "4294967295" << 2600;
    // Half a MHz more rounds up to 4294967296, one past 32 bits, so ~MHz falls to 3700.
    QTest::newRow("rounds past 32-bit MHz")
        << QByteArray("4294967295500\n") << true << "3700" << 2600;
    // 2147483647 MHz is the int limit, so both the key and the current speed take it.
    QTest::newRow("largest int MHz")
        << QByteArray("2147483647499\n") << true << "2147483647" << 2147483647;
    // 2147483648 MHz still fits ~MHz but not the int sample, which falls back to cpuinfo.
    QTest::newRow("rounds past int MHz")
        << QByteArray("2147483647500\n") << true << "2147483648" << 2600;
    // A negative figure counts as absent for both readers.
    QTest::newRow("negative") << QByteArray("-3800000\n") << true << "3700" << 2600;
}

void TestPlatformLinux::kilohertzNearTheLimits() {
    QFETCH(QByteArray, khz);
    QFETCH(bool, nominal);
    QFETCH(QString, base);
    QFETCH(int, current);
    const QString root = tmp_.filePath(QString("limits-") + QTest::currentDataTag());
    const QString cpu0 = root + "/sys/devices/system/cpu/cpu0";
    QVERIFY(WriteText(root + "/proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2599.998\n\n"));
    // The same figure goes to both files, so one row tests both the key and the clock.
    QVERIFY(WriteText(cpu0 + "/cpufreq/base_frequency", khz));
    QVERIFY(WriteText(cpu0 + "/cpufreq/scaling_cur_freq", khz));
    if (nominal)
        QVERIFY(WriteText(cpu0 + "/acpi_cppc/nominal_freq", "3700\n"));

    const auto key = CreateSystemRegistry(root.toStdString())
                         ->OpenKeyReadOnly(RegistryRoot::LocalMachine, kProcessorKeyPath);
    QVERIFY(key && key->ValueExists("~MHz"));
    QCOMPARE(QString::number(key->ReadInteger("~MHz")), base);
    QCOMPARE(CreateClockSpeedSource(root.toStdString())->QueryCurrentClockSpeed(), current);
}

// A machine-fact file that is a FIFO, a device or too large counts as absent:
// nothing waits on it or reads it whole, and the next source is asked.
void TestPlatformLinux::specialMachineFiles_data() {
    QTest::addColumn<QString>("file"); // under the root
    QTest::addColumn<QString>("kind"); // fifo, device, large
    QTest::addColumn<QString>("name"); // "<none>": no value
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("current");
    const QString cpuinfo = "/proc/cpuinfo";
    const QString cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq/";
    const QString nominal = "/sys/devices/system/cpu/cpu0/acpi_cppc/nominal_freq";
    // Regular files: cpuinfo of 2600 MHz, nominal_freq 3700, scaling_cur_freq 3400000.
    QTest::newRow("cpuinfo FIFO") << cpuinfo << "fifo"
                                  << "<none>" << 3700 << 3400;
    // As with the FIFO, a device in cpuinfo's place leaves no name, and both speeds come from
    // sysfs.
    QTest::newRow("cpuinfo device") << cpuinfo << "device"
                                    << "<none>" << 3700 << 3400;
    QTest::newRow("base_frequency FIFO") << cpufreq + "base_frequency"
                                         << "fifo"
                                         << "Plain CPU" << 3700 << 3400;
    QTest::newRow("base_frequency device") << cpufreq + "base_frequency"
                                           << "device"
                                           << "Plain CPU" << 3700 << 3400;
    // The large file starts with a valid 3800000 kHz figure, so an expected 3700 shows it was
    // refused for its size, not read in part.
    QTest::newRow("base_frequency past the cap") << cpufreq + "base_frequency"
                                                 << "large"
                                                 << "Plain CPU" << 3700 << 3400;
    // With nominal_freq unusable and no base_frequency written, ~MHz falls to cpuinfo's 2600.
    QTest::newRow("nominal_freq FIFO") << nominal << "fifo"
                                       << "Plain CPU" << 2600 << 3400;
    // A FIFO for scaling_cur_freq sends the current speed to cpuinfo's 2600.
    QTest::newRow("scaling_cur_freq FIFO") << cpufreq + "scaling_cur_freq"
                                           << "fifo"
                                           << "Plain CPU" << 3700 << 2600;
    QTest::newRow("scaling_cur_freq device") << cpufreq + "scaling_cur_freq"
                                             << "device"
                                             << "Plain CPU" << 3700 << 2600;
}

void TestPlatformLinux::specialMachineFiles() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, base);
    QFETCH(int, current);
    const QString root = tmp_.filePath(QString("special-") + QTest::currentDataTag());
    const QString cpu0 = root + "/sys/devices/system/cpu/cpu0";
    // The regular contents of three files. The one the row names is skipped and made special
    // instead.
    const std::pair<QString, QByteArray> regular[] = {
        {root + "/proc/cpuinfo",
         "processor\t: 0\nmodel name\t: Plain CPU\ncpu MHz\t\t: 2599.998\n\n"},
        {cpu0 + "/acpi_cppc/nominal_freq", "3700\n"},
        {cpu0 + "/cpufreq/scaling_cur_freq", "3400000\n"},
    };
    const QString special = root + file;
    for (const auto& [path, text] : regular) {
        if (path != special)
            QVERIFY(WriteText(path, text));
    }
    // The special file's folders may not exist yet, as for base_frequency, which is not among the
    // regular files.
    QVERIFY(QDir().mkpath(QFileInfo(special).absolutePath()));
    if (kind == "fifo")
        QVERIFY(testing::MakeFifo(special));
    else if (kind == "device")
        QVERIFY(testing::MakeDeviceLink(special));
    else // a number the reader would take if it read past the cap
        QVERIFY(WriteText(special, "3800000" + QByteArray(8 * 1024, ' ')));

    std::unique_ptr<RegistryKey> key;
    // -2 differs from every result the source gives in these rows, so a sample that never ran
    // fails the comparison.
    int sample = -2;
    // Opening a FIFO for reading waits for a writer, so both readers run under the time limit.
    QVERIFY(testing::FinishesInTime(
        [&] {
            key = CreateSystemRegistry(root.toStdString())
                      ->OpenKeyReadOnly(RegistryRoot::LocalMachine, kProcessorKeyPath);
            sample = CreateClockSpeedSource(root.toStdString())->QueryCurrentClockSpeed();
        },
        {special}));
    QVERIFY(key);
    QCOMPARE(key->ValueExists("ProcessorNameString"), name != "<none>");
    if (name != "<none>")
        QCOMPARE(QString::fromStdString(key->ReadString("ProcessorNameString")), name);
    // Every row expects a speed, so it is read without asking ValueExists first.
    QCOMPARE(int(key->ReadInteger("~MHz")), base);
    QCOMPARE(sample, current);
}

// Whole regular files up to the cap, and nothing else.
void TestPlatformLinux::readRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size"); // of a regular file
    QTest::addColumn<bool>("read");
    const int cap = 100 * 1024; // more than one read's worth
    QTest::newRow("empty") << "regular" << 0 << true;
    QTest::newRow("at the cap") << "regular" << cap << true;
    QTest::newRow("one past the cap") << "regular" << cap + 1 << false;
    // A file of 1 GiB by size, with few blocks stored: its size alone is past the cap.
    QTest::newRow("sparse, far past the cap") << "sparse" << 0 << false;
    // A link to a regular file is followed and read.
    QTest::newRow("link to a regular file") << "link" << 10 << true;
    QTest::newRow("FIFO") << "fifo" << 0 << false;
    QTest::newRow("link to a device") << "device" << 0 << false;
    QTest::newRow("folder") << "folder" << 0 << false;
    QTest::newRow("missing") << "missing" << 0 << false;
}

void TestPlatformLinux::readRegularFile() {
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(bool, read);
    // Must equal the cap in the data rows, so that cap and cap + 1 fall on either side of it.
    const std::size_t cap = 100 * 1024;
    const QString path = tmp_.filePath(QString("whole-") + QTest::currentDataTag());
    // Letters run a to z over and over, so a read that drops or repeats a chunk changes the
    // contents.
    QByteArray contents(size, '\0');
    for (int i = 0; i < size; ++i)
        contents[i] = char('a' + i % 26);
    if (kind == "regular") {
        QVERIFY(WriteText(path, contents));
    } else if (kind == "link") {
        QVERIFY(WriteText(path + ".target", contents));
        QVERIFY(QFile::link(path + ".target", path));
    } else if (kind == "sparse") {
        QVERIFY(testing::MakeSparseFile(path, qint64(1) << 30, "head"));
    } else if (kind == "fifo") {
        QVERIFY(testing::MakeFifo(path));
    } else if (kind == "device") {
        QVERIFY(testing::MakeDeviceLink(path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    std::optional<std::string> got;
    QVERIFY(
        testing::FinishesInTime([&] { got = ReadRegularFile(path.toStdString(), cap); }, {path}));
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(QByteArray::fromStdString(*got), contents);
}

// A new file in place of whatever had the name, never written through it.
void TestPlatformLinux::writeNewFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing there") << "missing" << true;
    QTest::newRow("longer file") << "regular" << true;
    // A FIFO at the name must end up replaced by a regular file.
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("link to another file") << "link" << true;
    QTest::newRow("link to nowhere") << "dangling" << true;
    QTest::newRow("link to a device") << "device" << true;
    // Only a folder stops the write; the call fails and the folder stays.
    QTest::newRow("folder") << "folder" << false;
}

void TestPlatformLinux::writeNewFile() {
    QFETCH(QString, kind);
    QFETCH(bool, written);
    // A fresh folder per row, so no FIFO or link from one row meets the next.
    QTemporaryDir dir;
    const QString path = dir.filePath("start.sh");
    const QString other = dir.filePath("other");
    // The file a link may point to. Its contents are checked afterwards to show that the write did
    // not go through the link.
    QVERIFY(WriteText(other, "someone else's\n"));
    if (kind == "regular")
        QVERIFY(WriteText(path, QByteArray(500, 'x')));
    else if (kind == "fifo")
        QVERIFY(testing::MakeFifo(path));
    else if (kind == "link")
        QVERIFY(QFile::link(other, path));
    else if (kind == "dangling")
        QVERIFY(QFile::link(dir.filePath("nowhere"), path));
    else if (kind == "device") {
        if (testing::ExpendableNullDevice().isEmpty())
            QSKIP("no null device that a faulty writer may replace");
        // The link leads to a spare null device, so a writer that followed it and replaced its
        // target would hit only the spare.
        QVERIFY(testing::MakeDeviceLink(path, testing::ExpendableNullDevice()));
    } else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("start.sh"));
    bool ok = false;
    std::string error;
    // Opening a FIFO for writing waits for a reader, so the call runs under a ten-second limit.
    QVERIFY(testing::FinishesInTime([&] { ok = WriteNewFile(path.toStdString(), "new\n", error); },
                                    {path}, std::chrono::seconds(10)));
    QCOMPARE(ok, written);
    // An error text comes exactly with a failure.
    QCOMPARE(error.empty(), written);
    // What a link led to is as it was, and no file appears where it pointed.
    QCOMPARE(ReadAll(other), QByteArray("someone else's\n"));
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    // The name is never left as a link, whatever it was before.
    QCOMPARE(QFileInfo(path).isSymLink(), false);
    if (written) {
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(ReadAll(path), QByteArray("new\n"));
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
    // Both null devices must still be character devices, not files put in their place.
    for (const QString& device : {QStringLiteral("/dev/null"), testing::ExpendableNullDevice()}) {
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(device).constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    }
}

// The system's folders, under a fixture root, and folders of another owner.
void TestPlatformLinux::systemFolders_data() {
    QTest::addColumn<QString>("folder"); // under the fixture root
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr/bin") << "usr/bin" << true;
    QTest::newRow("/usr/local/bin") << "usr/local/bin" << true;
    QTest::newRow("/usr itself") << "usr" << true;
    QTest::newRow("/sbin") << "sbin" << true;
    QTest::newRow("/lib64/x") << "lib64/x" << true;
    QTest::newRow("/opt/zentaro, own") << "opt/zentaro" << false;
    // usrlocal only shares a prefix with usr, so matching must compare whole path parts.
    QTest::newRow("/usrlocal, own") << "usrlocal" << false;
    // A link is judged by where it leads, here usr/bin.
    QTest::newRow("link into /usr") << "home/link" << true;
    // A folder owned by another user counts as a system folder, though its path is not a system
    // one.
    QTest::newRow("owned by nobody") << "home/nobody" << true;
    // A folder that does not exist counts as a system one.
    QTest::newRow("missing") << "home/missing" << true;
}

void TestPlatformLinux::systemFolders() {
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QTemporaryDir root;
    // Every folder but the missing one is made, and the link is made after its target.
    for (const char* made :
         {"usr/bin", "usr/local/bin", "sbin", "lib64/x", "opt/zentaro", "usrlocal", "home/nobody"})
        QVERIFY(QDir(root.path()).mkpath(made));
    QVERIFY(QFile::link(root.filePath("usr/bin"), root.filePath("home/link")));
    // Giving a folder to another user normally needs root; without that, the row is skipped.
    if (folder == "home/nobody" &&
        ::chown(QFile::encodeName(root.filePath(folder)).constData(), 65534, 65534) != 0)
        QSKIP("The folder cannot be given to another user here");
    const auto folders = CreateDataFolders(root.path().toStdString());
    QCOMPARE(folders->IsSystemFolder(root.filePath(folder).toStdString()), system);
    // A trailing slash must not change the answer.
    QCOMPARE(folders->IsSystemFolder((root.filePath(folder) + "/").toStdString()), system);
    // The real system's folders on this machine, whatever the fixture.
    QVERIFY(CreateDataFolders()->IsSystemFolder("/usr/bin"));
}

// The running image opens the executable file itself, and the folder is that
// file's folder.
void TestPlatformLinux::runningImage() {
    const std::string path = CurrentExecutablePath();
    QVERIFY(!path.empty());
    struct stat byPath {};
    struct stat byImage {};
    // Device and inode are compared, so the two paths may be spelled differently but must name the
    // same file.
    QCOMPARE(::stat(path.c_str(), &byPath), 0);
    QCOMPARE(::stat(RunningExecutableImage().c_str(), &byImage), 0);
    QCOMPARE(byImage.st_dev, byPath.st_dev);
    QCOMPARE(byImage.st_ino, byPath.st_ino);
    // The folder must equal the parent of CurrentExecutablePath as text, and canonically the
    // build's tests folder.
    QCOMPARE(QString::fromStdString(ExecutableFolder()),
             QFileInfo(QString::fromStdString(path)).absolutePath());
    QCOMPARE(QFileInfo(QString::fromStdString(ExecutableFolder())).canonicalFilePath(),
             QFileInfo(QStringLiteral(ZENTARO_BIN_DIR "/tests")).canonicalFilePath());
}

void TestPlatformLinux::architecture_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<int>("code");
    QTest::newRow("x86_64") << "x86_64" << int(kArchitectureAmd64);
    QTest::newRow("i686") << "i686" << int(kArchitectureIntel);
    QTest::newRow("i386") << "i386" << int(kArchitectureIntel);
    QTest::newRow("armv7l") << "armv7l" << int(kArchitectureArm);
    QTest::newRow("aarch64") << "aarch64" << int(kArchitectureArm64);
    // An architecture outside the known set, and an empty machine string, both map to unknown.
    QTest::newRow("riscv64") << "riscv64" << int(kArchitectureUnknown);
    QTest::newRow("empty") << "" << int(kArchitectureUnknown);
}

void TestPlatformLinux::architecture() {
    QFETCH(QString, machine);
    QFETCH(int, code);
    // Built from a machine string and a count, so Basic reports these and not the running
    // system's.
    const linux_impl::LinuxSystemInfo info(machine.toStdString(), 16);
    QCOMPARE(int(info.Basic().architecture), code);
    // The processor count passes through unchanged.
    QCOMPARE(info.Basic().logicalProcessors, 16u);
}

// The live count is that of the affinity mask, so a narrowed mask narrows it.
void TestPlatformLinux::affinityCount() {
    const std::uint32_t all = CreateSystemInfo()->Basic().logicalProcessors;
    QVERIFY(all >= 1);
    // The live count cannot exceed the processors configured in the system.
    QVERIFY(all <= std::uint32_t(sysconf(_SC_NPROCESSORS_CONF)));
    if (all < 2)
        QSKIP("needs two processors to narrow the affinity mask");
    cpu_set_t saved;
    QCOMPARE(sched_getaffinity(0, sizeof saved, &saved), 0);
    // Finds the lowest processor in the current mask, which is not empty, as the thread is
    // running.
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Pid 0 means the calling thread, which is now held to one processor.
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    const std::uint32_t narrowed = CreateSystemInfo()->Basic().logicalProcessors;
    // Restored before the comparison, since a failing QCOMPARE returns from the function and would
    // leave the thread held to one processor.
    sched_setaffinity(0, sizeof saved, &saved);
    QCOMPARE(narrowed, 1u);
}

void TestPlatformLinux::kernelRelease_data() {
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("release"); // empty: nothing said
    // Entries are a path and, after =, its contents. The rows use a path ending in a slash for a
    // folder and <fifo> for a FIFO.
    const QString file = "proc/sys/kernel/osrelease=";
    // The trailing newline is dropped from the release.
    QTest::newRow("as the kernel writes it")
        << QStringList{file + "6.1.0-18-amd64\\n"} << "6.1.0-18-amd64";
    // Under a fixture root uname() must not answer for the machine the test
    // runs on.
    QTest::newRow("empty") << QStringList{file} << "";
    // Only the folder exists, with no osrelease in it.
    QTest::newRow("missing") << QStringList{"proc/sys/kernel/"} << "";
    QTest::newRow("a folder in its place") << QStringList{"proc/sys/kernel/osrelease/"} << "";
    QTest::newRow("a FIFO in its place") << QStringList{file + "<fifo>"} << "";
}

void TestPlatformLinux::kernelRelease() {
    QFETCH(QStringList, tree);
    QFETCH(QString, release);
    QStringList fifos;
    QVERIFY(BuildTree(Root(), tree, &fifos));
    std::optional<std::string> got;
    QVERIFY(testing::FinishesInTime(
        [&] { got = CreateKernelRelease(Root().toStdString())->Release(); }, fifos));
    QCOMPARE(QString::fromStdString(got.value_or("")), release);
    // A value, when there is one, is never an empty string.
    QVERIFY(!got || !got->empty());
}

void TestPlatformLinux::liveKernelRelease() {
    const auto release = CreateKernelRelease()->Release();
    QVERIFY(release);
    // Without a root, the release must match what Qt reports for the running kernel.
    QCOMPARE(QString::fromStdString(*release), QSysInfo::kernelVersion());
}

void TestPlatformLinux::physicalCores_data() {
    QTest::addColumn<QStringList>("tree"); // or one entry "machine:<name>" of tests/data/machines
    QTest::addColumn<int>("cores");        // -1: nothing said
    const QString cpu = "sys/devices/system/cpu/cpu";
    // One topology file per processor, from cpu0 upward, each holding that processor's sibling
    // list.
    auto siblings = [&](const QString& file, const QStringList& lists) {
        QStringList tree;
        for (int i = 0; i < lists.size(); ++i)
            tree << cpu + QString::number(i) + "/topology/" + file + "=" + lists[i] + "\\n";
        return tree;
    };
    // One cpuinfo block per processor, giving its physical id and core id, then any extra text at
    // the end.
    auto cpuinfo = [](const QList<QPair<int, int>>& packageAndCore, const QString& extra = {}) {
        QString text;
        for (int i = 0; i < packageAndCore.size(); ++i)
            text += QString("processor : %1\\nphysical id : %2\\ncore id: %3\\n\\n")
                        .arg(i)
                        .arg(packageAndCore[i].first)
                        .arg(packageAndCore[i].second);
        return "proc/cpuinfo=" + text + extra;
    };
    // The lists 0,2 and 1,3 each appear twice: two cores among four processors.
    QTest::newRow("two threads per core")
        << siblings("core_cpus_list", {"0,2", "1,3", "0,2", "1,3"}) << 2;
    // thread_siblings_list is read in place of core_cpus_list: two ranges, two cores.
    QTest::newRow("kernels before 5.7")
        << siblings("thread_siblings_list", {"0-1", "0-1", "2-3", "2-3"}) << 2;
    // Core ids that start again on every die of one package do not merge cores.
    QTest::newRow("core ids repeat across dies")
        << siblings("core_cpus_list", {"0", "1", "2", "3"}) +
               QStringList{cpu + "0/topology/core_id=0", cpu + "1/topology/core_id=1",
                           cpu + "2/topology/core_id=0", cpu + "3/topology/core_id=1"}
        << 4;
    // cpu2 has only online=0, so it is left out, leaving two.
    QTest::newRow("an offline processor left out")
        << siblings("core_cpus_list", {"0", "1"}) + QStringList{cpu + "2/online=0\\n"} << 2;
    // online=1 keeps cpu2 in the count.
    QTest::newRow("an online one counted")
        << siblings("core_cpus_list", {"0", "1", "2"}) + QStringList{cpu + "2/online=1\\n"} << 3;
    // One processor without its siblings: sysfs cannot count, cpuinfo can.
    QTest::newRow("sysfs incomplete, cpuinfo")
        << siblings("core_cpus_list", {"0"}) +
               QStringList{cpu + "1/", cpuinfo({{0, 0}, {0, 0}, {0, 1}})}
        << 2;
    // Package and core id are counted as a pair, so core 0 of package 0 and core 0 of package 1
    // are two cores.
    QTest::newRow("cpuinfo: core ids start again in each package")
        << QStringList{cpuinfo({{0, 0}, {0, 1}, {1, 0}, {1, 1}})} << 4;
    // Repeated pairs are threads of one core.
    QTest::newRow("cpuinfo: hyperthreads")
        << QStringList{cpuinfo({{0, 0}, {0, 1}, {0, 0}, {0, 1}})} << 2;
    // A trailing block without a processor line is ignored.
    QTest::newRow("cpuinfo: a block about the board")
        << QStringList{cpuinfo({{0, 0}, {0, 1}}, "Hardware : Some Board\\n")} << 2;
    // One processor block without its core id leaves cpuinfo with no count at all, not a partial
    // one.
    QTest::newRow("cpuinfo: a processor without its core")
        << QStringList{cpuinfo({{0, 0}}, "processor : 1\\nphysical id : 0\\n")} << -1;
    QTest::newRow("cpuinfo: a FIFO") << QStringList{"proc/cpuinfo=<fifo>"} << -1;
    QTest::newRow("nothing") << QStringList{"proc/"} << -1;
    // The machine: rows read stored fixture machines, not trees written here.
    QTest::newRow("two sockets") << QStringList{"machine:two-sockets"} << 4;
    QTest::newRow("ARM board") << QStringList{"machine:arm-board"} << -1;
    QTest::newRow("virtual machine without ids") << QStringList{"machine:kvm-guest"} << -1;
}

void TestPlatformLinux::physicalCores() {
    QFETCH(QStringList, tree);
    QFETCH(int, cores);
    QString root = Root();
    QStringList fifos;
    // The name after "machine:" picks a stored fixture in place of the row's own folder.
    if (tree.size() == 1 && tree[0].startsWith("machine:"))
        root = QStringLiteral(ZENTARO_TEST_DATA "/machines/") + tree[0].mid(8);
    else
        QVERIFY(BuildTree(root, tree, &fifos));
    std::optional<unsigned> got;
    QVERIFY(testing::FinishesInTime(
        [&] { got = CreateProcessorTopology(root.toStdString())->PhysicalCores(); }, fifos));
    // No value maps to -1, the rows' mark for nothing said.
    QCOMPARE(got ? int(*got) : -1, cores);
}

// The processor's sensor among the machine's: the fixture machines of
// tests/data/sensors (an AMD and an Intel desktop, one with thermal zones only,
// a virtual machine), and trees written here for each rule and fault.
void TestPlatformLinux::temperature_data() {
    QTest::addColumn<QStringList>("tree"); // or one entry "sensors:<name>" of tests/data/sensors
    QTest::addColumn<double>("celsius");   // NaN: none
    QTest::addColumn<QString>("sensor");
    const double none = std::numeric_limits<double>::quiet_NaN();
    const QString hwmon = "sys/class/hwmon/hwmon", zone = "sys/class/thermal/thermal_zone";
    // One hwmon device: its name file and a temp<i>_input for each entry, numbered from 1, with a
    // label file when the entry reads label|value. A <fifo> value gets no newline.
    auto device = [&](int n, const QString& name, const QStringList& inputs) {
        QStringList tree{hwmon + QString::number(n) + "/name=" + name + "\\n"};
        for (int i = 0; i < inputs.size(); ++i) {
            const QStringList parts = inputs[i].split('|'); // value or label|value
            const QString stem = hwmon + QString::number(n) + "/temp" + QString::number(i + 1);
            if (parts.size() == 2)
                tree << stem + "_label=" + parts[0] + "\\n";
            tree << stem + "_input=" + parts.last() + (parts.last() == "<fifo>" ? "" : "\\n");
        }
        return tree;
    };
    // A thermal zone: its type and its temperature in millidegrees.
    auto thermal = [&](int n, const QString& type, const QString& milli) {
        return QStringList{zone + QString::number(n) + "/type=" + type + "\\n",
                           zone + QString::number(n) + "/temp=" + milli + "\\n"};
    };
    QTest::newRow("AMD: Tdie before Tctl")
        << QStringList{"sensors:k10temp"} << 61.25 << "k10temp Tdie";
    QTest::newRow("Intel: the package")
        << QStringList{"sensors:coretemp"} << 54.0 << "coretemp Package id 0";
    QTest::newRow("thermal zones only: the package's")
        << QStringList{"sensors:thermal-zone-only"} << 48.5 << "x86_pkg_temp";
    QTest::newRow("virtual machine") << QStringList{"sensors:none"} << none << "";
    QTest::newRow("nothing at all") << QStringList{"sys/"} << none << "";

    // 68125 millidegrees gives 68.125, and Tctl is taken over Tccd1.
    QTest::newRow("AMD: Tctl only")
        << device(0, "k10temp", {"Tctl|68125", "Tccd1|60000"}) << 68.125 << "k10temp Tctl";
    // Without a label, the sensor's name is the device name alone.
    QTest::newRow("AMD: an older driver names nothing")
        << device(0, "k10temp", {"43500"}) << 43.5 << "k10temp";
    // zenpower, like k10temp, takes Tdie before Tctl.
    QTest::newRow("zenpower") << device(0, "zenpower", {"Tdie|50000", "Tctl|60000"}) << 50.0
                              << "zenpower Tdie";
    QTest::newRow("board: cpu_thermal")
        << device(0, "cpu_thermal", {"47236"}) << 47.236 << "cpu_thermal";
    // hwmon10 comes after hwmon2, not before it.
    QTest::newRow("two packages: the first") << device(10, "coretemp", {"Package id 1|70000"}) +
                                                    device(2, "coretemp", {"Package id 0|40000"})
                                             << 40.0 << "coretemp Package id 0";
    // Core sensors alone are not taken; the x86_pkg_temp zone stands in.
    QTest::newRow("cores without a package: the zone")
        << device(0, "coretemp", {"Core 0|52000"}) + thermal(0, "x86_pkg_temp", "51000") << 51.0
        << "x86_pkg_temp";
    // acpitz is taken when the only other zone is not the processor's.
    QTest::newRow("the firmware's zone last")
        << thermal(0, "acpitz", "27800") + thermal(1, "iwlwifi_1", "35000") << 27.8 << "acpitz";
    // A package zone wins over acpitz even when it is numbered after it.
    QTest::newRow("a package zone before the firmware's")
        << thermal(0, "acpitz", "27800") + thermal(1, "x86_pkg_temp", "63000") << 63.0
        << "x86_pkg_temp";
    // Devices that are not the processor's give no reading and no name.
    QTest::newRow("other devices only")
        << device(0, "nvme", {"Composite|38850"}) + device(1, "amdgpu", {"edge|50000"}) << none
        << "";
    // -5250 gives -5.25, so a reading below zero is kept.
    QTest::newRow("below zero") << device(0, "cpu_thermal", {"-5250"}) << -5.25 << "cpu_thermal";
    // A sensor that answers nonsense is no reading, and no other one stands in.
    QTest::newRow("too hot to be true")
        << device(0, "k10temp", {"Tctl|255000"}) + thermal(0, "acpitz", "30000") << none
        << "k10temp Tctl";
    // -273150 millidegrees is absolute zero and is refused, yet the sensor is still named.
    QTest::newRow("too cold to be true")
        << device(0, "cpu_thermal", {"-273150"}) << none << "cpu_thermal";
    // One that cannot be read is passed over.
    QTest::newRow("unreadable input: the next")
        << device(0, "k10temp", {"Tctl|<fifo>"}) + thermal(0, "acpitz", "30000") << 30.0
        << "acpitz";
    // The coretemp value is not a number and the package zone is a FIFO, so there is neither a
    // reading nor a name.
    QTest::newRow("not a number") << device(0, "coretemp", {"Package id 0|hot"}) +
                                         thermal(0, "x86_pkg_temp", "<fifo>")
                                  << none << "";
}

void TestPlatformLinux::temperature() {
    QFETCH(QStringList, tree);
    QFETCH(double, celsius);
    QFETCH(QString, sensor);
    QString root = Root();
    QStringList fifos;
    // The name after "sensors:" picks a stored fixture in place of the row's own folder.
    if (tree.size() == 1 && tree[0].startsWith("sensors:"))
        root = QStringLiteral(ZENTARO_TEST_DATA "/sensors/") + tree[0].mid(8);
    else
        QVERIFY(BuildTree(root, tree, &fifos));
    const auto source = CreateTemperatureSource(root.toStdString());
    std::optional<double> got;
    std::string name;
    QVERIFY(testing::FinishesInTime(
        [&] {
            got = source->ProcessorTemperature();
            name = source->SensorName();
        },
        fifos));
    // NaN marks the rows with no reading; the message shows any value that came back anyway.
    if (std::isnan(celsius))
        QVERIFY2(!got, QByteArray::number(got.value_or(0)).constData());
    else {
        QVERIFY(got.has_value());
        // QCOMPARE on doubles compares fuzzily, so a value such as 47.236 from 47236 millidegrees
        // passes whatever the division rounds to.
        QCOMPARE(*got, celsius);
    }
    // The name is checked even without a reading, as in the rows where a named sensor gave
    // nonsense.
    QCOMPARE(QString::fromStdString(name), sensor);
}

// Each call reads the sensor again, and looks for it again: a driver loaded
// while the program runs is found at the next call.
void TestPlatformLinux::temperatureReadsAfresh() {
    const QString root = Root();
    QVERIFY(BuildTree(root, {"sys/class/thermal/thermal_zone0/type=acpitz\\n",
                             "sys/class/thermal/thermal_zone0/temp=30000\\n"}));
    // One source serves every step, so each answer shows the tree was searched and read again.
    const auto source = CreateTemperatureSource(root.toStdString());
    QCOMPARE(source->ProcessorTemperature().value_or(0), 30.0);
    // The rewritten 31500 gives 31.5.
    QVERIFY(WriteText(root + "/sys/class/thermal/thermal_zone0/temp", "31500\n"));
    QCOMPARE(source->ProcessorTemperature().value_or(0), 31.5);
    // A k10temp device appears after the source was made, and its Tctl now wins over acpitz.
    QVERIFY(BuildTree(root, {"sys/class/hwmon/hwmon0/name=k10temp\\n",
                             "sys/class/hwmon/hwmon0/temp1_label=Tctl\\n",
                             "sys/class/hwmon/hwmon0/temp1_input=72000\\n"}));
    QCOMPARE(source->ProcessorTemperature().value_or(0), 72.0);
    QCOMPARE(source->SensorName(), std::string("k10temp Tctl"));
}

QTEST_GUILESS_MAIN(TestPlatformLinux)
#include "test_platform_linux.moc"
