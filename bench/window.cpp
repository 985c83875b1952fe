// The main window over a large book, on the offscreen platform: the start-up
// from process start to the window shown (the splash stays at least 0.700 s),
// Window::refresh of the year and Window::show_page of each page, each
// measured first in a fresh process, with a repeat beside it. The book is
// made as a user's is: a year of a Kaspi statement read and committed through
// the application's import, employees and accruals through Application::write,
// and the rules cache a successful check leaves in the data folder.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "figures.h"
#include "bench_support.h"
#include "window_steps.h"
#include "kaspi_statement.h"

#include "core/application.h"
#include "core/startup.h"
#include "core/text_functions.h"
#include "platform/crypto.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"
#include "ui/main_window.h"

namespace soleprop {
namespace {

using bench::clock_type;
using bench::fresh_folder;
using bench::numbers_in;
using bench::seconds_since;
using bench::startup_child;
using bench::startup_seconds;


// The rules cache after a successful check of a typical package: the four
// quarters of 2026 with the addresses of their acts and sixty local rates.
void put_rules_cache(const std::filesystem::path& folder) {
  const json builtin = default_rules["periods"][0];
  json periods = json::array();
  for (const auto& [from, to] : {std::pair{"2026-01-01", "2026-03-31"}, {"2026-04-01", "2026-06-30"},
                                 {"2026-07-01", "2026-09-30"}, {"2026-10-01", "2026-12-31"}}) {
    json sources = json::array();
    for (int i = 0; i < 11; ++i) sources.push_back("https://adilet.zan.kz/rus/docs/V26000" + std::to_string(i));
    json local = json::object();
    for (int i = 0; i < 60; ++i) local["Район " + std::to_string(i)] = 2 + i % 5;
    periods.push_back({{"from", from}, {"to", to}, {"rates", builtin["rates"]}, {"sources", sources},
                       {"local_rates", local}});
  }
  const json package = {{"schema", 1}, {"version", "Пакет-2026.12"}, {"published_on", "2026-12-01"},
                        {"periods", periods}};
  bench::install_package(folder, package, json::array({"mrp", "mzp"}));
}

// A year of the current account as Kaspi exports it, read and committed
// through the import of the application, then 20 employees paid every month.
void fill_book(const std::filesystem::path& folder, int operations) {
  {
    Database book(folder);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}}}});
  }
  put_rules_cache(folder);
  Application app(folder);
  app.write("profile", {{"name", "ИП Бенчмарк"}, {"rules_url", "https://127.0.0.1:9/rules.json"}});
  const std::string bytes = bench::csv(bench::csv_rows(bench::operations(operations)));
  const json preview = app.preview_import(bytes, "Выписка 2026.csv", "bank", json::object());
  json rows = json::array();
  for (std::size_t i = 0; i < preview.at("rows").size(); ++i) rows.push_back(json::object());
  const json added = app.write("commit", {{"key", preview.at("key")}, {"rows", rows}});
  std::fprintf(stderr, "  book of %d operations: %s committed, statement %zu bytes\n", operations,
               added.dump().c_str(), bytes.size());
  for (int e = 0; e < 20; ++e) {
    const json card = app.write("employee", {{"name", "Сотрудник " + std::to_string(e + 1)}, {"birth", "1990-01-01"}});
    for (int month = 1; month <= 12; ++month) {
      app.write("payroll", {{"month", format_month(2026, month)},
                            {"employee", card["id"]},
                            {"gross", std::to_string(200000 + 1000 * e)},
                            {"paid_date", month_range(format_month(2026, month)).second}});
    }
  }
}

const char* const page_names[] = {"overview", "import", "operations", "payroll", "taxes and forms", "settings"};
constexpr int page_count = 6;

// The child: the window over the book in this fresh process, shown on the
// offscreen screen; the year chosen in the period bar as a user does; then
// every page once and again. Prints construction, first refresh, repeated
// refresh, and per page the first and the repeated switch.
int window_child(const std::filesystem::path& folder) {
  Application app(folder);
  auto start = clock_type::now();
  qtui::Window window(app, folder);
  window.show();
  QCoreApplication::processEvents();
  std::printf("%s\n", bench::fixed(seconds_since(start), 6).c_str());
  window.period_start = "2026-01-01";
  window.period_end = "2026-12-31";
  double repeat = 1e9;
  for (int run = 0; run < 3; ++run) {
    start = clock_type::now();
    window.refresh();
    QCoreApplication::processEvents();
    const double took = seconds_since(start);
    if (run == 0) std::printf("%s\n", bench::fixed(took, 6).c_str());
    else repeat = std::min(repeat, took);
  }
  std::printf("%s\n", bench::fixed(repeat, 6).c_str());
  // The application's own share of a refresh: the snapshot alone.
  double snapshot_alone = 1e9;
  for (int run = 0; run < 2; ++run) {
    start = clock_type::now();
    const json snapshot = app.snapshot(window.period_start, window.period_end);
    snapshot_alone = std::min(snapshot_alone, seconds_since(start));
  }
  std::printf("%s\n", bench::fixed(snapshot_alone, 6).c_str());
  for (int round = 0; round < 2; ++round) {
    for (int page = 0; page < page_count; ++page) {
      // From another page, so that every switch is a change of page.
      window.show_page((page + 1) % page_count);
      QCoreApplication::processEvents();
      start = clock_type::now();
      window.show_page(page);
      // The tables fit themselves on the next turn of the event loop.
      QCoreApplication::processEvents();
      std::printf("%s\n", bench::fixed(seconds_since(start), 6).c_str());
    }
  }
  std::fflush(stdout);
  return 0;
}

struct WindowFigures {
  double construction = 0;
  double refresh_first = 0;
  double refresh_repeat = 0;
  double snapshot_alone = 0;
  double pages_first[page_count] = {};
  double pages_repeat[page_count] = {};
  bool ok = false;
};

WindowFigures run_window_child(const std::filesystem::path& folder, const char* self) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("--window"), QString::fromStdString(folder.string())});
  child.waitForFinished(-1);
  const std::vector<double> numbers = numbers_in(child.readAllStandardOutput());
  WindowFigures figures;
  if (numbers.size() != 4 + 2 * page_count) {
    std::printf("  the window run failed\n");
    return figures;
  }
  figures.construction = numbers[0];
  figures.refresh_first = numbers[1];
  figures.refresh_repeat = numbers[2];
  figures.snapshot_alone = numbers[3];
  for (int page = 0; page < page_count; ++page) {
    figures.pages_first[page] = numbers[4 + page];
    figures.pages_repeat[page] = numbers[4 + page_count + page];
  }
  figures.ok = true;
  return figures;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  using bench::fixed;
  // The real window, drawn on Qt's offscreen platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsSet("TAMERIX_BENCH_STARTUP")) return startup_child(argc, argv);
  QApplication application(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--window") return window_child(argv[2]);

  const int sizes[] = {10000, 100000};
  WindowFigures figures[2];
  double startups[2] = {};
  for (int i = 0; i < 2; ++i) {
    const auto folder = fresh_folder("window-" + std::to_string(sizes[i]));
    fill_book(folder, sizes[i]);
    startups[i] = startup_seconds(folder, argv[0]);
    const double again = startup_seconds(folder, argv[0]);
    figures[i] = run_window_child(folder, argv[0]);
    std::printf("Book of %d operations over 2026 (rules cache present), each first in a fresh process:\n", sizes[i]);
    std::printf("  start-up to the window shown: %s s, %s s beyond the splash's 0.700 s (goal: at most 1.0 s); "
                "again %s s\n",
                fixed(startups[i]).c_str(), fixed(startups[i] - 0.7).c_str(), fixed(again).c_str());
    if (figures[i].ok) {
      const WindowFigures& f = figures[i];
      std::printf("  window built with the current month: %s s\n", fixed(f.construction).c_str());
      std::printf("  Window::refresh of the year: %s s (goal: at most 1.2 s); repeat %s s\n",
                  fixed(f.refresh_first).c_str(), fixed(f.refresh_repeat).c_str());
      std::printf("  of which Application::snapshot of the year (best of two repeats): %s s\n",
                  fixed(f.snapshot_alone).c_str());
      for (int page = 0; page < page_count; ++page) {
        std::printf("  Window::show_page(%d) %s: %s s (goal: at most 0.100 s); repeat %s s\n", page, page_names[page],
                    fixed(f.pages_first[page]).c_str(), fixed(f.pages_repeat[page]).c_str());
      }
    }
    std::fflush(stdout);
    std::filesystem::remove_all(folder);
  }
  if (figures[0].ok && figures[1].ok) {
    std::printf("Ratio of 100,000 to 10,000 operations (goal: at most 12): start-up beyond the splash %s, refresh %s",
                fixed((startups[1] - 0.7) / std::max(1e-6, startups[0] - 0.7), 1).c_str(),
                fixed(figures[1].refresh_first / figures[0].refresh_first, 1).c_str());
    for (int page = 0; page < page_count; ++page) {
      std::printf(", page %d %s", page,
                  fixed(figures[1].pages_first[page] / std::max(1e-6, figures[0].pages_first[page]), 1).c_str());
    }
    std::printf("\n");
  }
  return 0;
}
