#pragma once
// A book in a temporary folder and a second, raw SQLite connection to its file
// for looking at what the book stored.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/database.h"
#include "test_support.h"

namespace soleprop::testing {

class RawBook {
 public:
  explicit RawBook(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(file.c_str(), &connection_, flags, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(connection_, 15000);
  }
  ~RawBook() { sqlite3_close(connection_); }
  RawBook(const RawBook&) = delete;
  RawBook& operator=(const RawBook&) = delete;

  sqlite3* connection() const { return connection_; }

  void exec(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + message);
    }
  }

  // Every row of a query, each value as text ("NULL" for a NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(connection_));
    }
    std::vector<std::vector<std::string>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row.push_back(text != nullptr ? std::string(text, sqlite3_column_bytes(statement, i)) : "NULL");
      }
      result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
  }

  // The single value of a query, or "" when it gives no row.
  std::string value(const std::string& sql) const {
    const auto all = rows(sql);
    return all.empty() || all[0].empty() ? std::string() : all[0][0];
  }

  std::int64_t count(const std::string& table) const { return std::stoll(value("SELECT COUNT(*) FROM " + table)); }

 private:
  sqlite3* connection_ = nullptr;
};

// A statement row with every member the book reads.
inline json statement_row(std::int64_t line, std::int64_t amount, const std::string& date,
                          const std::string& external_id, const std::string& description = "Оплата") {
  return {{"line", line},       {"amount", amount}, {"date", date},   {"external_id", external_id},
          {"account", "KZ01"},  {"kind", "income"}, {"point", ""},    {"description", description},
          {"channel", "transfer"}, {"timestamp", ""}};
}

inline json statement_of(const std::string& sha256, const json& rows) {
  return {{"name", sha256 + ".xlsx"}, {"sha256", sha256}, {"rows", rows}};
}

// One payload per row: the row's amount and date, as the commit gets them.
inline json payloads_for(const json& statement) {
  json payloads = json::array();
  for (const json& row : statement.at("rows")) payloads.push_back({{"amount", row["amount"]}, {"date", row["date"]}});
  return payloads;
}

// A fresh data folder with an open book.
struct BookFolder {
  TemporaryFolder folder;
  std::unique_ptr<Database> book = std::make_unique<Database>(folder.path());
  std::filesystem::path file() const { return folder.path() / "books.sqlite3"; }
  RawBook raw() const { return RawBook(file()); }
};

}  // namespace soleprop::testing
