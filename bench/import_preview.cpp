// The memory of an import preview: the largest statement the import page
// takes by its number of rows, a 16 MB delimited text of 10^6 operations,
// opened in the real window (offscreen) as a user opens it, in a fresh process
// of its own (this program started again with --rows). Prints the time of the
// preview, the process's peak memory while it was made and what stays once the
// page shows it (the application's import session and the window's view state),
// each per row of the statement.
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/application.h"
#include "core/json_readers.h"
#include "storage/database.h"
#include "ui/files.h"
#include "ui/main_window.h"

namespace soleprop {
namespace {

using bench::fixed;

// "dd.mm.2026" of the n-th day of 2026, counted from 0.
std::string day_of_2026(int n) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (n >= lengths[month]) n -= lengths[month++];
  const auto two = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
  return two(n + 1) + "." + two(month + 1) + ".2026";
}

// A bank statement of `count` operations in as few bytes as the reader takes:
// a date and a signed amount each, about 16 bytes a row.
std::string short_rows(int count) {
  std::string text = "Дата;Сумма\n";
  text.reserve(static_cast<std::size_t>(count) * 17 + 32);
  for (int i = 0; i < count; ++i) {
    text += day_of_2026(static_cast<int>(static_cast<long long>(i) * 365 / count));
    text += ';';
    text += (i % 3 == 0 ? "" : "-") + std::to_string(1 + i % 997);
    text += '\n';
  }
  return text;
}

int run_child(int argc, char** argv, int rows) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const auto data = bench::fresh_folder("preview");
  const auto statement = data / "statement.csv";
  {
    Database book(data);
    book.write_settings(json{{"profile", {{"rules_url", "https://127.0.0.1:9/rules.json"}, {"name", "ИП Бенчмарк"}}}});
    const std::string bytes = short_rows(rows);
    std::ofstream(statement, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const double file_mib = static_cast<double>(std::filesystem::file_size(statement)) / 1048576.0;
  std::size_t shown = 0;
  double seconds = 0;
  long before = 0;
  long kept = 0;
  long peak = 0;
  {
    Application app(data);
    qtui::Window window(app, data);
    window.show();
    window.show_page(1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QPushButton* open = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>(QStringLiteral("importOpen")))
      if (button->isVisible()) open = button;
    if (open == nullptr) return 2;
    before = bench::resident_kib();
    qtui::set_next_file_dialog_answer(QString::fromStdString(statement.string()));
    const auto start = bench::clock_type::now();
    open->click();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    seconds = bench::seconds_since(start);
    kept = bench::resident_kib();
    peak = bench::peak_kib();
    shown = json_member(window.view_state, "import_preview").value("rows", json::array()).size();
  }
  std::filesystem::remove_all(data);
  std::printf("%zu %s %s %ld %ld %ld\n", shown, fixed(file_mib, 2).c_str(), fixed(seconds).c_str(), before, kept, peak);
  return 0;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (const auto rows = bench::rows_argument(argc, argv)) return run_child(argc, argv, *rows);
  std::printf("Import preview of a short-row statement in the real window (offscreen), each size in a fresh process\n");
  for (const int rows : {100'000, 1'000'000}) {
    const auto figures = bench::child_numbers(argv[0], {QStringLiteral("--rows"), QString::number(rows)});
    if (!figures || figures->size() != 6) {
      std::printf("  %d rows: the run failed\n", rows);
      return 1;
    }
    const std::vector<double>& numbers = *figures;
    const double count = numbers[0];
    const double peak_growth = (numbers[5] - numbers[3]) * 1024.0;
    const double kept_growth = (numbers[4] - numbers[3]) * 1024.0;
    std::printf("  %s rows (%s MiB): preview %s s, peak %s MiB (%s bytes a row over the %s MiB before), "
                "kept %s MiB (%s bytes a row)\n",
                fixed(count, 0).c_str(), fixed(numbers[1], 2).c_str(), fixed(numbers[2]).c_str(),
                fixed(numbers[5] / 1024.0, 1).c_str(), fixed(peak_growth / count, 0).c_str(),
                fixed(numbers[3] / 1024.0, 1).c_str(), fixed(numbers[4] / 1024.0, 1).c_str(),
                fixed(kept_growth / count, 0).c_str());
  }
  std::printf("  goal: the 10^6-row preview peaks at no more than 1 GiB\n");
  return 0;
}
