// The program's open dialog over a folder of 10,000 statements, on the
// offscreen platform, in a fresh process of its own (this program started
// again with --rows), in Russian as a user meets it: the time from the folder
// chosen to every row listed with the columns fitted to what they show, and
// how many times the columns were fitted on the way.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "translation/interface_language.h"
#include "ui/files.h"

namespace soleprop {
namespace {

using bench::fixed;

// Statements of many sizes (sparse files, so that the folder costs no disk).
void fill_folder(const std::filesystem::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const auto file = folder / ("выписка-" + std::to_string(100000 + i) + (i % 4 == 0 ? ".xlsx" : ".csv"));
    std::ofstream(file, std::ios::binary).put('x');
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(1 + (i * 7919) % 5'000'000));
  }
}

int run_child(int argc, char** argv, int rows) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  i18n::apply_language(0);
  const auto folder = bench::fresh_folder("file-dialog");
  fill_folder(folder, rows);
  double listed = -1;
  double fitted = -1;
  double processor = -1;
  int batches = 0;
  int fits = -1;
  auto watch = std::make_unique<QTimer>();
  QObject::connect(watch.get(), &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    watch->stop();
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QObject* columns = dialog->findChild<QObject*>(QStringLiteral("fileColumns"));
    const double processor_start = bench::processor_seconds();
    const auto start = bench::clock_type::now();
    auto last_change = start;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, dialog, [&] { ++batches; });
    QObject::connect(tree->header(), &QHeaderView::sectionResized, dialog,
                     [&] { last_change = bench::clock_type::now(); });
    dialog->setDirectory(qtui::from_path(folder));
    // Until every row is in, then until no more rows have come for half a
    // second; the event loop waits between its events, as the program's does.
    QEventLoop loop;
    QTimer check;
    auto still_since = start;
    int seen_batches = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (listed < 0) {
        if (model->rowCount(tree->rootIndex()) < rows && bench::seconds_since(start) < 60) return;
        listed = bench::seconds_since(start);
        processor = bench::processor_seconds() - processor_start;
        still_since = bench::clock_type::now();
        seen_batches = batches;
      }
      if (batches != seen_batches) {
        seen_batches = batches;
        still_since = bench::clock_type::now();
      }
      if (bench::seconds_since(still_since) >= 0.5) loop.quit();
    });
    check.start(5);
    loop.exec();
    fitted = std::max(listed, std::chrono::duration<double>(last_change - start).count());
    if (columns != nullptr) fits = columns->property("fits").toInt();
    dialog->reject();
  });
  watch->start(5);
  qtui::open_file_dialog(nullptr, {{"*.xlsx;*.csv", "Выгрузки Kaspi", true}});
  std::filesystem::remove_all(folder);
  std::printf("%d %s %s %s %d %d\n", rows, fixed(listed).c_str(), fixed(fitted).c_str(), fixed(processor).c_str(),
              batches, fits);
  return 0;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  using namespace soleprop;
  if (const auto rows = bench::rows_argument(argc, argv)) return run_child(argc, argv, *rows);
  std::printf("The open dialog over a folder of statements (offscreen, Russian), each in a fresh process\n");
  for (const int rows : {1'000, 10'000}) {
    const auto figures = bench::child_numbers(argv[0], {QStringLiteral("--rows"), QString::number(rows)});
    if (!figures || figures->size() != 6) {
      std::printf("  %d files: the run failed\n", rows);
      return 1;
    }
    const std::vector<double>& n = *figures;
    std::printf("  %s files: listed in %s s (processor %s s), columns fitted by %s s; %s batches of rows, %s\n",
                fixed(n[0], 0).c_str(), fixed(n[1]).c_str(), fixed(n[3]).c_str(), fixed(n[2]).c_str(),
                fixed(n[4], 0).c_str(), n[5] < 0 ? "three columns fitted a batch" : (fixed(n[5], 0) + " columns re-laid").c_str());
  }
  std::printf("  goal: 10,000 files listed and fitted within 1 s\n");
  return 0;
}
