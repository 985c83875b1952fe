// Qt's own dialogs and field menus speak the interface language: the buttons
// of message boxes, the non-native file dialog, the print dialog and preview,
// and the context menus of text and date fields.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

#include "test_support.h"
#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/files.h"
#include "window_fixture.h"

namespace soleprop {
namespace {

// The dictionary's text for a Qt source text in `language` (English keeps the source).
QString qt_text(const char* source, int language) {
  if (language == 2) return QString::fromUtf8(source);
  return i18n::lookup_translation(QStringLiteral("Qt:") + QString::fromUtf8(source), language);
}

class QtDialogTexts : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { i18n::apply_language(GetParam()); }
  void TearDown() override { i18n::apply_language(0); }
};

TEST_P(QtDialogTexts, MessageBoxButtonsAreTranslated) {
  const int language = GetParam();
  QMessageBox box(QMessageBox::Question, QStringLiteral("Тамерикс"), QStringLiteral("?"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No | QMessageBox::Save |
                      QMessageBox::Close);
  box.show();
  QApplication::processEvents();
  const std::pair<QMessageBox::StandardButton, const char*> buttons[] = {
      {QMessageBox::Ok, "OK"},     {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Yes, "&Yes"},
      {QMessageBox::No, "&No"},    {QMessageBox::Save, "Save"},     {QMessageBox::Close, "Close"}};
  for (const auto& [which, source] : buttons) {
    ASSERT_NE(box.button(which), nullptr) << source;
    const QString expected = qt_text(source, language);
    ASSERT_FALSE(expected.isEmpty()) << source;
    EXPECT_EQ(box.button(which)->text(), expected) << source;
  }
  if (language == 1) {
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Болдырмау"));
  }
  if (language == 3) {
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ha"));
  }
}

// Visible texts of a dialog: labels, buttons, group titles, tabs and actions.
QStringList shown_texts(QWidget* dialog) {
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->isVisibleTo(dialog)) texts << label->text();
  }
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(dialog)) texts << button->text() << button->toolTip();
  }
  for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
    if (group->isVisibleTo(dialog)) texts << group->title();
  }
  for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
  }
  for (QAction* action : dialog->findChildren<QAction*>()) texts << action->text();
  texts << dialog->windowTitle();
  texts.removeAll(QString());
  return texts;
}

// A text left in English: a word of three or more Latin letters other than the names kept as they are.
bool english_left(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  static const QStringList kept = {QStringLiteral("PDF"), QStringLiteral("CUPS")};
  for (auto it = word.globalMatch(text); it.hasNext();) {
    if (!kept.contains(it.next().captured(0))) return true;
  }
  return false;
}

void expect_no_english(QWidget* dialog, int language) {
  if (language == 2) return;
  const std::string code(i18n::language_code(language));
  for (const QString& text : shown_texts(dialog)) {
    // Uzbek is written in Latin letters: its texts are compared with the English keys instead.
    if (language == 3) {
      EXPECT_TRUE(i18n::lookup_translation(QStringLiteral("Qt:") + text, 3).isNull() ||
                  i18n::lookup_translation(QStringLiteral("Qt:") + text, 3) == text)
          << code << ": " << text.toStdString();
    } else {
      EXPECT_FALSE(english_left(text)) << code << ": " << text.toStdString();
    }
  }
}

TEST_P(QtDialogTexts, FileDialogLabelsButtonsAndColumnsAreTranslated) {
  const int language = GetParam();
  QFileDialog dialog(nullptr, QStringLiteral("Тамерикс"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("HTML (*.html)"));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  QApplication::processEvents();

  auto* type_label = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
  ASSERT_NE(type_label, nullptr);
  EXPECT_EQ(type_label->text(), qt_text("Files of type:", language));
  auto* look_in = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(look_in, nullptr);
  EXPECT_EQ(look_in->text(), qt_text("Look in:", language));
  auto* name_label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  ASSERT_NE(name_label, nullptr);
  EXPECT_EQ(name_label->text(), qt_text("File &name:", language));

  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(), qt_text("&Save", language));
  ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), qt_text("Cancel", language));

  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  const char* const columns[] = {"Name", "Size", "Type", "Date Modified"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tree->model()->headerData(i, Qt::Horizontal).toString(), qt_text(columns[i], language)) << columns[i];
  }
  expect_no_english(&dialog, language);
}

TEST_P(QtDialogTexts, PrintDialogAndPreviewAreTranslated) {
  const int language = GetParam();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  QPrintDialog dialog(&printer);
  dialog.show();
  QApplication::processEvents();
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), qt_text("&Print", language));
  expect_no_english(&dialog, language);
  dialog.hide();

  QPrintPreviewDialog preview(&printer);
  preview.show();
  QApplication::processEvents();
  EXPECT_EQ(preview.windowTitle(), qt_text("Print Preview", language));
  QStringList actions;
  for (QAction* action : preview.findChildren<QAction*>()) actions << action->text();
  for (const char* source : {"Zoom in", "Next page", "Page setup", "Print"}) {
    EXPECT_TRUE(actions.contains(qt_text(source, language))) << source;
  }
  expect_no_english(&preview, language);
}

TEST_P(QtDialogTexts, TextAndDateFieldMenusAreTranslated) {
  const int language = GetParam();
  QLineEdit line;
  std::unique_ptr<QMenu> menu(line.createStandardContextMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  for (const char* source : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}) {
    EXPECT_TRUE(texts.contains(qt_text(source, language))) << source << " in " << texts.join(" | ").toStdString();
  }

  // The date field's own menu adds stepping to the text field's.
  QDateEdit date;
  date.show();
  QApplication::processEvents();
  QStringList date_texts;
  QTimer::singleShot(0, [&date_texts] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      for (QAction* action : popup->actions()) date_texts << action->text().section(QLatin1Char('\t'), 0, 0);
      popup->close();
    }
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), date.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&date, &event);
  for (const char* source : {"&Select All", "&Step up", "Step &down", "&Copy"}) {
    EXPECT_TRUE(date_texts.contains(qt_text(source, language)))
        << source << " in " << date_texts.join(" | ").toStdString();
  }
  // Nothing else on either menu is left in English.
  if (language == 1) {
    for (const QString& text : texts + date_texts) EXPECT_FALSE(english_left(text)) << text.toStdString();
  }
}

// The type column of the program's own open or save dialog over a folder it
// has not shown yet, name by name, read while the dialog runs.
std::map<std::string, std::string> kinds_shown(const std::filesystem::path& folder, bool save) {
  std::map<std::string, std::string> kinds;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    tree->setColumnWidth(2, 30);  // as narrow as a width kept from an earlier session may be
    QAbstractItemModel* model = tree->model();
    dialog->setDirectory(qtui::from_path(folder));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), qt_text("Type", i18n::current_language()));
    testing::settle_until([&] { return model->rowCount(tree->rootIndex()) == 4; });
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
      const QModelIndex name = model->index(row, 0, tree->rootIndex());
      const QModelIndex kind = model->index(row, 2, tree->rootIndex());
      kinds[name.data().toString().toStdString()] = kind.data().toString().toStdString();
    }
    // The type column is wide enough for every kind it shows.
    const auto all_fit = [&] {
      for (const auto& [name, kind] : kinds) {
        if (tree->fontMetrics().horizontalAdvance(QString::fromStdString(kind)) >= tree->columnWidth(2)) return false;
      }
      return true;
    };
    EXPECT_TRUE(testing::settle_until(all_fit)) << "type column " << tree->columnWidth(2) << " px";
    dialog->reject();
  });
  const std::vector<qtui::FieldOption> filters = {{"*", "Все файлы", true}};
  const auto chosen = save ? qtui::save_file_dialog(nullptr, "отчёт.html", filters)
                           : qtui::open_file_dialog(nullptr, filters);
  EXPECT_FALSE(chosen.has_value());
  return kinds;
}

// A folder, files with and without an extension: every kind the dialogs show
// is in the interface language, not the toolkit's English.
TEST(ProgramFileDialogs, NameFoldersAndFilesInTheInterfaceLanguage) {
  const QFont previous_font = QApplication::font();
  QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 10));  // the program's font
  const testing::TemporaryFolder root;
  int shown = 0;
  // A new folder for each dialog: the dialog opens where the last one was left.
  const auto sample = [&] {
    const std::filesystem::path folder = root.path() / std::to_string(++shown);
    std::filesystem::create_directories(folder / "выписки");
    testing::write_file(folder / "отчёт.html", "<html></html>");
    testing::write_file(folder / "копия.sqlite3", "SQLite format 3");
    testing::write_file(folder / "README", "text");
    return folder;
  };
  struct Expected {
    int language;
    std::string folder;
    std::string html;
    std::string sqlite;
    std::string no_extension;
  };
  const Expected cases[] = {{0, "Папка", "Файл HTML", "Файл SQLITE3", "Файл"},
                            {1, "Қалта", "HTML файлы", "SQLITE3 файлы", "Файл"},
                            {3, "Jild", "HTML fayli", "SQLITE3 fayli", "Fayl"}};
  for (const bool save : {false, true}) {
    for (const Expected& expected : cases) {
      i18n::apply_language(expected.language);
      const auto kinds = kinds_shown(sample(), save);
      const std::string code(i18n::language_code(expected.language));
      ASSERT_EQ(kinds.size(), 4u) << code;
      EXPECT_EQ(kinds.at("выписки"), expected.folder) << code;
      EXPECT_EQ(kinds.at("отчёт.html"), expected.html) << code;
      EXPECT_EQ(kinds.at("копия.sqlite3"), expected.sqlite) << code;
      EXPECT_EQ(kinds.at("README"), expected.no_extension) << code;
    }
    // English keeps the toolkit's own kinds.
    i18n::apply_language(2);
    const auto kinds = kinds_shown(sample(), save);
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds.at("выписки"), "Folder");
    EXPECT_FALSE(kinds.at("отчёт.html").empty());
    EXPECT_NE(kinds.at("отчёт.html"), "Файл HTML");
  }
  i18n::apply_language(0);
  QApplication::setFont(previous_font);
}

// The text a cell of a view shows, as its delegate paints it.
QString painted_text(QAbstractItemView& view, const QModelIndex& index) {
  struct Open : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
  };
  auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegateForIndex(index));
  if (delegate == nullptr) return index.data().toString();
  QStyleOptionViewItem option;
  option.initFrom(&view);
  (delegate->*&Open::initStyleOption)(&option, index);
  return option.text;
}

void set_modified(const std::filesystem::path& path, const QDateTime& when) {
  const auto moment = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(when.toSecsSinceEpoch()));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(moment));
}

// The open dialog's file list in the interface language: sizes in its units
// and decimal sign, dates as its locale writes them with the whole year; the
// places' names whole beside it, and every column of the list in view without
// scrolling sideways, its texts and its header whole, at the dialog's size.
TEST(ProgramFileDialogs, SizesDatesAndColumnsAsTheLanguageWritesThem) {
  const testing::TemporaryFolder root;
  const QDateTime when(QDate(2026, 12, 16), QTime(14, 5));
  struct Expected {
    int language;
    const char* kib;
    const char* bytes;
    const char* mib;
    const char* date;
  };
  const Expected cases[] = {{0, "25,65 КБ", "21 Б", "2,86 МБ", "16.12.2026 14:05"},
                            {1, "25,65 КБ", "21 байт", "2,86 МБ", "16.12.2026 14:05"},
                            {2, "25.65 KB", "21 B", "2.86 MB", "12/16/2026 2:05 PM"},
                            {3, "25,65 KB", "21 bayt", "2,86 MB", "16/12/2026 14:05"}};
  for (const Expected& expected : cases) {
    i18n::apply_language(expected.language);
    const std::string code(i18n::language_code(expected.language));
    SCOPED_TRACE(code);
    const std::filesystem::path folder = root.path() / code;
    std::filesystem::create_directories(folder / "выписки");
    testing::write_file(folder / "выписка.csv", std::string(26265, 'x'));
    testing::write_file(folder / "заметка.txt", std::string(21, 'x'));
    testing::write_file(folder / "отчёт.xlsx", "x");
    std::filesystem::resize_file(folder / "отчёт.xlsx", 3'000'000);
    for (const char* name : {"выписки", "выписка.csv", "заметка.txt", "отчёт.xlsx"}) set_modified(folder / name, when);
    std::map<std::string, std::pair<QString, QString>> shown;  // name: size, date
    testing::answer_next_modal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
      ASSERT_NE(tree, nullptr);
      ASSERT_NE(sidebar, nullptr);
      dialog->setViewMode(QFileDialog::Detail);
      dialog->setDirectory(qtui::from_path(folder));
      QAbstractItemModel* model = tree->model();
      EXPECT_TRUE(testing::settle_until([&] { return model->rowCount(tree->rootIndex()) == 4; }));
      testing::settle(50);
      for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
        const QString name = model->index(row, 0, tree->rootIndex()).data().toString();
        shown[name.toStdString()] = {painted_text(*tree, model->index(row, 1, tree->rootIndex())),
                                     painted_text(*tree, model->index(row, 3, tree->rootIndex()))};
      }
      // Every place's name whole in the side list.
      for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex place = sidebar->model()->index(row, 0);
        EXPECT_LE(sidebar->sizeHintForIndex(place).width(), sidebar->viewport()->width())
            << place.data().toString().toStdString();
      }
      // The columns in view, no wider than the list, each as wide as its texts and header.
      EXPECT_LE(tree->header()->length(), tree->viewport()->width());
      EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
      const QFontMetrics metrics(tree->font());
      for (int column = 1; column < 4; ++column) {
        const int room = tree->columnWidth(column);
        EXPECT_GE(room, tree->header()->sectionSizeHint(column)) << "header of column " << column;
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
          const QString text = painted_text(*tree, model->index(row, column, tree->rootIndex()));
          EXPECT_LT(metrics.horizontalAdvance(text), room) << text.toStdString();
        }
      }
      dialog->reject();
    });
    EXPECT_FALSE(qtui::open_file_dialog(nullptr, {{"*", "Все файлы", true}}).has_value());
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.at("выписка.csv").first.toStdString(), expected.kib);
    EXPECT_EQ(shown.at("заметка.txt").first.toStdString(), expected.bytes);
    EXPECT_EQ(shown.at("отчёт.xlsx").first.toStdString(), expected.mib);
    EXPECT_TRUE(shown.at("выписки").first.isEmpty());
    for (const auto& [name, texts] : shown) EXPECT_EQ(texts.second.toStdString(), expected.date) << name;
  }
  i18n::apply_language(0);
}

// Rows that come one batch after another, as they do while a folder is being
// read or files are added to it, are measured once each: the columns are
// re-laid only when their widths change, not for every batch.
TEST(ProgramFileDialogs, ColumnsAreReLaidOnlyWhenTheirWidthsChange) {
  const testing::TemporaryFolder root;
  const std::filesystem::path folder = root.path();
  constexpr int first_files = 1500;
  constexpr int added_files = 25;
  for (int i = 0; i < first_files; ++i) {
    const auto file = folder / ("выписка-" + std::to_string(10000 + i) + ".csv");
    testing::write_file(file, "x");
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(1 + (i * 7919) % 900'000));
  }
  int batches = 0;
  int fits = -1;
  int measured = -1;
  testing::answer_next_modal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    QObject* columns = dialog->findChild<QObject*>(QStringLiteral("fileColumns"));
    ASSERT_NE(columns, nullptr);
    QAbstractItemModel* model = tree->model();
    dialog->setDirectory(qtui::from_path(folder));
    QObject::connect(model, &QAbstractItemModel::rowsInserted, dialog, [&] { ++batches; });
    EXPECT_TRUE(testing::settle_until([&] { return model->rowCount(tree->rootIndex()) == first_files; }, 20000));
    const int fits_before = columns->property("fits").toInt();
    // Files saved into the folder while it is shown: a batch of rows each.
    for (int i = 0; i < added_files; ++i) {
      testing::write_file(folder / ("новая-" + std::to_string(i) + ".csv"), std::string(static_cast<std::size_t>(i), 'x'));
      EXPECT_TRUE(testing::settle_until(
          [&] { return model->rowCount(tree->rootIndex()) == first_files + i + 1; }, 20000));
    }
    fits = columns->property("fits").toInt() - fits_before;
    measured = columns->property("measured").toInt();
    dialog->reject();
  });
  EXPECT_FALSE(qtui::open_file_dialog(nullptr, {{"*", "Все файлы", true}}).has_value());
  EXPECT_GE(batches, added_files);
  // The small new files are narrower than the sizes shown: nothing to re-lay.
  EXPECT_LE(fits, 3);
  // Each row once, and once more when the folder comes into view.
  EXPECT_LE(measured, 2 * (first_files + added_files));
}

INSTANTIATE_TEST_SUITE_P(Languages, QtDialogTexts, ::testing::Values(1, 2, 3), [](const auto& info) {
  return std::string(i18n::language_code(info.param));
});

}  // namespace
}  // namespace soleprop
