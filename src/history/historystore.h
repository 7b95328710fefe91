#pragma once

// The results history: every completed run kept in one SQLite database per user,
// for the window and the command line alike. No Qt, so zentaro-cli links it too.
//
// Nothing here throws for a fault the user can meet (a busy, full, read-only,
// damaged or foreign database, something else in its place): every call returns
// an Outcome that says what happened, in one line the caller can show beside the
// run's result, which it always shows whatever the store did.
#include "history/stabilityrecord.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentaro::platform {
class MachineIdentity;
}

namespace zentaro::history {

enum class Source { Window, CommandLine };

// One completed run. A stopped, failed or too short run is never recorded: the
// caller records only what the engine reports as completed.
struct Run {
    std::int64_t id = 0;           // the store's number for it; set when read, ignored when kept
    std::int64_t startedUtcUs = 0; // when it started: microseconds since 1970-01-01 00:00 UTC
    Source source = Source::Window;
    std::string testType; // the test type's English name, as the menu says it
    bool multiCore = false;
    int workers = 1;
    std::int64_t operations = 0; // operation count of the run
    int testLength = 0;          // the test length it was given
    double elapsedSeconds = 0;
    double operationsPerSecond = 0;
    std::string rating; // the rating word
    std::string processorName;
    int baseClockMhz = -1;    // -1: unknown
    int currentClockMhz = -1; // -1: unknown
    std::string operatingSystem;
    std::string kernel;
    std::string programVersion;
    std::string machineKey;            // MachineKey() of the machine it ran on
    std::vector<std::string> warnings; // the readiness warnings, one line each

    bool operator==(const Run&) const = default;
};

// What a call did. done: it did what it was asked (kept the run, read the rows,
// deleted, imported). Otherwise reason is one line for the user saying why not.
struct Outcome {
    bool done = false;
    std::string reason;
    // Set on the one call that found the database damaged and moved it aside
    // (never deleted) to this path before starting a new one: tell the user once.
    std::string movedAside;
    // The database was written by a newer version of the program: it is read,
    // never written nor migrated back.
    bool newerVersion = false;
    // Record only: a run of the same machine with the same start time is kept
    // already (two programs may start in the same microsecond).
    bool sameStartKept = false;
};

template <typename T> struct Answer {
    T value{};
    Outcome outcome;
};

// Which runs a query is about; an empty field does not filter.
struct Filter {
    std::optional<std::string> testType;
    std::optional<bool> multiCore;
    std::optional<std::string> machineKey; // this machine's key for "this machine only"
};

// What a chart of the runs needs of each, and no more.
struct RunPoint {
    std::int64_t id = 0;
    std::int64_t startedUtcUs = 0;
    double operationsPerSecond = 0;
    // Its kind: runs of different kinds are not drawn as one line.
    std::string testType;
    bool multiCore = false;
};

struct ImportCount {
    int added = 0;
    int alreadyThere = 0; // same machine key and start time as a kept run
};

// The key that tells machines apart in a history: a SHA-256 of the system's
// machine identifier with a prefix of this program's own, so that the
// identifier itself is never kept and a copied database still says which runs
// came from which machine. "unknown" when the system has no identifier.
std::string MachineKey(const platform::MachineIdentity& identity);
std::string MachineKeyOf(const std::string& machineId);

// <user's data folder>/results.sqlite (platform::UserDataFolder for KESTRIX,
// Zentaro); empty when the system names no data folder.
std::string DefaultDatabasePath();

struct StoreOptions {
    // How long a call waits for another program that is writing.
    std::chrono::milliseconds busyTimeout{5000};
    // A cap on the database's size in pages, for tests of a full disk; none when 0.
    std::int64_t maxPageCount = 0;
    // Never write, move or migrate: for reading another machine's history.
    bool readOnly = false;
};

class HistoryStore {
public:
    // Nothing is opened yet: each call opens the database when it is not open,
    // so that a fault at one call (busy, read-only folder) does not stop the next.
    explicit HistoryStore(std::string path, StoreOptions options = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::string& path() const { return path_; }

    // Opens (creating, migrating or replacing a damaged file as needed) without
    // doing anything else; the other calls do this themselves.
    Outcome Open();

    // Keeps one completed run; its id is given back.
    Answer<std::int64_t> Record(const Run& run);

    // Newest first, at most limit rows after skipping offset of them.
    Answer<std::vector<Run>> Runs(const Filter& filter, int limit, std::int64_t offset = 0);
    Answer<std::int64_t> Count(const Filter& filter);
    // Every run the filter matches, oldest first: Runs' order reversed, so the
    // point at index i is the run at row (size - 1 - i) of a listing. One
    // statement over a few columns, for charts of many thousand runs.
    Answer<std::vector<RunPoint>> Points(const Filter& filter);
    // The newest run of the same test type and core count on the same machine
    // that started before run did: what a new result is compared with.
    Answer<std::optional<Run>> Previous(const Run& run);
    // How many of the runs with these ids were deleted.
    Answer<int> Delete(const std::vector<std::int64_t>& ids);
    // Runs from another history; one that is there already (same machine key
    // and start time) is left out.
    Answer<ImportCount> Import(const std::vector<Run>& runs);

    // Keeps one finished stability test with its samples and errors, in one
    // transaction; its id is given back. A missing reading stays missing.
    Answer<std::int64_t> RecordStability(const StabilityTest& test);
    // Newest first, at most limit after skipping offset, each with its errors
    // but without its samples. The filter's multiCore means more than one worker.
    Answer<std::vector<StabilityTest>> StabilityTests(const Filter& filter, int limit,
                                                      std::int64_t offset = 0);
    Answer<std::int64_t> StabilityCount(const Filter& filter);
    // The samples of the stability test with this id, oldest first; none for an
    // id that is not kept.
    Answer<std::vector<SustainedSample>> StabilitySamples(std::int64_t id);
    // How many of the stability tests with these ids were deleted, with their
    // samples and errors.
    Answer<int> DeleteStability(const std::vector<std::int64_t>& ids);

    // The schema version this program writes.
    static constexpr int kSchemaVersion = 3;

private:
    // Opens the history for Delete and Import; false, with the reason in the
    // answer, when it cannot be opened or is only read.
    template <typename T> bool OpenedForChange(Answer<T>& answer);
    // Opens the history to keep a run or a test in; false, with the reason
    // in the answer, when it cannot be opened or is only read.
    bool OpenedForRecord(Answer<std::int64_t>& answer);

    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace zentaro::history
