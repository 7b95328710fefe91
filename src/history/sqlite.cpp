/*
 * Wraps SQLite's C API in a connection, a prepared statement and a transaction. Every result goes
 * through Connection::Check, which stores the code and, on failure, the message, so after a failed
 * call by any of the three the connection describes it. A Statement that fails to prepare, bind or
 * step marks itself failed, and Step then returns false until Reset; a Transaction starts with
 * BEGIN IMMEDIATE and its destructor rolls back unless Commit succeeded.
 */
#include "history/sqlite.h"

#include <sqlite3.h>
#include <utility>

namespace zentaro::history::sql {

Connection::~Connection() {
    Close();
}

// The other's handle is set to null so its destructor does not close the connection now owned
// here.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), code_(other.code_),
      message_(std::move(other.message_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
        code_ = other.code_;
        message_ = std::move(other.message_);
    }
    return *this;
}

bool Connection::Open(const std::string& path, bool readOnly) {
    Close();
    // NOMUTEX leaves the connection without SQLite's own locking, so it must not be used from two
    // threads at once.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even when opening failed; the error text is taken
    // from it before Close releases it.
    if (db_)
        sqlite3_extended_result_codes(db_, 1);
    if (!Check(result)) {
        Close();
        return false;
    }
    return true;
}

void Connection::Close() {
    if (db_) {
        // Statements and transactions are scoped inside the connection's users,
        // so nothing is left open here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool Connection::Check(int result) {
    code_ = result;
    // SQLITE_ROW and SQLITE_DONE count as success, since Step passes every step result through
    // here.
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) {
        message_.clear();
        return true;
    }
    // Without a handle only the generic text for the code is available.
    const char* text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    message_ = text ? text : "unknown error";
    return false;
}

bool Connection::Execute(const char* text) {
    if (!db_)
        return Check(SQLITE_MISUSE);
    return Check(sqlite3_exec(db_, text, nullptr, nullptr, nullptr));
}

std::optional<std::int64_t> Connection::QueryInt(const char* text) {
    Statement statement(*this, text);
    if (!statement.ok() || !statement.Step())
        return std::nullopt;
    return statement.Int(0);
}

std::optional<std::string> Connection::QueryText(const char* text) {
    Statement statement(*this, text);
    if (!statement.ok() || !statement.Step())
        return std::nullopt;
    return statement.Text(0);
}

void Connection::SetBusyTimeout(int milliseconds) {
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

std::int64_t Connection::LastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Connection::Changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

Statement::Statement(Connection& connection, std::string_view text) : connection_(connection) {
    if (!connection.db_) {
        connection.Check(SQLITE_MISUSE);
        failed_ = true;
        return;
    }
    // The length is passed, so the text need not end in a NUL.
    const int result = sqlite3_prepare_v2(connection.db_, text.data(),
                                          static_cast<int>(text.size()), &stmt_, nullptr);
    if (!connection.Check(result)) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        failed_ = true;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::Bind(int index, std::int64_t value) {
    if (stmt_ && !connection_.Check(sqlite3_bind_int64(stmt_, index, value)))
        failed_ = true;
}

void Statement::Bind(int index, double value) {
    if (stmt_ && !connection_.Check(sqlite3_bind_double(stmt_, index, value)))
        failed_ = true;
}

void Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed string may end before Step.
    if (stmt_ && !connection_.Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                                        SQLITE_TRANSIENT, SQLITE_UTF8)))
        failed_ = true;
}

void Statement::BindNull(int index) {
    if (stmt_ && !connection_.Check(sqlite3_bind_null(stmt_, index)))
        failed_ = true;
}

bool Statement::Step() {
    // Once anything failed, Step returns false without touching SQLite until Reset.
    if (!stmt_ || failed_)
        return false;
    const int result = sqlite3_step(stmt_);
    if (!connection_.Check(result))
        failed_ = true;
    return result == SQLITE_ROW;
}

bool Statement::Run() {
    while (Step()) {
    }
    return !failed_;
}

// Also clears the bindings, so each reuse must bind every parameter again; a statement that never
// prepared stays unusable.
void Statement::Reset() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        failed_ = false;
    }
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    if (!text)
        return {};
    // Built from the byte count, so text with embedded NULs is kept whole; a NULL column gives an
    // empty string.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // When BEGIN fails, begun_ stays false, and Commit and the destructor do nothing.
    begun_ = connection_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (begun_ && !done_) {
        // Keep the failure that made us roll back, not the rollback's own result.
        const int code = connection_.code_;
        std::string message = connection_.message_;
        sqlite3_exec(connection_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        connection_.code_ = code;
        connection_.message_ = std::move(message);
    }
}

bool Transaction::Commit() {
    if (!begun_ || done_)
        return false;
    // A failed COMMIT leaves done_ false, so the destructor rolls the transaction back.
    done_ = connection_.Execute("COMMIT");
    return done_;
}

} // namespace zentaro::history::sql
