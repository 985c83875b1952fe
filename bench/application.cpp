// The application's period snapshot over large books, and the program's
// start-up from process start to the main window shown, each in a fresh
// process and with the rules cache a book has after a successful check: a
// typical package and the largest one the program accepts (and, beside them,
// none).
#include "core/application.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#include "bench_support.h"
#include "window_steps.h"

#include "core/operation_rules.h"
#include "core/startup.h"
#include "core/text_functions.h"
#include "platform/crypto.h"
#include "rates/builtin_rules.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "tax/money_parsing.h"
#include "ui/main_window.h"

namespace soleprop {
namespace {

using bench::clock_type;
using bench::fresh_folder;
using bench::numbers_in;
using bench::seconds_since;
using bench::startup_child;
using bench::startup_seconds;


json row(int line, const std::string& date, std::int64_t amount, const char* kind, const char* channel,
         const std::string& point, std::int64_t fee, const std::string& reference) {
  return {{"line", line},
          {"date", date},
          {"amount", amount},
          {"description", kind + std::string(" ") + point},
          {"external_id", reference},
          {"channel", channel},
          {"point", point},
          {"kind", kind},
          {"fee", fee},
          {"balance", nullptr},
          {"settlement_date", ""},
          {"settlement_needs_date", false},
          {"timestamp", ""},
          {"account", ""}};
}

// The bank's reference of a generated row.
std::string reference(char prefix, std::size_t number) {
  std::string text(1, prefix);
  text += std::to_string(number);
  return text;
}

void import_rows(Database& book, const std::string& name, const char* source, const json& rows) {
  const std::string bytes = name + std::to_string(rows.size());
  json statement = {{"name", name}, {"sha256", sha256_hex(bytes)}, {"rows", rows}, {"warnings", json::array()}};
  json payloads = json::array();
  for (const json& r : rows) {
    json payload = {{"kind", r["kind"]},
                    {"point", r["point"]},
                    {"description", r["description"]},
                    {"document", r["external_id"]},
                    {"file", name},
                    {"account", std::string(source) == "bank" ? "bank" : "none"}};
    payloads.push_back(normalize_operation(payload, r));
  }
  book.import(statement, source, bytes, payloads);
}

// A year of a shop with 10 sales points: card and QR sales with the bank's fee
// withheld, one bank settlement per point and day, and the remaining
// operations as expenses; 20 employees paid every month.
void fill_book(const std::filesystem::path& folder, int operations) {
  {
    Database book(folder);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}, {"name", "ИП Бенчмарк"}}}});
    std::mt19937 random(7);
    const int points = 10;
    const int settlements = 365 * points;
    const int sales_per_settlement = std::max(1, (operations * 9 / 10 - settlements) / settlements);
    json pos = json::array();
    json bank = json::array();
    int made = 0;
    for (int day = 0; day < 365 && made < operations; ++day) {
      const std::string date = date_text(day_number("2026-01-01") + day);
      for (int p = 0; p < points && made < operations; ++p) {
        const std::string point = "Точка " + std::to_string(p + 1);
        std::int64_t total = 0;
        std::int64_t fees = 0;
        for (int s = 0; s < sales_per_settlement && made < operations; ++s, ++made) {
          const std::int64_t amount = 100 * (500 + static_cast<std::int64_t>(random() % 20000));
          const std::int64_t fee = amount / 100;
          total += amount;
          fees += fee;
          pos.push_back(
              row(static_cast<int>(pos.size()) + 2, date, amount, "income", s % 2 ? "qr" : "card", point, fee, ""));
        }
        if (made < operations) {
          bank.push_back(row(static_cast<int>(bank.size()) + 2, date, total - fees, "settlement", "qr", point, 0,
                             reference('S', bank.size())));
          ++made;
        }
      }
    }
    for (int i = 0; made < operations; ++i, ++made) {
      const std::string date = date_text(day_number("2026-01-01") + i % 365);
      bank.push_back(row(static_cast<int>(bank.size()) + 2, date, -100 * (1000 + i % 5000), "expense", "bank", "", 0,
                         reference('E', static_cast<std::size_t>(i))));
    }
    import_rows(book, "pos.csv", "pos", pos);
    import_rows(book, "bank.csv", "bank", bank);
  }
  Application app(folder);
  for (int e = 0; e < 20; ++e) {
    const json card = app.write("employee", {{"name", "Сотрудник " + std::to_string(e + 1)},
                                             {"birth", "1990-01-01"},
                                             {"point", "Точка " + std::to_string(e % 10 + 1)}});
    for (int month = 1; month <= 12; ++month) {
      app.write("payroll", {{"month", format_month(2026, month)},
                            {"employee", card["id"]},
                            {"gross", std::to_string(200000 + 1000 * e)},
                            {"paid_date", month_range(format_month(2026, month)).second}});
    }
  }
}

// The rules cache a book has once a rates check has succeeded.
enum class Cache { none, typical, largest };

const char* cache_name(Cache cache) {
  switch (cache) {
    case Cache::none:
      return "no rules cache";
    case Cache::typical:
      return "typical package";
    case Cache::largest:
      return "largest package";
  }
  return "";
}

// A package of `years` yearly periods from 2026 on (or of the four quarters of
// 2026 when `years` is 0), each with the built-in rates, `sources` addresses
// and `local_rates` cities whose names are `name_length` letters long.
json package_of(int years, int sources, int local_rates, int name_length) {
  const json builtin = default_rules["periods"][0];
  json periods = json::array();
  const auto add = [&](const std::string& from, const std::string& to) {
    json period = {{"from", from}, {"to", to}, {"rates", builtin["rates"]}};
    json addresses = json::array();
    for (int i = 0; i < sources; ++i) addresses.push_back("https://adilet.zan.kz/rus/docs/V26000" + std::to_string(i));
    period["sources"] = addresses;
    json local = json::object();
    std::string stem;
    for (int i = 0; i < name_length; ++i) stem += "д";
    for (int i = 0; i < local_rates; ++i) local[stem + std::to_string(i)] = 2 + i % 5;
    period["local_rates"] = local;
    periods.push_back(period);
  };
  if (years == 0) {
    for (const auto& [from, to] : {std::pair{"2026-01-01", "2026-03-31"}, std::pair{"2026-04-01", "2026-06-30"},
                                   std::pair{"2026-07-01", "2026-09-30"}, std::pair{"2026-10-01", "2026-12-31"}}) {
      add(from, to);
    }
  } else {
    for (int i = 0; i < years; ++i) add(std::to_string(2026 + i) + "-01-01", std::to_string(2026 + i) + "-12-31");
  }
  return {{"schema", 1}, {"version", "Пакет-2026.12"}, {"published_on", "2026-12-01"}, {"periods", periods}};
}

// Writes the cache into the book's folder (or removes it) and gives its size in bytes.
std::uintmax_t put_cache(const std::filesystem::path& folder, Cache cache) {
  const auto file = folder / "rules-cache.json";
  std::filesystem::remove(file);
  if (cache == Cache::none) return 0;
  // Typical: a year of four quarters with the addresses of its acts and the
  // local rates of the country's districts. Largest: as many periods,
  // addresses and local rates with names as long as a download may carry.
  const json package = cache == Cache::typical ? package_of(0, 11, 250, 30) : package_of(48, 40, 250, 71);
  if (package.dump().size() > 2'000'000) std::printf("  the largest package is beyond the download limit\n");
  const json stored = {{"package", validate_package(package)},
                       {"public", {{"2026", {{"opv", "10"}, {"astana", "3"}}}}},
                       {"status",
                        {{"checked_at", "2026-12-01T06:00:00+00:00"},
                         {"updated_keys", json::array({"mrp", "mzp"})},
                         {"errors", json::array()},
                         {"message", "Установлен пакет Пакет-2026.12."}}}};
  save_rules(file, stored);
  return std::filesystem::file_size(file);
}

std::string digest_line(const QByteArray& output) {
  for (const QByteArray& line : output.split('\n')) {
    if (line.startsWith("digest ")) return line.mid(7).trimmed().toStdString();
  }
  return "";
}

// The child: opens the book in this fresh process and takes the snapshot of
// the year three times; prints the opening, the first snapshot and the best of
// the two after it, and a digest of the snapshot without its clock-dependent
// status, to show that the figures do not change with the way rules are read.
int snapshot_child(const std::filesystem::path& folder) {
  const auto opening = clock_type::now();
  Application app(folder);
  std::printf("%s\n", bench::fixed(seconds_since(opening), 6).c_str());
  double repeat = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = clock_type::now();
    const std::clock_t processor_start = std::clock();
    json snapshot = app.snapshot("2026-01-01", "2026-12-31");
    const double took = seconds_since(start);
    if (run == 0) {
      // The processor time beside the wall time: a busy machine inflates only the latter.
      const double processor = static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
      std::printf("%s\n%s\n", bench::fixed(took, 6).c_str(), bench::fixed(processor, 6).c_str());
      snapshot.erase("status");
      snapshot.erase("refreshing");
      std::fprintf(stderr, "  %zu in the snapshot, %zu reconciliation rows, %zu payroll rows, errors %s\n",
                   snapshot["operations"].size(), snapshot["matches"].size(), snapshot["payroll"].size(),
                   snapshot["errors"].dump().c_str());
      std::printf("digest %s\n", sha256_hex(snapshot.dump()).substr(0, 16).c_str());
    } else {
      repeat = std::min(repeat, took);
    }
  }
  std::printf("%s\n", bench::fixed(repeat, 6).c_str());
  std::fflush(stdout);
  return 0;
}

struct SnapshotFigures {
  double opening = 0;
  double first = 0;
  double first_processor = 0;
  double repeat = 0;
  std::string digest;
};

SnapshotFigures run_snapshot_child(const std::filesystem::path& folder, const char* self) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("--snapshot"), QString::fromStdString(folder.string())});
  child.waitForFinished(-1);
  const QByteArray output = child.readAllStandardOutput();
  const std::vector<double> numbers = numbers_in(output);
  if (numbers.size() != 4) {
    std::printf("  the snapshot run failed\n");
    return {};
  }
  return {numbers[0], numbers[1], numbers[2], numbers[3], digest_line(output)};
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  using bench::fixed;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (qEnvironmentVariableIsSet("TAMERIX_BENCH_STARTUP")) return startup_child(argc, argv);
  QApplication application(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--snapshot") return snapshot_child(argv[2]);

  std::printf("Application::snapshot of the year 2026, in a fresh process (first snapshot; best repeat beside it):\n");
  std::map<std::pair<int, Cache>, SnapshotFigures> snapshots;
  for (const int operations : {10000, 100000}) {
    const auto folder = fresh_folder(std::to_string(operations));
    fill_book(folder, operations);
    for (const Cache cache : {Cache::typical, Cache::largest, Cache::none}) {
      const std::uintmax_t size = put_cache(folder, cache);
      const SnapshotFigures figures = run_snapshot_child(folder, argv[0]);
      snapshots[{operations, cache}] = figures;
      std::printf(
          "  %d operations, %s (%ju bytes): first %s s (processor %s s), repeat %s s, book opened in %s s; digest %s\n",
          operations, cache_name(cache), size, fixed(figures.first).c_str(), fixed(figures.first_processor).c_str(),
          fixed(figures.repeat).c_str(), fixed(figures.opening).c_str(), figures.digest.c_str());
      std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
  }
  for (const Cache cache : {Cache::typical, Cache::largest, Cache::none}) {
    const SnapshotFigures& small = snapshots[{10000, cache}];
    const SnapshotFigures& large = snapshots[{100000, cache}];
    std::printf("  %s: 100,000 operations first snapshot %s s (goal: at most 1 s), ratio to 10,000: %s (goal: at most "
                "12)\n",
                cache_name(cache), fixed(large.first).c_str(), fixed(large.first / small.first, 1).c_str());
  }

  std::printf("Start-up, process start to the main window shown (the splash stays at least 0.700 s):\n");
  for (const Cache cache : {Cache::typical, Cache::largest, Cache::none}) {
    const auto empty = fresh_folder("start");
    {
      Database book(empty);
      book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}}}});
    }
    put_cache(empty, cache);
    const double first = startup_seconds(empty, argv[0]);
    const double again = startup_seconds(empty, argv[0]);
    std::printf("  new book, %s: %s s (%s s beyond the splash; goal: at most 1.0 s); again %s s\n", cache_name(cache),
                fixed(first).c_str(), fixed(first - 0.7).c_str(), fixed(again).c_str());
    std::filesystem::remove_all(empty);
  }

  const auto full = fresh_folder("start-full");
  fill_book(full, 100000);
  for (const Cache cache : {Cache::typical, Cache::largest, Cache::none}) {
    put_cache(full, cache);
    const double loaded = startup_seconds(full, argv[0]);
    std::printf("  book of 100,000 operations, %s: %s s (%s s beyond the splash)\n", cache_name(cache),
                fixed(loaded).c_str(), fixed(loaded - 0.7).c_str());
  }
  std::filesystem::remove_all(full);
  return 0;
}
