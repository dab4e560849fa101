/*
 * Exercises the SqliteDb wrapper, its prepared statements and its transaction guard against real
 * database files in a temporary directory. Each test opens its own fresh file, so no state passes
 * between tests. The tests cover binding each value type and reading it back, reusing a statement
 * after reset, and rollback when a SqliteTransaction leaves scope without commit. They also cover
 * error text for bad SQL, and how read-only mode and a file of junk fail at open without changing
 * what is on disk.
 */
#include "platform/sqlite_db.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ortavis::platform {
namespace {

using test::TempDir;

// The bind calls chain, so each one returns the statement. The value 1 << 40 needs more than 32
// bits, which checks that integers survive as 64-bit. SQLite gives the first row of a new table a
// rowid of 1, hence lastInsertId is 1.
TEST(SqliteDb, CreatesFileAndRoundTripsBoundValues) {
    TempDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite)) << db.errorText();
    ASSERT_TRUE(db.exec("CREATE TABLE t(i INTEGER, d REAL, s TEXT, n TEXT)"));
    auto insert = db.prepare("INSERT INTO t VALUES(?, ?, ?, ?)");
    ASSERT_TRUE(insert.valid());
    ASSERT_TRUE(
        insert.bind(1, std::int64_t{1} << 40).bind(2, 2.5).bind(3, "it's").bindNull(4).run());
    EXPECT_EQ(db.lastInsertId(), 1);

    auto select = db.prepare("SELECT i, d, s, n FROM t");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt(0), std::int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(select.columnDouble(1), 2.5);
    EXPECT_EQ(select.columnText(2), "it's");
    EXPECT_TRUE(select.columnIsNull(3));
    // Stepping past the only row returns false without marking the statement failed, so the end of
    // the rows and an error stay distinct.
    EXPECT_FALSE(select.step());
    EXPECT_FALSE(select.failed());
    EXPECT_TRUE(db.errorText().empty());
}

TEST(SqliteDb, TextThatLooksLikeSqlIsStoredVerbatim) {
    TempDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite));
    ASSERT_TRUE(db.exec("CREATE TABLE t(s TEXT)"));
    // The quote, semicolon and comment marks reach the table as plain text through the bound
    // parameter. Finding the row again by equality shows the table was not dropped.
    const std::string evil = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db.prepare("INSERT INTO t VALUES(?)").bind(1, evil).run());
    auto select = db.prepare("SELECT s FROM t WHERE s = ?");
    select.bind(1, evil);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnText(0), evil);
}

TEST(SqliteDb, StatementIsReusableAfterReset) {
    TempDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite));
    ASSERT_TRUE(db.exec("CREATE TABLE t(i INTEGER)"));
    auto insert = db.prepare("INSERT INTO t VALUES(?)");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(insert.bind(1, i).run());
        // reset after each run lets the next bind and run reuse the same prepared statement.
        insert.reset();
    }
    // The inserted values 0, 1 and 2 sum to 3.
    EXPECT_EQ(db.queryText("SELECT sum(i) FROM t"), "3");
}

TEST(SqliteDb, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite));
    ASSERT_TRUE(db.exec("CREATE TABLE t(i INTEGER)"));
    {
        // Constructing the guard begins the transaction. Leaving the block without commit rolls
        // the insert back, so the count afterwards is 0.
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.active());
        EXPECT_TRUE(db.inTransaction());
        ASSERT_TRUE(db.prepare("INSERT INTO t VALUES(1)").run());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.queryText("SELECT count(*) FROM t"), "0");
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.prepare("INSERT INTO t VALUES(2)").run());
        // After commit the row survives the guard leaving scope, giving a count of 1.
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(db.queryText("SELECT count(*) FROM t"), "1");
}

TEST(SqliteDb, BadSqlGivesErrorTextAndInvalidStatement) {
    TempDir dir;
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite));
    // The statement is invalid from prepare, and stepping it returns false. clearError empties the
    // text first, so the later check after exec sees only the error that exec caused.
    auto stmt = db.prepare("SELECT * FROM missing_table");
    EXPECT_FALSE(stmt.valid());
    EXPECT_FALSE(stmt.step());
    EXPECT_NE(db.errorText().find("missing_table"), std::string::npos) << db.errorText();
    db.clearError();
    EXPECT_TRUE(db.errorText().empty());
    EXPECT_FALSE(db.exec("NOT SQL AT ALL"));
    EXPECT_FALSE(db.errorText().empty());
}

TEST(SqliteDb, ReadOnlyOpenOfMissingFileFailsAndCreatesNothing) {
    TempDir dir;
    SqliteDb db;
    // Read-only mode must fail on a missing file rather than create it, so reading the name back
    // afterwards finds nothing.
    EXPECT_FALSE(db.open(dir.file("missing.res"), SqliteDb::Mode::ReadOnly));
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.errorText().empty());
    EXPECT_TRUE(dir.read("missing.res").empty());
}

TEST(SqliteDb, ReadOnlyOpenRefusesWrites) {
    TempDir dir;
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadWrite));
        // The writing connection is scoped so that it closes before the same file is opened
        // read-only.
        ASSERT_TRUE(db.exec("CREATE TABLE t(i INTEGER); INSERT INTO t VALUES(7)"));
    }
    SqliteDb db;
    ASSERT_TRUE(db.open(dir.file("a.res"), SqliteDb::Mode::ReadOnly)) << db.errorText();
    EXPECT_EQ(db.queryText("SELECT i FROM t"), "7");
    // In read-only mode the insert's run returns false and leaves error text.
    EXPECT_FALSE(db.prepare("INSERT INTO t VALUES(8)").run());
    EXPECT_FALSE(db.errorText().empty());
}

TEST(SqliteDb, FileOfJunkFailsAtOpen) {
    TempDir dir;
    std::string junk;
    // 8192 bytes from a fixed formula, so the file is the same on every run.
    for (int i = 0; i < 8192; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
    dir.write("junk.res", junk);
    SqliteDb db;
    EXPECT_FALSE(db.open(dir.file("junk.res"), SqliteDb::Mode::ReadWrite));
    EXPECT_FALSE(db.isOpen());
    EXPECT_NE(db.errorText().find("not a database"), std::string::npos) << db.errorText();
    EXPECT_EQ(dir.read("junk.res"), junk); // nothing of the user's file is lost
}

} // namespace
} // namespace ortavis::platform
