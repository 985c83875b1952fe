// Commit of a large statement into an empty book, and the known-rows test of
// the same rows against the book afterwards, at two sizes to show the growth.
// The statement and the operations are those an import makes: the file read
// by the statement reader, every row normalised into an operation.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "figures.h"
#include "import/statement_reader.h"
#include "kaspi_statement.h"
#include "platform/crypto.h"
#include "storage/database.h"

namespace {

using soleprop::json;
using Clock = std::chrono::steady_clock;

// A year of the current account as the bank exports it (1C exchange text),
// read by the statement reader as an import reads it.
json statement_of(int rows, std::string& bytes) {
  bytes = soleprop::bench::to_cp1251(soleprop::bench::client_bank_exchange(soleprop::bench::operations(rows)));
  return soleprop::read_statement(bytes, "statement.txt", "bank", nullptr);
}

// The operations the import makes of every row, all of them ticked.
json payloads_of(const json& statement) {
  json payloads = json::array();
  for (const json& row : statement["rows"]) {
    const json merged = {{"description", soleprop::json_text(row, "description", "")},
                         {"document", soleprop::json_text(row, "external_id", "")},
                         {"point", soleprop::json_text(row, "point", "")},
                         {"kind", soleprop::json_text(row, "kind", "")},
                         {"file", soleprop::json_text(statement, "name", "")},
                         {"account", "bank"}};
    payloads.push_back(soleprop::normalize_operation(merged, row));
  }
  return payloads;
}

// Wall time, and the processor time of this process, which a busy machine
// does not inflate.
struct Moment {
  Clock::time_point wall = Clock::now();
  double processor = processor_seconds();

  static double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
};

struct Span {
  double wall;
  double processor;
};

Span since(const Moment& start) {
  const Moment now;
  return {std::chrono::duration<double>(now.wall - start.wall).count(), now.processor - start.processor};
}

struct Figures {
  Span commit;
  Span known;
};

Figures measure(int rows) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tamerix-bench-" + soleprop::to_hex(soleprop::platform::random_bytes(8).value()));
  std::string bytes;
  const json statement = statement_of(rows, bytes);
  const json payloads = payloads_of(statement);
  Figures figures{};
  {
    soleprop::Database book(folder);
    const Moment before_commit;
    const int added = book.import(statement, "bank", bytes, payloads);
    figures.commit = since(before_commit);
    const Moment before_known;
    const json known = book.known_rows(statement, "bank");
    figures.known = since(before_known);
    const auto count = statement["rows"].size();
    if (added != static_cast<int>(count) || count + 10 < static_cast<std::size_t>(rows) || known.size() != count ||
        !known.back().get<bool>()) {
      std::printf("unexpected result: %d added\n", added);
    }
  }
  std::filesystem::remove_all(folder);
  return figures;
}

void print(const char* what, const Span& small, const Span& large, int goal) {
  using soleprop::bench::fixed;
  std::printf("%s of 10,000 rows:  %s s (processor %s s)\n", what, fixed(small.wall).c_str(),
              fixed(small.processor).c_str());
  std::printf("%s of 100,000 rows: %s s (processor %s s); goal at most %d s; %s times 10,000\n", what,
              fixed(large.wall).c_str(), fixed(large.processor).c_str(), goal,
              fixed(large.wall / small.wall, 1).c_str());
}

}  // namespace

int main() {
  const Figures small = measure(10'000);
  const Figures large = measure(100'000);
  print("commit    ", small.commit, large.commit, 2);
  print("known rows", small.known, large.known, 1);
  return 0;
}
