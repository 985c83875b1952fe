// The payroll page through the real window, offscreen, on a book of 50
// employees with nine years of monthly accruals (5,400, 2026 to 2034: rules
// packages start in 2026) and a rules cache that covers the nine years, shown
// for 2026: the first show of the page in a fresh process (and a repeat beside
// it), and the save of one accrual from the dialog's Save to the page redrawn.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "figures.h"
#include "bench_support.h"
#include "window_steps.h"
#include "core/application.h"
#include "core/text_functions.h"
#include "platform/crypto.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

using bench::button;
using bench::clock_type;
using bench::Line;
using bench::lines_of;
using bench::on_next_modal;
using bench::seconds_since;
using bench::settle;

constexpr int employee_count = 50;
constexpr int first_year = 2026;
constexpr int last_year = 2034;

// The proprietor, two sales points, 50 employees (a few pensioners and one
// disabled employee among them) and an accrual of every month of 2026-2034,
// paid on the fifth of the next month; the rules cache of a package that
// carries the rates of each of the nine years.
void fill_book(const std::filesystem::path& folder) {
  Database book(folder);
  book.write_settings({{"profile",
                        {{"rules_url", "https://127.0.0.1:9/rules.json"},
                         {"name", "ИП Бенчмарк"},
                         {"iin", "900101300123"},
                         {"point", "Магазин"}}}});
  std::vector<std::int64_t> ids;
  for (int e = 0; e < employee_count; ++e) {
    json card = {{"name", "Сотрудник " + std::to_string(e + 1)},
                 {"iin", "9001013" + zero_padded(e, 5)},
                 {"birth", e % 10 == 0 ? "1958-04-01" : "1990-01-01"},
                 {"point", e % 2 ? "Магазин" : "Склад"},
                 {"salary", 100 * (150000 + 5000 * e)},
                 {"foreign_worker", false},
                 {"citizenship", ""},
                 {"benefits", json::object()},
                 {"disability", json::object()}};
    if (e % 10 == 0) card["benefits"] = {{"periods", {{{"kind", "pension_age"}, {"from", "2028-04-01"}, {"to", ""}}}}};
    if (e == 7) {
      card["disability"] = {{"periods", {{{"group", 3}, {"from", "2026-01-01"}, {"to", ""}, {"permanent", true}}}}};
    }
    ids.push_back(book.save("employees", card, 0, false));
  }
  for (int year = first_year; year <= last_year; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const std::string key = format_month(year, month);
      const std::string paid = month == 12 ? format_month(year + 1, 1) + "-05" : format_month(year, month + 1) + "-05";
      for (int e = 0; e < employee_count; ++e) {
        book.save_accrual(ids[static_cast<std::size_t>(e)], key,
                          {{"gross", 100 * (150000 + 5000 * e)},
                           {"basic", e % 3 == 0},
                           {"extra", 0},
                           {"paid_date", paid},
                           {"oppv", false},
                           {"unified", false},
                           {"exemptions", json::array()}},
                          "");
      }
    }
  }
  json periods = json::array();
  for (int year = first_year; year <= last_year; ++year) {
    json period = default_rules["periods"][0];
    period["from"] = std::to_string(year) + "-01-01";
    period["to"] = std::to_string(year) + "-12-31";
    periods.push_back(std::move(period));
  }
  const json package = {{"schema", 1}, {"version", "Пакет-2026-2034"}, {"published_on", "2026-12-01"}, {"periods", periods}};
  bench::install_package(folder, package);
}

// The child: a fresh process that opens the book and the window on 2026.
int measure(const std::filesystem::path& folder) {
  Application app(folder);
  qtui::Window window(app, folder);
  window.show();
  window.period_start = "2026-01-01";
  window.period_end = "2026-12-31";
  window.refresh();
  settle(window);
  std::fprintf(stderr, "  %zu payroll rows in the snapshot, errors %s\n", window.snapshot["payroll"].size(),
               window.snapshot["errors"].dump().c_str());

  for (int run = 0; run < 2; ++run) {
    window.show_page(0);
    settle(window);
    const auto start = clock_type::now();
    window.show_page(3);
    const double built = seconds_since(start);
    settle(window);
    std::printf("page.%s %s %s\n", run == 0 ? "first" : "repeat", bench::fixed(built).c_str(),
                bench::fixed(seconds_since(start)).c_str());
  }
  auto* ledger = window.page->findChild<QTableWidget*>("payrollTable");
  if (ledger == nullptr || ledger->rowCount() != employee_count * 12) {
    std::fprintf(stderr, "  the ledger shows %d rows\n", ledger != nullptr ? ledger->rowCount() : -1);
    return 1;
  }

  for (int run = 0; run < 2; ++run) {
    // The accrual of employee 25 in June, corrected to a new gross.
    window.page->findChild<QTableWidget*>("payrollTable")->setCurrentCell(24 * 12 + 5 + run, 0);
    clock_type::time_point saved;
    double dialog_closed = 0;
    on_next_modal(nullptr, [&](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("gross")->setText(QString::number(200000 + run));
      saved = clock_type::now();
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
      dialog_closed = seconds_since(saved);
    });
    button(window.page, "Уточнить начисление")->click();
    const double redrawn = seconds_since(saved);
    settle(window);
    std::printf("save.%s %s %s %s\n", run == 0 ? "first" : "repeat", bench::fixed(dialog_closed).c_str(),
                bench::fixed(redrawn).c_str(), bench::fixed(seconds_since(saved)).c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--measure") return measure(argv[2]);

  // The 5,400 writes are made in memory (one transaction each would wait for the
  // disk every time), then the book is copied to the disk where it is measured.
  const std::string name = "tamerix-bench-payroll-" + to_hex(platform::random_bytes(6).value());
  const std::filesystem::path memory = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  const auto made = memory / name;
  const auto folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(made);
  const auto filling = clock_type::now();
  fill_book(made);
  if (made != folder) {
    std::filesystem::copy(made, folder, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(made);
  }
  std::printf("Payroll page, 50 employees, 5,400 accruals of 2026-2034, shown for 2026 (book made in %s s)\n",
              bench::fixed(seconds_since(filling)).c_str());

  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {"--measure", QString::fromStdString(folder.string())});
  child.waitForFinished(-1);
  std::filesystem::remove_all(folder);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::printf("  the measuring process failed\n");
    return 1;
  }
  for (const Line& line : lines_of(child.readAllStandardOutput())) {
    if (line.name.rfind("page.", 0) == 0 && line.values.size() == 2) {
      std::printf("  show_page(3), %s run: %s s built, %s s until painted (goal 0.100)\n", line.name.substr(5).c_str(),
                  bench::fixed(line.values[0]).c_str(), bench::fixed(line.values[1]).c_str());
    } else if (line.name.rfind("save.", 0) == 0 && line.values.size() == 3) {
      std::printf("  save of one accrual, %s run: dialog closed %s s after Save, page redrawn %s s, %s s until "
                  "painted (goal 1.500)\n",
                  line.name.substr(5).c_str(), bench::fixed(line.values[0]).c_str(),
                  bench::fixed(line.values[1]).c_str(), bench::fixed(line.values[2]).c_str());
    }
  }
  return 0;
}
