// The overview page, built from the book's own snapshot and from snapshots
// made for one case each.
#include <gtest/gtest.h>

#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cstdint>
#include <limits>

#include "core/text_functions.h"
#include "ui/main_window.h"
#include "ui/widget_kit.h"
#include "window_fixture.h"

namespace soleprop {
namespace {

// Keeps the order in which find_all returns the labels; the tests compare whole lists, so a
// missing, extra or misplaced label fails.
QStringList texts_of(const QWidget& page, const char* name) {
  QStringList texts;
  for (QLabel* label : testing::find_all<QLabel>(page, name)) texts << label->text();
  return texts;
}

// Values come in the order of the page's children, which the breakdown test relies on to tell the
// lines apart.
QList<int> bar_values(const QWidget& page) {
  QList<int> values;
  for (QProgressBar* bar : page.findChildren<QProgressBar*>()) values << bar->value();
  return values;
}

bool has_label(const QWidget& page, const char* text) { return testing::find<QLabel>(page, "", text) != nullptr; }

// Shows the overview of a snapshot made for the test, over the window's period.
void show_snapshot(qtui::Window& window, json snapshot) {
  // The snapshot goes straight into the window and not through the book, so it may hold just the
  // keys a case needs. Read window.page again after this call, as the tests do, since the page has
  // been rebuilt.
  window.snapshot = std::move(snapshot);
  window.rebuild_page();
}

// The movement date and the date are the same day, and the description carries the id, so a table
// row can be recognised: id 20 reads "операция 20". Amounts are in hundredths, so 1000 stands for
// 10,00 ₸.
json operation(std::int64_t id, const std::string& movement, const char* kind, std::int64_t amount) {
  return {{"id", id}, {"movement", movement}, {"date", movement}, {"kind", kind}, {"amount", amount},
          {"description", "операция " + std::to_string(id)}};
}

TEST(OverviewPage, AnEmptyPeriodShowsTheCardsWithoutWarningBalancesOrTable) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const QWidget& page = *window.page;
  EXPECT_TRUE(texts_of(page, "warning").isEmpty());
  // The proprietor's own payments of the month may make an empty month a loss.
  const bool loss = window.snapshot.at("profits").at("profit").get<std::int64_t>() < 0;
  // Which card to expect follows the sign of the snapshot's own profit, and the other card must
  // then be absent.
  auto* profit = testing::find<QFrame>(page, loss ? "lossCard" : "profitCard");
  ASSERT_NE(profit, nullptr);
  EXPECT_EQ(testing::find(page, loss ? "profitCard" : "lossCard"), nullptr);
  EXPECT_NE(testing::find<QLabel>(*profit, "", loss ? "Убыток" : "Чистая прибыль"), nullptr);
  EXPECT_NE(testing::find<QLabel>(*profit, "caption", "За выбранные даты"), nullptr);
  EXPECT_EQ(testing::find_all<QLabel>(page, "bigValue").size(), 3);
  EXPECT_EQ(texts_of(page, "caption"),
            (QStringList{"За выбранные даты", "После возвратов", "С зарплатой, налогом и взносами",
                         "Изменение за выбранные даты"}));
  EXPECT_FALSE(has_label(page, "Остаток на счёте"));
  EXPECT_FALSE(has_label(page, "Остаток наличных"));
  EXPECT_NE(testing::find<QLabel>(page, "muted", "Загрузите выписки Kaspi или добавьте операцию."), nullptr);
  EXPECT_EQ(page.findChild<QTableWidget*>(), nullptr);
  // The default of -1 makes a page without bars fail here instead of passing as a zero.
  EXPECT_EQ(bar_values(page).value(0, -1), 0);
  EXPECT_EQ(page.findChildren<QProgressBar*>().front()->objectName(), QStringLiteral("revenue"));

  // A missing profit shows a dash, never a zero; a profit of zero is no loss.
  show_snapshot(window, json::object());
  EXPECT_EQ(texts_of(*window.page, "bigValue"), (QStringList{"—", "—", "—"}));
  EXPECT_NE(testing::find(*window.page, "profitCard"), nullptr);
  // Zero sits on the boundary: the loss card is for a profit strictly below it.
  show_snapshot(window, {{"profits", {{"profit", 0}}}});
  EXPECT_NE(testing::find<QLabel>(*testing::find(*window.page, "profitCard"), "", "Чистая прибыль"), nullptr);
}

TEST(OverviewPage, TheBooksOwnPeriodShowsItsFiguresAndNewestOperations) {
  testing::WindowFixture fixture;
  // Written before the window is first asked for; no refresh follows, so the window's own snapshot
  // has to contain the book.
  testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  const QWidget& page = *window.page;
  const json& profits = window.snapshot.at("profits");
  const QStringList values = texts_of(page, "bigValue");
  ASSERT_EQ(values.size(), 3);
  // The expected texts come from the same snapshot through money_text, so these lines check which
  // figure stands in which card.
  EXPECT_EQ(values[0], QString::fromStdString(qtui::money_text(profits.at("profit"))));
  EXPECT_EQ(values[1], QString::fromStdString(qtui::money_text(profits.at("income"))));
  EXPECT_EQ(values[2], QString::fromStdString(qtui::money_text(profits.at("expenses_total"))));
  // A literal amount, because a mistake inside money_text would change both sides of the
  // comparisons above alike.
  EXPECT_EQ(values[1], QStringLiteral("227 500,50 ₸"));

  auto* table = page.findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 4);
  EXPECT_EQ(table->columnCount(), 4);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Операция"));
  // The snapshot lists the newest operation first, and the table is expected to keep that order.
  const json& newest = window.snapshot.at("operations").at(0);
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(newest.at("movement").get<std::string>()));
  EXPECT_EQ(table->item(0, 1)->text(), QString::fromStdString(newest.at("description").get<std::string>()));
  EXPECT_EQ(table->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  QStringList kinds;
  for (int row = 0; row < table->rowCount(); ++row) kinds << table->item(row, 2)->text();
  EXPECT_TRUE(kinds.contains(QStringLiteral("Комиссия"))) << kinds.join(", ").toStdString();
}

TEST(OverviewPage, ReviewErrorsAndWarningsMakeTheFiguresPreliminary) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  // The period's first day puts the made operations inside the period, where the page takes them
  // into account.
  const std::string day = window.period_start;
  json operations = json::array();
  // Ids run from 20 down to 14, and the unknown operation with id 3 follows as the eighth. The
  // table shows six rows, ids 20 to 15, so the unknown one is never visible in it.
  for (int i = 0; i < 7; ++i) operations.push_back(operation(20 - i, day, "income", 1000));
  operations.push_back(operation(3, day, "unknown", 500));
  const json base = {{"profits", {{"profit", 6500}, {"warnings", json::array()}}},
                     {"operations", operations},
                     {"errors", json::array()},
                     {"kinds", {{"income", "Доход"}, {"unknown", "Не определено"}}}};

  struct Case {
    const char* what;
    json change;
    const char* warning;
  };
  // The error and warning cases keep the unknown operation in the list, so they also show that an
  // error or a profit warning is displayed in place of the review text. In the last case the first
  // error wins over both the second error and the warning.
  const Case cases[] = {
      {"an unknown kind beyond the six rows", json::object(), "Есть операции на проверке. Прибыль и налог предварительные."},
      {"an unmatched POS credit", {{"unmatched", {20}}}, "Есть операции на проверке. Прибыль и налог предварительные."},
      {"a calculation error", {{"errors", {"Ошибка расчёта зарплаты"}}}, "Ошибка расчёта зарплаты"},
      {"a profit warning", {{"profits", {{"profit", 6500}, {"warnings", {"Нет ставки для точки"}}}}}, "Нет ставки для точки"},
      {"an error before a warning",
       {{"errors", {"Первая ошибка", "Вторая"}}, {"profits", {{"warnings", {"Предупреждение"}}}}},
       "Первая ошибка"}};
  for (const Case& c : cases) {
    json snapshot = base;
    // A merge patch merges objects but replaces arrays whole: in the last case profits keeps its
    // profit of 6500 while its empty warnings list gives way to the new one.
    snapshot.merge_patch(c.change);
    // Index 7 is the unknown operation. Without it, the unmatched id 20 is the one reason left for
    // the review text.
    if (std::string(c.what) == "an unmatched POS credit") snapshot["operations"].erase(7);
    show_snapshot(window, snapshot);
    // The whole list is compared, so a second warning beside the expected one fails too.
    EXPECT_EQ(texts_of(*window.page, "warning"), QStringList{QString::fromUtf8(c.warning)}) << c.what;
    EXPECT_NE(testing::find<QLabel>(*window.page, "caption", "Предварительный расчёт"), nullptr) << c.what;
    auto* table = window.page->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    // The list holds eight operations, or seven after the erase above, so six rows show the
    // table's limit and not the end of the data.
    EXPECT_EQ(table->rowCount(), 6) << c.what;
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("операция 20"));
    EXPECT_EQ(table->item(5, 1)->text(), QStringLiteral("операция 15"));
  }
}

// A long view's operations are all looked through: one waiting for review
// far down the list makes the figures preliminary, one moved outside the
// period or a bank repeat does not.
TEST(OverviewPage, AnOperationFarDownALongListStillWaitsForReview) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const std::string day = window.period_start;
  json operations = json::array();
  // Ids fall from 30000 at place 0 to 10001 at place 19,999, far more operations than the
  // overview's table shows.
  for (int i = 0; i < 20'000; ++i) operations.push_back(operation(30'000 - i, day, "income", 1000));
  const json base = {{"profits", {{"profit", 1000}, {"warnings", json::array()}}},
                     {"operations", operations},
                     {"errors", json::array()},
                     {"kinds", {{"income", "Доход"}}}};
  const QStringList review{QStringLiteral("Есть операции на проверке. Прибыль и налог предварительные.")};
  struct Case {
    const char* what;
    std::size_t place;
    json change;
    bool waits;
  };
  // The last two cases have an unknown kind as well, so it is the date outside the period or the
  // repeat flag that keeps them from asking for review.
  const Case cases[] = {{"an unknown kind", 15'000, {{"kind", "unknown"}}, true},
                        {"the last one unknown", 19'999, {{"kind", "unknown"}}, true},
                        {"an unmatched credit", 9'000, json::object(), true},
                        {"an unknown kind moved later", 15'000, {{"kind", "unknown"}, {"movement", "2099-01-01"}}, false},
                        {"an unknown bank repeat", 15'000, {{"kind", "unknown"}, {"bank_repeat", true}}, false}};
  for (const Case& c : cases) {
    json snapshot = base;
    // Changes one operation in place and leaves its other fields alone; every other operation
    // stays an ordinary income.
    snapshot["operations"][c.place].merge_patch(c.change);
    // The list names operations by id, not by place: place 9,000 holds id 21000. Its kind stays
    // income, so the list alone causes the warning.
    if (std::string(c.what) == "an unmatched credit") snapshot["unmatched"] = {snapshot["operations"][c.place]["id"]};
    show_snapshot(window, snapshot);
    EXPECT_EQ(texts_of(*window.page, "warning"), c.waits ? review : QStringList()) << c.what;
  }
}

TEST(OverviewPage, RepeatedBankCopiesAndOperationsOutsideThePeriodAreLeftOut) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  json repeat = operation(9, window.period_start, "unknown", 700);
  repeat["bank_repeat"] = true;
  // The three operations to be left out, one after the period, one before it and one repeat, all
  // have an unknown kind. If any of them were counted, the review warning would appear, so the
  // empty warning list and the single row check the same rule from two sides.
  const json snapshot = {{"operations",
                          {operation(8, "2099-01-01", "unknown", 100), repeat,
                           operation(7, window.period_start, "income", 300), operation(6, "2000-01-01", "unknown", 5)}},
                         {"profits", {{"profit", -250}}},
                         {"balances", {{"bank", nullptr}, {"cash", 0}}}};
  show_snapshot(window, snapshot);
  const QWidget& page = *window.page;
  EXPECT_TRUE(texts_of(page, "warning").isEmpty());
  auto* table = page.findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("операция 7"));
  // The snapshot has no "kinds" names, so the kind cell stays empty instead of showing the raw
  // "income".
  EXPECT_EQ(table->item(0, 2)->text(), QString());

  // A loss, and the balances once either of them is known.
  auto* loss = testing::find<QFrame>(page, "lossCard");
  ASSERT_NE(loss, nullptr);
  EXPECT_NE(testing::find<QLabel>(*loss, "", "Убыток"), nullptr);
  // -250 hundredths are shown as -2,50 ₸, with the minus sign kept on the loss card.
  EXPECT_EQ(texts_of(*loss, "bigValue"), QStringList{QStringLiteral("-2,50 ₸")});
  // The bank balance is null and the cash balance is 0: zero counts as known, and one known
  // balance is enough for both labels to appear.
  EXPECT_TRUE(has_label(page, "Остаток на счёте"));
  EXPECT_TRUE(has_label(page, "Остаток наличных"));
}

TEST(OverviewPage, BreakdownBarsAreShareOfTheLargestLineUpToTheSixtyFourBitLimits) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    json profits;
    QList<int> bars;
  };
  // The bars stand for income, expenses, payroll, owner and tax in that order, each the line's
  // absolute amount in thousandths of the largest one, rounded down. With 100000 and -40000 the
  // second bar is 40000 * 1000 / 100000 = 400; with 3, -2 and 1 the bars are 1000, 666 and 333.
  // When every line is zero there is nothing to divide by, and the bars stay at 0. At the limits,
  // the absolute value of min is one more than max, so income gets 999 and not 1000; neither that
  // absolute value nor max * 1000 fits in 64 signed bits. Text, null and missing amounts give 0.
  const Case cases[] = {
      {{{"income", 100000}, {"expenses", -40000}, {"payroll", 0}, {"owner", 0}, {"tax", 0}}, {1000, 400, 0, 0, 0}},
      {{{"income", 0}, {"expenses", 0}, {"payroll", 0}, {"owner", 0}, {"tax", 0}}, {0, 0, 0, 0, 0}},
      {{{"income", max}, {"expenses", min}, {"payroll", max / 2}, {"owner", -1}, {"tax", "12"}}, {999, 1000, 499, 0, 0}},
      {{{"income", max}, {"expenses", max - 1}, {"payroll", 1}, {"owner", nullptr}, {"tax", 2.5}}, {1000, 999, 0, 0, 0}},
      {{{"income", 3}, {"expenses", -2}, {"payroll", 1}}, {1000, 666, 333, 0, 0}}};
  for (const Case& c : cases) {
    show_snapshot(window, {{"profits", c.profits}});
    EXPECT_EQ(bar_values(*window.page), c.bars) << c.profits.dump();
    // The values above mean thousandths just as long as the maximum is 1000, so it is checked on
    // each bar.
    for (QProgressBar* bar : window.page->findChildren<QProgressBar*>()) {
      EXPECT_EQ(bar->maximum(), 1000);
      EXPECT_FALSE(bar->isTextVisible());
    }
  }
}

TEST(OverviewPage, ShortcutsOpenTheirPages) {
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  const std::pair<const char*, int> shortcuts[] = {
      {"Загрузить Kaspi", 1}, {"Подготовить формы", 4}, {"Сверить операции", 2}};
  for (const auto& [text, index] : shortcuts) {
    // Each shortcut leaves the overview, so the page is opened again before the next button is
    // looked for.
    window.show_page(0);
    testing::click(*window.page, "", text);
    EXPECT_EQ(window.current_page(), index) << text;
  }
  window.show_page(0);
  auto* add = testing::find<QPushButton>(*window.page, "", "Добавить операцию");
  ASSERT_NE(add, nullptr);
  // A property that was never set reads as false, so this fails for a button that is not marked as
  // primary.
  EXPECT_TRUE(add->property("primary").toBool());
  EXPECT_NE(testing::find<QPushButton>(*window.page, "", "Начислить зарплату"), nullptr);
}

}  // namespace
}  // namespace soleprop
