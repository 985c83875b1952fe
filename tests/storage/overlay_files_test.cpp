#include "storage/overlay_files.h"

#include <gtest/gtest.h>

#include "book_fixture.h"

namespace soleprop {
namespace {

using testing::RawBook;
using testing::TemporaryFolder;

// Whatever SQLite does through the overlay stays in its memory: a database
// grown, shrunk and written in both journal modes reads back as written, and
// the file on disk and the folder stay as they were.
TEST(OverlayFiles, WhatSqliteWritesThroughItStaysInMemory) {
  TemporaryFolder folder;
  const auto file = folder.path() / "books.sqlite3";
  { RawBook(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).exec("CREATE TABLE t(a); INSERT INTO t VALUES('disk')"); }
  const std::string before = testing::read_file(file);
  {
    const OverlayFiles files;
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE, files.name()), SQLITE_OK);
    const auto run = [&](const char* sql) {
      EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(connection);
    };
    run("PRAGMA locking_mode=EXCLUSIVE");
    run("INSERT INTO t SELECT zeroblob(5000) FROM (SELECT 1 UNION SELECT 2 UNION SELECT 3)");
    run("BEGIN; INSERT INTO t VALUES(zeroblob(300000)); ROLLBACK");
    run("DELETE FROM t WHERE length(a) > 10; VACUUM");
    run("PRAGMA journal_mode=WAL; INSERT INTO t VALUES('log')");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection, "SELECT group_concat(a, ',') FROM t", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))), "disk,log");
    sqlite3_finalize(statement);
    EXPECT_EQ(sqlite3_close(connection), SQLITE_OK);
  }
  EXPECT_TRUE(testing::read_file(file) == before);
  EXPECT_EQ(testing::names_in(folder.path()), std::vector<std::string>{"books.sqlite3"});
}

}  // namespace
}  // namespace soleprop
