// Commit of a large statement into an empty book, and the known-rows test of
// the same rows against the book afterwards, at two sizes to show the growth.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/crypto.h"
#include "core/text_functions.h"
#include "storage/database.h"

namespace {

using soleprop::json;
using Clock = std::chrono::steady_clock;

json statement_of(int rows) {
  json list = json::array();
  for (int i = 0; i < rows; ++i) {
    const bool bank_reference = i % 2 == 0;
    list.push_back({{"line", i + 2},
                    {"date", "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
                    {"amount", (i % 3 == 0 ? -1 : 1) * (10000 + i)},
                    {"description", "Оплата по счёту № " + std::to_string(i) + " от ТОО «Ромашка»"},
                    {"external_id", bank_reference ? "REF-" + std::to_string(i) : ""},
                    {"account", "KZ12345678901234567"},
                    {"kind", "income"},
                    {"point", "Магазин"},
                    {"channel", "transfer"},
                    {"timestamp", ""}});
  }
  return {{"name", "statement.xlsx"}, {"sha256", std::string(64, 'a')}, {"rows", list}};
}

json payloads_of(const json& statement) {
  json payloads = json::array();
  for (const json& row : statement["rows"]) {
    payloads.push_back({{"amount", row["amount"]}, {"date", row["date"]}, {"movement", row["date"]},
                        {"description", row["description"]}, {"kind", row["kind"]}, {"point", row["point"]},
                        {"document", row["external_id"]}, {"account", "bank"}});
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
  const json statement = statement_of(rows);
  const json payloads = payloads_of(statement);
  const std::string bytes(2'000'000, 'x');
  Figures figures{};
  {
    soleprop::Database book(folder);
    const Moment before_commit;
    const int added = book.import(statement, "bank", bytes, payloads);
    figures.commit = since(before_commit);
    const Moment before_known;
    const json known = book.known_rows(statement, "bank");
    figures.known = since(before_known);
    if (added != rows || known.size() != static_cast<std::size_t>(rows) || !known.back().get<bool>()) {
      std::printf("unexpected result: %d added\n", added);
    }
  }
  std::filesystem::remove_all(folder);
  return figures;
}

void print(const char* what, const Span& small, const Span& large, double goal) {
  std::printf("%s of 10,000 rows:  %.3f s (processor %.3f s)\n", what, small.wall, small.processor);
  std::printf("%s of 100,000 rows: %.3f s (processor %.3f s); goal at most %.0f s; %.1f times 10,000\n", what,
              large.wall, large.processor, goal, large.wall / small.wall);
}

}  // namespace

int main() {
  const Figures small = measure(10'000);
  const Figures large = measure(100'000);
  print("commit    ", small.commit, large.commit, 2);
  print("known rows", small.known, large.known, 1);
  return 0;
}
