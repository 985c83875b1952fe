// The first read in a fresh process, as a user's import and the first snapshot
// after start-up are, and the memory still resident once a statement is
// dropped: a Kaspi-like statement of 10,000 and 100,000 rows as XLSX (its texts
// shared, inline as other programs write them, and as Excel saves it again,
// each amount the double it holds in 17 digits) and as CSV
// (ten times the rows at most twelve times the time and memory), the largest
// delimited statement the import page accepts, a CSV statement of 270,000 rows
// shaped as the shared tools write one, and the snapshot of a year of
// 100,000 operations in a book with a rules cache. Each figure is its own child
// process (this program started again), pinned to the core it starts on; the
// statements are written by bench_statement_import beside this program.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/application.h"
#include "core/text_functions.h"
#include "import/statement_reader.h"
#include "platform/crypto.h"
#include "platform/process_allocator.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"

namespace soleprop {
namespace {

using bench::clock_type;
using bench::fixed;
using bench::peak_kib;
using bench::processor_seconds;
using bench::read_bytes;
using bench::seconds_since;

void pin_to_current_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(std::max(sched_getcpu(), 0), &one);
  sched_setaffinity(0, sizeof(one), &one);
}

// Runs `program` with `arguments`, waits for it and gives what it printed; empty on failure.
std::string run(const std::string& program, const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

// The child's figures: "seconds processor_seconds peak_kib", and for a read
// "resident_kib served": the memory still resident once the statement is dropped
// and the action is over, and 1 when its blocks came from the process allocator. The processor time
// beside the elapsed time tells a loaded machine from a slow reading.
struct Figures {
  double seconds = 0;
  double processor = 0;
  double peak_mib = 0;
  double after_mib = 0;
  bool served = false;
};

Figures figures_of(const std::string& output) {
  Figures figures;
  double peak = 0;
  double after = 0;
  double served = 0;
  const char* at = output.data();
  const char* end = at + output.size();
  for (double* value : {&figures.seconds, &figures.processor, &peak, &after, &served}) {
    while (at != end && *at == ' ') ++at;
    at = std::from_chars(at, end, *value).ptr;
  }
  figures.peak_mib = peak / 1024.0;
  figures.after_mib = after / 1024.0;
  figures.served = served == 1;
  return figures;
}

void print_child(double seconds, double processor) {
  std::printf("%s %s %ld\n", fixed(seconds, 6).c_str(), fixed(processor, 6).c_str(), peak_kib());
}

// Whether the statement's own blocks (the member array and a text of its first
// row) lie in the process allocator's heap.
bool served_by_process_allocator(const json& statement) {
  const json& row = statement.at("rows").at(0);
  const std::string& description = row.at("description").get_ref<const std::string&>();
  return platform::served_by_process_allocator(row.get_ref<const json::object_t&>().data()) &&
         (description.size() < 16 || platform::served_by_process_allocator(description.data()));
}

int read_child(const char* path) {
  pin_to_current_core();
  const std::string bytes = read_bytes(path);
  const auto start = clock_type::now();
  const double processor = processor_seconds();
  auto statement = std::make_unique<json>(read_statement(bytes, "statement", "bank", nullptr));
  const double seconds = seconds_since(start);
  const double read_processor = processor_seconds() - processor;
  if (statement->at("rows").empty()) return 1;
  const bool served = served_by_process_allocator(*statement);
  // Dropped, and its memory given back as the window does once the user's action ends.
  statement.reset();
  platform::give_back_free_memory();
  std::printf("%s %s %ld %ld %d\n", fixed(seconds, 6).c_str(), fixed(read_processor, 6).c_str(), peak_kib(),
              bench::resident_kib(), served ? 1 : 0);
  return 0;
}

int snapshot_child(const char* folder) {
  pin_to_current_core();
  const auto start = clock_type::now();
  const double processor = processor_seconds();
  Application app(folder);
  const json snapshot = app.snapshot("2026-01-01", "2026-12-31");
  print_child(seconds_since(start), processor_seconds() - processor);
  if (snapshot["operations"].size() < 100000) return 1;
  return 0;
}

// A book with the 100,000 operations of the CSV statement imported as a user
// imports them, and the rules cache of a successful check with the built-in rates.
void fill_book(const std::filesystem::path& folder, const std::string& statement) {
  {
    Database book(folder);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}, {"name", "ИП Бенчмарк"}}}});
  }
  {
    Application app(folder);
    const json preview = app.preview_import(statement, "statement.csv", "bank", nullptr);
    json rows = json::array();
    for (std::size_t i = 0; i < preview.at("rows").size(); ++i) rows.push_back(json::object());
    app.write("commit", {{"key", preview.at("key")}, {"rows", std::move(rows)}});
  }
  json period = default_rules["periods"][0];
  period["from"] = "2026-01-01";
  period["to"] = "2026-12-31";
  bench::install_package(folder, {{"schema", 1},
                                  {"version", "Пакет-2026.12"},
                                  {"published_on", "2026-12-01"},
                                  {"periods", json::array({period})}});
}

// A bank statement of `count` rows shaped as the shared tools' make_statement.py
// writes it as CSV: a title, the currency, the opening balance and the
// headings, then rows of a date and time, a debit or a credit, a purpose and a
// document number, and the closing balance; semicolons, CR LF.
std::string kaspi_shaped_csv(int count) {
  static const char* const purposes[] = {"Выплата эквайринг за {d}", "Комиссия банка за обслуживание",
                                         "Оплата от покупателя по счету {i}", "Аренда офиса за январь",
                                         "Перевод на карту ИП", "Оплата поставщику ТОО Альфа по договору {i}"};
  std::uint64_t seed = 7;
  const auto random = [&](std::uint64_t below) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return (seed >> 33) % below;
  };
  const auto two = [](std::uint64_t value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
  const auto money = [&](std::int64_t tiyn) {
    std::string whole = std::to_string(std::abs(tiyn) / 100);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, " ");
    return (tiyn < 0 ? "-" : "") + whole + "," + two(static_cast<std::uint64_t>(std::abs(tiyn) % 100));
  };
  // Days from 2026-01-01 as dd.mm.yyyy.
  const auto date = [&](int day) {
    if (day < 0) return std::string("31.12.2025");
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    for (; month < 11 && day >= lengths[month]; ++month) day -= lengths[month];
    return two(static_cast<std::uint64_t>(day + 1)) + "." + two(static_cast<std::uint64_t>(month + 1)) + ".2026";
  };
  std::string out =
      "Выписка по счету KZ86125KZT5004100100\r\nВалюта счета: KZT\r\nВходящий остаток;1 000,00\r\n"
      "Дата операции;Дебет;Кредит;Назначение платежа;Номер документа\r\n";
  std::int64_t balance = 100000;
  for (int i = 0; i < count; ++i) {
    const int day = static_cast<int>(static_cast<std::int64_t>(i) * 180 / std::max(count, 1));
    const std::size_t kind = random(std::size(purposes));
    const auto amount = static_cast<std::int64_t>(100 + random(4'999'900));
    std::string purpose = purposes[kind];
    if (const auto at = purpose.find("{d}"); at != std::string::npos) purpose.replace(at, 3, date(day - 1));
    if (const auto at = purpose.find("{i}"); at != std::string::npos) purpose.replace(at, 3, std::to_string(i));
    const bool credit = kind == 0 || kind == 2;
    balance += credit ? amount : -amount;
    out += date(day) + " " + two(8 + random(12)) + ":" + two(random(60)) + ";" + (credit ? "" : money(amount)) + ";" +
           (credit ? money(amount) : "") + ";" + purpose + ";" + std::to_string(1000 + i) + "\r\n";
  }
  return out + "Исходящий остаток;" + money(balance) + "\r\n";
}

struct Case {
  const char* label;
  const char* format;  // of bench_statement_import, or "csv-kaspi-shaped" written here
  int rows;
  const char* goal;
  // What may stay resident once the statement is dropped, 0 for no goal: the
  // guard of what the first read makes before the statement's blocks
  // (prepare_memory in the statement reader) and of the keyword searches kept
  // in room of their own, which a thing made lazily during a read undoes.
  double most_after_mib = 0;
};

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  try {
    if (argc == 3 && std::string(argv[1]) == "--read") return read_child(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--snapshot") return snapshot_child(argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string writer = (std::filesystem::path(self).parent_path() / "bench_statement_import").string();
  const auto folder = std::filesystem::temp_directory_path() / ("tamerix-first-read-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  const Case cases[] = {
      {"XLSX, 10,000 rows", "xlsx-shared", 10'000, ""},
      {"XLSX, 100,000 rows", "xlsx-shared", 100'000, "at most 0.6 s and 100 MiB"},
      {"XLSX inline, 10,000", "xlsx-inline", 10'000, ""},
      {"XLSX inline, 100,000", "xlsx-inline", 100'000, "at most 0.6 s and 100 MiB"},
      {"XLSX Excel, 10,000", "xlsx-excel", 10'000, ""},
      {"XLSX Excel, 100,000", "xlsx-excel", 100'000, "at most 0.6 s and 100 MiB"},
      {"CSV, 10,000 rows", "csv-utf8", 10'000, ""},
      {"CSV, 100,000 rows", "csv-utf8", 100'000, "at most 0.4 s"},
      {"CSV, 24,977,798 bytes", "csv-utf8", 327'000, "at most 1.5 s and 300 MiB; 100 MiB once dropped", 100},
      {"CSV, 270,000 rows", "csv-kaspi-shaped", 270'000, "100 MiB once dropped", 100},
  };
  std::printf("Process allocator: %s\n", platform::process_allocator().c_str());
  std::printf("First read of a statement in a fresh process (after: resident once the statement is dropped):\n");
  std::printf("  %-22s %8s %8s %8s %8s   %s\n", "statement", "s", "cpu s", "MiB", "after", "goal");
  std::string statement_csv;
  Figures small;  // the 10,000 rows of the format, for the ratio of the 100,000
  for (const Case& one : cases) {
    const auto path = folder / (std::string(one.format) + "-" + std::to_string(one.rows));
    if (std::string_view(one.format) == "csv-kaspi-shaped") {
      const std::string bytes = kaspi_shaped_csv(one.rows);
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } else if (run(writer, {"--write", one.format, std::to_string(one.rows), path.string()}).empty() &&
        !std::filesystem::exists(path)) {
      std::printf("  %-22s not written (is bench_statement_import built?)\n", one.label);
      continue;
    }
    const std::string output = run(self, {"--read", path.string()});
    if (one.rows == 100'000 && std::string(one.format) == "csv-utf8") statement_csv = read_bytes(path);
    std::filesystem::remove(path);
    if (output.empty()) {
      std::printf("  %-22s refused\n", one.label);
      continue;
    }
    const Figures now = figures_of(output);
    const bool kept_too_much = one.most_after_mib > 0 && now.after_mib > one.most_after_mib;
    std::printf("  %-22s %8s %8s %8s %8s   %s%s%s\n", one.label, fixed(now.seconds, 3).c_str(),
                fixed(now.processor, 3).c_str(), fixed(now.peak_mib, 1).c_str(), fixed(now.after_mib, 1).c_str(),
                one.goal, now.served ? "" : " (blocks not from the process allocator)",
                kept_too_much ? "  [over the goal: memory kept once dropped]" : "");
    if (one.rows == 10'000) small = now;
    if (one.rows == 100'000 && small.processor > 0) {
      std::printf("  %-22s x%s processor time, x%s memory of the 10,000 rows (goal: at most x12)\n", "",
                  fixed(now.processor / small.processor, 1).c_str(), fixed(now.peak_mib / small.peak_mib, 1).c_str());
    }
    std::fflush(stdout);
  }

  if (!statement_csv.empty()) {
    const auto book = folder / "book";
    std::filesystem::create_directories(book);
    fill_book(book, statement_csv);
    const std::string output = run(self, {"--snapshot", book.string()});
    std::printf(
        "Snapshot of the year of 100,000 imported operations, rules cache present, fresh process\n"
        "(opening the book and the first snapshot):\n");
    if (output.empty()) {
      std::printf("  failed\n");
    } else {
      const Figures now = figures_of(output);
      std::printf("  %s s (processor %s s), %s MiB peak; goal: at most 0.5 s\n", fixed(now.seconds, 3).c_str(),
                  fixed(now.processor, 3).c_str(), fixed(now.peak_mib, 1).c_str());
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
