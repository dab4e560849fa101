/*
 * Wraps the SQLite C interface. SqliteDb owns the connection and keeps the text, message and code
 * of the last failure. SqliteStatement owns one prepared statement and reports its bind and step
 * failures through the SqliteDb pointer it was made with. A statement's m_failed flag is sticky:
 * after a failed bind or step, step refuses to run until reset clears the flag. On a closed
 * database or an invalid statement, methods return 0, empty, false, or NULL (from columnIsNull)
 * without calling SQLite.
 */
#include "platform/sqlite_db.h"

#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace ortavis::platform {

// ---- SqliteStatement ----

SqliteStatement::~SqliteStatement() {
    // sqlite3_finalize accepts a null statement, so a moved-from or invalid statement needs no
    // check.
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_failed(other.m_failed) {
    // Only the handle is cleared, which leaves the moved-from object invalid.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The statement this object held is finalized before it takes the other's.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_failed = other.m_failed;
        other.m_stmt = nullptr;
    }
    return *this;
}

void SqliteStatement::checkBind(int rc) {
    if (rc == SQLITE_OK) return;
    m_failed = true;
    // The failure is also recorded in the database, so errorText names "bind" as the failing step.
    if (m_db) m_db->fail("bind");
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (m_stmt) checkBind(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    if (m_stmt) checkBind(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may end before step.
    if (m_stmt)
        checkBind(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    if (m_stmt)
        checkBind(sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (m_stmt) checkBind(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool SqliteStatement::step() {
    // A failed bind makes step fail without running, so the statement never executes with a
    // missing value.
    if (!m_stmt || m_failed) {
        m_failed = true;
        return false;
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE is a normal end: it returns false without setting m_failed, which lets failed()
    // tell the end from an error.
    if (rc != SQLITE_DONE) {
        m_failed = true;
        if (m_db) m_db->fail("step");
    }
    return false;
}

bool SqliteStatement::run() {
    // Steps over every result row until the end or an error.
    while (step()) {
    }
    return !m_failed;
}

void SqliteStatement::reset() {
    if (!m_stmt) return;
    // sqlite3_reset rewinds the statement, and clear_bindings sets every parameter back to NULL,
    // so no value carries over into the next run.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_failed = false;
}

int SqliteStatement::parameterCount() const {
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

std::int64_t SqliteStatement::columnInt(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double SqliteStatement::columnDouble(int column) const {
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

std::string SqliteStatement::columnText(int column) const {
    if (!m_stmt) return {};
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text) return {};
    // The length comes from sqlite3_column_bytes after column_text, so text containing zero bytes
    // is kept whole.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

bool SqliteStatement::columnIsNumber(int column) const {
    if (!m_stmt) return false;
    const int type = sqlite3_column_type(m_stmt, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

std::span<const std::uint8_t> SqliteStatement::columnBlob(int column) const {
    if (!m_stmt) return {};
    auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    // SQLite gives a null pointer for a zero-length blob, which also yields an empty span.
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

bool SqliteStatement::columnIsNull(int column) const {
    // An invalid statement reports every column as NULL.
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// ---- SqliteDb ----

SqliteDb::~SqliteDb() {
    close();
}

bool SqliteDb::open(const std::string& path, Mode mode, int busyTimeoutMs) {
    // Reopening closes the old connection and clears any earlier error first.
    close();
    clearError();
    m_path = path;
    int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A new database (tracks, caches) is the user's alone; SQLite gives its journal the same
    // mode. An empty file is an empty database.
    if (mode != Mode::ReadOnly && !path.empty() && path != ":memory:") {
        // O_EXCL creates the file with mode 0600 only when it is missing. An existing file is left
        // as it is, and a failure here is ignored because sqlite3_open_v2 below reports it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    // With NOMUTEX SQLite does not serialize the connection, so one SqliteDb must not be used from
    // two threads at once.
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // When SQLite allocated a handle, its extended code and message are used; otherwise the
        // text of the plain code is used. The handle must be closed even though the open failed.
        setError(m_db ? sqlite3_extended_errcode(m_db) : rc,
                 m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another program (or a second store of ours) may hold a write lock for a moment.
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // SQLite reads the header only on first use; a file of junk shows up here.
    if (!exec("SELECT count(*) FROM sqlite_master")) {
        // The probe's error is kept across close, so the caller learns why the file was refused.
        const std::string error = m_error, message = m_message;
        const int code = m_code;
        close();
        m_error = error;
        m_message = message;
        m_code = code;
        return false;
    }
    return true;
}

void SqliteDb::close() {
    if (m_db) {
        // Statements still alive elsewhere keep the handle busy; close_v2 waits for them.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::fail(std::string_view what) {
    // On a closed database the failure reads "not open" with SQLITE_MISUSE, e.g. "PATH: prepare:
    // not open".
    m_message = m_db ? sqlite3_errmsg(m_db) : "not open";
    m_code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
    m_error = m_path + ": " + std::string(what) + ": " + m_message;
}

void SqliteDb::setError(int code, std::string message) {
    m_code = code;
    m_message = std::move(message);
    // Unlike fail, no step name is added, so the text reads "PATH: MESSAGE".
    m_error = m_path + ": " + m_message;
}

bool SqliteDb::exec(std::string_view sql) {
    if (!m_db) {
        fail("exec");
        return false;
    }
    // A string_view need not be zero-terminated, but sqlite3_exec needs a C string.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message sqlite3_exec filled in is preferred, and it must be released with
        // sqlite3_free.
        setError(sqlite3_extended_errcode(m_db), message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDb::prepare(std::string_view sql) {
    if (!m_db) {
        fail("prepare");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so the view needs no copy. Only the first statement of the text is
    // prepared, and the rest is ignored.
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        fail("prepare");
        // On failure SQLite leaves stmt null, which finalize accepts.
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(this, stmt);
}

std::optional<std::string> SqliteDb::queryText(std::string_view sql) {
    SqliteStatement stmt = prepare(sql);
    // A query without rows gives nullopt just as a failure does.
    if (!stmt.step()) return std::nullopt;
    return stmt.columnText(0);
}

bool SqliteDb::inTransaction() const {
    // Autocommit is off while a BEGIN is open, e.g. from begin() until commit or rollback.
    return m_db && !sqlite3_get_autocommit(m_db);
}

std::int64_t SqliteDb::lastInsertId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDb::changes() const {
    // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
    return m_db ? sqlite3_changes(m_db) : 0;
}

} // namespace ortavis::platform
