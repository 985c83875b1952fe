// The application's period snapshot over large books, and the program's
// start-up from process start to the main window shown.
#include "core/application.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/operation_rules.h"
#include "core/startup.h"
#include "core/text_functions.h"
#include "platform/crypto.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "tax/money_parsing.h"
#include "ui/main_window.h"

namespace soleprop {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::filesystem::path fresh_folder(const std::string& name) {
  const auto bytes = platform::random_bytes(6).value();
  const auto folder = std::filesystem::temp_directory_path() / ("tamerix-bench-" + name + "-" + to_hex(bytes));
  std::filesystem::create_directories(folder);
  return folder;
}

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

double snapshot_seconds(int operations) {
  const auto folder = fresh_folder(std::to_string(operations));
  fill_book(folder, operations);
  double best = 1e9;
  {
    const auto opening = clock_type::now();
    Application app(folder);
    std::printf("  %d operations: the application opens the book in %.3f s\n", operations, seconds_since(opening));
    for (int run = 0; run < 3; ++run) {
      const auto start = clock_type::now();
      const json snapshot = app.snapshot("2026-01-01", "2026-12-31");
      best = std::min(best, seconds_since(start));
      if (run == 0) {
        std::printf("  %d operations: %zu in the snapshot, %zu reconciliation rows, %zu payroll rows, errors %s\n",
                    operations, snapshot["operations"].size(), snapshot["matches"].size(), snapshot["payroll"].size(),
                    snapshot["errors"].dump().c_str());
      }
    }
  }
  std::filesystem::remove_all(folder);
  return best;
}

// Runs this program again as the start-up alone and takes the time from
// starting the process to the line it prints when the window is up.
double startup_seconds(const std::filesystem::path& folder, const char* self) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TAMERIX_BENCH_STARTUP"), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  const auto start = clock_type::now();
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("--data"), QString::fromStdString(folder.string())});
  while (child.state() != QProcess::NotRunning && !child.canReadLine()) child.waitForReadyRead(10);
  const double elapsed = seconds_since(start);
  child.waitForFinished(10000);
  return elapsed;
}

int startup_child(int argc, char** argv) {
  QApplication application(argc, argv);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (dynamic_cast<qtui::Window*>(widget) != nullptr && widget->isVisible()) {
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
      }
    }
  });
  watch.start(1);
  return start(application);
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (qEnvironmentVariableIsSet("TAMERIX_BENCH_STARTUP")) return startup_child(argc, argv);
  QApplication application(argc, argv);

  std::printf("Application::snapshot of the year 2026 (best of 3):\n");
  const double small = snapshot_seconds(10000);
  const double large = snapshot_seconds(100000);
  std::printf("  10,000 operations:  %.3f s\n  100,000 operations: %.3f s (goal: at most 1 s)\n", small, large);
  std::printf("  ratio: %.1f (goal: at most 12)\n", large / small);

  std::printf("Start-up, process start to the main window shown (the splash stays at least 0.700 s):\n");
  const auto empty = fresh_folder("start");
  {
    Database book(empty);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}}}});
  }
  const double first = startup_seconds(empty, argv[0]);
  const double again = startup_seconds(empty, argv[0]);
  std::printf("  new book:  %.3f s (%.3f s beyond the splash; goal: at most 1.0 s)\n", first, first - 0.7);
  std::printf("  same book: %.3f s (%.3f s beyond the splash)\n", again, again - 0.7);
  std::filesystem::remove_all(empty);

  const auto full = fresh_folder("start-full");
  fill_book(full, 100000);
  const double loaded = startup_seconds(full, argv[0]);
  std::printf("  book of 100,000 operations: %.3f s (%.3f s beyond the splash)\n", loaded, loaded - 0.7);
  std::filesystem::remove_all(full);
  return 0;
}
