#include "ui/page_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <memory>
#include <numeric>

#include "core/text_functions.h"
#include "import_journal_fixture.h"
#include "translation/translation.h"
#include "ui/import_page.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

// A table inside a widget of a given width, shown and fitted.
struct ShownTable {
  QWidget holder;
  qtui::PageTable* table;
  ShownTable(qtui::Window& window, const std::vector<std::vector<std::string>>& rows, int wide, int width,
             const QFont& font = QFont()) {
    holder.setFont(font);
    auto* layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    table = qtui::make_table(window, {qtui::qstr("Дата"), qtui::qstr("Назначение"), qtui::qstr("Сумма")}, rows, wide);
    layout->addWidget(table);
    layout->addStretch(1);
    holder.resize(width, 600);
    holder.show();
    testing::settle();
    testing::settle();
  }
  int column_sum() const {
    int sum = 0;
    for (int c = 0; c < table->columnCount(); ++c) sum += table->columnWidth(c);
    return sum;
  }
  int expected_height(int rows_height) const {
    return table->horizontalHeader()->sizeHint().height() + rows_height + 2 * table->frameWidth() + 3;
  }
};

// Bands of dark pixel rows between two columns of an image: one a line of text.
int painted_lines(const QImage& image, int left, int right) {
  int bands = 0;
  bool inside = false;
  for (int y = 0; y < image.height(); ++y) {
    bool dark = false;
    for (int x = left; x < right && !dark; ++x) dark = qGray(image.pixel(x, y)) < 140;
    if (dark && !inside) ++bands;
    inside = dark;
  }
  return bands;
}

// What a cell of a shown table paints in its text area: the lines (bands of
// dark pixel rows) and how close the highest and lowest of them come to the
// grid lines above and below.
struct CellInk {
  int lines = 0;
  int above = 0;
  int below = 0;
};

CellInk cell_ink(const QImage& viewport, const qtui::PageTable& table, int row, int column) {
  const QTableWidgetItem* cell = table.item(row, column);
  const QRect rect = table.visualItemRect(cell);
  const int left = rect.left() + (cell->data(Qt::CheckStateRole).isValid() ? 27 : 6);
  const QImage area = viewport.copy(QRect(left, rect.top(), rect.right() - 6 - left, rect.height()));
  CellInk ink;
  ink.lines = painted_lines(area, 0, area.width());
  int first = -1;
  int last = -1;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      if (qGray(area.pixel(x, y)) < 140) {
        if (first < 0) first = y;
        last = y;
      }
  ink.above = first;
  ink.below = area.height() - 1 - last;
  return ink;
}

TEST(PageTable, TableFillsItsWidthAndIsAsTallAsItsRows) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const std::vector<std::vector<std::string>> rows = {
      {"2026-03-01", "Оплата по счёту № 14 от ТОО «Алтын» за поставку товаров по договору", "185 000 ₸"},
      {"", "", ""},
      {"2026-03-02", "Первая строка\nвторая строка", "1 ₸", "лишняя ячейка"},
      {"2026-03-03"}};
  for (const int width : {900, 420, 150}) {
    SCOPED_TRACE(width);
    ShownTable shown(window, rows, 1, width);
    qtui::PageTable* table = shown.table;
    EXPECT_EQ(shown.column_sum(), table->viewport()->width());
    EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->item(3, 1), nullptr);
    EXPECT_EQ(table->rowHeight(1), 28);
    // A text of two lines paints at least two and its row holds them all.
    const CellInk two_lines = cell_ink(table->viewport()->grab().toImage(), *table, 2, 1);
    EXPECT_GE(two_lines.lines, 2);
    EXPECT_GE(table->rowHeight(2) - 1, two_lines.lines * QFontMetricsF(table->font()).height() + 10);
    EXPECT_EQ(table->height(), shown.expected_height(table->verticalHeader()->length()));
  }
  // In a narrow table the long description wraps onto more lines than in a wide one.
  ShownTable wide(window, rows, 1, 900);
  ShownTable narrow(window, rows, 1, 300);
  EXPECT_GT(narrow.table->rowHeight(0), wide.table->rowHeight(0));
  EXPECT_GT(narrow.table->height(), wide.table->height());
}

// The columns of a shown table share its width exactly at every width: with
// room to spare, the wide column takes all of it, or without one every column
// an equal share and the last the remainder; narrower, every column keeps the
// least a column takes as long as the table has that much room.
TEST(PageTable, ColumnsShareEveryWidthExactly) {
  testing::WindowFixture fixture;
  const std::vector<std::vector<std::string>> rows = {
      {"2026-03-01", "Оплата по счёту № 14 от ТОО «Алтын» за поставку товаров", "185 000 ₸"},
      {"2026-03-02", "Аренда", "1 ₸"}};
  for (const int wide : {-1, 1}) {
    ShownTable shown(fixture.window(), rows, wide, 1000);
    qtui::PageTable& table = *shown.table;
    const QList<int> preferred = table.preferred_widths();
    const int asked = std::accumulate(preferred.begin(), preferred.end(), 0);
    int spared = 0;
    for (int width = 100; width <= 1000; width += 9) {
      SCOPED_TRACE("wide " + std::to_string(wide) + ", width " + std::to_string(width));
      shown.holder.resize(width, 600);
      testing::settle();
      testing::settle();
      const int room = table.viewport()->width();
      ASSERT_EQ(shown.column_sum(), room);
      if (room >= 3 * 34) {
        for (int c = 0; c < 3; ++c) EXPECT_GE(table.columnWidth(c), 34) << c;
      }
      if (room < asked) continue;
      ++spared;
      const int spare = room - asked;
      for (int c = 0; c < 3; ++c) {
        const int share = wide >= 0 ? (c == wide ? spare : 0) : (c == 2 ? spare - 2 * (spare / 3) : spare / 3);
        EXPECT_EQ(table.columnWidth(c), preferred[c] + share) << c;
      }
    }
    EXPECT_GT(spared, 0);
  }
}

TEST(PageTable, EmptyTableIsOneDefaultRowTall) {
  testing::WindowFixture fixture;
  ShownTable shown(fixture.window(), {}, -1, 500);
  EXPECT_EQ(shown.table->rowCount(), 0);
  EXPECT_EQ(shown.table->height(), shown.expected_height(28));
  EXPECT_EQ(shown.table->sizeHint(), QSize(240, shown.table->height()));
  EXPECT_EQ(shown.table->minimumSizeHint(), QSize(32, shown.table->height()));
}

TEST(PageTable, ToolTipsShowTheCellTextLiterally) {
  testing::WindowFixture fixture;
  const std::string texts[] = {"<b>Оплата</b> & <img src='x'>", "Первая\n<i>вторая</i>", "A &amp; B", "Два  пробела\tи табуляция"};
  std::vector<std::vector<std::string>> rows;
  for (const std::string& text : texts) rows.push_back({"2026-03-01", text, "1 ₸"});
  std::unique_ptr<qtui::PageTable> table(qtui::make_table(fixture.window(), {"a", "b", "c"}, rows, 1));
  for (int r = 0; r < table->rowCount(); ++r) {
    const QString tip = table->item(r, 1)->toolTip();
    EXPECT_EQ(table->item(r, 1)->text(), qtui::qstr(texts[r]));
    // Shown as rich text, the tip reads exactly the cell's text.
    ASSERT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
    QTextDocument document;
    document.setHtml(tip);
    EXPECT_EQ(document.toPlainText(), qtui::qstr(texts[r])) << tip.toStdString();
  }
}

TEST(PageTable, ManyChangesInOneTurnCostOneFit) {
  testing::WindowFixture fixture;
  std::vector<std::vector<std::string>> rows(20, {"2026-03-01", "Назначение", "1 ₸"});
  ShownTable shown(fixture.window(), rows, 1, 700);
  const int before = shown.table->fit_count();
  for (int r = 0; r < 20; ++r) shown.table->item(r, 1)->setText(QString::fromUtf8("Новое назначение платежа номер %1").arg(r));
  EXPECT_EQ(shown.table->fit_count(), before);
  testing::settle();
  EXPECT_EQ(shown.table->fit_count(), before + 1);
  EXPECT_EQ(shown.column_sum(), shown.table->viewport()->width());
}

TEST(PageTable, TextsInColumnsWideEnoughStayOnOneLineInRowsOfTheDefaultHeight) {
  testing::WindowFixture fixture;
  // Texts of many widths, so that a column a fraction of a pixel short of one shows.
  std::vector<std::vector<std::string>> rows;
  const char* const points[] = {"Магазин на Толе би", "Kaspi QR · Магазин на Толе би", "Наличные · Точка 12",
                                "Склад", "Офис на Абая, 150"};
  for (int i = 0; i < 15; ++i)
    rows.push_back({qtui::money_text(json(1234567 * (i + 1) + 2200000 * (i % 3))), points[i % 5],
                    "2026-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)});
  // The test's font and the program's.
  for (const QFont& font : {QFont(), QFont(QStringLiteral("Segoe UI"), 10)}) {
    SCOPED_TRACE(font.toString().toStdString());
    // The dates take the spare width: amounts and points get just the width they asked for.
    ShownTable shown(fixture.window(), rows, 2, 1000, font);
    qtui::PageTable& table = *shown.table;
    // Amounts to the right, as the pages set them, and a check box in some rows, as the import page ticks them.
    for (int r = 0; r < table.rowCount(); ++r) {
      table.item(r, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (r % 3 == 0) table.item(r, 0)->setCheckState(Qt::Checked);
    }
    testing::settle();
    ASSERT_GE(shown.column_sum(), std::accumulate(table.preferred_widths().begin(), table.preferred_widths().end(), 0));
    const QImage image = table.viewport()->grab().toImage();
    for (int r = 0; r < table.rowCount(); ++r) {
      EXPECT_EQ(table.rowHeight(r), 28) << r;
      for (int c = 0; c < table.columnCount(); ++c)
        EXPECT_EQ(cell_ink(image, table, r, c).lines, 1) << table.item(r, c)->text().toStdString();
    }
  }
}

TEST(PageTable, JournalRowsAreAsTallAsTheirWrappedTexts) {
  testing::WindowFixture fixture;
  fixture.app().write("profile", {{"name", "ИП Сапарова А. К."}, {"point", "Магазин на Толе би"}});
  fixture.app().write("operation", {{"kind", "expense"},
                                    {"amount", "42500,50"},
                                    {"date", testing::day_of_this_month(1)},
                                    {"account", "cash"},
                                    {"channel", "cash"},
                                    {"description", "Аренда"}});
  qtui::Window& window = fixture.window();
  window.resize(940, 620);
  window.show();
  // A statement of this month read from a file: its operations carry the file's name.
  testing::TemporaryFolder files;
  const std::string month = today().substr(5, 2) + "." + today().substr(0, 4);
  std::string statement = "Дата операции;Дебет;Кредит;Назначение платежа;Номер документа\r\n";
  for (int i = 0; i < 3; ++i)
    statement += "01." + month + ";;1425" + std::to_string(i) + "0,50;Выплата Kaspi Pay за 01." + month + " № " +
                 std::to_string(i) + ";" +
                 std::to_string(70 + i) + "\r\n";
  const auto path = files.path() / "kaspi-statement.csv";
  testing::write_file(path, statement);
  window.show_page(1);
  qtui::load_import_file(window, path);
  testing::settle();
  testing::click(*window.page, "importCommit", "");
  testing::settle();
  ASSERT_EQ(window.current_page(), 2);

  for (const int width : {940, 1260}) {
    SCOPED_TRACE(width);
    window.resize(width, 620);
    testing::settle();
    testing::settle();
    auto* table = testing::find<qtui::PageTable>(*window.page, "journalTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 4);
    const double line = QFontMetricsF(table->font()).height();
    const QImage image = table->viewport()->grab().toImage();
    int wrapped = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
      int lines = 1;
      for (int c = 0; c < table->columnCount(); ++c) {
        const CellInk ink = cell_ink(image, *table, r, c);
        const std::string text = table->item(r, c)->text().toStdString();
        ASSERT_GE(ink.lines, 1) << text;
        lines = std::max(lines, ink.lines);
        if (ink.lines > 1) ++wrapped;
        // Dates and amounts keep to one line: the long texts beside them give way.
        if (c == 0 || c == 1 || c == 5) {
          EXPECT_EQ(ink.lines, 1) << text;
        }
        // Every line painted whole, clear of the grid lines, with the room of a one-line row.
        EXPECT_GE(ink.above, 2) << text;
        EXPECT_GE(ink.below, 2) << text;
        EXPECT_GE(table->rowHeight(r) - 1, ink.lines * line + 10) << text;
      }
      // A row whose texts each hold on one line keeps the default height.
      if (lines == 1) {
        EXPECT_EQ(table->rowHeight(r), 28) << r;
      }
    }
    // The names of the file and of the point wrap at the narrower width.
    if (width == 940) {
      EXPECT_GT(wrapped, 0);
    }
  }
}

// The headers of a shown table that do not show their whole text: a word wider
// than the column's room, lines taller than the header, or fewer lines painted.
std::vector<std::string> cut_headers(qtui::PageTable& table) {
  const QHeaderView& header = *table.horizontalHeader();
  // The window's style sheet draws the texts at weight 600, pads a section by 7
  // pixels and gives it a 1 pixel border on the right.
  QFont font = header.font();
  font.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(font);
  const QImage image = header.viewport()->grab().toImage();
  std::vector<std::string> cut;
  for (int c = 0; c < table.columnCount(); ++c) {
    const QString text = table.horizontalHeaderItem(c) != nullptr ? table.horizontalHeaderItem(c)->text() : QString();
    if (text.isEmpty()) continue;
    const int room = table.columnWidth(c) - 15;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      if (metrics.horizontalAdvance(word) > room) cut.push_back("word wider than its column: " + text.toStdString());
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(room);
      ++lines;
    }
    layout.endLayout();
    if (lines * metrics.lineSpacing() + 14 > header.height()) cut.push_back("lower than the header: " + text.toStdString());
    const int left = header.sectionViewportPosition(c) + 7;
    if (painted_lines(image, left, left + room) != lines)
      cut.push_back("painted on other lines than " + std::to_string(lines) + ": " + text.toStdString());
  }
  return cut;
}

TEST(PageTable, EveryHeaderOfEveryPageShowsItsWholeTextInFourLanguages) {
  testing::WindowFixture fixture;
  testing::write_small_book(fixture.app());
  testing::TemporaryFolder files;
  qtui::Window& window = fixture.window();
  window.resize(1260, 850);
  window.show();
  struct Restore {
    ~Restore() { i18n::set_current_language(0); }
  } restore;
  const auto statement = files.path() / "statement.csv";
  testing::write_file(statement, testing::bank_csv(3));
  int tables = 0;
  for (int language = 0; language < 4; ++language) {
    i18n::set_current_language(language);
    for (int page = 0; page < 6; ++page) {
      window.show_page(page);
      if (page == 1) qtui::load_import_file(window, statement);
      testing::settle();
      testing::settle();
      for (qtui::PageTable* table : window.page->findChildren<qtui::PageTable*>()) {
        if (!table->isVisible()) continue;
        ++tables;
        EXPECT_EQ(cut_headers(*table), std::vector<std::string>())
            << "page " << page << ", language " << language << ", table " << table->accessibleName().toStdString();
      }
    }
  }
  // The pages' tables were all looked at: at least one on each page but the overview.
  EXPECT_GE(tables, 4 * 5);
}

// Amounts, dates, months and rates as the pages write them.
bool is_figure_text(const QString& text) {
  static const QRegularExpression figure(QString::fromUtf8(
      "^(-?\\d{1,3}( \\d{3})*(,\\d\\d)? ₸|\\d{4}-\\d\\d(-\\d\\d)?|\\d\\d\\.\\d\\d\\.\\d{4}|\\d+(\\.\\d+)? %)$"));
  return figure.match(text).hasMatch();
}

// The figures of a shown table that do not stand on one line: a column whose
// room is narrower than the figure's text, or a cell painted on more lines.
std::vector<std::string> broken_figures(qtui::PageTable& table, bool paint) {
  std::vector<std::string> broken;
  const QImage image = paint ? table.viewport()->grab().toImage() : QImage();
  for (int r = 0; r < table.rowCount(); ++r) {
    for (int c = 0; c < table.columnCount(); ++c) {
      const QTableWidgetItem* cell = table.item(r, c);
      if (cell == nullptr || !is_figure_text(cell->text())) continue;
      const QString header = table.horizontalHeaderItem(c) != nullptr ? table.horizontalHeaderItem(c)->text() : QString();
      const std::string where = cell->text().toStdString() + " under \"" + header.toStdString() + "\" (" +
                                std::to_string(table.columnWidth(c)) + " px)";
      // The cell's text loses its insets of 6 on either side and the grid line.
      const double room = table.columnWidth(c) - 13;
      if (QFontMetricsF(table.font()).horizontalAdvance(cell->text()) > room) broken.push_back("narrower: " + where);
      if (paint && cell_ink(image, table, r, c).lines != 1) broken.push_back("painted on more lines: " + where);
    }
  }
  return broken;
}

// An amount or a date never breaks, however long the headers above it: they
// wrap between their words first. The proprietor's payments of a year on the
// tax page, from the smallest window to a wide one, and the other pages'
// tables, in the four languages.
TEST(PageTable, FiguresStayOnOneLineAtEveryWindowWidthInFourLanguages) {
  struct Restore {
    QFont font = QApplication::font();
    ~Restore() {
      i18n::set_current_language(0);
      QApplication::setFont(font);
    }
  } restore;
  // The test's font and the program's.
  for (const QFont& font : {restore.font, QFont(QStringLiteral("Segoe UI"), 10)}) {
    SCOPED_TRACE(font.toString().toStdString());
    QApplication::setFont(font);
    i18n::set_current_language(0);
    testing::WindowFixture fixture;
    testing::write_small_book(fixture.app());
    // A large income and a manual base of the proprietor's month: payments of many digits.
    fixture.app().write("operation", {{"kind", "income"},
                                      {"amount", "4875000,55"},
                                      {"date", testing::day_of_this_month(1)},
                                      {"account", "bank"},
                                      {"channel", "bank"},
                                      {"point", "Магазин на Толе би"},
                                      {"description", "Оплата по договору поставки"}});
    fixture.app().write("owner", {{"month", today().substr(0, 7)}, {"base", "1487654,32"}});
    qtui::Window& window = fixture.window();
    window.resize(1260, 850);
    window.show();
    // A year: twelve months of payments, and a page taller than the window.
    testing::click(window, "", "Год");
    std::vector<int> widths = {1200, 1260};
    for (int width = 940; width <= 1920; width += 35) widths.push_back(width);
    int checked = 0;
    for (int language = 0; language < 4; ++language) {
      i18n::set_current_language(language);
      for (int page = 2; page < 6; ++page) {
        window.show_page(page);
        // The tax page at every width; the others at the smallest and the usual one.
        const std::vector<int> page_widths = page == 4 ? widths : std::vector<int>{940, 1260};
        for (const int width : page_widths) {
          window.resize(width, 850);
          testing::settle();
          testing::settle();
          const bool paint = width == 940 || width == 1200 || width == 1260;
          for (qtui::PageTable* table : window.page->findChildren<qtui::PageTable*>()) {
            if (!table->isVisible()) continue;
            EXPECT_EQ(broken_figures(*table, paint), std::vector<std::string>())
                << "page " << page << ", language " << language << ", window " << width << ", table "
                << table->accessibleName().toStdString();
            ++checked;
          }
        }
      }
      // In English the payments table's headers are long: they wrap, the amounts keep their line.
      if (language == 2) {
        window.show_page(4);
        window.resize(1200, 850);
        testing::settle();
        testing::settle();
        auto* payments = testing::find<qtui::PageTable>(*window.page, "ownerPayments");
        ASSERT_NE(payments, nullptr);
        EXPECT_EQ(payments->rowCount(), 12);
        EXPECT_EQ(cut_headers(*payments), std::vector<std::string>());
      }
    }
    EXPECT_GT(checked, 4 * 30);
  }
}

}  // namespace
}  // namespace soleprop
