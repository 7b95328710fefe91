#pragma once

// The one place that speaks SQLite's C API: a connection, a prepared statement and
// a transaction, each closed, finalised or rolled back by its destructor. Nothing
// here throws; every call says whether it worked, and the connection keeps the
// last result code and message for the caller to turn into a line for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zentaro::history::sql {

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    // Opens path (UTF-8) for reading and writing, created when missing, or for
    // reading only. Extended result codes, so a caller tells "disk full" from
    // "busy" from "not a database".
    bool Open(const std::string& path, bool readOnly);
    void Close();
    bool isOpen() const { return db_ != nullptr; }

    // Statements without results or parameters (pragmas, schema steps).
    bool Execute(const char* text);
    // The first column of the first row of a statement without parameters.
    std::optional<std::int64_t> QueryInt(const char* text);
    std::optional<std::string> QueryText(const char* text);
    void SetBusyTimeout(int milliseconds);
    std::int64_t LastInsertId() const;
    int Changes() const;

    // The last result code (primary code in the low byte) and SQLite's words for it.
    int code() const { return code_; }
    const std::string& message() const { return message_; }
    sqlite3* handle() const { return db_; }

private:
    friend class Statement;
    friend class Transaction;
    bool Check(int result);

    sqlite3* db_ = nullptr;
    int code_ = 0;
    std::string message_;
};

class Statement {
public:
    Statement(Connection& connection, std::string_view text);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }

    // Parameters count from 1, as in SQLite.
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void Bind(int index, std::string_view text);
    void BindNull(int index);

    // true: a row is ready; false: done or failed (ok of the connection's code tells).
    bool Step();
    // Runs to the end; whether it got there without an error.
    bool Run();
    bool failed() const { return failed_; }
    void Reset();

    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// BEGIN IMMEDIATE: the write lock is taken at the start, so two writers never
// both hold a read snapshot and wait for each other (which SQLite would answer
// with "busy" at once, past any time-out). Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return begun_; }
    bool Commit();

private:
    Connection& connection_;
    bool begun_ = false;
    bool done_ = false;
};

} // namespace zentaro::history::sql
