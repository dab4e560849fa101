#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ortavis::platform {

class SqliteDb;

// A prepared statement. Every value from outside goes in through bind(), never into the SQL
// text. Parameters are numbered from 1, result columns from 0, as in SQLite itself.
class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when preparing failed (the database's error text says why).
    bool valid() const { return m_stmt != nullptr; }

    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, const char* text) {
        return bind(index, std::string_view(text));
    }
    SqliteStatement& bindNull(int index);
    SqliteStatement& bindBlob(int index, std::span<const std::uint8_t> bytes);

    // Fetches the next row: true while there is one. False at the end and on an error; then
    // failed() tells them apart.
    bool step();
    // Runs the statement to its end (INSERT, UPDATE, ...). False on an error.
    bool run();
    // Makes the statement ready for the next bindings; bound values are cleared.
    void reset();
    bool failed() const { return m_failed; }
    int parameterCount() const;

    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    bool columnIsNull(int column) const;
    bool columnIsNumber(int column) const; // stored as an integer or a real, not text or NULL
    // The bytes of a blob column; valid until the next step() or reset().
    std::span<const std::uint8_t> columnBlob(int column) const;

private:
    friend class SqliteDb;
    SqliteStatement(SqliteDb* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    void checkBind(int rc);

    SqliteDb* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};

// One SQLite database file. Failures never throw: they leave a text in errorText() and the
// call returns false or an invalid statement.
class SqliteDb {
public:
    enum class Mode {
        ReadOnly,  // the file must exist; nothing is written
        ReadWrite, // the file is created when missing
    };

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens the file and reads its schema once, so a file that is no database (or a damaged
    // one) fails here and not on the first query. Statements wait up to busyTimeoutMs for
    // another connection's lock.
    bool open(const std::string& path, Mode mode, int busyTimeoutMs = 2000);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const std::string& path() const { return m_path; }

    // Fixed SQL only (schema, pragmas): no outside values, several statements allowed.
    bool exec(std::string_view sql);
    SqliteStatement prepare(std::string_view sql);
    // The first column of the first row of a fixed query, e.g. "PRAGMA journal_mode=WAL".
    std::optional<std::string> queryText(std::string_view sql);

    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    bool rollback() { return exec("ROLLBACK"); }
    bool inTransaction() const;

    std::int64_t lastInsertId() const;
    int changes() const;

    // Empty while everything went well; the text of the last failure otherwise.
    const std::string& errorText() const { return m_error; }
    // The last failure as SQLite words it, without the path, and its (extended) result code;
    // 0 while everything went well.
    const std::string& errorMessage() const { return m_message; }
    int errorCode() const { return m_code; }
    void clearError() {
        m_error.clear();
        m_message.clear();
        m_code = 0;
    }

private:
    friend class SqliteStatement;
    void fail(std::string_view what);

    void setError(int code, std::string message);

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::string m_error;
    std::string m_message;
    int m_code = 0;
};

// Rolls back unless commit() was called: a failing step leaves nothing half written.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db) : m_db(db), m_active(db.begin()) {}
    ~SqliteTransaction() {
        if (m_active) m_db.rollback();
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool active() const { return m_active; }
    bool commit() {
        if (!m_active) return false;
        m_active = false;
        return m_db.commit();
    }

private:
    SqliteDb& m_db;
    bool m_active;
};

} // namespace ortavis::platform
