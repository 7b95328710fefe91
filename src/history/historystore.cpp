/*
 * Keeps the program's results history in an SQLite file: benchmark runs in one table, and
 * stability tests in another with their samples and computation errors in two more. Each of these
 * can be recorded, listed with filters, counted and deleted, and runs can also be imported.
 * HistoryStore holds one connection in Impl. Every public call first goes through Open by way of
 * Opened: the file is opened lazily, a damaged file is moved aside, a newer schema is only read,
 * and an older one is migrated. Calls that write must also pass OpenedForRecord or
 * OpenedForChange, which refuse a read-only or newer store. Failures reach the caller as sentences
 * built from Why, prefixed with what the call was doing.
 */
#include "history/historystore.h"

#include "history/schema.h"
#include "history/sha256.h"
#include "history/sqlite.h"
#include "platform/machineidentity.h"
#include "platform/settingslocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace zentaro::history {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 everywhere in the program; std::filesystem would read a plain
// std::string in the system's code page on Windows.
fs::path PathOf(const std::string& utf8) {
    // Each byte of the UTF-8 string becomes a char8_t, so the path keeps its characters on every
    // platform; Utf8Of below turns a path back into the same bytes.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// make_preferred shows the path with the platform's separators, so a Windows user sees backslashes
// inside the quotes.
std::string Quoted(const std::string& path) {
    return "\"" + Utf8Of(PathOf(path).make_preferred()) + "\"";
}

// What lies at path, when it is something the store must not open: SQLite
// would block on a FIFO, read a device without end, or fail on a folder.
// Empty when there is nothing there or a regular file (a link to one too).
std::string WhyNotAFile(const std::string& path) {
    // Errors are not checked on their own: a status that could not be read counts as not existing,
    // and SQLite's own open then reports the failure.
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is missing still exists
    // here and is told apart below.
    const fs::file_status link = fs::symlink_status(PathOf(path), error);
    if (!fs::exists(link))
        return {};
    const fs::file_status target = fs::status(PathOf(path), error);
    if (!fs::exists(target))
        return "is a link that leads nowhere";
    if (fs::is_directory(target))
        return "is a folder";
    if (!fs::is_regular_file(target))
        return "is not a regular file";
    return {};
}

// An extended result code keeps its primary code in the low 8 bits, so every variant of NOTADB and
// CORRUPT counts as damage.
bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// SQLite's failure in the user's words, for "could not be kept: ...".
std::string Why(const sql::Connection& db, const std::string& path) {
    // Masked to the primary code for the same reason as in IsDamage: every extended BUSY, READONLY
    // and similar code lands on its case.
    switch (db.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the results history " + Quoted(path) + " is in use by another program";
    case SQLITE_FULL:
        return "the disk that holds the results history " + Quoted(path) + " is full";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return "the results history " + Quoted(path) + " cannot be written (" + db.message() + ")";
    default:
        // Any other code keeps SQLite's own message in parentheses, so the user still sees
        // something specific.
        return "the results history " + Quoted(path) + " failed (" + db.message() + ")";
    }
}

std::string Today() {
    // The day is counted in UTC because it comes from system_clock, so the suffix can differ from
    // the local calendar near midnight.
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Renames the damaged database (and its journal files, which belong to it) to
// <path>.damaged-<date>, or -2, -3 ... when that name is taken: nothing is
// deleted or overwritten. The new name, or empty when it could not be moved.
std::string MoveAside(const std::string& path) {
    // The name starts as "<path>.damaged-<date>". When that is taken, the loop tries "-2", then
    // "-3" and so on, since n begins at 2 and rises after each taken name.
    const std::string base = path + ".damaged-" + Today();
    std::string aside = base;
    std::error_code error;
    // A name counts as taken when the name itself or its "-wal" file exists; otherwise an older
    // damaged copy's journal would be paired with this one.
    for (int n = 2; fs::exists(fs::symlink_status(PathOf(aside), error)) ||
                    fs::exists(fs::symlink_status(PathOf(aside + "-wal"), error));
         ++n)
        aside = base + "-" + std::to_string(n);
    // Only a failed rename of the main file gives up. The journal files are moved on a best-effort
    // basis, because the main file has already gone aside by then.
    fs::rename(PathOf(path), PathOf(aside), error);
    if (error)
        return {};
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(PathOf(path + suffix), ignored)))
            fs::rename(PathOf(path + suffix), PathOf(aside + suffix), ignored);
    }
    return aside;
}

// Warnings are stored as one text column, joined by newlines: {"a", "b"} becomes "a\nb", and an
// empty list becomes the empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

// The reverse of JoinLines: "a\nb" gives {"a", "b"} and "" gives no lines. A text ending in a
// newline gives no empty last line, because the loop stops once start reaches the size.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The order must match the indexes read by ReadRun, and it is shared by Runs and Previous.
constexpr const char* kColumns =
    "id, started_us, source, test_type, multi_core, workers, operations, test_length, elapsed_s, "
    "ops_per_s, rating, processor, base_mhz, current_mhz, os, kernel, program_version, "
    "machine_key, warnings";

Run ReadRun(const sql::Statement& row) {
    Run run;
    run.id = row.Int(0);
    run.startedUtcUs = row.Int(1);
    // Any source text other than "cli" reads as a window run.
    run.source = row.Text(2) == "cli" ? Source::CommandLine : Source::Window;
    run.testType = row.Text(3);
    run.multiCore = row.Int(4) != 0;
    run.workers = static_cast<int>(row.Int(5));
    run.operations = row.Int(6);
    run.testLength = static_cast<int>(row.Int(7));
    run.elapsedSeconds = row.Real(8);
    run.operationsPerSecond = row.Real(9);
    run.rating = row.Text(10);
    run.processorName = row.Text(11);
    run.baseClockMhz = static_cast<int>(row.Int(12));
    run.currentClockMhz = static_cast<int>(row.Int(13));
    run.operatingSystem = row.Text(14);
    run.kernel = row.Text(15);
    run.programVersion = row.Text(16);
    run.machineKey = row.Text(17);
    run.warnings = SplitLines(row.Text(18));
    return run;
}

// The parameter order must match BindRun. Import appends an ON CONFLICT clause to this same text.
constexpr const char* kInsert =
    "INSERT INTO runs(started_us, source, test_type, multi_core, workers, operations, "
    "test_length, elapsed_s, ops_per_s, rating, processor, base_mhz, current_mhz, os, kernel, "
    "program_version, machine_key, warnings) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

// Booleans and ints are widened to int64 and source is stored as the text "cli" or "window", the
// forms that ReadRun reads back.
void BindRun(sql::Statement& insert, const Run& run) {
    insert.Bind(1, run.startedUtcUs);
    insert.Bind(2, std::string_view(run.source == Source::CommandLine ? "cli" : "window"));
    insert.Bind(3, std::string_view(run.testType));
    insert.Bind(4, std::int64_t{run.multiCore ? 1 : 0});
    insert.Bind(5, std::int64_t{run.workers});
    insert.Bind(6, run.operations);
    insert.Bind(7, std::int64_t{run.testLength});
    insert.Bind(8, run.elapsedSeconds);
    insert.Bind(9, run.operationsPerSecond);
    insert.Bind(10, std::string_view(run.rating));
    insert.Bind(11, std::string_view(run.processorName));
    insert.Bind(12, std::int64_t{run.baseClockMhz});
    insert.Bind(13, std::int64_t{run.currentClockMhz});
    insert.Bind(14, std::string_view(run.operatingSystem));
    insert.Bind(15, std::string_view(run.kernel));
    insert.Bind(16, std::string_view(run.programVersion));
    insert.Bind(17, std::string_view(run.machineKey));
    // The joined string is a temporary that lives until the end of this statement; whether Bind
    // keeps its own copy depends on sql::Statement.
    insert.Bind(18, std::string_view(JoinLines(run.warnings)));
}

// The filter's conditions, from fixed pieces of text: the values themselves are
// bound as ?1 (test type), ?2 (single or multi), ?3 (machine key), so the
// statement text never holds anything that came from outside. A stability test
// has no core flag of its own: more than one worker is a multi-core one.
std::string Where(const Filter& filter, bool stability = false) {
    // Example: a filter with only testType and machineKey gives " WHERE test_type = ?1 AND
    // machine_key = ?3". ?2 never appears, and BindFilter binds only ?1 and ?3.
    std::string where;
    const auto add = [&](const char* condition) {
        where += where.empty() ? " WHERE " : " AND ";
        where += condition;
    };
    if (filter.testType)
        add("test_type = ?1");
    // In SQLite, "(workers > 1)" is 1 or 0, and so compares directly with the bound 1 or 0.
    if (filter.multiCore)
        add(stability ? "(workers > 1) = ?2" : "multi_core = ?2");
    if (filter.machineKey)
        add("machine_key = ?3");
    return where;
}

// Binds exactly the parameters that Where wrote, by the same numbers. Callers put their own
// parameters at ?4 and above.
void BindFilter(sql::Statement& statement, const Filter& filter) {
    if (filter.testType)
        statement.Bind(1, std::string_view(*filter.testType));
    if (filter.multiCore)
        statement.Bind(2, std::int64_t{*filter.multiCore ? 1 : 0});
    if (filter.machineKey)
        statement.Bind(3, std::string_view(*filter.machineKey));
}

} // namespace

// Every machine without an identity shares the key "unknown". Any other key is the SHA-256 hex of
// a fixed first line plus the id, so the raw id is never stored.
std::string MachineKeyOf(const std::string& machineId) {
    if (machineId.empty())
        return "unknown";
    return Sha256Hex("zentaro-results-history\n" + machineId);
}

std::string MachineKey(const platform::MachineIdentity& identity) {
    const platform::MachineId id = identity.ReadMachineId();
    // Any status other than Found is treated as an empty id, and so becomes "unknown".
    return MachineKeyOf(id.status == platform::MachineId::Status::Found ? id.value : "");
}

// Empty when the platform names no data folder; Open then fails with a reason instead of touching
// a relative path.
std::string DefaultDatabasePath() {
    const std::string folder = platform::UserDataFolder("KESTRIX", "Zentaro");
    if (folder.empty())
        return {};
    return Utf8Of(PathOf(folder) / "results.sqlite");
}

// The open connection, the options given at construction, and whether the file's schema turned out
// newer than this program's.
struct HistoryStore::Impl {
    StoreOptions options;
    sql::Connection db;
    bool newer = false;
};

HistoryStore::HistoryStore(std::string path, StoreOptions options)
    : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}

HistoryStore::~HistoryStore() = default;

// Safe to call repeatedly: once the connection is open, the call only reports done and the newer
// flag again. movedAside is reported only by the call that did the move.
Outcome HistoryStore::Open() {
    Outcome out;
    sql::Connection& db = impl_->db;
    if (db.isOpen()) {
        out.done = true;
        out.newerVersion = impl_->newer;
        return out;
    }
    if (path_.empty()) {
        out.reason = "the system names no folder for the results history";
        return out;
    }
    const bool readOnly = impl_->options.readOnly;
    // Twice at most: a damaged file is moved aside once and a new one started.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The main file and each SQLite side file are checked before opening. A folder, a FIFO or
        // a device under any of these names stops the open, and nothing is moved.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const std::string file = path_ + suffix;
            const std::string why = WhyNotAFile(file);
            if (!why.empty()) {
                // Example for a "-wal" folder: the results history "<p>" has "<p>-wal" that is a
                // folder; it is left as it is.
                out.reason = "the results history " + Quoted(path_) + (*suffix ? " has " : "") +
                             (*suffix ? Quoted(file) + " that " : "") + why +
                             "; it is left as it is";
                return out;
            }
        }
        std::error_code error;
        // A reader never creates anything, so a missing file is an error here; a writer instead
        // makes sure the parent folder exists.
        if (readOnly) {
            if (!fs::exists(PathOf(path_), error)) {
                out.reason = "there is no results history at " + Quoted(path_);
                return out;
            }
        } else {
            const fs::path folder = PathOf(path_).parent_path();
            // Another program may make it at the same moment: what counts is
            // that it is there afterwards.
            if (!folder.empty() && !fs::is_directory(folder, error) &&
                !fs::create_directories(folder, error) && !fs::is_directory(folder, error)) {
                out.reason = "the folder " + Quoted(Utf8Of(folder)) + " cannot be created (" +
                             error.message() + ")";
                return out;
            }
        }
        // The busy timeout is set again after each open, because the second attempt and the
        // newer-version reopen use a fresh connection.
        if (!db.Open(path_, readOnly)) {
            out.reason = Why(db, path_);
            return out;
        }
        db.SetBusyTimeout(static_cast<int>(impl_->options.busyTimeout.count()));

        // A file that is not a database fails at its first read; one that is
        // damaged inside fails the quick check, which reads every page once.
        std::optional<std::int64_t> version = db.QueryInt("PRAGMA user_version");
        std::optional<std::string> check;
        // A brand-new file reads user_version 0, which passes here and is migrated from 0 further
        // down. A newer version skips the quick check, because its pages may hold a layout this
        // program cannot judge.
        if (version && *version <= kSchemaVersion)
            check = db.QueryText("PRAGMA quick_check");
        // A failed query counts as damage only when its code says NOTADB or CORRUPT. A quick check
        // that ran and did not answer "ok" is damage too. Any other failure, such as BUSY, is
        // handled just below.
        const bool damaged = (!version || (*version <= kSchemaVersion && !check))
                                 ? IsDamage(db.code())
                                 : (check && *check != "ok");
        if (damaged) {
            db.Close();
            if (readOnly) {
                out.reason = "the results history " + Quoted(path_) + " is damaged";
                return out;
            }
            // Only the first attempt moves the file aside. If the fresh file is found damaged on
            // the second attempt, the aside name is empty and the open fails without moving
            // anything again.
            const std::string aside = attempt == 0 ? MoveAside(path_) : std::string();
            if (aside.empty()) {
                out.reason = "the results history " + Quoted(path_) +
                             " is damaged and cannot be moved aside; it is left as it is";
                return out;
            }
            out.movedAside = aside;
            // The second attempt opens the path again, which now has no file, so SQLite starts an
            // empty database there.
            continue;
        }
        // The version or quick-check query failed for a reason other than damage. The connection
        // is closed so the next call tries again from the start.
        if (!version || (*version <= kSchemaVersion && !check)) {
            out.reason = Why(db, path_);
            db.Close();
            return out;
        }

        if (*version > kSchemaVersion) {
            // A newer program's: its layout is its own, so only reading is safe.
            impl_->newer = true;
            if (!readOnly && !db.Open(path_, true)) {
                out.reason = Why(db, path_);
                return out;
            }
            db.SetBusyTimeout(static_cast<int>(impl_->options.busyTimeout.count()));
            out.newerVersion = true;
            out.done = true;
            return out;
        }
        // A read-only store of this schema or an older one is used as it is: no journal mode
        // change and no migration, since both would write.
        if (readOnly) {
            out.done = true;
            return out;
        }

        // WAL: readers never wait for the writer, and a commit is one append.
        // NORMAL: the file stays whole at a power cut, which may lose the last run.
        const std::optional<std::string> mode = db.QueryText("PRAGMA journal_mode = WAL");
        // Only a failed query counts here. The mode text that journal_mode returns is not
        // compared.
        if (!mode || !db.Execute("PRAGMA synchronous = NORMAL")) {
            out.reason = Why(db, path_);
            db.Close();
            return out;
        }
        // When the file would grow past this many pages, SQLite fails the write with SQLITE_FULL,
        // which Why reports as a full disk.
        if (impl_->options.maxPageCount > 0) {
            // A pragma takes no parameter; the number is the program's own.
            const std::string cap =
                "PRAGMA max_page_count = " + std::to_string(impl_->options.maxPageCount);
            db.Execute(cap.c_str());
        }
        if (*version < kSchemaVersion) {
            // The version is read again inside the transaction. Migrate runs only from the version
            // found there, and the new version counts only once the whole migration commits.
            sql::Transaction migration(db);
            // Another program may have migrated it while this one waited.
            const std::optional<std::int64_t> now =
                migration.begun() ? db.QueryInt("PRAGMA user_version") : std::nullopt;
            // When another program has already migrated the file, now equals kSchemaVersion, so
            // Migrate is skipped and only the empty transaction is committed.
            if (!now || (*now < kSchemaVersion && !Migrate(db, static_cast<int>(*now))) ||
                !migration.Commit()) {
                out.reason = Why(db, path_);
                db.Close();
                return out;
            }
        }
        out.done = true;
        return out;
    }
    return out;
}

namespace {

// Runs the open step and passes what it said on to call's outcome.
template <typename T> bool Opened(HistoryStore& store, Answer<T>& answer, const char* failing) {
    // Open's reason becomes a sentence. For example, a read that finds no file gives "The results
    // history could not be read: there is no results history at "<p>"."
    answer.outcome = store.Open();
    if (!answer.outcome.done) {
        answer.outcome.reason = std::string(failing) + answer.outcome.reason + ".";
        return false;
    }
    // done is cleared so that it is true in the end only after the caller's own statement
    // succeeds, not merely the open.
    answer.outcome.done = false;
    return true;
}

constexpr const char* kNotKept = "The result could not be kept: ";
constexpr const char* kNotRead = "The results history could not be read: ";
constexpr const char* kNotChanged = "The results history could not be changed: ";

} // namespace

namespace {

// Why a record was not kept, from the statement that failed; a damaged file is
// closed, to be looked at again, and moved aside, at the next call.
void NotKept(sql::Connection& db, const std::string& path, const char* what, Outcome& out) {
    // A UNIQUE conflict on a record means one with this machine key and start time exists; Import
    // names that pair as its conflict target. sameStartKept lets callers tell this case from other
    // failures.
    if ((db.code() & 0xff) == SQLITE_CONSTRAINT) {
        out.sameStartKept = true;
        out.reason = std::string(kNotKept) + what +
                     " of this machine with the same start time is kept already.";
    } else {
        out.reason = std::string(kNotKept) + Why(db, path) + ".";
    }
    // Closing is what makes the next Open run the damage checks again, and move the file aside if
    // needed.
    if (IsDamage(db.code()))
        db.Close();
}

} // namespace

// The reason depends on the cause: a newer program's file, or a store opened for reading only.
bool HistoryStore::OpenedForRecord(Answer<std::int64_t>& answer) {
    if (!Opened(*this, answer, kNotKept))
        return false;
    if (impl_->newer || impl_->options.readOnly) {
        answer.outcome.reason =
            std::string(kNotKept) + "the results history " + Quoted(path_) +
            (impl_->newer ? " was written by a newer version of Zentaro, and is only read"
                          : " is open for reading only") +
            ".";
        return false;
    }
    return true;
}

Answer<std::int64_t> HistoryStore::Record(const Run& run) {
    Answer<std::int64_t> answer;
    if (!OpenedForRecord(answer))
        return answer;
    Outcome& out = answer.outcome;
    // NaN, infinity, zero and negative values are all rejected, so every stored run has a
    // positive, finite speed and duration.
    if (!std::isfinite(run.operationsPerSecond) || !std::isfinite(run.elapsedSeconds) ||
        run.operationsPerSecond <= 0 || run.elapsedSeconds <= 0) {
        out.reason = std::string(kNotKept) + "it is not the result of a completed run.";
        return answer;
    }
    sql::Connection& db = impl_->db;
    // Prepared and bound first, the transaction begun only then: the connection
    // keeps the result of its last call, which must be the one that failed.
    sql::Statement insert(db, kInsert);
    BindRun(insert, run);
    if (insert.ok() && !insert.failed()) {
        // The insert is the only statement in this transaction. The row id is read before any
        // other statement on the connection can change LastInsertId.
        sql::Transaction transaction(db);
        if (transaction.begun() && insert.Run() && transaction.Commit()) {
            answer.value = db.LastInsertId();
            out.done = true;
            return answer;
        }
    }
    NotKept(db, path_, "a run", out);
    return answer;
}

Answer<std::vector<Run>> HistoryStore::Runs(const Filter& filter, int limit, std::int64_t offset) {
    Answer<std::vector<Run>> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    // Newest first. id breaks ties between runs with the same start, so pages taken with LIMIT and
    // OFFSET do not overlap or skip.
    const std::string text = std::string("SELECT ") + kColumns + " FROM runs" + Where(filter) +
                             " ORDER BY started_us DESC, id DESC LIMIT ?4 OFFSET ?5";
    sql::Statement query(db, text);
    BindFilter(query, filter);
    query.Bind(4, std::int64_t{limit});
    query.Bind(5, offset);
    // Rows are read until Step stops. A stop caused by an error is caught just below, and the
    // partial list is cleared so a caller never sees half a page.
    while (query.Step())
        answer.value.push_back(ReadRun(query));
    if (!query.ok() || query.failed()) {
        answer.value.clear();
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.outcome.done = true;
    return answer;
}

Answer<std::int64_t> HistoryStore::Count(const Filter& filter) {
    Answer<std::int64_t> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    // Uses the same Where and BindFilter as Runs, so the count matches what paging through Runs
    // would return.
    sql::Statement query(db, "SELECT count(*) FROM runs" + Where(filter));
    BindFilter(query, filter);
    // count(*) always yields one row, so a failed Step is a read failure.
    if (!query.Step()) {
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.value = query.Int(0);
    answer.outcome.done = true;
    return answer;
}

Answer<std::vector<RunPoint>> HistoryStore::Points(const Filter& filter) {
    Answer<std::vector<RunPoint>> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    // Oldest first, unlike Runs. Only the fields a speed-over-time chart needs are read.
    sql::Statement query(db, "SELECT id, started_us, ops_per_s, test_type, multi_core FROM runs" +
                                 Where(filter) + " ORDER BY started_us, id");
    BindFilter(query, filter);
    while (query.Step())
        answer.value.push_back(
            {query.Int(0), query.Int(1), query.Real(2), query.Text(3), query.Int(4) != 0});
    if (!query.ok() || query.failed()) {
        answer.value.clear();
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.outcome.done = true;
    return answer;
}

Answer<std::optional<Run>> HistoryStore::Previous(const Run& run) {
    Answer<std::optional<Run>> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    // The latest earlier run of the same machine, test type and core mode; runs starting at the
    // same microsecond are not counted as earlier.
    sql::Statement query(db, std::string("SELECT ") + kColumns +
                                 " FROM runs WHERE machine_key = ?1 AND test_type = ?2 AND "
                                 "multi_core = ?3 AND started_us < ?4 "
                                 "ORDER BY started_us DESC LIMIT 1");
    query.Bind(1, std::string_view(run.machineKey));
    query.Bind(2, std::string_view(run.testType));
    query.Bind(3, std::int64_t{run.multiCore ? 1 : 0});
    query.Bind(4, run.startedUtcUs);
    // No earlier run leaves the value empty while still reporting done.
    if (query.Step())
        answer.value = ReadRun(query);
    if (!query.ok() || query.failed()) {
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.outcome.done = true;
    return answer;
}

template <typename T> bool HistoryStore::OpenedForChange(Answer<T>& answer) {
    if (!Opened(*this, answer, kNotChanged))
        return false;
    // Read-only and newer stores give the same short reason here, unlike OpenedForRecord.
    if (impl_->newer || impl_->options.readOnly) {
        answer.outcome.reason = std::string(kNotChanged) + "it is only read.";
        return false;
    }
    return true;
}

Answer<int> HistoryStore::Delete(const std::vector<std::int64_t>& ids) {
    Answer<int> answer;
    if (!OpenedForChange(answer))
        return answer;
    sql::Connection& db = impl_->db;
    sql::Statement remove(db, "DELETE FROM runs WHERE id = ?1");
    int deleted = 0;
    // The transaction starts only when the statement prepared. Otherwise ok is false from the
    // start, and the reason comes from the prepare's failure.
    std::optional<sql::Transaction> transaction;
    if (remove.ok())
        transaction.emplace(db);
    bool ok = transaction && transaction->begun();
    for (std::size_t i = 0; ok && i < ids.size(); ++i) {
        remove.Reset();
        remove.Bind(1, ids[i]);
        ok = remove.Run();
        // Changes adds only rows actually removed. For ids {5, 5, 9} with runs 5 and 9 present,
        // the result is 2, since the second 5 finds nothing.
        deleted += db.Changes();
    }
    // The count reaches the caller only after all ids are deleted and committed; any failure gives
    // only a reason.
    if (!ok || !transaction->Commit()) {
        answer.outcome.reason = std::string(kNotChanged) + Why(db, path_) + ".";
        return answer;
    }
    answer.value = deleted;
    answer.outcome.done = true;
    return answer;
}

Answer<ImportCount> HistoryStore::Import(const std::vector<Run>& runs) {
    Answer<ImportCount> answer;
    if (!OpenedForChange(answer))
        return answer;
    sql::Connection& db = impl_->db;
    // ON CONFLICT DO NOTHING skips a run whose machine key and start time are already kept.
    // Changes is then 0 and the run counts as alreadyThere.
    sql::Statement insert(db, std::string(kInsert) +
                                  " ON CONFLICT(machine_key, started_us) DO NOTHING");
    std::optional<sql::Transaction> transaction;
    if (insert.ok())
        transaction.emplace(db);
    bool ok = transaction && transaction->begun();
    ImportCount count;
    for (std::size_t i = 0; ok && i < runs.size(); ++i) {
        insert.Reset();
        BindRun(insert, runs[i]);
        ok = insert.Run();
        (db.Changes() > 0 ? count.added : count.alreadyThere) += 1;
    }
    if (!ok || !transaction->Commit()) {
        answer.outcome.reason = std::string(kNotChanged) + Why(db, path_) + ".";
        return answer;
    }
    answer.value = count;
    answer.outcome.done = true;
    return answer;
}

namespace {

// The order must match the indexes read by ReadStabilityTest.
constexpr const char* kStabilityColumns =
    "id, started_us, source, test_type, workers, planned_s, elapsed_s, chunk_operations, "
    "stopped_by_user, verdict, verdict_text, processor, os, program_version, machine_key";

StabilityTest ReadStabilityTest(const sql::Statement& row) {
    StabilityTest test;
    test.id = row.Int(0);
    test.startedUtcUs = row.Int(1);
    test.source = row.Text(2) == "cli" ? Source::CommandLine : Source::Window;
    test.testType = row.Text(3);
    test.workers = static_cast<int>(row.Int(4));
    // plannedSeconds is read as a whole number, while elapsedSeconds is real.
    test.plannedSeconds = row.Int(5);
    test.elapsedSeconds = row.Real(6);
    test.chunkOperations = row.Int(7);
    test.stoppedByUser = row.Int(8) != 0;
    test.verdictKind = row.Text(9);
    test.verdictText = row.Text(10);
    test.processorName = row.Text(11);
    test.operatingSystem = row.Text(12);
    test.programVersion = row.Text(13);
    test.machineKey = row.Text(14);
    return test;
}

// The parameter order must match BindStability. Samples and errors go to their own tables, keyed
// by the new row's id.
constexpr const char* kInsertStability =
    "INSERT INTO stability_tests(started_us, source, test_type, workers, planned_s, elapsed_s, "
    "chunk_operations, stopped_by_user, verdict, verdict_text, processor, os, program_version, "
    "machine_key) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";

void BindStability(sql::Statement& insert, const StabilityTest& test) {
    insert.Bind(1, test.startedUtcUs);
    insert.Bind(2, std::string_view(test.source == Source::CommandLine ? "cli" : "window"));
    insert.Bind(3, std::string_view(test.testType));
    insert.Bind(4, std::int64_t{test.workers});
    insert.Bind(5, test.plannedSeconds);
    insert.Bind(6, test.elapsedSeconds);
    insert.Bind(7, test.chunkOperations);
    insert.Bind(8, std::int64_t{test.stoppedByUser ? 1 : 0});
    insert.Bind(9, std::string_view(test.verdictKind));
    insert.Bind(10, std::string_view(test.verdictText));
    insert.Bind(11, std::string_view(test.processorName));
    insert.Bind(12, std::string_view(test.operatingSystem));
    insert.Bind(13, std::string_view(test.programVersion));
    insert.Bind(14, std::string_view(test.machineKey));
}

// Samples go in many rows to a statement: an hour's 3,600 samples are 36
// statements instead of 3,600. Nine parameters a row keep a batch within the
// 999 parameters that every SQLite build takes.
constexpr int kSampleColumns = 9;
// At nine parameters a row, a batch of 100 rows binds 900 parameters.
constexpr std::size_t kSamplesPerBatch = 100;

// Example: rows = 2 gives "... VALUES(?,?,?,?,?,?,?,?,?),(?,?,?,?,?,?,?,?,?)". The bare ?
// parameters are numbered from 1 in order, which BindSample relies on.
std::string SampleInsert(std::size_t rows) {
    std::string text = "INSERT INTO stability_samples(test_id, n, elapsed_s, ops_per_s, "
                       "slowest_per_s, fastest_per_s, clock_mhz, temperature_c, "
                       "throttle_events) VALUES";
    for (std::size_t row = 0; row < rows; ++row)
        text += row == 0 ? "(?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?)";
    return text;
}

// first is the number of the row's first parameter: row r of a batch starts at r * 9 + 1, so row 2
// binds 19 to 27.
void BindSample(sql::Statement& insert, int first, std::int64_t testId, std::int64_t n,
                const SustainedSample& sample) {
    insert.Bind(first, testId);
    insert.Bind(first + 1, n);
    insert.Bind(first + 2, sample.elapsedSeconds);
    insert.Bind(first + 3, sample.operationsPerSecond);
    insert.Bind(first + 4, sample.slowestWorkerPerSecond);
    insert.Bind(first + 5, sample.fastestWorkerPerSecond);
    // Optional readings that are missing are stored as NULL. StabilitySamples reads a NULL back as
    // an empty optional.
    if (sample.clockMhz)
        insert.Bind(first + 6, std::int64_t{*sample.clockMhz});
    else
        insert.BindNull(first + 6);
    // A reading that is not a number is no reading.
    if (sample.temperatureCelsius && std::isfinite(*sample.temperatureCelsius))
        insert.Bind(first + 7, *sample.temperatureCelsius);
    else
        insert.BindNull(first + 7);
    // The unsigned count is stored as a signed 64-bit SQLite integer and cast back when read.
    if (sample.throttleEvents)
        insert.Bind(first + 8, static_cast<std::int64_t>(*sample.throttleEvents));
    else
        insert.BindNull(first + 8);
}

// Example with 250 samples: two batches of 100 share one prepared statement, reset between runs,
// and the last 50 get a statement of their own.
bool InsertSamples(sql::Connection& db, std::int64_t testId,
                   const std::vector<SustainedSample>& samples) {
    std::optional<sql::Statement> full;
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t rows = std::min(kSamplesPerBatch, samples.size() - at);
        std::optional<sql::Statement> rest;
        sql::Statement* insert = nullptr;
        if (rows == kSamplesPerBatch) {
            if (!full)
                full.emplace(db, SampleInsert(rows));
            insert = &*full;
            insert->Reset();
        } else
            insert = &rest.emplace(db, SampleInsert(rows));
        if (!insert->ok())
            return false;
        // n is the sample's position in the whole test, not in the batch, so ORDER BY n reads
        // samples back in the order they were given.
        for (std::size_t row = 0; row < rows; ++row, ++at)
            BindSample(*insert, static_cast<int>(row) * kSampleColumns + 1, testId,
                       static_cast<std::int64_t>(at), samples[at]);
        if (insert->failed() || !insert->Run())
            return false;
    }
    return true;
}

// No errors means no statement is prepared at all, and the call succeeds.
bool InsertErrors(sql::Connection& db, std::int64_t testId,
                  const std::vector<ComputationError>& errors) {
    if (errors.empty())
        return true;
    sql::Statement insert(db, "INSERT INTO stability_errors(test_id, n, worker, elapsed_s, "
                              "expected, computed) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    for (std::size_t i = 0; i < errors.size(); ++i) {
        insert.Reset();
        insert.Bind(1, testId);
        insert.Bind(2, static_cast<std::int64_t>(i));
        insert.Bind(3, std::int64_t{errors[i].worker});
        insert.Bind(4, errors[i].elapsedSeconds);
        // The unsigned values are converted to signed 64-bit for storage; StabilityTests converts
        // them back to unsigned, which restores the same bits.
        insert.Bind(5, static_cast<std::int64_t>(errors[i].expected));
        insert.Bind(6, static_cast<std::int64_t>(errors[i].computed));
        if (!insert.ok() || insert.failed() || !insert.Run())
            return false;
    }
    return true;
}

// Why a test cannot be kept as it is; empty when it can.
std::string WhyNotKept(const StabilityTest& test) {
    // A duration of 0 is accepted here, unlike Record's rule for runs, but a test needs at least
    // one worker.
    if (!std::isfinite(test.elapsedSeconds) || test.elapsedSeconds < 0 || test.workers < 1)
        return "it is not the record of a finished stability test.";
    if (!VerdictKindNamed(test.verdictKind))
        return "its verdict \"" + test.verdictKind + "\" is not one this program knows.";
    // Only the four required sample values must be finite. A non-finite temperature is not refused
    // here; BindSample stores it as NULL.
    for (const SustainedSample& sample : test.samples)
        if (!std::isfinite(sample.elapsedSeconds) || !std::isfinite(sample.operationsPerSecond) ||
            !std::isfinite(sample.slowestWorkerPerSecond) ||
            !std::isfinite(sample.fastestWorkerPerSecond))
            return "one of its samples is not a number.";
    return {};
}

} // namespace

Answer<std::int64_t> HistoryStore::RecordStability(const StabilityTest& test) {
    Answer<std::int64_t> answer;
    if (!OpenedForRecord(answer))
        return answer;
    Outcome& out = answer.outcome;
    // A test that fails these checks is refused before any statement runs, so its reason is the
    // sentence itself and not SQLite's.
    if (const std::string why = WhyNotKept(test); !why.empty()) {
        out.reason = std::string(kNotKept) + why;
        return answer;
    }
    sql::Connection& db = impl_->db;
    sql::Statement insert(db, kInsertStability);
    BindStability(insert, test);
    if (insert.ok() && !insert.failed()) {
        sql::Transaction transaction(db);
        if (transaction.begun() && insert.Run()) {
            // Read right after the test row's insert, before the sample and error inserts change
            // LastInsertId; those rows all refer to this id.
            const std::int64_t id = db.LastInsertId();
            // The test row, all its samples and all its errors are committed together, or the
            // commit is never reached.
            if (InsertSamples(db, id, test.samples) && InsertErrors(db, id, test.errors) &&
                transaction.Commit()) {
                answer.value = id;
                out.done = true;
                return answer;
            }
        }
    }
    NotKept(db, path_, "a stability test", out);
    return answer;
}

// Lists tests newest first with the same paging as Runs, and fills in each test's errors but not
// its samples.
Answer<std::vector<StabilityTest>> HistoryStore::StabilityTests(const Filter& filter, int limit,
                                                                std::int64_t offset) {
    Answer<std::vector<StabilityTest>> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    const std::string text = std::string("SELECT ") + kStabilityColumns + " FROM stability_tests" +
                             Where(filter, true) +
                             " ORDER BY started_us DESC, id DESC LIMIT ?4 OFFSET ?5";
    sql::Statement query(db, text);
    BindFilter(query, filter);
    query.Bind(4, std::int64_t{limit});
    query.Bind(5, offset);
    while (query.Step())
        answer.value.push_back(ReadStabilityTest(query));
    // ok tracks both queries. A failure in either clears the whole list, so no test is returned
    // without its errors.
    bool ok = query.ok() && !query.failed();
    if (ok && !answer.value.empty()) {
        sql::Statement errors(db, "SELECT worker, elapsed_s, expected, computed FROM "
                                  "stability_errors WHERE test_id = ?1 ORDER BY n");
        for (StabilityTest& test : answer.value) {
            // One prepared statement serves every listed test: it is reset and rebound for each
            // id.
            errors.Reset();
            errors.Bind(1, test.id);
            while (errors.Step())
                test.errors.push_back({static_cast<unsigned>(errors.Int(0)), errors.Real(1),
                                       static_cast<std::uint64_t>(errors.Int(2)),
                                       static_cast<std::uint64_t>(errors.Int(3))});
            if (!errors.ok() || errors.failed()) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        answer.value.clear();
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.outcome.done = true;
    return answer;
}

Answer<std::int64_t> HistoryStore::StabilityCount(const Filter& filter) {
    Answer<std::int64_t> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    // The stability form of Where, so the core filter compares worker counts as StabilityTests
    // does.
    sql::Statement query(db, "SELECT count(*) FROM stability_tests" + Where(filter, true));
    BindFilter(query, filter);
    if (!query.Step()) {
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.value = query.Int(0);
    answer.outcome.done = true;
    return answer;
}

// An id that has no samples gives an empty list and still reports done.
Answer<std::vector<SustainedSample>> HistoryStore::StabilitySamples(std::int64_t id) {
    Answer<std::vector<SustainedSample>> answer;
    if (!Opened(*this, answer, kNotRead))
        return answer;
    sql::Connection& db = impl_->db;
    sql::Statement query(db, "SELECT elapsed_s, ops_per_s, slowest_per_s, fastest_per_s, "
                             "clock_mhz, temperature_c, throttle_events FROM stability_samples "
                             "WHERE test_id = ?1 ORDER BY n");
    query.Bind(1, id);
    while (query.Step()) {
        SustainedSample sample;
        sample.elapsedSeconds = query.Real(0);
        sample.operationsPerSecond = query.Real(1);
        sample.slowestWorkerPerSecond = query.Real(2);
        sample.fastestWorkerPerSecond = query.Real(3);
        if (!query.IsNull(4))
            sample.clockMhz = static_cast<int>(query.Int(4));
        if (!query.IsNull(5))
            sample.temperatureCelsius = query.Real(5);
        if (!query.IsNull(6))
            sample.throttleEvents = static_cast<std::uint64_t>(query.Int(6));
        answer.value.push_back(sample);
    }
    if (!query.ok() || query.failed()) {
        answer.value.clear();
        answer.outcome.reason = std::string(kNotRead) + Why(db, path_) + ".";
        return answer;
    }
    answer.outcome.done = true;
    return answer;
}

// Deletes each test row together with its samples and errors, all in one transaction.
Answer<int> HistoryStore::DeleteStability(const std::vector<std::int64_t>& ids) {
    Answer<int> answer;
    if (!OpenedForChange(answer))
        return answer;
    sql::Connection& db = impl_->db;
    sql::Statement remove(db, "DELETE FROM stability_tests WHERE id = ?1");
    sql::Statement samples(db, "DELETE FROM stability_samples WHERE test_id = ?1");
    sql::Statement errors(db, "DELETE FROM stability_errors WHERE test_id = ?1");
    int deleted = 0;
    std::optional<sql::Transaction> transaction;
    if (remove.ok() && samples.ok() && errors.ok())
        transaction.emplace(db);
    bool ok = transaction && transaction->begun();
    for (std::size_t i = 0; ok && i < ids.size(); ++i) {
        remove.Reset();
        remove.Bind(1, ids[i]);
        ok = remove.Run();
        // deleted counts only test rows removed; ids with no test add nothing, though their
        // samples and errors are still deleted.
        deleted += ok ? db.Changes() : 0;
        // Samples and errors are deleted by test id even when no test row was found, and a failure
        // in either makes ok false for the whole call.
        for (sql::Statement* rows : {&samples, &errors}) {
            rows->Reset();
            rows->Bind(1, ids[i]);
            ok = ok && rows->Run();
        }
    }
    // As in Delete, the count is returned only after every id is processed and the transaction
    // commits.
    if (!ok || !transaction->Commit()) {
        answer.outcome.reason = std::string(kNotChanged) + Why(db, path_) + ".";
        return answer;
    }
    answer.value = deleted;
    answer.outcome.done = true;
    return answer;
}

} // namespace zentaro::history
