// Books of years of a busy shop's work, made as the user makes them through the
// application as the window drives it, and the actions of the window over
// them, each in a fresh process, medians of three.
//
// Every day of the book: 40-239 POS sales at the shop's address (the activity
// address of the requisites) and 4-11 bank rows (the Kaspi payout of the day
// before less its fees, suppliers, customers, the monthly rent). Every working
// day a Kaspi account statement of the last 7-10 days and a sales report of the
// last three days are read and committed with their known rows left unticked;
// three employees are accrued, the owner's month saved and a backup made every
// month, and a manual cash operation entered every week.
//
// The books begin on 2026-01-01, the first year the program has rules for, and
// end on the 15th of December of their last year; the running program imports
// the next day. A built book is kept under the build folder (bench-books/) and
// reused by later runs: TAMERIX_BENCH_REBUILD=1 builds it again.
// TAMERIX_BENCH_YEARS names the books ("1,3" by default; "1,3,9" for the long
// run).
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "figures.h"
#include "import/statement_fixtures.h"
#include "import/xlsx_builder.h"
#include "kaspi_statement.h"
#include "window_steps.h"

#include "core/application.h"
#include "core/text_functions.h"
#include "declarations/form_preview.h"
#include "platform/atomic_file.h"
#include "platform/process_allocator.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"
#include "storage/row_keys.h"
#include "tax/money_parsing.h"
#include "ui/import_page.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/widget_kit.h"

#ifndef TAMERIX_BENCH_BOOKS
#define TAMERIX_BENCH_BOOKS "bench-books"
#endif

namespace soleprop {
namespace {

using bench::clock_type;
using bench::fixed;
using bench::seconds_since;
using bench::tenge;

// Raised whenever the books this program builds change, so that a kept book of
// an older kind is built again.
constexpr int book_version = 1;
constexpr const char* first_day_of_books = "2026-01-01";
constexpr const char* monday = "2026-12-14";

std::string last_date_of(int years) { return std::to_string(2025 + years) + "-12-15"; }

constexpr const char* point_name = "Магазин на Абая";
constexpr const char* report_address = "г. Алматы, ул. Абая 150";
constexpr const char* account_number = "KZ59722S000001234567";
constexpr std::int64_t opening_bank = 100'000'000;  // 1,000,000 tenge

// ---- The shop's days ----

std::uint64_t draw(int day, int what, int index) {
  std::uint64_t x = static_cast<std::uint64_t>(day) * 1'000'003u + static_cast<std::uint64_t>(what) * 10'007u +
                    static_cast<std::uint64_t>(index) + 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// "2026-12-15" as the bank writes it: "15.12.2026".
std::string bank_date(int day) {
  const std::string iso = date_text(day);
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string clock_time(int seconds) {
  return bench::two(seconds / 3600) + ":" + bench::two(seconds / 60 % 60) + ":" + bench::two(seconds % 60);
}

int day_of_month(int day) { return std::stoi(date_text(day).substr(8, 2)); }
int weekday(int day) { return ((day - day_number(monday)) % 7 + 7) % 7; }  // 0 Monday
bool working_day(int day) { return weekday(day) < 5; }

struct Sale {
  std::int64_t number;
  std::string time;
  std::int64_t amount;  // tiyn
  std::int64_t fee;     // tiyn
  int percent;
  const char* payment;
};

// The day's sales at the shop: 40 to 239, of 300 to 29,990 tenge.
std::vector<Sale> sales_of(int day) {
  const int count = 40 + static_cast<int>(draw(day, 1, 0) % 200);
  std::vector<Sale> sales;
  sales.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::int64_t amount = 1000 * (30 + static_cast<std::int64_t>(draw(day, 2, i) % 2970));
    const int kind = static_cast<int>(draw(day, 3, i) % 10);
    const int percent = kind == 9 ? 3 : 1;
    sales.push_back({static_cast<std::int64_t>(day) * 1000 + i, clock_time(9 * 3600 + i * 12 * 3600 / count), amount,
                     amount * percent / 100, percent,
                     kind < 6   ? "Kaspi Gold"
                     : kind < 9 ? "Kaspi QR"
                                : "Kaspi Red"});
  }
  return sales;
}

struct BankRow {
  std::string number;
  std::string time;
  std::int64_t amount;  // tiyn, credits positive
  std::string counterparty;
  std::string iik;
  std::string bik;
  std::string knp;
  std::string purpose;
};

const char* const kaspi_name = "АО «Kaspi Bank»\nИИН/БИН 971240001315";

// The day's bank rows, 4 to 11: the payout of the day before, the rent on the
// first of the month, then suppliers, customers and the bank's fee.
std::vector<BankRow> bank_rows_of(int day, int first_day) {
  const std::size_t count = 4 + draw(day, 4, 0) % 8;
  std::vector<BankRow> rows;
  const auto number = [&] { return std::to_string(static_cast<std::int64_t>(day) * 100 + static_cast<int>(rows.size())); };
  const auto time = [&] { return clock_time(10 * 3600 + static_cast<int>(rows.size()) * 37 * 60); };
  if (day > first_day) {
    std::int64_t payout = 0;
    for (const Sale& sale : sales_of(day - 1)) payout += sale.amount - sale.fee;
    rows.push_back({number(), "09:00:00", payout, kaspi_name, "KZ12722C000000000001", "CASPKZKA", "190",
                    "Выплата Kaspi Pay за " + bank_date(day - 1)});
  }
  if (day_of_month(day) == 1) {
    rows.push_back({number(), time(), -35'000'000, "ТОО «Абай Арена»\nИИН/БИН 080340012345", "KZ34601A871000000002",
                    "HSBKKZKX", "853", "Аренда помещения за " + bank_date(day).substr(3)});
  }
  for (int k = 0; rows.size() < count; ++k) {
    const int kind = static_cast<int>(draw(day, 5, k) % 10);
    const int partner = static_cast<int>(draw(day, 6, k) % 40);
    const std::string document = std::to_string(draw(day, 7, k) % 90000 + 10000);
    if (kind < 6) {
      const std::int64_t amount = 100 * (20'000 + static_cast<std::int64_t>(draw(day, 8, k) % 280'000));
      rows.push_back({number(), time(), -amount,
                      "ТОО «Поставщик " + std::to_string(partner) + "»\nИИН/БИН 0803400" + std::to_string(10000 + partner),
                      "KZ86125KZT50041" + std::to_string(10000 + partner), "HSBKKZKX", "710",
                      "Оплата за товар по счёту № " + document + " от " + bank_date(day - 2)});
    } else if (kind < 9) {
      const std::int64_t amount = 100 * (10'000 + static_cast<std::int64_t>(draw(day, 8, k) % 140'000));
      rows.push_back({number(), time(), amount,
                      "ТОО «Покупатель " + std::to_string(partner) + "»\nИИН/БИН 1104400" + std::to_string(10000 + partner),
                      "KZ75601A86100" + std::to_string(100000 + partner), "HSBKKZKX", "710",
                      "Оплата от покупателя по договору № " + document});
    } else {
      rows.push_back({number(), time(), -150'000, kaspi_name, "KZ12722C000000000001", "CASPKZKA", "840",
                      "Комиссия за обслуживание счета"});
    }
  }
  return rows;
}

// The shop from its first day to one day past the book: the bank rows and the
// balance at the start of every day.
class Shop {
 public:
  Shop(int first_day, int last_day) : first_(first_day) {
    std::int64_t balance = opening_bank;
    for (int day = first_day; day <= last_day; ++day) {
      opening_.push_back(balance);
      bank_.push_back(bank_rows_of(day, first_day));
      for (const BankRow& row : bank_.back()) balance += row.amount;
    }
    opening_.push_back(balance);
  }

  int first_day() const { return first_; }
  std::size_t bank_count(int day) const { return bank_[static_cast<std::size_t>(day - first_)].size(); }

  // The account statement of [from, to] as Kaspi exports it.
  std::string account_statement(int from, int to) const {
    const std::string period = bank_date(from) + " - " + bank_date(to);
    bench::Rows rows = testing::kaspi_account_statement_head(
        period, tenge(opening_[static_cast<std::size_t>(from - first_)]),
        tenge(opening_[static_cast<std::size_t>(to + 1 - first_)]));
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    for (int day = from; day <= to; ++day) {
      for (const BankRow& row : bank_[static_cast<std::size_t>(day - first_)]) {
        const bool credit = row.amount > 0;
        (credit ? credits : debits) += credit ? row.amount : -row.amount;
        rows.push_back({row.number, bank_date(day) + " " + row.time, credit ? "" : tenge(-row.amount),
                        credit ? tenge(row.amount) : "", row.counterparty, row.iik, row.bik, row.knp, row.purpose});
      }
    }
    rows.push_back({"Итого обороты:", "", tenge(debits), tenge(credits)});
    return testing::make_xlsx({{"Выписка", rows}});
  }

 private:
  int first_;
  std::vector<std::int64_t> opening_;
  std::vector<std::vector<BankRow>> bank_;
};

// Kaspi Pay's report of the sales of [from, to], the shop named by its address.
std::string sales_report(int from, int to) {
  bench::Rows rows = testing::kaspi_sales_report_head(bank_date(from) + " - " + bank_date(to));
  int line = 0;
  for (int day = from; day <= to; ++day) {
    const std::string date = bank_date(day);
    for (const Sale& sale : sales_of(day)) {
      const bool gold = sale.payment[6] == 'G';
      rows.push_back({std::to_string(++line), report_address, "1001", "T-77", "Магазин", std::to_string(sale.number),
                      std::to_string(823'400'000'000 + sale.number), date, sale.time, date, "Покупка", sale.payment, "",
                      gold ? "440043******1234" : "", tenge(sale.amount), tenge(sale.amount - sale.fee),
                      tenge(-sale.fee), std::to_string(sale.percent), "", ""});
    }
  }
  return testing::make_xlsx({{"Операции", rows}});
}

std::string statement_name(int day) { return "Выписка " + std::string(account_number) + " " + bank_date(day) + ".xlsx"; }
std::string report_name(int day) { return "Продажи " + bank_date(day) + ".xlsx"; }

// The first day of a statement of the last 7 to 10 days, never before the book's first day.
int statement_start(int day, int first_day) {
  return std::max(first_day, day - 6 - static_cast<int>(draw(day, 9, 0) % 4));
}

// ---- The book, made through the application ----

json profile_of(int first_day) {
  return {{"name", "ИП Бенчмарк"},          {"legal_name", "ИП Тестова А.Б."},  {"iin", "850101300123"},
          {"city", "Алматы"},               {"address", "ул. Абая 150"},      {"street", "ул. Абая"},
          {"house", "150"},                 {"point", point_name},            {"owner_birth", "1985-01-01"},
          {"active_from", date_text(first_day)}, {"opening_date", date_text(first_day)},
          {"opening_bank", tenge(opening_bank)}, {"opening_cash", "200000"},
          {"rules_url", "https://127.0.0.1:9/rules.json"}};
}

// The rules cache a successful check leaves: a yearly period of the built-in
// rates for every year of the book.
void put_rules_cache(const std::filesystem::path& folder, int first_year, int last_year) {
  const json builtin = default_rules["periods"][0];
  json periods = json::array();
  for (int year = first_year; year <= last_year; ++year) {
    json sources = json::array();
    for (int i = 0; i < 11; ++i) sources.push_back("https://adilet.zan.kz/rus/docs/V26000" + std::to_string(i));
    periods.push_back({{"from", std::to_string(year) + "-01-01"},
                       {"to", std::to_string(year) + "-12-31"},
                       {"rates", builtin["rates"]},
                       {"sources", sources},
                       {"local_rates", json::object()}});
  }
  bench::install_package(folder,
                         {{"schema", 1}, {"version", "Пакет-2026.12"}, {"published_on", "2026-12-01"}, {"periods", periods}},
                         json::array({"mrp", "mzp"}));
}

// The window's commit of a preview: every new row ticked with the kind,
// channel and point the preview gave it (the shop's point where it named none),
// every known row sent back unticked. Gives the rows added.
int import_file(Application& app, const std::string& bytes, const std::string& name, const char* source) {
  const json preview = app.preview_import(bytes, name, source, json::object());
  json taken = json::array();
  bool any = false;
  for (const json& row : preview.at("rows")) {
    if (row.value("duplicate", false)) {
      taken.push_back(nullptr);
      continue;
    }
    std::string point = row.value("point", "");
    taken.push_back({{"kind", row.value("kind", "")},
                     {"channel", row.value("channel", "")},
                     {"point", point.empty() ? point_name : point},
                     {"settlement_date", row.value("settlement_date", "")}});
    any = true;
  }
  if (!any) return 0;
  return app.write("commit", {{"key", preview.at("key")}, {"rows", taken}}).at("added").get<int>();
}

// A manual cash operation of the week: the cash takings one week, household
// goods the next.
json manual_operation(int day) {
  const bool takings = (day / 7) % 2 == 0;
  const std::int64_t tenge_amount = takings ? 30'000 + static_cast<std::int64_t>(draw(day, 10, 0) % 30'000)
                                            : 5'000 + static_cast<std::int64_t>(draw(day, 10, 0) % 10'000);
  return {{"kind", takings ? "income" : "expense"},
          {"channel", "cash"},
          {"amount", std::to_string(tenge_amount)},
          {"movement", date_text(day)},
          {"date", date_text(day)},
          {"point", point_name},
          {"description", takings ? "Наличная выручка за неделю" : "Хозяйственные товары"},
          {"document", ""},
          {"account", "cash"}};
}

std::string month_before(const std::string& date) {
  int year = std::stoi(date.substr(0, 4));
  int month = std::stoi(date.substr(5, 2)) - 1;
  if (month == 0) {
    month = 12;
    --year;
  }
  return format_month(year, month);
}

struct Shape {
  std::int64_t operations = 0;
  std::int64_t imports = 0;
  std::int64_t repeats_counted = 0;  // rows added beyond the new days' rows: must stay 0
  double seconds = 0;
};

Shape build_book(const std::filesystem::path& folder, int years) {
  const auto began = clock_type::now();
  const int first = day_number(first_day_of_books);
  const int last = day_number(last_date_of(years));
  const Shop shop(first, last);
  {
    Database book(folder);
    book.write_settings({{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}}}});
  }
  put_rules_cache(folder, 2026, 2025 + years);
  Application app(folder);
  app.write("profile", profile_of(first));
  std::vector<json> employees;
  for (int e = 0; e < 3; ++e) {
    employees.push_back(app.write("employee", {{"id", 0},
                                               {"name", "Сотрудник " + std::to_string(e + 1)},
                                               {"iin", "90010130000" + std::to_string(e + 1)},
                                               {"birth", "1990-01-0" + std::to_string(e + 1)},
                                               {"salary", std::to_string(180'000 + 40'000 * e)},
                                               {"point", point_name}})["id"]);
  }
  Shape shape;
  int bank_done = first - 1;   // the last day whose bank rows are in the book
  int sales_done = first - 1;  // the last day whose sales are in the book
  std::string shown_quarter;
  for (int day = first; day <= last; ++day) {
    const std::string date = date_text(day);
    const std::string previous = month_before(date);
    if (day_of_month(day) == 5 && month_range(previous).second >= date_text(first)) {
      for (std::size_t e = 0; e < employees.size(); ++e) {
        app.write("payroll", {{"month", previous},
                              {"employee", employees[e]},
                              {"gross", std::to_string(180'000 + 40'000 * static_cast<int>(e))},
                              {"paid_date", date},
                              {"previous_month", ""},
                              {"exemptions", json::array()}});
      }
      app.write("owner", {{"month", previous}, {"base", "150000"}, {"exemptions", json::array()}});
      const std::string copy = app.book.backup();
      if (copy.empty()) throw std::runtime_error("an empty backup");
    }
    if (weekday(day) == 5) {
      app.write("operation", manual_operation(day));
      ++shape.operations;
    }
    if (!working_day(day)) continue;
    std::int64_t expected = 0;
    for (int d = bank_done + 1; d <= day; ++d) expected += static_cast<std::int64_t>(shop.bank_count(d));
    const int bank_added = import_file(app, shop.account_statement(statement_start(day, first), day),
                                       statement_name(day), "bank");
    const std::string report = sales_report(std::max(first, day - 2), day);
    for (int d = sales_done + 1; d <= day; ++d) expected += static_cast<std::int64_t>(sales_of(d).size());
    const int sales_added = import_file(app, report, report_name(day), "pos");
    shape.repeats_counted += bank_added + sales_added - expected;
    shape.operations += bank_added + sales_added;
    shape.imports += 2;
    bank_done = sales_done = day;
    // A line at the first working day of every quarter.
    if (const std::string quarter = date.substr(0, 4) + std::to_string((std::stoi(date.substr(5, 2)) - 1) / 3);
        quarter != shown_quarter) {
      shown_quarter = quarter;
      std::printf("    built through %s: %lld operations, %s s\n", date.c_str(),
                  static_cast<long long>(shape.operations), fixed(seconds_since(began), 0).c_str());
      std::fflush(stdout);
    }
  }
  shape.seconds = seconds_since(began);
  return shape;
}

// A copy of a kept book, on the disk before the program opens it: its user's
// book is not one just written, whose pages the first commit would flush.
void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(to)) {
    if (entry.is_regular_file()) platform::flush_file(entry.path());
  }
  platform::flush_folder(to);
}

std::filesystem::path books_folder() { return std::filesystem::path(TAMERIX_BENCH_BOOKS); }

// The kept book of `years`, built first when there is none of this version;
// what its making counted is kept beside its data folder.
std::filesystem::path kept_book(int years, Shape& shape, bool& reused) {
  const auto folder = books_folder() / ("v" + std::to_string(book_version) + "-" + std::to_string(years) + "y");
  auto shape_file = folder;
  shape_file += ".json";
  reused = std::filesystem::exists(shape_file) && !qEnvironmentVariableIsSet("TAMERIX_BENCH_REBUILD");
  if (!reused) {
    auto partial = folder;
    partial += ".partial";
    std::filesystem::remove_all(partial);
    std::filesystem::remove_all(folder);
    std::filesystem::remove(shape_file);
    std::filesystem::create_directories(partial);
    const Shape built = build_book(partial, years);
    std::filesystem::rename(partial, folder);
    std::ofstream(shape_file) << json{{"operations", built.operations}, {"imports", built.imports},
                                      {"repeats_counted", built.repeats_counted}, {"seconds", built.seconds}}
                                     .dump();
  }
  const json stored = json::parse(bench::read_bytes(shape_file));
  shape = {stored.at("operations").get<std::int64_t>(), stored.at("imports").get<std::int64_t>(),
           stored.at("repeats_counted").get<std::int64_t>(), stored.at("seconds").get<double>()};
  return folder;
}

// ---- The figures, each in a fresh process ----

// The child: the window over the book as the program opens it (on the month
// of the clock), the first month view timed; then the book's last month chosen
// as its user has it at the end of the book, and one action timed. Prints the
// first month view, the action, the peak memory, the memory held after the
// start and at the end, in KiB, a digest of the 910 of 2026 H1 (0 when the
// action was another), and the processor seconds of the first month view and
// of the action, which a busy machine does not inflate.
int figure_child(const std::string& figure, const std::filesystem::path& folder, int years) {
  Application app(folder);
  auto start = clock_type::now();
  double processor_start = bench::processor_seconds();
  qtui::Window window(app, folder);
  window.show();
  bench::settle(window);
  const double first = seconds_since(start);
  const double first_processor = bench::processor_seconds() - processor_start;
  const long held_at_start = bench::resident_kib();
  const int last = day_number(last_date_of(years));
  const std::string month = last_date_of(years).substr(0, 7);
  const auto choose = [&](const std::string& from, const std::string& to) {
    window.period_start = from;
    window.period_end = to;
    window.refresh();
  };
  if (window.period_start != month_range(month).first) {
    choose(month_range(month).first, month_range(month).second);
    bench::settle(window);
  }
  if (figure == "first" && !window.snapshot.value("errors", json::array()).empty()) {
    std::fprintf(stderr, "  the snapshot of %s names errors: %s\n", month.c_str(), window.snapshot["errors"].dump().c_str());
  }
  double action = 0;
  double action_processor = 0;
  double digest = 0;  // of the 910 of 2026 H1, which every book holds alike
  double after = 0;  // the month after the long view
  double after_processor = 0;
  long held_after = 0;
  const auto timed = [&](const auto& act) {
    start = clock_type::now();
    processor_start = bench::processor_seconds();
    act();
    bench::settle(window);
    action = seconds_since(start);
    action_processor = bench::processor_seconds() - processor_start;
  };
  if (figure == "import") {
    // The next day of the shop: its account statement, then its sales report,
    // each opened on the import page and committed; the figure is the second
    // commit with the journal drawn after it.
    const int day = last + 1;
    const Shop shop(day_number(first_day_of_books), day);
    const auto files = bench::fresh_folder("day");
    std::ofstream(files / statement_name(day), std::ios::binary)
        << shop.account_statement(statement_start(day, shop.first_day()), day);
    std::ofstream(files / report_name(day), std::ios::binary) << sales_report(day - 2, day);
    window.show_page(1);
    bench::settle(window);
    qtui::load_import_file(window, files / statement_name(day));
    qtui::load_selected(window);
    window.show_page(1);
    window.view_state["import_source"] = "pos";
    bench::settle(window);
    qtui::load_import_file(window, files / report_name(day));
    bench::settle(window);
    timed([&] { qtui::load_selected(window); });
    std::filesystem::remove_all(files);
  } else if (figure == "period") {
    const std::string previous = month_before(month + "-01");
    timed([&] { choose(month_range(previous).first, month_range(previous).second); });
  } else if (figure == "year") {
    timed([&] { choose(month.substr(0, 4) + "-01-01", month.substr(0, 4) + "-12-31"); });
  } else if (figure == "owner") {
    window.show_page(4);
    bench::settle(window);
    timed([&] {
      app.write("owner", {{"month", month_before(month + "-01")}, {"base", "160000"}, {"exemptions", json::array()}});
      window.refresh();
      window.show_message("Платежи пересчитаны.");
    });
  } else if (figure == "f910" || figure == "f200") {
    window.show_page(4);
    bench::settle(window);
    const bool simplified = figure == "f910";
    start = clock_type::now();
    processor_start = bench::processor_seconds();
    FormPreview preview;
    const std::string html = app.declaration(simplified ? "910" : "200", 2026, simplified ? 1 : 2, false, false,
                                             &preview, [](const std::string&) { return true; });
    if (simplified) digest = static_cast<double>(std::stoull(sha256_hex(html).substr(0, 12), nullptr, 16));
    // The preview dialog up and drawn, then closed.
    bench::on_next_modal(&window, [&](QWidget* modal) {
      modal->repaint();
      action = seconds_since(start);
      action_processor = bench::processor_seconds() - processor_start;
      modal->close();
    });
    window.preview_report(simplified ? "Форма 910.00 · 2026" : "Форма 200.00 · 2026", html, &preview);
  } else if (figure == "long" || figure == "long-flow") {
    // The longest period a view may have, from the first year of the book;
    // then the month before the book's last one, and the memory held then,
    // once the window has dropped the long view's snapshot. With "long-flow"
    // each view is taken as the window's own buttons take it, the memory
    // given back after each.
    const auto take = [&](const std::string& from, const std::string& to) {
      if (figure == "long") {
        choose(from, to);
      } else {
        qtui::run_guarded(&window, [&] { choose(from, to); });
      }
    };
    timed([&] { take(first_day_of_books, "2034-12-31"); });
    const std::string previous = month_before(month + "-01");
    start = clock_type::now();
    processor_start = bench::processor_seconds();
    take(month_range(previous).first, month_range(previous).second);
    bench::settle(window);
    after = seconds_since(start);
    after_processor = bench::processor_seconds() - processor_start;
    // The long view's snapshot is let go apart once the month is shown.
    window.finish_letting_go();
    held_after = bench::resident_kib();
  } else if (figure == "operation") {
    window.show_page(2);
    bench::settle(window);
    timed([&] {
      qtui::save_operation(window, 0, false, manual_operation(last));
      window.show_message("Операция сохранена.");
      window.refresh();
    });
  }
  std::printf("%s %s %ld %ld %ld %s %s %s %s %s %ld\n", fixed(first, 6).c_str(), fixed(action, 6).c_str(),
              bench::peak_kib(), held_at_start, bench::resident_kib(), fixed(digest, 0).c_str(),
              fixed(first_processor, 6).c_str(), fixed(action_processor, 6).c_str(), fixed(after, 6).c_str(),
              fixed(after_processor, 6).c_str(), held_after);
  std::fflush(stdout);
  return 0;
}

// The lines a book's figures are printed in: the child run that gives each
// (its first month view for "first", its action for the others), its label
// and the goal it is held to.
enum Goal { start_goal, first_view_goal, action_goal, long_view_goal, after_long_goal, memory_goal };
struct FigureLine {
  const char* child;
  const char* label;
  Goal goal;
};
constexpr FigureLine figure_lines[] = {
    {"", "start to the window (splash 0.7 s)", start_goal},
    {"first", "first month view", first_view_goal},
    {"import", "month view after a day's import", action_goal},
    {"period", "period change (previous month)", action_goal},
    {"year", "year view", action_goal},
    {"owner", "owner's month saved and redrawn", action_goal},
    {"f910", "910 preview of 2026 H1", action_goal},
    {"f200", "200 preview of 2026 Q2", action_goal},
    {"operation", "operation saved and redrawn", action_goal},
    {"long", "nine-year view (2026 to 2034)", long_view_goal},
    {"", "the month after the nine-year view", after_long_goal},
    {"", "memory, peak of the runs", memory_goal},
    {"", "memory held after the start", memory_goal},
    {"", "memory held after a day's import", memory_goal},
    {"", "memory held back on a month after it", memory_goal},
    {"long-flow", "the same, each view given back as shown", memory_goal},
};
constexpr std::size_t figure_count = std::size(figure_lines);
constexpr std::size_t after_long_line = figure_count - 6;
constexpr std::size_t peak_line = figure_count - 5;
constexpr std::size_t held_at_start_line = figure_count - 4;
constexpr std::size_t held_line = figure_count - 3;
constexpr std::size_t held_after_long_line = figure_count - 2;
using Figures = std::array<double, figure_count>;  // seconds, memory in MiB

// The figures of the code before the books were made fast, measured with this
// program at 316a1a2 (0 where it had no such line) (Release, offscreen, on a machine shared by eight builds):
// of each figure the lower middle of the medians of three of several runs
// (four of one year, three of three years, two of nine), which varied by up to
// half of it with the machine's load.
const std::pair<int, Figures> before[] = {
    {1, {0.780, 0.431, 0.372, 0.328, 0.326, 0.692, 0.355, 0.286, 0.421, 0, 0, 185, 116, 183, 0, 0}},
    {3, {1.409, 1.389, 1.545, 1.126, 1.144, 2.350, 0.897, 0.852, 1.627, 0, 0, 456, 248, 456, 0, 0}},
    {9, {4.118, 3.397, 4.553, 4.001, 3.042, 7.460, 3.544, 3.660, 4.717, 0, 0, 1276, 645, 1256, 0, 0}},
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The goal of a line on a book of `years`; none on the book of one year,
// which only has to stay as fast as before.
std::optional<double> goal_of(Goal goal, int years) {
  if (years == 1) return std::nullopt;
  switch (goal) {
    case start_goal:
      return 1.5;
    case first_view_goal:
      return years <= 3 ? 0.6 : 1.0;
    case action_goal:
      return years <= 3 ? 0.2 : 0.3;
    case long_view_goal:
      return years <= 3 ? 0.4 : 1.0;
    case after_long_goal:
      return years <= 3 ? 0.2 : 0.3;
    case memory_goal:
      return years <= 3 ? 200 : 300;
  }
  return std::nullopt;
}

void print_figures(int years, const Figures& now, const Figures& processor) {
  const Figures* was = nullptr;
  for (const auto& [book, figures] : before) {
    if (book == years && figures[1] > 0) was = &figures;
  }
  for (std::size_t i = 0; i < figure_count; ++i) {
    const FigureLine& line = figure_lines[i];
    const bool memory = line.goal == memory_goal;
    const char* unit = memory ? "MiB" : "s";
    const int decimals = memory ? 0 : 3;
    std::printf("  %-36s %8s %-3s", line.label, fixed(now[i], decimals).c_str(), unit);
    if (was != nullptr && (*was)[i] > 0) std::printf("   before %8s %-3s", fixed((*was)[i], decimals).c_str(), unit);
    else std::printf("   before %12s", "-");
    const std::optional<double> goal = goal_of(line.goal, years);
    // Within 5 % of before counts as no slower on a shared machine.
    const bool known = was != nullptr && (*was)[i] > 0;
    const double bound = goal ? *goal : known ? (*was)[i] * 1.05 : now[i];
    if (goal) std::printf("   goal %s %s", fixed(*goal, decimals).c_str(), unit);
    else if (known) std::printf("   goal no more than before");
    std::printf("%s", now[i] <= bound ? "" : "   (over)");
    if (processor[i] > 0) std::printf("   processor %s s", fixed(processor[i]).c_str());
    std::printf("\n");
  }
  std::printf("  as constants: {%d, {", years);
  for (std::size_t i = 0; i < figure_count; ++i) {
    std::printf("%s%s", i == 0 ? "" : ", ", fixed(now[i], figure_lines[i].goal == memory_goal ? 0 : 3).c_str());
  }
  std::printf("}}\n");
}

// The digests of the 910 of 2026 H1 that the books gave: one, whatever their years.
std::set<double> digests;

void measure_book(int years, const char* self) {
  Shape shape;
  bool reused = false;
  const auto kept = kept_book(years, shape, reused);
  const auto size = std::filesystem::file_size(kept / "books.sqlite3");
  std::printf("Book of %d year%s (%s to %s): %lld operations from %lld imports, %s MB; %s\n", years,
              years == 1 ? "" : "s", first_day_of_books, last_date_of(years).c_str(),
              static_cast<long long>(shape.operations), static_cast<long long>(shape.imports),
              fixed(static_cast<double>(size) / 1e6, 1).c_str(),
              reused ? ("kept book reused from " + kept.string() + " (built in " + fixed(shape.seconds, 0) + " s)").c_str()
                     : ("built in " + fixed(shape.seconds, 0) + " s and kept in " + kept.string()).c_str());
  if (shape.repeats_counted != 0) {
    std::printf("  REPEATED ROWS COUNTED AGAIN: %lld rows beyond the new days' rows\n",
                static_cast<long long>(shape.repeats_counted));
  }
  std::fflush(stdout);

  // The reading figures share one copy; every action that writes gets its own.
  const auto reading = bench::fresh_folder("book-" + std::to_string(years));
  copy_folder(kept, reading);
  Figures now{};
  Figures processor_now{};  // the processor seconds of the timed lines, where the child measured them
  std::vector<double> starts;
  for (int run = 0; run < 3; ++run) starts.push_back(bench::startup_seconds(reading, self));
  now[0] = median(starts);
  std::vector<double> held_at_start;
  std::vector<double> held;
  std::vector<double> after_long;
  std::vector<double> after_long_processor;
  std::vector<double> held_after_long;
  for (std::size_t i = 0; i < figure_count; ++i) {
    const std::string name = figure_lines[i].child;
    if (name.empty()) continue;
    const bool writes = name == "import" || name == "owner" || name == "operation";
    std::vector<double> values;
    std::vector<double> processor;
    for (int run = 0; run < 3; ++run) {
      std::filesystem::path folder = reading;
      if (writes) {
        folder = bench::fresh_folder("book-" + std::to_string(years) + "-" + name);
        copy_folder(kept, folder);
      }
      const auto numbers = bench::child_numbers(
          self, {"--figure", QString::fromStdString(name), QString::fromStdString(folder.string()), QString::number(years)});
      if (writes) std::filesystem::remove_all(folder);
      if (!numbers || numbers->size() != 11) {
        std::printf("  the %s run failed\n", name.c_str());
        continue;
      }
      if (name == "long-flow") {
        values.push_back((*numbers)[10] / 1024);
      } else {
        values.push_back((*numbers)[name == "first" ? 0 : 1]);
        processor.push_back((*numbers)[name == "first" ? 6 : 7]);
      }
      now[peak_line] = std::max(now[peak_line], (*numbers)[2] / 1024);
      held_at_start.push_back((*numbers)[3] / 1024);
      if (name == "import") held.push_back((*numbers)[4] / 1024);
      if (name == "long") {
        after_long.push_back((*numbers)[8]);
        after_long_processor.push_back((*numbers)[9]);
        held_after_long.push_back((*numbers)[10] / 1024);
      }
      if (name == "f910") digests.insert((*numbers)[5]);
    }
    now[i] = median(values);
    processor_now[i] = median(processor);
  }
  now[held_at_start_line] = median(held_at_start);
  now[held_line] = median(held);
  now[after_long_line] = median(after_long);
  processor_now[after_long_line] = median(after_long_processor);
  now[held_after_long_line] = median(held_after_long);
  std::filesystem::remove_all(reading);
  std::printf("  each in a fresh process, median of three; the first month view is the clock's month, the actions "
              "after it on the book's last month (%s):\n",
              last_date_of(years).substr(0, 7).c_str());
  print_figures(years, now, processor_now);
  if (years == 1) {
    std::printf("  (the figures before vary by up to half with the machine's load: compare them with a run of 316a1a2 "
                "made just before)\n");
  }
  if (digests.size() > 1) std::printf("  THE 910 OF 2026 H1 DIFFERS between the books or the runs\n");
  std::fflush(stdout);
}

std::vector<int> years_to_measure() {
  const QByteArray named = qgetenv("TAMERIX_BENCH_YEARS");
  std::vector<int> years;
  for (const QByteArray& part : (named.isEmpty() ? QByteArray("1,3") : named).split(',')) {
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    if (ok && value >= 1 && value <= 20) years.push_back(value);
  }
  return years;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsSet("TAMERIX_BENCH_STARTUP")) return bench::startup_child(argc, argv);
  QApplication application(argc, argv);
  if (argc == 5 && std::string(argv[1]) == "--figure") return figure_child(argv[2], argv[3], std::atoi(argv[4]));
  std::printf("A busy shop's book of years through the window (goals: 3 years 0.2 s an action, 0.6 s the first month "
              "view, 0.4 s the nine-year view, 200 MiB; 9 years 0.3 s, 1 s, 1 s, 300 MiB; start 1.5 s; 1 year no "
              "slower than before):\n");
  for (const int years : years_to_measure()) measure_book(years, argv[0]);
  return 0;
}
