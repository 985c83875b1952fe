// JSON texts whose objects hold many members in any order of their names, as
// another tool may write them, read where the program reads them: one object
// of 60,000 members in reverse, random and sorted order through the parser of
// files, settings and packages and through the book's reader of stored
// records; then a book whose rules cache, one operation's stored payload or
// the proprietor's profile holds such an object, opened in a fresh process
// (the book, the first snapshot, a declaration of form 910) and started as the
// user starts the program (process start to the main window shown). Last the
// rules side: a rules package of 150,000 members refused as the rules worker
// refuses it, official pages that repeat their МРП heading or are made of
// entities, and a rules cache of 15,000 periods read as the start reads it.
// Timings in one process are processor seconds, the median of five runs.
#include <sqlite3.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/application.h"
#include "core/json_parsing.h"
#include "rates/builtin_rules.h"
#include "rates/effective_rules.h"
#include "rates/official_sources.h"
#include "rates/page_text.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"
#include "storage/database.h"
#include "storage/payload_reader.h"
#include "window_steps.h"

namespace soleprop {
namespace {

using bench::fixed;

constexpr int members = 60'000;
const char* const order_names[] = {"reverse", "random", "sorted"};
enum Order { reverse_order, random_order, sorted_order };

// `count` members "n000000": 0 ... in the order asked, without the braces:
// twelve bytes a member, as a tool that writes names as it meets them leaves them.
std::string member_list(int count, Order order, const char* value = nullptr) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) numbers[static_cast<std::size_t>(i)] = i;
  if (order == reverse_order) std::reverse(numbers.begin(), numbers.end());
  if (order == random_order) std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 12);
  char name[16];
  for (const int number : numbers) {
    std::snprintf(name, sizeof name, "\"n%06d\":", number);
    if (!text.empty()) text += ',';
    text += name;
    text += value != nullptr ? value : std::to_string(number % 10);
  }
  return text;
}

double median_seconds(const std::function<void()>& action, int runs = 5) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = bench::processor_seconds();
    action();
    times.push_back(bench::processor_seconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

void execute(const std::filesystem::path& book, const std::string& sql, const std::string& text) {
  sqlite3* db = nullptr;
  sqlite3_open((book / "books.sqlite3").c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(statement) != SQLITE_DONE) std::printf("  not stored: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Where the 60,000 members lie in the book.
enum class Place { cache, operation, profile };
const char* place_name(Place place) {
  switch (place) {
    case Place::cache:
      return "rules cache";
    case Place::operation:
      return "operation's payload";
    case Place::profile:
      return "profile setting";
  }
  return "";
}

// A book of a few operations of 2026 with the members at `place`.
std::filesystem::path book_with(Place place, Order order) {
  const auto folder = bench::fresh_folder("member-order");
  {
    Database book(folder);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}, {"name", "ИП Бенчмарк"}}}});
    for (int i = 0; i < 12; ++i) {
      book.save("operations",
                {{"date", "2026-0" + std::to_string(i % 6 + 1) + "-15"}, {"amount", 100000 * (i + 1)},
                 {"kind", "income"}, {"channel", "bank"}, {"account", "bank"}, {"description", "Оплата"}},
                0, false);
    }
  }
  const std::string list = member_list(members, order);
  if (place == Place::cache) {
    const json status = {{"checked_at", "2026-12-01T06:00:00+00:00"},
                         {"updated_keys", json::array()},
                         {"errors", json::array()},
                         {"message", "Проверено."}};
    write_text(folder / "rules-cache.json", "{\"status\":" + status.dump() + "," + list + "}");
  } else if (place == Place::operation) {
    execute(folder,
            "UPDATE operations SET payload=?1 WHERE id=1",
            R"({"date":"2026-01-15","amount":100000,"kind":"income","channel":"bank","account":"bank",)" + list + "}");
  } else {
    execute(folder, "UPDATE settings SET value=?1 WHERE id='profile'",
            R"({"rules_url":"https://127.0.0.1:9/rules.json","name":"ИП Бенчмарк",)" + list + "}");
  }
  return folder;
}

// The child: opens the book, takes the first snapshot of 2026 and the form
// 910 of its first half-year; prints the three wall times.
int open_child(const char* folder) {
  const auto start = bench::clock_type::now();
  Application app(folder);
  const double opened = bench::seconds_since(start);
  const auto snapshot_start = bench::clock_type::now();
  const json snapshot = app.snapshot("2026-01-01", "2026-12-31");
  const double snapshot_seconds = bench::seconds_since(snapshot_start);
  const auto declaration_start = bench::clock_type::now();
  const std::string form = app.declaration("910", 2026, 1, false, true, nullptr, {});
  const double declaration_seconds = bench::seconds_since(declaration_start);
  if (snapshot["operations"].size() != 12 || form.empty()) return 1;
  std::printf("%s %s %s\n", fixed(opened, 6).c_str(), fixed(snapshot_seconds, 6).c_str(),
              fixed(declaration_seconds, 6).c_str());
  return 0;
}

void parser_figures() {
  std::printf("One object of %d members (%zu bytes), processor seconds, median of 5:\n", members,
              member_list(members, sorted_order).size() + 2);
  std::printf("  %-8s %10s %10s\n", "order", "parse_json", "stored");
  double sorted[2] = {0, 0};
  double worst[2] = {0, 0};
  for (const Order order : {sorted_order, reverse_order, random_order}) {
    const std::string text = "{" + member_list(members, order) + "}";
    const double parsed = median_seconds([&] {
      if (parse_json(text).size() != members) std::printf("  wrong count\n");
    });
    const double stored = median_seconds([&] {
      if (read_payload(text).size() != members) std::printf("  wrong count\n");
    });
    if (order == sorted_order) {
      sorted[0] = parsed;
      sorted[1] = stored;
    }
    worst[0] = std::max(worst[0], parsed);
    worst[1] = std::max(worst[1], stored);
    std::printf("  %-8s %10s %10s\n", order_names[order], fixed(parsed, 4).c_str(), fixed(stored, 4).c_str());
    std::fflush(stdout);
  }
  std::printf("  slowest order: x%s and x%s the sorted members (goal: at most x3)\n",
              fixed(worst[0] / sorted[0], 2).c_str(), fixed(worst[1] / sorted[1], 2).c_str());
  std::fflush(stdout);
}

void book_figures(const char* self) {
  std::printf("A book with the %d members in one place, fresh process, wall seconds\n", members);
  std::printf("(book opened, first snapshot, form 910; the start to the window shown, goal: at most 3 s):\n");
  for (const Place place : {Place::cache, Place::operation, Place::profile}) {
    for (const Order order : {reverse_order, random_order, sorted_order}) {
      const auto folder = book_with(place, order);
      const auto opened = bench::child_numbers(self, {QStringLiteral("--open"), QString::fromStdString(folder.string())});
      const double start = bench::startup_seconds(folder, self);
      if (!opened || opened->size() != 3) {
        std::printf("  %-20s %-8s the child failed\n", place_name(place), order_names[order]);
      } else {
        std::printf("  %-20s %-8s opened %s, snapshot %s, form %s; start %s\n", place_name(place), order_names[order],
                    fixed((*opened)[0]).c_str(), fixed((*opened)[1]).c_str(), fixed((*opened)[2]).c_str(),
                    fixed(start).c_str());
      }
      std::fflush(stdout);
      std::filesystem::remove_all(folder);
    }
  }
}

// Text of `bytes` at most made of `unit` repeated after `head`.
std::string repeated(const std::string& head, const std::string& unit, std::size_t bytes) {
  std::string text = head;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void rules_figures() {
  std::printf("The rules side, processor seconds, median of 5 (goal: each at most 1 s):\n");
  // A package whose rates hold 150,000 members besides the built-in ones,
  // refused as the worker refuses a download (the download itself aside).
  json period = default_rules["periods"][0];
  period["from"] = "2026-01-01";
  period["to"] = "2026-12-31";
  period["sources"] = json::array({"https://adilet.zan.kz/rus/docs/V2600000001"});
  std::string package = json{{"schema", 1}, {"version", "Пакет"}, {"published_on", "2026-01-01"},
                             {"periods", json::array({period})}}
                            .dump();
  const std::string rates_at = "\"rates\":{";
  package.insert(package.find(rates_at) + rates_at.size(), member_list(150'000, reverse_order, "0") + ",");
  const double refused = median_seconds([&] {
    try {
      validate_package(parse_json(package));
      std::printf("  the package was accepted\n");
    } catch (const std::invalid_argument&) {
    }
  });
  std::printf("  package of 150,000 members in reverse order (%zu bytes) refused: %s s\n", package.size(),
              fixed(refused, 4).c_str());

  const std::string heading =
      "<p>Минимальные расчётные показатели на 2026 год: (МРП) – 4 325 тенге, (МЗП) – 85 000 тенге</p>";
  const std::string headings = repeated("<html><body>", heading, 2'000'000);
  const double mrp = median_seconds([&] {
    if (parse_mrp_mzp(page_text(headings))["2026"]["mrp"] != 4325) std::printf("  not recognised\n");
  });
  std::printf("  МРП page repeating its heading (%zu bytes) read and recognised: %s s\n", headings.size(),
              fixed(mrp, 4).c_str());
  const std::string entities = repeated("<p>2026 год ", "&nbsp;&laquo;&raquo;", 2'000'000);
  const double entity_page = median_seconds([&] {
    try {
      parse_astana_rate(page_text(entities));
    } catch (const std::invalid_argument&) {
    }
  });
  std::printf("  page of entities (%zu bytes) read and refused: %s s\n", entities.size(), fixed(entity_page, 4).c_str());

  // Public values of 15,000 years, in the numeric order a tool writes them
  // (2026 ... 17025), which is not the order of their texts.
  std::string cache = "{\"public\":{";
  for (int year = 2026; year < 2026 + 15'000; ++year) {
    if (year > 2026) cache += ',';
    cache += "\"" + std::to_string(year) + "\":{\"mrp\":4325,\"mzp\":85000}";
  }
  cache += "}}";
  const auto folder = bench::fresh_folder("periods");
  write_text(folder / "rules-cache.json", cache);
  const double periods = median_seconds([&] {
    read_rules_status(folder / "rules-cache.json");
    read_installed_rules(folder / "rules-cache.json");
  });
  std::printf("  rules cache of 15,000 periods (%zu bytes) read as the start reads it: %s s\n", cache.size(),
              fixed(periods, 4).c_str());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (qEnvironmentVariableIsSet("TAMERIX_BENCH_STARTUP")) return bench::startup_child(argc, argv);
  try {
    if (argc == 3 && std::string(argv[1]) == "--open") return open_child(argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  QApplication application(argc, argv);
  const std::string which = argc == 2 ? argv[1] : "";
  if (which.empty() || which == "parse") parser_figures();
  if (which.empty() || which == "rules") rules_figures();
  if (which.empty() || which == "book") book_figures(argv[0]);
  return 0;
}
