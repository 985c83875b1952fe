// The import and journal pages through the real window on the offscreen
// platform: the preview of a Kaspi statement workbook from choosing the file
// to the page shown, the commit of all its rows (the journal redrawn from a new
// snapshot), then in the journal of that book one page step and one filter
// change. Each size runs in a fresh process of its own (this program started
// again with --rows), so that every figure is the first of its process.
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/application.h"
#include "core/json_readers.h"
#include "core/text_functions.h"
#include "import/xlsx_builder.h"
#include "platform/crypto.h"
#include "rates/builtin_rules.h"
#include "storage/database.h"
#include "ui/files.h"
#include "ui/main_window.h"
#include "ui/page_table.h"

namespace soleprop {
namespace {

using bench::clock_type;
using bench::fixed;
using bench::seconds_since;

// Pads to two digits, so 7 gives "07" and 12 gives "12"; meant for values that are not negative.
std::string two(int value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

// Integer division and remainder give the two parts, so no rounding enters the sums: 5 gives
// "0.05" and 123456 gives "1234.56". The sign is dropped.
std::string tenge(std::int64_t tiyn) {
  const std::int64_t magnitude = tiyn < 0 ? -tiyn : tiyn;
  return std::to_string(magnitude / 100) + "." + two(static_cast<int>(magnitude % 100));
}

// "dd.mm.2026" of the n-th day of 2026, counted from 0.
std::string day_of_2026(int n) {
  // February has 28 days, as 2026 is not a leap year. The caller must keep n within 0 to 364,
  // since the loop below stops only inside this table.
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Whole months are taken off n until the rest falls inside one: n = 31 leaves 0 in the second
  // month, which gives "01.02.2026".
  int month = 0;
  while (n >= lengths[month]) n -= lengths[month++];
  return two(n + 1) + "." + two(month + 1) + ".2026";
}

// Kaspi's statement of the current account over 2026 as its own export lays it
// out: the heading block, the row of column numbers, `count` operations (Kaspi
// Pay payouts, customer payments, fees, rent and goods), the turnover row.
std::string kaspi_statement(int count) {
  std::vector<std::vector<std::string>> rows = {
      {"Выписка по текущему счёту"},
      {"Текущий счет:", "", "KZ59722S000001234567"},
      {"Период:", "", "01.01.2026 - 31.12.2026"},
      {"Наименование:", "", "ИП Бенчмарк"},
      {},
      {"№\nдокумента", "Дата операции", "Дебет", "Кредит", "Наименование бенефициара / отправителя денег",
       "ИИК бенефициара / отправителя денег", "БИК банка", "КНП", "Назначение платежа"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9"}};
  // A fixed seed makes each run build the same operations, so figures of different runs can be
  // compared. The generator relies on unsigned arithmetic wrapping at 32 bits.
  std::uint32_t seed = 20260101;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Spreads the rows evenly over the year in date order. With 10,000 rows the last one, i =
    // 9999, gives 364, and a day gets about 27 rows. The product is taken in 64 bits so that a
    // larger count cannot overflow it.
    const int day = static_cast<int>(static_cast<std::int64_t>(i) * 365 / count);
    const std::string date = day_of_2026(day);
    // Kind, amount and time come from different shifts of one seed; the lowest bits of such a
    // generator repeat too soon to be used directly.
    const int kind = static_cast<int>((seed >> 16) % 6);
    // Whole tenge, held in tiyn: from 200.00 to 200199.00.
    const std::int64_t amount = 100 * (200 + static_cast<std::int64_t>((seed >> 4) % 200'000));
    const int second = static_cast<int>((seed >> 8) % 86400);
    const std::string time = two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60);
    static const char* const purposes[] = {"Выплата Kaspi Pay за ", "Оплата от покупателя № ", "Комиссия за обслуживание счета",
                                           "Аренда помещения",       "Оплата за товар № ",      "Услуги связи"};
    std::string purpose = purposes[kind];
    // A payout names the day before it. The first day of the year names itself, because day -1
    // would come out as "00.01.2026".
    if (kind == 0) purpose += day > 0 ? day_of_2026(day - 1) : date;
    if (kind == 1 || kind == 4) purpose += std::to_string(1000 + i);
    // Kinds 0 and 1 bring money in, the other four take it out. The same flag picks the total, the
    // filled column and the code in the row, so these must stay in step.
    const bool in = kind < 2;
    (in ? credit : debit) += amount;
    // Document numbers are unique within a statement. Names repeat after 700 rows, while the
    // account also varies with i % 89, so a pair of the two numbers returns only after 62,300
    // rows.
    rows.push_back({std::to_string(100000 + i), date + " " + time, in ? "" : tenge(amount), in ? tenge(amount) : "",
                    kind == 0 ? "АО «Kaspi Bank»" : "ТОО «Партнёр " + std::to_string(i % 700) + "»",
                    "KZ" + std::to_string(10 + i % 89) + "722C0000" + std::to_string(10000000 + i % 700), "CASPKZKA",
                    in ? "190" : "853", purpose});
  }
  // The totals stand under the same debit and credit columns as the operations and equal their
  // sums.
  rows.push_back({"Итого обороты:", "", tenge(debit), tenge(credit)});
  return testing::make_xlsx({{"Выписка", rows}});
}

// The rules cache a book keeps once a check of the rates has succeeded.
void put_rules_cache(const std::filesystem::path& folder) {
  // One period spans the whole year of the statement and borrows its rates from the first built-in
  // period.
  json period = {{"from", "2026-01-01"},
                 {"to", "2026-12-31"},
                 {"rates", default_rules["periods"][0]["rates"]},
                 {"sources", json::array({"https://adilet.zan.kz/rus/docs/V2600000001"})},
                 {"local_rates", json::object()}};
  const json package = {
      {"schema", 1}, {"version", "Пакет-2026.12"}, {"published_on", "2026-12-01"}, {"periods", json::array({period})}};
  bench::install_package(folder, package);
}

// A fresh folder under the temporary folder, removed with the object.
class Folder {
 public:
  // The random suffix keeps apart the folders of runs that overlap.
  explicit Folder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("tamerix-bench-" + name + "-" + to_hex(platform::random_bytes(6).value()))) {
    std::filesystem::create_directories(path_);
  }
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Takes the first match that is visible, passing over widgets of the same name that are hidden. It
// therefore works only once the window is shown, and gives null when nothing matches.
template <typename T>
T* find(QWidget& root, const char* name) {
  for (T* widget : root.findChildren<T*>(QString::fromLatin1(name)))
    if (widget->isVisible()) return widget;
  return nullptr;
}

// Lets the event loop run the table fits the page asked for.
void settle() {
  // Handling one event may queue another, hence more than one pass.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The fits the tables of the page shown have run since they were made: one
// each when every change of the page costs one fit.
int page_fits(qtui::Window& window) {
  int fits = 0;
  for (const auto* table : window.page->findChildren<qtui::PageTable*>()) fits += table->fit_count();
  return fits;
}

// The clock stops after settle(), so work the action leaves in the event queue counts towards its
// time.
template <typename Action>
double timed(Action action) {
  const auto start = clock_type::now();
  action();
  settle();
  return seconds_since(start);
}

// Measures one size and prints 13 numbers on one line, in the order main() indexes them. Codes 2
// to 5 tell which widget was not found: open, commit, next page or filter.
int run_child(int argc, char** argv, int rows) {
  // Must come before the QApplication, which picks its platform while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Declared before the application and the window, so both folders are removed after these are
  // destroyed.
  Folder data("pages");
  Folder files("statement");
  {
    // The block closes this database before Application opens the same folder. The rules address
    // points back at this machine, so the run needs no outside server.
    Database book(data.path());
    book.write_settings(json{{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}, {"name", "ИП Бенчмарк"}}}});
  }
  put_rules_cache(data.path());
  const auto statement = files.path() / "kaspi-2026.xlsx";
  {
    // The stream is a temporary, so the file is complete and closed when the statement ends; the
    // block then frees the bytes before anything is timed.
    const std::string bytes = kaspi_statement(rows);
    std::ofstream(statement, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  Application app(data.path());
  qtui::Window window(app, data.path());
  window.period_start = "2026-01-01";
  window.period_end = "2026-12-31";
  window.refresh();
  window.show();
  window.show_page(1);
  // Finishes the first drawing here, so that it is not charged to the preview.
  settle();

  // Has to be set before the click, because click() runs the connected handler at once.
  qtui::set_next_file_dialog_answer(QString::fromStdString(statement.string()));
  QPushButton* open = find<QPushButton>(window, "importOpen");
  if (open == nullptr) return 2;
  const double preview = timed([&] { open->click(); });
  const int preview_fits = page_fits(window);
  // Counts 0 when there is no preview, which shows in the printed line.
  const std::size_t shown = json_member(window.view_state, "import_preview").value("rows", json::array()).size();

  QPushButton* commit = find<QPushButton>(window, "importCommit");
  if (commit == nullptr) return 3;
  const double committed = timed([&] { commit->click(); });
  const int commit_fits = page_fits(window);
  const std::size_t operations = window.snapshot.at("operations").size();

  // No page is chosen between the commit and this search, so the commit itself must bring up the
  // journal with its pager.
  QPushButton* next = find<QPushButton>(window, "pageNext");
  if (next == nullptr) return 4;
  const double page_step = timed([&] { next->click(); });
  const int step_fits = page_fits(window);
  QComboBox* filter = find<QComboBox>(window, "operationFilter");
  if (filter == nullptr) return 5;
  const double filter_change = timed([&] { filter->setCurrentIndex(1); });
  const int filter_fits = page_fits(window);
  // A repeat of each, beside the first.
  next = find<QPushButton>(window, "pageNext");
  // Stays 0 when the filtered journal shows no next button.
  const double page_again = next != nullptr ? timed([&] { next->click(); }) : 0;
  filter = find<QComboBox>(window, "operationFilter");
  // Index 2, since setting 1 again would change nothing and signal nothing.
  const double filter_again = timed([&] { filter->setCurrentIndex(2); });

  std::printf("%zu %zu %s %s %s %s %s %s %zu %d %d %d %d\n", shown, operations, fixed(preview).c_str(),
              fixed(committed).c_str(), fixed(page_step, 4).c_str(), fixed(filter_change, 4).c_str(),
              fixed(page_again, 4).c_str(), fixed(filter_again, 4).c_str(), window.snapshot.at("matches").size(),
              preview_fits, commit_fits, step_fits, filter_fits);
  std::fflush(stdout);
  return 0;
}

// Words that do not parse are dropped, so stray or missing output shows up as a wrong count in
// main().
std::vector<double> numbers_in(const QByteArray& output) {
  std::vector<double> numbers;
  for (const QByteArray& word : output.simplified().split(' ')) {
    double value = 0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec == std::errc() && !word.isEmpty()) numbers.push_back(value);
  }
  return numbers;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (argc == 3 && std::string(argv[1]) == "--rows") {
    int rows = 0;
    // Text that is no number leaves 0 rows, which still gives a workbook with the headings and a
    // turnover row of zeros.
    std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), rows);
    return run_child(argc, argv, rows);
  }
  std::printf("Import and journal pages in the real window (offscreen), each size in a fresh process\n");
  std::vector<std::vector<double>> figures;
  // The smaller size goes first: the ratios below divide the second set of figures by the first.
  for (const int rows : {10'000, 100'000}) {
    QProcess child;
    // Errors of the child go straight to the console, while its standard output is kept for
    // parsing.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--rows"), QString::number(rows)});
    // Waits without limit, as the default of 30 seconds could cut a slow run short.
    child.waitForFinished(-1);
    const std::vector<double> numbers = numbers_in(child.readAllStandardOutput());
    // The count also catches a child that never started or died before printing.
    if (child.exitCode() != 0 || numbers.size() != 13) {
      std::printf("  %d rows: the run failed (exit code %d)\n", rows, child.exitCode());
      return 1;
    }
    figures.push_back(numbers);
    std::printf("  %d rows: preview %s s (%s rows), commit and journal %s s (%s operations, %s reconciliation rows)\n",
                rows, fixed(numbers[2]).c_str(), fixed(numbers[0], 0).c_str(), fixed(numbers[3]).c_str(),
                fixed(numbers[1], 0).c_str(), fixed(numbers[8], 0).c_str());
    std::printf("    journal page step %s s (repeat %s s), filter change %s s (repeat %s s)\n", fixed(numbers[4], 4).c_str(),
                fixed(numbers[6], 4).c_str(), fixed(numbers[5], 4).c_str(), fixed(numbers[7], 4).c_str());
    std::printf("    table fits (one per table is one per change): preview %s (1 table), journal %s, page step %s, "
                "filter change %s (2 tables each)\n",
                fixed(numbers[9], 0).c_str(), fixed(numbers[10], 0).c_str(), fixed(numbers[11], 0).c_str(),
                fixed(numbers[12], 0).c_str());
  }
  // Ten times the rows should take about ten times as long: 0.12 s against 1.32 s gives 11.0,
  // within the goal of 12.
  const auto ratio = [&](int at) { return fixed(figures[1][at] / figures[0][at], 1); };
  std::printf("  100k/10k: preview %s, commit %s, page step %s, filter change %s\n", ratio(2).c_str(), ratio(3).c_str(),
              ratio(4).c_str(), ratio(5).c_str());
  // The goals are only printed for comparison by eye; they do not affect the exit code.
  std::printf("  goals: preview <= 1.5 s, commit <= 2.5 s, page step and filter change <= 0.1 s, ratio <= 12\n");
  return 0;
}
