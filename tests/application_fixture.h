#pragma once
// A book in a temporary data folder for tests of the application object. Its
// requisites point the rules worker at a package address on this machine, so
// that no check ever leaves it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/application.h"
#include "core/operation_rules.h"
#include "platform/crypto.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "test_support.h"

namespace soleprop::testing {

// Nothing listens on the discard port of the loopback address: a check fails at once.
inline const std::string closed_rules_url = "https://127.0.0.1:9/rules.json";

// Accepts connections on the loopback address and holds each until the test
// calls release() (or for `hold`, when given) before closing it, so that every
// rules check of the worker lasts that long and fails; counts the
// connections, one per check. Once released, it closes every connection at once.
class LoopbackServer {
 public:
  LoopbackServer() : LoopbackServer(std::chrono::minutes(10)) {}
  explicit LoopbackServer(std::chrono::milliseconds hold) : hold_(hold) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/rules.json"; }
  int connections() const { return connections_; }
  void release() { released_ = true; }

 private:
  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{socket_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int client = ::accept(socket_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      const auto until = std::chrono::steady_clock::now() + hold_;
      while (!stop_ && !released_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::close(client);
    }
  }

  std::chrono::milliseconds hold_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// The message with which the application refuses a write command, or "<no exception>".
inline std::string write_refusal(Application& app, std::string_view command, const json& payload) {
  return thrown_text<std::exception>([&] { app.write(command, payload); });
}

// The requisites a declaration needs (a proprietor in Шымкент) and the given sales points.
inline void write_declaration_requisites(Database& book, const json& points) {
  book.write_settings({{"profile",
                        {{"rules_url", closed_rules_url},
                         {"name", "ИП Тест"},
                         {"legal_name", "Тестов Тест"},
                         {"iin", "900101300123"},
                         {"ugd", "5901"},
                         {"city", "Шымкент"},
                         {"street", "Байтурсынова"},
                         {"house", "12"}}},
                       {"points", points}});
}

// Creates the book of a data folder with requisites that hold only the package address.
inline void prepare_book(const std::filesystem::path& folder, const std::string& rules_url = closed_rules_url) {
  Database book(folder);
  book.write_settings(json{{"profile", {{"rules_url", rules_url}}}});
}

// A temporary data folder with such a book.
class BookFolder {
 public:
  explicit BookFolder(const std::string& rules_url = closed_rules_url) { prepare_book(folder_.path(), rules_url); }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryFolder folder_;
};

// Waits up to `limit` for `condition`, checking every 10 ms.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One statement row as the readers make it.
inline json statement_row(int line, const char* date, std::int64_t amount, const char* kind, const char* channel,
                          const char* point = "", const char* external_id = "") {
  return {{"line", line},
          {"date", date},
          {"amount", amount},
          {"description", std::string("row ") + std::to_string(line)},
          {"external_id", external_id},
          {"channel", channel},
          {"point", point},
          {"kind", kind},
          {"fee", 0},
          {"balance", nullptr},
          {"settlement_date", ""},
          {"settlement_needs_date", false},
          {"timestamp", ""},
          {"account", ""}};
}

// A statement of these rows as if read from a file of these bytes.
inline json statement_of(const std::string& name, const std::string& bytes, json rows) {
  return {{"name", name},
          {"sha256", sha256_hex(bytes)},
          {"rows", std::move(rows)},
          {"warnings", json::array()},
          {"opening_balance", nullptr},
          {"closing_balance", nullptr}};
}

// Stores the rows as the import of a file of that name would, each row with
// its own kind and point and the account of its source.
inline void store_statement(Database& book, const std::string& source, const std::string& name, const json& rows) {
  json payloads = json::array();
  for (const json& row : rows) {
    payloads.push_back(normalize_operation({{"kind", row["kind"]},
                                            {"point", row["point"]},
                                            {"file", name},
                                            {"account", source == "bank" ? "bank" : "none"}},
                                           row));
  }
  book.import(statement_of(name, name, rows), source, name, payloads);
}

// Runs statements on the book of a data folder through a connection of its
// own, as another program that edits the file would.
inline void edit_book(const std::filesystem::path& folder, const std::string& sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "books.sqlite3").string().c_str(), &connection), SQLITE_OK);
  sqlite3_busy_timeout(connection, 15000);
  EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sql.substr(0, 200) << ": " << sqlite3_errmsg(connection);
  sqlite3_close(connection);
}

// Makes two stored operations copies of one bank operation, as an old book
// that stored a statement twice holds them.
inline void make_bank_repeat(const std::filesystem::path& folder, std::int64_t first, std::int64_t second) {
  edit_book(folder, "INSERT INTO tamerix_bank_keys(key,operation) VALUES('repeat'," + std::to_string(first) +
                        "),('repeat'," + std::to_string(second) + ")");
}

}  // namespace soleprop::testing
