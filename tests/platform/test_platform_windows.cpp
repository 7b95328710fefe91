// The Windows platform layer on the system's own sources, run under Wine by
// CTest (tests/wine). The registry functions read keys the test fixture
// imports from tests/plain/data/registry-fixtures.reg into a private prefix;
// the version functions read the resources of zentaro-cli.exe and of the
// fixture programs beside this one. Notepad, the text viewer, is not started
// here: Wine would run it without a display and this program could not end it
// again. A value in ZENTARO_EXPECT_* is what Wine reports about this machine,
// told by tests/wine/checks.sh; without it only the shape is checked.
#include "about/versioninfo.h"
#include "platform/console.h"
#include "platform/coreentries.h"
#include "platform/datafolders.h"
#include "platform/files.h"
#include "platform/hypervisor.h"
#include "platform/machineidentity.h"
#include "platform/osdescription.h"
#include "platform/processortimes.h"
#include "platform/processortopology.h"
#include "platform/registry.h"
#include "platform/restart.h"
#include "platform/systeminfo.h"
#include "platform/textviewer.h"
#include "platform/userlanguage.h"
#include "platform/userlocale.h"
#include "platform/versionresource.h"
#include "platform/windows/clockspeed_windows.h"
#include "platform/windows/machineidentity_windows.h"
#include "platform/windows/registry_windows.h"
#include "platform/windows/restarter_windows.h"
#include "platform/windows/temperature_windows.h"
#include "platform/windows/text_windows.h"
#include "sysinfo/processorinfo.h"

#include <QTest>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <objbase.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <windows.h>

using namespace zentaro;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(zentaro::platform::FileReadFailure::Kind)
Q_DECLARE_METATYPE(zentaro::platform::MachineId::Status)

namespace {

const std::string kStandIns = "Software\\Zentaro Tests\\";

std::string Beside(const std::string& name) {
    return platform::ExecutableFolder() + "\\" + name;
}

// Text is compared as bytes: a QString would turn every byte that is not
// UTF-8 into the same replacement character and hide the difference.
QByteArray Bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        path_ =
            fs::temp_directory_path() / ("zentaro-test-" + std::to_string(::GetCurrentProcessId()) +
                                         "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string utf8() const {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }
    const fs::path& path() const { return path_; }
    // A row's path, where a leading "<tmp>" stands for this folder.
    std::string resolve(const QByteArray& pattern) const {
        std::string path = pattern.toStdString();
        if (path.starts_with("<tmp>"))
            path.replace(0, 5, utf8());
        return path;
    }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

bool LocaleNameShape(std::string_view name) {
    // language, then an optional script, then a region: "en-US", "sr-Latn-RS", "en-150"
    auto all = [](std::string_view piece, char low, char high) {
        for (const char c : piece)
            if (c < low || c > high)
                return false;
        return true;
    };
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = name.find('-', start);
        parts.push_back(name.substr(start, end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const std::string_view language = parts.front();
    if (parts.size() > 3 || language.size() < 2 || language.size() > 3 || !all(language, 'a', 'z'))
        return false;
    if (parts.size() == 3 && (parts[1].size() != 4 || !all(parts[1].substr(0, 1), 'A', 'Z') ||
                              !all(parts[1].substr(1), 'a', 'z')))
        return false;
    const std::string_view region = parts.back();
    return parts.size() == 1 || (region.size() == 2 && all(region, 'A', 'Z')) ||
           (region.size() == 3 && all(region, '0', '9'));
}

// The machine's own registry value, read here through another call.
std::optional<std::wstring> MachineText(const wchar_t* path, const wchar_t* name) {
    wchar_t text[256] = {};
    DWORD size = sizeof text;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, path, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

// The probe's exit status and everything it wrote to standard output and
// error, read through one pipe; nullopt when it could not be started or did
// not end within 30 seconds.
struct ProbeResult {
    DWORD status = 0;
    std::string output;
};

std::optional<ProbeResult> RunProbe(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return std::nullopt;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine =
        platform::windows_impl::Wide("\"" + Beside("endprocess_probe.exe") + "\" " + arguments);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    if (!started) {
        ::CloseHandle(readEnd);
        return std::nullopt;
    }
    ProbeResult result;
    char buffer[256];
    DWORD got = 0;
    // The pipe ends when the probe's last handle to it closes, with its process.
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.output.append(buffer, got);
    ::CloseHandle(readEnd);
    const bool ended = ::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(process.hProcess, &result.status);
    if (!ended)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return ended ? std::optional<ProbeResult>(result) : std::nullopt;
}

} // namespace

class TestPlatformWindows : public QObject {
    Q_OBJECT

private slots:
    // registry
    void processor_keys_of_every_shape_data();
    void processor_keys_of_every_shape();
    void registry_key_reads_data();
    void registry_key_reads();
    void registry_key_of_a_missing_processor();
    void machine_processor_key();
    // basic system information and physical cores
    void system_information();
    void processor_core_entries_data();
    void processor_core_entries();
    void physical_cores();
    // current clock speed through WMI
    void clock_speed_from_wmi();
    void clock_speed_failures_data();
    void clock_speed_failures();
    void clock_speed_leaves_com_as_found();
    // processor temperature through WMI
    void temperature_answers_in_time();
    // version resources through the system's version API
    void own_version_resource();
    void first_translations_table();
    void version_resource_failures_data();
    void version_resource_failures();
    void version_without_translation_list();
    // data folder, user language, files
    void folder_writability();
    void roaming_application_data_folder(); // a name ending in "_data" names a table
    void display_language();
    void regular_files_data();
    void regular_files();
    void executable_paths();
    // console and the machine's state
    void console_when_piped();
    void machine_state();
    // restart
    void text_in_code_pages_data();
    void text_in_code_pages();
    void restart_script_in_oem_code_page();
    void restart_script_runs();
    // what the update check says about the system
    void user_locale();
    void os_facts_from_wine();
    void machine_id_of_this_prefix();
    void machine_id_of_every_shape_data();
    void machine_id_of_every_shape();
    // text viewer, the end of the process
    void text_viewer_refusals();
    void process_end_data();
    void process_end();
};

// ---- registry

// Each row's tag names its stand-in key.
void TestPlatformWindows::processor_keys_of_every_shape_data() {
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("baseSpeed");
    // Blanks inside and around the name stay as stored.
    QTest::newRow("complete") << false << QByteArray("  Intel(R) Core(TM)  i7-9700 CPU @ 3.00GHz ")
                              << QByteArray("3600 MHz");
    // An expandable string is text too, and is not expanded; 0 MHz is a speed.
    QTest::newRow("expandable-name")
        << false << QByteArray("%PROCESSOR_ARCHITECTURE% CPU") << QByteArray("0 MHz");
    QTest::newRow("empty-name") << false << QByteArray("") << QByteArray("Unknown");
    // UTF-16 to UTF-8, and the whole unsigned 32-bit range.
    QTest::newRow("unicode-name") << false
                                  << QByteArray("Zentaro \xC3\x9Cn\xC3\xAF"
                                                "code\xE2\x84\xA2 CPU")
                                  << QByteArray("4294967295 MHz");
    QTest::newRow("speed-only") << false << QByteArray("Unknown") << QByteArray("2100 MHz");
    for (const char* standIn : {"empty-key", "no-processor-key", "no-such-stand-in"})
        QTest::newRow(standIn) << false << QByteArray("Unknown") << QByteArray("Unknown");
    // Another type than the value needs: the read fails.
    for (const char* standIn : {"name-is-number", "name-is-list", "speed-is-text", "speed-is-qword",
                                "speed-is-binary", "speed-too-short"})
        QTest::newRow(standIn) << true << QByteArray() << QByteArray();
}

void TestPlatformWindows::processor_keys_of_every_shape() {
    QFETCH(bool, readFails);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, baseSpeed);
    platform::windows_impl::WindowsRegistry registry(kStandIns + QTest::currentDataTag());
    if (readFails) {
        QVERIFY_THROWS_EXCEPTION(platform::RegistryError, sysinfo::GetCPUInfo(registry));
        return;
    }
    std::optional<sysinfo::CpuInfo> info;
    QVERIFY_THROWS_NO_EXCEPTION(info = sysinfo::GetCPUInfo(registry));
    QCOMPARE(Bytes(info->name), name);
    QCOMPARE(Bytes(info->baseSpeed), baseSpeed);
}

// With and without the leading backslash; value names in any letter case.
void TestPlatformWindows::registry_key_reads_data() {
    QTest::addColumn<QByteArray>("path");
    for (const char* path :
         {platform::kProcessorKeyPath, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"})
        QTest::newRow(path) << QByteArray(path);
}

void TestPlatformWindows::registry_key_reads() {
    QFETCH(QByteArray, path);
    platform::windows_impl::WindowsRegistry registry(kStandIns + "complete");
    const auto key =
        registry.OpenKeyReadOnly(platform::RegistryRoot::LocalMachine, path.toStdString());
    QVERIFY(key != nullptr);
    QVERIFY(key->ValueExists("processornamestring"));
    QVERIFY(!key->ValueExists("VendorIdentifier"));
    QCOMPARE(key->ReadInteger("~mhz"), std::uint32_t{3600});
    QVERIFY_THROWS_EXCEPTION(platform::RegistryError, key->ReadString("VendorIdentifier"));
}

// Only the first processor's key exists in the fixture.
void TestPlatformWindows::registry_key_of_a_missing_processor() {
    platform::windows_impl::WindowsRegistry registry(kStandIns + "complete");
    QVERIFY(!registry.OpenKeyReadOnly(platform::RegistryRoot::LocalMachine,
                                      "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1"));
}

// The machine's own key, as the system fills it in.
void TestPlatformWindows::machine_processor_key() {
    const auto registry = platform::CreateSystemRegistry();
    const auto key = registry->OpenKeyReadOnly(platform::RegistryRoot::LocalMachine,
                                               platform::kProcessorKeyPath);
    QVERIFY(key != nullptr);
    QVERIFY(key->ValueExists("ProcessorNameString"));
    QVERIFY(key->ValueExists("~MHz"));
    const sysinfo::CpuInfo info = sysinfo::GetCPUInfo(*registry);
    QVERIFY(info.name != "Unknown");
    QVERIFY2(info.baseSpeed.size() > 4 && info.baseSpeed.ends_with(" MHz"), info.baseSpeed.c_str());
    if (const auto expected = Environment("ZENTARO_EXPECT_CPU_NAME"))
        QCOMPARE(Bytes(info.name), Bytes(*expected));
}

// ---- basic system information

void TestPlatformWindows::system_information() {
    const platform::BasicSystemInfo basic = platform::CreateSystemInfo()->Basic();
    // A 64-bit program on an x86-64 machine.
    QCOMPARE(basic.architecture, platform::kArchitectureAmd64);
    QCOMPARE(Bytes(sysinfo::ShowSystemCPUArchitecture(*platform::CreateSystemInfo()).architecture),
             QByteArray("x64"));
    QVERIFY(basic.logicalProcessors >= 1);
    if (const auto expected = Environment("ZENTARO_EXPECT_PROCESSORS"))
        QCOMPARE(Bytes(std::to_string(basic.logicalProcessors)), Bytes(*expected));
}

// ---- physical cores

// Lists of real core entries, as the system lays them out, walked by each
// entry's own size: a core's entry is smaller than the structure's full size.
void TestPlatformWindows::processor_core_entries_data() {
    QTest::addColumn<unsigned>("cores");
    for (unsigned cores : {1u, 2u, 16u})
        QTest::addRow("%u core entries", cores) << cores;
}

void TestPlatformWindows::processor_core_entries() {
    QFETCH(unsigned, cores);
    using Entry = SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX;
    const std::size_t coreSize = offsetof(Entry, Processor) +
                                 offsetof(PROCESSOR_RELATIONSHIP, GroupMask) +
                                 sizeof(GROUP_AFFINITY);
    QCOMPARE(coreSize, std::size_t(48));
    QVERIFY(coreSize < sizeof(Entry));
    std::vector<unsigned char> list(coreSize * cores);
    for (unsigned i = 0; i < cores; ++i) {
        Entry entry{};
        entry.Relationship = RelationProcessorCore;
        entry.Size = static_cast<DWORD>(coreSize);
        entry.Processor.GroupCount = 1;
        entry.Processor.GroupMask[0].Mask = KAFFINITY(1) << i;
        std::memcpy(list.data() + coreSize * i, &entry, coreSize);
    }
    QCOMPARE(platform::CountCoreEntries(list.data(), list.size()).value_or(0), cores);
}

// The system's own list, through the program's reader.
void TestPlatformWindows::physical_cores() {
    const std::optional<unsigned> physical = platform::CreateProcessorTopology()->PhysicalCores();
    QVERIFY(physical.has_value());
    if (const auto expected = Environment("ZENTARO_EXPECT_PHYSICAL_CORES"))
        QCOMPARE(Bytes(std::to_string(*physical)), Bytes(*expected));
}

// ---- current clock speed through WMI

void TestPlatformWindows::clock_speed_from_wmi() {
    platform::windows_impl::WmiClockSpeed wmi;
    QVERIFY(wmi.QueryCurrentClockSpeed() >= 0);
    // Every call is a cycle of its own.
    QVERIFY(wmi.QueryCurrentClockSpeed() >= 0);
}

// Each row breaks one part of the query; an empty column keeps the default.
void TestPlatformWindows::clock_speed_failures_data() {
    QTest::addColumn<QString>("locator");
    QTest::addColumn<QString>("nameSpace");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("property");
    const QString keep;
    QTest::newRow("locator not registered") << QString("Zentaro.NoLocator") << keep << keep << keep;
    QTest::newRow("no such namespace")
        << keep << QString("root\\ZentaroNoNamespace") << keep << keep;
    QTest::newRow("query fails") << keep << keep
                                 << QString("SELECT CurrentClockSpeed FROM Win32_NoClass") << keep;
    QTest::newRow("no item")
        << keep << keep
        << QString("SELECT CurrentClockSpeed FROM Win32_Processor WHERE DeviceID = 'none'") << keep;
    QTest::newRow("no such property") << keep << keep << keep << QString("ZentaroNoProperty");
    QTest::newRow("not a number") << keep << keep << QString("SELECT Name FROM Win32_Processor")
                                  << QString("Name");
}

void TestPlatformWindows::clock_speed_failures() {
    QFETCH(QString, locator);
    QFETCH(QString, nameSpace);
    QFETCH(QString, query);
    QFETCH(QString, property);
    platform::windows_impl::WmiClockQuery broken;
    const auto change = [](std::wstring& part, const QString& value) {
        if (!value.isEmpty())
            part = value.toStdWString();
    };
    change(broken.locator, locator);
    change(broken.nameSpace, nameSpace);
    change(broken.query, query);
    change(broken.property, property);
    platform::windows_impl::WmiClockSpeed wmi(broken);
    QCOMPARE(wmi.QueryCurrentClockSpeed(), -1);
}

// The query brings COM to a thread that has none and takes it away again; a
// thread in the multithreaded apartment is used as it is. The thread only
// records; the checks are made here, on the test's own thread.
void TestPlatformWindows::clock_speed_leaves_com_as_found() {
    int withoutCom = -1;
    int inApartment = -1;
    HRESULT after = E_FAIL;
    std::thread([&] {
        platform::windows_impl::WmiClockSpeed wmi;
        withoutCom = wmi.QueryCurrentClockSpeed();
        after = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after)) {
            inApartment = wmi.QueryCurrentClockSpeed();
            ::CoUninitialize();
        }
    }).join();
    QVERIFY(withoutCom >= 0);
    QCOMPARE(after, S_OK); // S_FALSE or a mode change would mean it was left on
    QVERIFY(inApartment >= 0);
}

// ---- processor temperature through WMI

// The thermal zone needs rights and firmware that Wine and many machines lack:
// either answer will do, a sane one, and soon. A query stuck past the deadline
// fails the test instead of hanging it (its thread is left to the process's end).
void TestPlatformWindows::temperature_answers_in_time() {
    auto answer = std::make_shared<std::promise<std::optional<double>>>();
    std::future<std::optional<double>> reading = answer->get_future();
    std::thread([answer] {
        answer->set_value(platform::CreateTemperatureSource()->ProcessorTemperature());
    }).detach();
    QVERIFY2(reading.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
             "the temperature query did not answer within 30 s");
    const std::optional<double> celsius = reading.get();
    if (celsius)
        QVERIFY2(*celsius >= -40 && *celsius <= 150, QByteArray::number(*celsius).constData());
    // A query that cannot succeed answers nothing rather than a made-up figure.
    platform::windows_impl::WmiClockQuery broken = platform::windows_impl::ThermalZoneQuery();
    broken.nameSpace = L"root\\ZentaroNoNamespace";
    QVERIFY(!platform::windows_impl::WmiTemperature(broken).ProcessorTemperature());
}

// ---- version resources through the system's version API

void TestPlatformWindows::own_version_resource() {
    const auto resources = platform::CreateVersionResource();
    const std::string cli = platform::ExecutableFolder() + "\\..\\zentaro-cli.exe";
    const TEXEVersionData d = ReadExeVersionData(*resources, cli);
    QCOMPARE(Bytes(d.CompanyName), QByteArray("KESTRIX"));
    QCOMPARE(Bytes(d.ProductName), QByteArray("Zentaro"));
    // Asked for as OriginalFileName, stored as OriginalFilename.
    QCOMPARE(Bytes(d.OriginalFileName), QByteArray("zentaro-cli.exe"));
    // The resource script is UTF-8; the sign must survive the compiler.
    QCOMPARE(Bytes(d.LegalCopyright), QByteArray("Copyright \xC2\xA9 2025 KESTRIX"));
    QCOMPARE(Bytes(d.PrivateBuild), QByteArray());
    const AppIdentity id = ReadAppIdentity(*resources, cli);
    QCOMPARE(Bytes(id.AppTitle), QByteArray("KESTRIX - Zentaro"));
    QCOMPARE(Bytes(id.AppVersion), QByteArray("1.0"));
}

void TestPlatformWindows::first_translations_table() {
    const auto resources = platform::CreateVersionResource();
    const std::string file = Beside("version_two_tables.exe");
    const TEXEVersionData d = ReadExeVersionData(*resources, file);
    QCOMPARE(Bytes(d.CompanyName), QByteArray("KESTRIX"));
    QCOMPARE(Bytes(d.ProductName), QByteArray("Zentaro"));
    QCOMPARE(Bytes(d.OriginalFileName), QByteArray("fixture.exe"));
    // Only in the German table, which is not the first translation's.
    QCOMPARE(Bytes(d.PrivateBuild), QByteArray());
    QCOMPARE(Bytes(d.Comments), QByteArray());
    // 1.10.7.9: major and minor only.
    QCOMPARE(Bytes(FormatAppVersion(ReadExeFileVersion(*resources, file))), QByteArray("1.10"));
}

void TestPlatformWindows::version_resource_failures_data() {
    QTest::addColumn<QByteArray>("file"); // "<tmp>": the function's temporary folder
    QTest::addColumn<int>("code");        // -1: any code but 0
    QTest::newRow("missing file") << QByteArray("<tmp>\\missing.exe") << int(ERROR_FILE_NOT_FOUND);
    // A program without a version resource: this test itself.
    QTest::newRow("no resource") << Bytes(platform::CurrentExecutablePath()) << -1;
    QTest::newRow("not a program") << QByteArray("<tmp>\\plain.txt") << -1;
    QTest::newRow("no translation list") << Bytes(Beside("version_no_translation.exe")) << 0;
}

void TestPlatformWindows::version_resource_failures() {
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    const auto resources = platform::CreateVersionResource();
    TemporaryFolder folder;
    std::ofstream(folder.path() / "plain.txt") << "no resource here\n";
    const std::string path = folder.resolve(file);
    std::optional<int> raised;
    std::string message;
    try {
        ReadExeVersionData(*resources, path);
    } catch (const OSError& e) {
        raised = e.code();
        message = e.what();
    }
    QVERIFY(raised.has_value());
    if (code >= 0)
        QCOMPARE(*raised, code);
    else
        QVERIFY(*raised != 0);
    if (*raised == 0) {
        QCOMPARE(Bytes(message), QByteArray("A call to an OS function failed"));
    } else {
        const std::string head = "System Error.  Code: " + std::to_string(*raised) + ".\r\n";
        QVERIFY2(message.starts_with(head), message.c_str());
        QVERIFY(message.size() > head.size()); // the system's text follows
    }
    if (code != 0)
        QCOMPARE(ReadExeFileVersion(*resources, path), kNoFileVersion);
}

// Without a translation list the fixed part is still there.
void TestPlatformWindows::version_without_translation_list() {
    const auto resources = platform::CreateVersionResource();
    QCOMPARE(Bytes(FormatAppVersion(
                 ReadExeFileVersion(*resources, Beside("version_no_translation.exe")))),
             QByteArray("2.5"));
}

// ---- data folder

void TestPlatformWindows::folder_writability() {
    const auto folders = platform::CreateDataFolders();
    QCOMPARE(folders->Separator(), '\\');
    TemporaryFolder folder;
    QVERIFY(folders->IsFolderWritable(folder.utf8()));
    QVERIFY(folders->IsFolderWritable(folder.utf8() + "\\"));
    QVERIFY(!fs::exists(folder.path() / "chk.tmp")); // nothing left behind

    // Create-new only: a chk.tmp already there makes the folder not writable,
    // and is left as it was.
    std::ofstream(folder.path() / "chk.tmp") << "mine";
    QVERIFY(!folders->IsFolderWritable(folder.utf8()));
    std::ifstream kept(folder.path() / "chk.tmp");
    std::string content;
    kept >> content;
    QCOMPARE(Bytes(content), QByteArray("mine"));

    QVERIFY(!folders->IsFolderWritable(folder.utf8() + "\\missing"));
    // A folder whose name is not in the ANSI code page.
    const std::string wide = folder.utf8() + "\\\xE6\x97\xA5\xE6\x9C\xAC";
    QVERIFY(folders->CreateFolder(wide));
    QVERIFY(!folders->CreateFolder(wide)); // exists already
    QVERIFY(folders->IsFolderWritable(wide));
}

void TestPlatformWindows::roaming_application_data_folder() {
    const std::string folder = platform::CreateDataFolders()->RoamingAppDataFolder();
    QVERIFY(!folder.empty());
    QVERIFY(folder.back() != '\\');
    if (const auto appData = Environment("APPDATA"))
        QCOMPARE(Bytes(folder), Bytes(*appData));
    QVERIFY(fs::is_directory(fs::u8path(folder)));
}

// ---- user language

// tests/wine's check "display-language" runs this function again under German.
void TestPlatformWindows::display_language() {
    const platform::LanguageId id = platform::CreateSystemUserLanguage()->DisplayLanguageId();
    QCOMPARE(id, static_cast<platform::LanguageId>(::GetUserDefaultUILanguage()));
    if (const auto expected = Environment("ZENTARO_EXPECT_LANGID"))
        QCOMPARE(Bytes(std::to_string(id)), Bytes(*expected));
}

// ---- files

void TestPlatformWindows::regular_files_data() {
    using Kind = platform::FileReadFailure::Kind;
    QTest::addColumn<QByteArray>("path"); // "<tmp>": the function's temporary folder
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("whole file") << QByteArray("<tmp>\\five.txt") << 5 << true << QByteArray("12345")
                                << Kind::None << 0;
    QTest::newRow("one byte too many")
        << QByteArray("<tmp>\\five.txt") << 4 << false << QByteArray() << Kind::TooLarge << 0;
    // A name outside the ANSI code page.
    QTest::newRow("UTF-8 name") << QByteArray("<tmp>\\\xC3\xBC\xE2\x82\xAC.txt") << 10 << true
                                << QByteArray("u") << Kind::None << 0;
    QTest::newRow("folder") << QByteArray("<tmp>") << 100 << false << QByteArray()
                            << Kind::NotRegular << 0;
    QTest::newRow("device") << QByteArray("NUL") << 100 << false << QByteArray() << Kind::NotRegular
                            << 0;
    QTest::newRow("missing") << QByteArray("<tmp>\\missing.txt") << 100 << false << QByteArray()
                             << Kind::System << ENOENT;
    QTest::newRow("missing folder")
        << QByteArray("<tmp>\\no\\x.txt") << 100 << false << QByteArray() << Kind::System << ENOENT;
}

void TestPlatformWindows::regular_files() {
    using Kind = platform::FileReadFailure::Kind;
    QFETCH(QByteArray, path);
    QFETCH(int, max);
    QFETCH(bool, read);
    QFETCH(QByteArray, content);
    QFETCH(Kind, kind);
    QFETCH(int, error);
    TemporaryFolder folder;
    std::ofstream(folder.path() / "five.txt", std::ios::binary) << "12345";
    std::ofstream(folder.path() / fs::u8path("\xC3\xBC\xE2\x82\xAC.txt"), std::ios::binary) << "u";
    platform::FileReadFailure why;
    const auto got = platform::ReadRegularFile(folder.resolve(path), std::size_t(max), why);
    QCOMPARE(got.has_value(), read);
    if (got)
        QCOMPARE(Bytes(*got), content);
    QCOMPARE(why.kind, kind);
    QCOMPARE(why.error, error);
}

void TestPlatformWindows::executable_paths() {
    const std::string path = platform::CurrentExecutablePath();
    QVERIFY2(path.ends_with("\\test_platform_windows.exe"), path.c_str());
    QCOMPARE(Bytes(platform::RunningExecutableImage()), Bytes(path));
    const std::string folder = platform::ExecutableFolder();
    QCOMPARE(Bytes(folder + "\\test_platform_windows.exe"), Bytes(path));
    QVERIFY(fs::exists(fs::u8path(Beside("version_two_tables.exe"))));
}

// ---- console and the machine's state

void TestPlatformWindows::console_when_piped() {
    const auto console = platform::CreateConsole();
    QVERIFY(console != nullptr);
    QVERIFY(platform::CreateConsole() == nullptr); // one per process
    // The test's output goes to a pipe or a file, never a terminal.
    QVERIFY(!console->IsTerminal(platform::StandardStream::Output));
    QCOMPARE(console->InterruptStatus(), 0);
}

void TestPlatformWindows::machine_state() {
    const auto times = platform::CreateProcessorTimes();
    const auto first = times->Totals();
    QVERIFY(first.has_value());
    // Busy work on this thread until the counters move, with a deadline.
    std::optional<platform::ProcessorTimeTotals> second;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    volatile std::uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 1000000; ++i)
            spin = spin + 1;
        second = times->Totals();
        if (second && second->total > first->total)
            break;
    }
    QVERIFY(second.has_value());
    QVERIFY(second->total > first->total);
    QVERIFY(second->busy <= second->total);
    QVERIFY(second->busy >= first->busy);
    if (const auto expected = Environment("ZENTARO_EXPECT_HYPERVISOR"))
        QCOMPARE(platform::CreateHypervisor()->RunsUnderHypervisor(), *expected == "1");
}

// ---- restart

void TestPlatformWindows::text_in_code_pages_data() {
    QTest::addColumn<unsigned>("codePage");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("convertible");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ASCII") << 1252u << QByteArray("C:\\Zentaro\\Z.exe") << true
                           << QByteArray("C:\\Zentaro\\Z.exe");
    QTest::newRow("empty") << 1252u << QByteArray("") << true << QByteArray("");
    QTest::newRow("Western letter") << 1252u << QByteArray("C:\\Jos\xC3\xA9\\Z.exe") << true
                                    << QByteArray("C:\\Jos\xE9\\Z.exe");
    // Best fit would make it a plain "a" and name another folder.
    QTest::newRow("no best fit") << 1252u << QByteArray("C:\\\xC4\x85\\Z.exe") << false
                                 << QByteArray();
    QTest::newRow("Central European")
        << 1250u << QByteArray("C:\\\xC4\x85\\Z.exe") << true << QByteArray("C:\\\xB9\\Z.exe");
    QTest::newRow("Japanese outside Japan")
        << 1252u << QByteArray("C:\\\xE6\x97\xA5\xE6\x9C\xAC\\Z.exe") << false << QByteArray();
    QTest::newRow("double-byte") << 932u << QByteArray("C:\\\xE6\x97\xA5\xE6\x9C\xAC\\Z.exe")
                                 << true << QByteArray("C:\\\x93\xFA\x96\x7B\\Z.exe");
    QTest::newRow("UTF-8 as it is") << unsigned(CP_UTF8) << QByteArray("C:\\\xE6\x97\xA5\\Z.exe")
                                    << true << QByteArray("C:\\\xE6\x97\xA5\\Z.exe");
    // Bytes that are not UTF-8 name no file.
    QTest::newRow("not UTF-8") << 1252u << QByteArray("C:\\\xFF\\Z.exe") << false << QByteArray();
    QTest::newRow("not UTF-8 into UTF-8")
        << unsigned(CP_UTF8) << QByteArray("C:\\\xFF\\Z.exe") << false << QByteArray();
}

void TestPlatformWindows::text_in_code_pages() {
    QFETCH(unsigned, codePage);
    QFETCH(QByteArray, text);
    QFETCH(bool, convertible);
    QFETCH(QByteArray, expected);
    const auto bytes = platform::windows_impl::InCodePage(text.toStdString(), codePage);
    QCOMPARE(bytes.has_value(), convertible);
    if (bytes)
        QCOMPARE(Bytes(*bytes), expected);
}

void TestPlatformWindows::restart_script_in_oem_code_page() {
    // The expected bytes are for the console code page Wine gives an English user.
    QCOMPARE(::GetOEMCP(), 437u);
    const auto restarter = platform::CreateRestarter();
    QCOMPARE(Bytes(restarter->ScriptName()), QByteArray("start.bat"));
    // Wine poses as Windows 7 or later, which wait with "timeout".
    const std::string head = "@ECHO OFF\r\n"
                             "ECHO This file was created automatically to restart the program.\r\n"
                             "ECHO It is safe to delete this file.\r\n"
                             "timeout 1\r\n";
    const auto western = restarter->ScriptFor("C:\\Users\\Jos\xC3\xA9\\Zentaro.exe");
    QVERIFY(western.has_value());
    QCOMPARE(Bytes(*western), Bytes(head + "\"C:\\Users\\Jos\x82\\Zentaro.exe\"\r\n"));
    QVERIFY(!restarter->ScriptFor("C:\\Users\\\xE5\xA4\xAA\xE9\x83\x8E\\Zentaro.exe"));
}

// The script ScriptFor writes, run by RunScript, starts a stand-in batch file
// from a folder whose name has a blank, "&", "%" and a letter beyond ASCII; the
// stand-in notes its working folder.
void TestPlatformWindows::restart_script_runs() {
    TemporaryFolder folder;
    const fs::path programFolder = folder.path() / fs::path(u8"stand in & 100% \u00e9");
    const fs::path dataFolder = folder.path() / "data folder";
    fs::create_directories(programFolder);
    fs::create_directories(dataFolder);
    std::ofstream(programFolder / "stand-in.bat", std::ios::binary)
        << "@ECHO OFF\r\ncd > marker.txt\r\n";

    const auto restarter = platform::CreateRestarter();
    const std::string standIn = folder.utf8() + "\\stand in & 100% \xC3\xA9\\stand-in.bat";
    const auto script = restarter->ScriptFor(standIn);
    QVERIFY(script.has_value());
    std::ofstream(dataFolder / "start.bat", std::ios::binary) << *script;
    const std::string dataPath = folder.utf8() + "\\data folder";
    QVERIFY(restarter->RunScript(dataPath + "\\start.bat", dataPath));

    // The line is there once the stand-in has written it whole.
    std::string written;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream marker(dataFolder / "marker.txt", std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(marker), {});
        if (written.ends_with("\r\n"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    QCOMPARE(Bytes(written), Bytes(dataPath + "\r\n"));
}

// ---- what the update check says about the system

// CTest runs this function again under other locales (tests/platform/CMakeLists.txt).
void TestPlatformWindows::user_locale() {
    const std::string name = platform::CreateUserLocale()->LocaleName();
    QVERIFY2(LocaleNameShape(name), name.c_str());
    QVERIFY(::IsValidLocaleName(platform::windows_impl::Wide(name).c_str()));
    if (const auto expected = Environment("ZENTARO_EXPECT_LOCALE"))
        QCOMPARE(Bytes(name), Bytes(*expected));
}

void TestPlatformWindows::os_facts_from_wine() {
    const platform::OsFacts facts = platform::CreateOsDescription()->Describe();
    const auto product =
        MachineText(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName");
    QVERIFY(product.has_value());
    QVERIFY(!facts.productName.empty());
    QCOMPARE(Bytes(facts.productName), Bytes(platform::windows_impl::Utf8(*product)));
    // Wine poses as Windows 7 or later.
    QVERIFY(facts.major >= 6);
    QVERIFY(facts.build > 0);
    QVERIFY(facts.x64);
}

void TestPlatformWindows::machine_id_of_this_prefix() {
    const platform::MachineId id = platform::CreateMachineIdentity()->ReadMachineId();
    QCOMPARE(id.status, platform::MachineId::Status::Found);
    const auto stored = MachineText(L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid");
    QVERIFY(stored.has_value());
    std::string digits;
    for (const wchar_t c : *stored)
        if (c != L'-' && c != L'{' && c != L'}')
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QCOMPARE(Bytes(id.value), Bytes(digits));
    QCOMPARE(id.value.size(), std::size_t{32});
    QCOMPARE(id.value.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Each row's tag names its fixture key.
void TestPlatformWindows::machine_id_of_every_shape_data() {
    using Status = platform::MachineId::Status;
    QTest::addColumn<Status>("status");
    for (const char* key : {"plain", "braced-upper-case", "mixed-case", "no-closing-zero",
                            "zero-inside"}) // the text ends at the zero
        QTest::newRow(key) << Status::Found;
    for (const char* key : {"no-such-key", "no-value"})
        QTest::newRow(key) << Status::Missing;
    for (const char* key : {"dword", "expandable", "binary", "empty", "no-hyphens", "hyphen-moved",
                            "one-brace", "not-hex", "too-long", "blank-around"})
        QTest::newRow(key) << Status::Unreadable;
}

void TestPlatformWindows::machine_id_of_every_shape() {
    using Status = platform::MachineId::Status;
    QFETCH(Status, status);
    const platform::MachineId id = platform::windows_impl::ReadMachineGuid(
        platform::RegistryRoot::CurrentUser,
        kStandIns + "machine-guid\\" + QTest::currentDataTag());
    QCOMPARE(id.status, status);
    QCOMPARE(Bytes(id.value), status == Status::Found
                                  ? QByteArray("1b4e28ba2fa141d2883f0016d3cca427")
                                  : QByteArray());
}

// ---- text viewer

// Refused before Notepad is asked: nothing to show, or a path that would not
// stay one argument.
void TestPlatformWindows::text_viewer_refusals() {
    const auto viewer = platform::CreateTextViewer(nullptr);
    QVERIFY(!viewer->ShowTextFile(""));
    QVERIFY(!viewer->ShowTextFile("C:\\a\" \"C:\\b.txt"));
}

// ---- the end of the process

// The probe ends itself through the platform layer with the status it is
// given; what it printed must reach the pipe first.
void TestPlatformWindows::process_end_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("success") << 0;
    QTest::newRow("failure") << 7;
}

void TestPlatformWindows::process_end() {
    QFETCH(int, status);
    const auto result = RunProbe(std::to_string(status));
    QVERIFY2(result.has_value(), "the probe did not start or did not end within 30 s");
    QCOMPARE(result->status, static_cast<DWORD>(status));
    for (const char* text : {"printed by printf;", "printed by cout;", "printed by cerr;"})
        QVERIFY2(result->output.find(text) != std::string::npos, result->output.c_str());
}

QTEST_GUILESS_MAIN(TestPlatformWindows)
#include "test_platform_windows.moc"
