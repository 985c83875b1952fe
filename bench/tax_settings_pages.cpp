// The tax and settings pages through the real window, offscreen, on a book of
// a year of 100,000 operations with a rules cache: the first show of each page
// in a fresh process (and a repeat beside it), and the declaration of form
// 910.00 from its button to the preview on screen.
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "figures.h"
#include "bench_support.h"
#include "window_steps.h"

#include "core/application.h"
#include "core/operation_rules.h"
#include "core/text_functions.h"
#include "platform/crypto.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "tax/money_parsing.h"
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


std::string figure(double value) { return bench::fixed(value); }

// Builds one row in the shape a parsed statement has. The kind doubles as the description, and
// fields this bench doesn't vary stay null, empty or false, so that every row carries the same
// keys.
json statement_row(int line, const std::string& date, std::int64_t amount, const char* kind, const char* channel,
                   const std::string& point, std::int64_t fee, const std::string& reference) {
  return {{"line", line},         {"date", date},         {"amount", amount},
          {"description", kind},  {"external_id", reference}, {"channel", channel},
          {"point", point},       {"kind", kind},         {"fee", fee},
          {"balance", nullptr},   {"settlement_date", ""}, {"settlement_needs_date", false},
          {"timestamp", ""},      {"account", ""}};
}

void import_rows(Database& book, const std::string& name, const char* source, const json& rows) {
  // Stands in for the file's content: the name and the row count, such as "pos.csv83950". The
  // different names alone give the two imports different hashes.
  const std::string bytes = name + std::to_string(rows.size());
  const json statement = {{"name", name}, {"sha256", sha256_hex(bytes)}, {"rows", rows}, {"warnings", json::array()}};
  json payloads = json::array();
  // One payload for each row, in the same order, because the import takes the rows and the
  // payloads as parallel lists.
  for (const json& r : rows) {
    payloads.push_back(normalize_operation({{"kind", r["kind"]},
                                            {"point", r["point"]},
                                            {"description", r["description"]},
                                            {"document", r["external_id"]},
                                            {"file", name},
                                            {"account", std::string(source) == "bank" ? "bank" : "none"}},
                                           r));
  }
  book.import(statement, source, bytes, payloads);
}

// A year of a shop with ten sales points: card and QR sales settled by the bank
// each day and point less its fee, the rest expenses; the points' requisites
// and local rates, the proprietor's requisites, and the rules cache of a check
// that installed a package.
void fill_book(const std::filesystem::path& folder, int operations) {
  Database book(folder);
  json points = json::object();
  json rates = json::object();
  json reasons = json::object();
  // These names must match the ones built for the rows below, since a sale finds its point's
  // requisites and local rate by name.
  for (int p = 1; p <= 10; ++p) {
    const std::string name = "Точка " + std::to_string(p);
    points[name] = {{"city", "Шымкент"}, {"street", "Абая"}, {"house", std::to_string(p)}, {"ugd", "5901"}};
    rates[name] = "3.00";
    reasons[name] = "Решение маслихата";
  }
  book.write_settings({{"profile",
                        {{"rules_url", "https://127.0.0.1:9/rules.json"},
                         {"name", "ИП Бенчмарк"},
                         {"legal_name", "Бенчмарков Бенчмарк"},
                         {"iin", "900101300123"},
                         {"ugd", "5901"},
                         {"city", "Шымкент"},
                         {"street", "Байтурсынова"},
                         {"house", "12"}}},
                       {"points", points},
                       {"point_rates", {{"2026", rates}}},
                       {"point_rate_reasons", {{"2026", reasons}}}});
  // A fixed seed, with the raw output reduced by % instead of a library distribution, gives the
  // same amounts on every run and platform.
  std::mt19937 random(7);
  const int settlements = 365 * 10;
  // About nine tenths of the book are sales and settlements. For 100,000 operations: (90,000 -
  // 3,650) / 3,650 = 23 sales per point and day, so 83,950 sales and 3,650 settlements, which
  // leaves 12,400 expenses. A small book would give 0 here, hence the floor of 1.
  const int sales_per_settlement = std::max(1, (operations * 9 / 10 - settlements) / settlements);
  json pos = json::array();
  json bank = json::array();
  int made = 0;
  for (int day = 0; day < 365 && made < operations; ++day) {
    const std::string date = date_text(day_number("2026-01-01") + day);
    for (int p = 1; p <= 10 && made < operations; ++p) {
      const std::string point = "Точка " + std::to_string(p);
      std::int64_t total = 0;
      for (int s = 0; s < sales_per_settlement && made < operations; ++s, ++made) {
        // Amounts run from 50,000 to 2,049,900 in steps of 100, so the 1 % fee divides without a
        // remainder and the settlement equals the sales less their fees exactly.
        const std::int64_t amount = 100 * (500 + static_cast<std::int64_t>(random() % 20000));
        total += amount - amount / 100;
        pos.push_back(statement_row(static_cast<int>(pos.size()) + 2, date, amount, "income", s % 2 ? "qr" : "card",
                                    point, amount / 100, ""));
      }
      // The sales loop may have just reached the limit. The day's settlement is then left out, so
      // that the book never exceeds the requested count.
      if (made < operations) {
        bank.push_back(statement_row(static_cast<int>(bank.size()) + 2, date, total, "settlement", "qr", point, 0,
                                     "S" + std::to_string(bank.size())));
        ++made;
      }
    }
  }
  // Fills the book up to the exact count. The date wraps after 365 rows, so 12,400 expenses pass
  // over the year 33 times and then cover its first 355 days again. Negative amounts are money
  // going out.
  for (int i = 0; made < operations; ++i, ++made) {
    bank.push_back(statement_row(static_cast<int>(bank.size()) + 2, date_text(day_number("2026-01-01") + i % 365),
                                 -100 * (1000 + i % 5000), "expense", "bank", "", 0, "E" + std::to_string(i)));
  }
  import_rows(book, "pos.csv", "pos", pos);
  import_rows(book, "bank.csv", "bank", bank);

  // The period is copied into the package, so replacing its sources below leaves the built-in
  // rules as they were.
  json package = {{"schema", 1},
                  {"version", "Пакет-2026.12"},
                  {"published_on", "2026-12-01"},
                  {"periods", json::array({default_rules["periods"][0]})}};
  package["periods"][0]["sources"] = json::array({"https://adilet.zan.kz/rus/docs/V2600000001"});
  bench::install_package(folder, package, json::array({"mrp", "mzp"}));
}

// The child: a fresh process that opens the book and the window on the year.
int measure(const std::filesystem::path& folder) {
  Application app(folder);
  qtui::Window window(app, folder);
  window.show();
  window.period_start = "2026-01-01";
  window.period_end = "2026-12-31";
  // Loads the whole year before any timing starts, so the page figures don't include this refresh.
  window.refresh();
  settle(window);
  // Goes to stderr because the parent parses stdout; stderr is forwarded to the console.
  std::fprintf(stderr, "  %zu operations in the snapshot, errors %s\n", window.snapshot["operations"].size(),
               window.snapshot["errors"].dump().c_str());

  for (const int page : {4, 5}) {
    for (int run = 0; run < 2; ++run) {
      // Leaves the measured page first, so that the repeat is a real change of page too, and
      // settles so that page 0's pending work stays out of the figure.
      window.show_page(0);
      settle(window);
      auto start = clock_type::now();
      window.show_page(page);
      // Taken before the event loop turns, so it covers the show_page call alone. The second
      // figure printed counts from the same start and therefore includes this one.
      const double built = seconds_since(start);
      settle(window);
      std::printf("page%d.%s %s %s\n", page, run == 0 ? "first" : "repeat", figure(built).c_str(),
                  figure(seconds_since(start)).c_str());
    }
  }

  // The loop above ended on page 5, and the declaration button is looked up on the current page.
  window.show_page(4);
  settle(window);
  for (int run = 0; run < 2; ++run) {
    // The handlers below capture these locals by reference, so both must have run before the
    // iteration ends. This relies on click() not returning until the dialogs are closed.
    clock_type::time_point clicked;
    clock_type::time_point saved;
    double dialog_shown = 0;
    double preview_shown = 0;
    // Armed before the click, because the click stays inside the dialog's own event loop, where
    // the polling timer fires. The 1 ms interval is part of the measured time.
    on_next_modal(nullptr, [&](QWidget* dialog) {
      dialog_shown = seconds_since(clicked);
      // Passing the dialog as the current one keeps the timer from taking it for the preview while
      // it is still open.
      on_next_modal(dialog, [&](QWidget* preview) {
        QApplication::processEvents();
        // Paints at once instead of queueing, so the time read next includes the drawing.
        preview->repaint();
        preview_shown = seconds_since(saved);
        if (preview->findChild<QGraphicsView*>() == nullptr) std::fprintf(stderr, "  no form preview shown\n");
        // Ends the preview's modal loop, so that the clicks waiting beneath it can return.
        preview->close();
      });
      saved = clock_type::now();
      button(dialog, "Сохранить")->click();
    });
    clicked = clock_type::now();
    button(window.page, "Форма 910.00")->click();
    // The dialog's time counts from the button, the preview's from Save, and the last from the
    // button until everything has closed again. The total can therefore exceed the sum of the
    // first two.
    std::printf("declaration.%s %s %s %s\n", run == 0 ? "first" : "repeat", figure(dialog_shown).c_str(),
                figure(preview_shown).c_str(), figure(seconds_since(clicked)).c_str());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  // Must precede QApplication, which picks its platform plugin when constructed. A value already
  // set is kept, so the bench can also be run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--measure") return measure(argv[2]);

  const auto folder = std::filesystem::temp_directory_path() /
                      ("tamerix-bench-pages-" + to_hex(platform::random_bytes(6).value()));
  std::filesystem::create_directories(folder);
  const auto filling = clock_type::now();
  // Filled in this process and closed on return, so the child opens the book with none of the
  // program's in-memory state left from making it.
  fill_book(folder, 100000);
  std::printf("Tax and settings pages, a year of 100,000 operations (book made in %s s)\n",
              figure(seconds_since(filling)).c_str());

  QProcess child;
  // Only stderr passes through; stdout stays captured for the parsing below.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--measure", QString::fromStdString(folder.string())});
  // -1 waits without a limit; the default would give up after 30 seconds.
  child.waitForFinished(-1);
  // Comes after the child has ended and before the result is checked, so a failed run leaves no
  // folder behind either.
  std::filesystem::remove_all(folder);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::printf("  the measuring process failed\n");
    return 1;
  }
  for (const Line& line : lines_of(child.readAllStandardOutput())) {
    // Reads names such as "page4.first": the digit at index 4 is the page and the text from index
    // 6 is the run. This holds for one-digit pages only, and must change together with the child's
    // format.
    if (line.name.rfind("page", 0) == 0 && line.values.size() == 2) {
      std::printf("  show_page(%c), %s run: %s s built, %s s until painted (goal 0.100)\n", line.name[4],
                  line.name.substr(6).c_str(), figure(line.values[0]).c_str(), figure(line.values[1]).c_str());
    } else if (line.name.rfind("declaration", 0) == 0 && line.values.size() == 3) {
      // "declaration." is 12 characters long, so the rest of the name is the run.
      std::printf(
          "  form 910.00, %s run: dialog shown after %s s, preview on screen %s s after Save, %s s in all (goal "
          "1.500)\n",
          line.name.substr(12).c_str(), figure(line.values[0]).c_str(), figure(line.values[1]).c_str(),
          figure(line.values[2]).c_str());
    }
  }
  return 0;
}
