// Imports killed at random moments, each followed by the start's open: into a
// book of 100,000 operations, a process opens the book and imports statements
// of 2,000 rows one after another until it is killed (SIGKILL, 50 to 1,500 ms
// after it began); then the book is opened as a start opens it. Every open must
// succeed and hold every import that was reported committed, and the file must
// pass SQLite's integrity check. Arguments: the number of kills (60) and the
// operations of the book (100,000).
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "import/statement_reader.h"
#include "kaspi_statement.h"
#include "storage/database.h"

namespace {

using soleprop::json;
using soleprop::bench::clock_type;
using soleprop::bench::fixed;

constexpr int rows_per_import = 2000;

// The statement of the operations as the bank exports it (1C exchange text),
// read as an import reads it, with the operations the import makes of every row.
struct Import {
  std::string bytes;
  json statement;
  json payloads;
};

Import import_of(const std::vector<soleprop::bench::Operation>& part) {
  Import import;
  import.bytes = soleprop::bench::to_cp1251(soleprop::bench::client_bank_exchange(part));
  import.statement = soleprop::read_statement(import.bytes, "statement.txt", "bank", nullptr);
  import.payloads = json::array();
  for (const json& row : import.statement["rows"]) {
    const json merged = {{"description", soleprop::json_text(row, "description", "")},
                         {"document", soleprop::json_text(row, "external_id", "")},
                         {"kind", soleprop::json_text(row, "kind", "")},
                         {"file", "statement.txt"},
                         {"account", "bank"}};
    import.payloads.push_back(soleprop::normalize_operation(merged, row));
  }
  return import;
}

// What a raw connection finds in the book: the operations and SQLite's check.
struct Found {
  long long operations = -1;
  std::string integrity;
};

Found look_into(const std::filesystem::path& file) {
  Found found;
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM operations", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      found.operations = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      found.integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return found;
}

// The operations of the n-th statement of 2,000 rows: each its own documents.
std::vector<soleprop::bench::Operation> statement_operations(std::size_t n) {
  auto part = soleprop::bench::operations(rows_per_import);
  for (std::size_t i = 0; i < part.size(); ++i) {
    part[i].number = std::to_string(1'000'000 + n * rows_per_import + i);
    part[i].purpose += " · выписка " + std::to_string(n);
  }
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 60;
  const int book_operations = argc > 2 ? std::atoi(argv[2]) : 100'000;
  const auto folder = soleprop::bench::fresh_folder("killed-imports");
  const auto file = folder / "books.sqlite3";
  {
    const Import base = import_of(soleprop::bench::operations(book_operations));
    soleprop::Database book(folder);
    book.import(base.statement, "bank", base.bytes, base.payloads);
  }
  const long long base_count = look_into(file).operations;

  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(50, 1500);
  std::size_t next = 0;
  long long committed = base_count;
  int hot_journals = 0, opened = 0, whole = 0;
  // How long each open took, after a kill that left a hot journal and after one that did not.
  std::vector<double> open_seconds[2];
  std::vector<std::string> failures;
  for (int kill_number = 0; kill_number < kills; ++kill_number) {
    int reports[2];
    if (pipe(reports) != 0) return 1;
    const std::size_t first = next;
    const pid_t child = fork();
    if (child == 0) {
      close(reports[0]);
      try {
        soleprop::Database book(folder);
        for (std::size_t n = first;; ++n) {
          const Import import = import_of(statement_operations(n));
          const int added = book.import(import.statement, "bank", import.bytes, import.payloads);
          const std::string report = std::to_string(added) + "\n";
          if (write(reports[1], report.data(), report.size()) < 0) break;
        }
      } catch (const std::exception& error) {
        std::fprintf(stderr, "the importing process failed: %s\n", error.what());
      }
      _exit(0);
    }
    close(reports[1]);
    const int delay = moment(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(reports[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(reports[0]);
    int reported = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) ++reported;
    committed += static_cast<long long>(reported) * rows_per_import;
    next += static_cast<std::size_t>(reported) + 1;

    const bool hot = std::filesystem::exists(folder / "books.sqlite3-journal");
    hot_journals += hot ? 1 : 0;
    const auto start = clock_type::now();
    std::string refusal;
    try {
      soleprop::Database book(folder);
    } catch (const std::exception& error) {
      refusal = error.what();
    }
    open_seconds[hot ? 1 : 0].push_back(soleprop::bench::seconds_since(start));
    const Found found = look_into(file);
    // The import that committed as the kill came, before it could report, is
    // there whole.
    if (found.operations == committed + rows_per_import) committed = found.operations;
    const bool holds = found.operations == committed && found.integrity == "ok";
    opened += refusal.empty() ? 1 : 0;
    whole += holds ? 1 : 0;
    if (!refusal.empty() || !holds) {
      failures.push_back("kill " + std::to_string(kill_number + 1) + " at " + std::to_string(delay) + " ms" +
                         (hot ? ", hot journal" : "") + ": " + (refusal.empty() ? "opened" : refusal) + "; " +
                         std::to_string(found.operations) + " operations, " + std::to_string(committed) +
                         " committed; integrity " + found.integrity);
    }
  }
  std::printf("Imports of %d rows into a book of %lld operations, killed %d times at 50-1,500 ms (seed %u):\n",
              rows_per_import, base_count, kills, seed);
  std::printf("  hot journals left: %d; opens that succeeded: %d of %d; books whole with every committed import: "
              "%d of %d (goal: all)\n",
              hot_journals, opened, kills, whole, kills);
  for (const bool hot : {true, false}) {
    std::vector<double>& seconds = open_seconds[hot ? 1 : 0];
    if (seconds.empty()) continue;
    std::sort(seconds.begin(), seconds.end());
    std::printf("  the open %s: median %s s, longest %s s\n",
                hot ? "after a hot journal (SQLite plays it back)" : "after any other kill",
                fixed(seconds[seconds.size() / 2]).c_str(), fixed(seconds.back()).c_str());
  }
  std::printf("  operations at the end: %lld\n", committed);
  for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}
