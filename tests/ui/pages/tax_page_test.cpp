/*
 * Tests page 4: filing deadlines, the tax of the period in total and by point, the monthly
 * payments and the buttons that open the forms. Tables are found by their first header and turned
 * into rows of text, which are compared with literals or with the window's snapshot. Showing
 * another period redraws the page, so tables are looked up again. The dates of the period drive
 * the page: its end picks the half-year and the quarter, its months give the rows of payments.
 */
#include "ui/pages/tax_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>

#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using testing::PageWindow;

// The page table whose first header is `header`.
QTableWidget* table_headed(QWidget* page, const char* header) {
  for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
    // The header item can be null in a table without header texts; such a table is passed over.
    const QTableWidgetItem* item = table->horizontalHeaderItem(0);
    if (item != nullptr && item->text() == qtui::tr(header)) return table;
  }
  return nullptr;
}

std::vector<std::vector<std::string>> cells(const QTableWidget* table) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < table->rowCount(); ++row) {
    rows.emplace_back();
    for (int column = 0; column < table->columnCount(); ++column) {
      const QTableWidgetItem* item = table->item(row, column);
      // An absent item becomes an empty string, so the later columns keep their places in the row.
      rows.back().push_back(item != nullptr ? item->text().toStdString() : "");
    }
  }
  return rows;
}

TEST(TaxPage, DeadlinesOfTheQuarterShownAndTheCalendarLinkCopied) {
  PageWindow fixture;
  fixture.show(4, "2026-01-01", "2026-03-31");
  QTableWidget* deadlines = table_headed(fixture.page(), "Обязательство");
  ASSERT_NE(deadlines, nullptr);
  // March 31 lies in half-year 1 and quarter 1. The expected dates fit a 15th that moves off a
  // weekend: 15.08.2026 is a Saturday, so Monday the 17th, while 15.05.2026 is a Friday and stays.
  EXPECT_EQ(cells(deadlines), (std::vector<std::vector<std::string>>{{"Сдать 910.00", "17.08.2026"},
                                                                     {"Уплатить ИПН по 910.00", "25.08.2026"},
                                                                     {"Сдать 200.00 при наличии основания",
                                                                      "15.05.2026"}}));
  EXPECT_EQ(deadlines->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

  // The end of the period decides: a period reaching into the third quarter is the second half-year.
  fixture.show(4, "2026-06-01", "2026-08-31");
  deadlines = table_headed(fixture.page(), "Обязательство");
  ASSERT_NE(deadlines, nullptr);
  EXPECT_EQ(cells(deadlines)[0][1], "15.02.2027");
  EXPECT_EQ(cells(deadlines)[1][1], "25.02.2027");
  // Quarter 3 of the end date; 15.11.2026 is a Sunday, hence the 16th.
  EXPECT_EQ(cells(deadlines)[2][1], "16.11.2026");

  // Emptied first, so that a link left by something else cannot satisfy the check.
  QGuiApplication::clipboard()->clear();
  testing::click(fixture.page(), "Скопировать ссылку на календарь");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), qtui::tax_calendar_link);
  EXPECT_EQ(testing::child<QLabel>(&fixture.window(), "message")->text().toStdString(),
            "Ссылка на календарь Минфина скопирована.");
}

// Month ends on both sides of the borders: June still gives half 1 and quarter 2, July already
// half 2 and quarter 3.
TEST(TaxPage, PeriodsOfTheEndDate) {
  for (const auto& [end, half, quarter] : {std::tuple{"2026-01-31", 1, 1},
                                           {"2026-06-30", 1, 2},
                                           {"2026-07-31", 2, 3},
                                           {"2026-12-31", 2, 4}}) {
    EXPECT_EQ(qtui::half_year_of(end), half) << end;
    EXPECT_EQ(qtui::quarter_of(end), quarter) << end;
  }
}

TEST(TaxPage, RateTexts) {
  EXPECT_EQ(qtui::rate_text("4"), "4 %");
  EXPECT_EQ(qtui::rate_text(4), "4 %");
  EXPECT_EQ(qtui::rate_text(3.5), "3.5 %");
  // A sales point's own rate is stored with its hundredths.
  EXPECT_EQ(qtui::rate_text("2.00"), "2 %");
  // Only the zeros at the end of the fraction go: "2.50" becomes 2.5, while "10" on the next line
  // keeps its zero.
  EXPECT_EQ(qtui::rate_text("2.50"), "2.5 %");
  EXPECT_EQ(qtui::rate_text("10"), "10 %");
  // A value that is neither text nor a number gives a dash instead of an error.
  EXPECT_EQ(qtui::rate_text(nullptr), "—");
  EXPECT_EQ(qtui::rate_text(json::object()), "—");
}

TEST(TaxPage, TaxOfThePeriodByPointWithWarnings) {
  PageWindow fixture;
  // Names the main point, to which the first operation below is counted because it has no point of
  // its own.
  fixture.app().write("profile", {{"point", "Рынок"}, {"rules_url", testing::closed_rules_url}});
  fixture.app().write("operation", {{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}});
  fixture.app().write("operation", {{"kind", "income"}, {"amount", "500"}, {"date", "2026-02-11"}, {"point", "Склад"}});
  // An operation of unknown kind is not income: the total below is 1000 + 500 = 1500, without the
  // 7.
  fixture.app().write("operation", {{"kind", "unknown"}, {"amount", "7"}, {"date", "2026-02-12"}});
  fixture.show(4, "2026-01-01", "2026-06-30");

  QTableWidget* tax = table_headed(fixture.page(), "Показатель");
  ASSERT_NE(tax, nullptr);
  const auto tax_cells = cells(tax);
  // Asserted, not just expected, because the lines below index row 4.
  ASSERT_EQ(tax_cells.size(), 5u);
  EXPECT_EQ(tax_cells[0], (std::vector<std::string>{"Доход СНР за выбранные даты", "1 500 ₸"}));
  EXPECT_EQ(tax_cells[4][0], "Ставка профиля");
  // Compared with the snapshot's rate rather than a literal, so a new rates package does not break
  // the test.
  EXPECT_EQ(tax_cells[4][1], qtui::rate_text(fixture.window().snapshot["rules"]["snr"]));

  QTableWidget* points = table_headed(fixture.page(), "Место");
  ASSERT_NE(points, nullptr);
  std::vector<std::string> places;
  for (const auto& row : cells(points)) places.push_back(row[0]);
  // An operation without a point is the main point of the requisites.
  EXPECT_EQ(places, (std::vector<std::string>{"Рынок", "Склад"}));
  EXPECT_TRUE(testing::has_label(fixture.page(), "Расчёт по точкам"));

  std::vector<std::string> warnings;
  for (QLabel* label : fixture.page()->findChildren<QLabel*>("warning")) warnings.push_back(label->text().toStdString());
  std::vector<std::string> expected;
  // The order matters: the snapshot's errors come first, then the warnings of the tax calculation.
  for (const json& line : fixture.window().snapshot["errors"]) expected.push_back(line);
  for (const json& line : fixture.window().snapshot["tax"]["warnings"]) expected.push_back(line);
  EXPECT_EQ(warnings, expected);
}

TEST(TaxPage, AnEmptyPeriodShowsNoPointsButThePaymentsTable) {
  PageWindow fixture;
  fixture.show(4, "2026-03-01", "2026-04-30");
  EXPECT_EQ(table_headed(fixture.page(), "Место"), nullptr);
  EXPECT_FALSE(testing::has_label(fixture.page(), "Расчёт по точкам"));
  QTableWidget* payments = table_headed(fixture.page(), "Месяц");
  ASSERT_NE(payments, nullptr);
  EXPECT_EQ(payments->accessibleName().toStdString(), "Социальные платежи ИП");
  // The payments have a row for each month of the period, even with no operations: March and April
  // make 2.
  ASSERT_EQ(payments->rowCount(), 2);
  EXPECT_EQ(payments->item(0, 0)->text().toStdString(), "2026-03");
  // Two months and none chosen: the button asks for a month.
  testing::click(fixture.page(), "Настроить платежи месяца");
  EXPECT_EQ(testing::child<QLabel>(&fixture.window(), "message")->text().toStdString(), "Выберите месяц в таблице.");
}

// With a single row there is nothing to choose between, so the button opens that month without a
// selection.
TEST(TaxPage, TheOnlyMonthOpensWithoutAChoice) {
  PageWindow fixture;
  fixture.show(4, "2026-03-01", "2026-03-31");
  std::string title;
  testing::answer_modal([&](QWidget* dialog) {
    title = dialog->windowTitle().toStdString();
    dialog->close();
  });
  testing::click(fixture.page(), "Настроить платежи месяца");
  EXPECT_EQ(title, "Платежи ИП · 2026-03");
}

// A failure after the dialog of a double-clicked month is shown in the warning box,
// not passed into the event loop.
TEST(TaxPage, TheDoubleClickedMonthRunsGuarded) {
  PageWindow fixture;
  fixture.show(4, "2026-03-01", "2026-03-31");
  QTableWidget* payments = table_headed(fixture.page(), "Месяц");
  ASSERT_NE(payments, nullptr);
  // Set after the page was drawn, so the table still shows March. February 30 does not exist,
  // which makes the date check fail at the refresh.
  fixture.window().period_start = "2026-02-30";  // the refresh after the save fails
  std::string title;
  std::string warning;
  testing::answer_modal([&](QWidget* dialog) {
    title = dialog->windowTitle().toStdString();
    // Armed before Save is pressed, with the dialog passed as the current modal; otherwise the
    // callback could take the open dialog itself for the warning box.
    testing::answer_modal(
        [&](QWidget* box) {
          warning = testing::message_text(box);
          box->close();
        },
        dialog);
    testing::click(dialog, "Сохранить");
  });
  testing::double_click_row(payments, 0);
  // Lets pending events run before the captured texts are compared.
  QTest::qWait(50);
  EXPECT_EQ(title, "Платежи ИП · 2026-03");
  EXPECT_EQ(warning, "Укажите действительную дату.");
  // The month was stored before the refresh failed, so the failure does not undo the save.
  EXPECT_TRUE(fixture.settings()["owner"].contains("2026-03"));
}

TEST(TaxPage, FormButtonsOpenTheDeclarationOfThePeriodEnd) {
  PageWindow fixture;
  fixture.show(4, "2026-01-01", "2026-08-31");
  // An end of August 31 gives half-year 2 for form 910.00 and quarter 3 for form 200.00, so the
  // two buttons must open with different periods.
  for (const auto& [text, title, period] : {std::tuple{"Форма 910.00", "Форма 910.00", "2"},
                                            {"Форма 200.00", "Форма 200.00", "3"}}) {
    std::string shown_title;
    std::string shown_period;
    // Armed anew on each pass, because one callback answers one dialog.
    testing::answer_modal([&](QWidget* dialog) {
      shown_title = dialog->windowTitle().toStdString();
      shown_period = testing::text_of(dialog, "period");
      dialog->close();
    });
    testing::click(fixture.page(), text);
    EXPECT_EQ(shown_title, title);
    EXPECT_EQ(shown_period, period);
  }
}

}  // namespace
}  // namespace soleprop
