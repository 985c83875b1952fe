#include "ui/journal_page.h"

#include "import/statement_fixtures.h"
#include "import_journal_fixture.h"
#include "ui/widget_kit.h"
#include "core/json_readers.h"
#include "translation/interface_language.h"
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

namespace soleprop {
namespace {

using testing::click;
using testing::find;
using testing::settle;

class JournalPage : public testing::PagesFixture {
 protected:
  void add(const char* kind, const std::string& movement, const std::string& date, const char* channel,
           const std::string& description) {
    book.app().write("operation", {{"kind", kind},
                                   {"amount", "1000"},
                                   {"movement", movement},
                                   {"date", date},
                                   {"channel", channel},
                                   {"description", description}});
  }

  // Expenses of the bank account on March 1 to `days`, one a day.
  void add_march_expenses(int days) {
    for (int day = 1; day <= days; ++day) {
      const std::string date = "2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
      add("expense", date, date, "bank", "Расход " + std::to_string(day));
    }
  }

  // A POS report of one sale a day on March 1 to `days`, committed: as many reconciliation rows.
  void commit_march_sales(int days) {
    std::string sales = "Дата и время,Тип операции,Сумма операции,Способ оплаты,Торговая точка,Статус,Комиссия\r\n";
    for (int day = 1; day <= days; ++day)
      sales += (day < 10 ? "0" : "") + std::to_string(day) + ".03.2026 10:00,Продажа,1500,Kaspi QR,Магазин 1,Оплачено,0\r\n";
    window();
    commit_file("pos", "pos.csv", sales);
  }

  qtui::Window& march() {
    qtui::Window& w = window(2);
    w.period_start = "2026-03-01";
    w.period_end = "2026-03-31";
    w.refresh();
    settle();
    return w;
  }

  // On the import page: the file of `source` ("bank" or "pos") opened and every row committed.
  void commit_file(const char* source, const std::string& name, const std::string& bytes) {
    qtui::Window& w = book.window();
    w.show_page(1);
    auto* choice = find<QComboBox>(*w.page, "importSource");
    ASSERT_NE(choice, nullptr);
    choice->setCurrentIndex(choice->findData(source));
    open(file(name, bytes));
    click(*w.page, "importCommit", "");
    settle();
  }

  void choose_filter(const char* value) {
    auto* combo = find<QComboBox>(*book.window().page, "operationFilter");
    ASSERT_NE(combo, nullptr);
    testing::in_event_loop([&] { combo->setCurrentIndex(combo->findData(value)); });
    settle();
  }

  std::vector<std::string> column(int index) {
    std::vector<std::string> texts;
    for (const auto& row : testing::cells(table("journalTable"))) texts.push_back(row[static_cast<std::size_t>(index)]);
    return texts;
  }
};

TEST_F(JournalPage, PagesAndFiltersTheOperationsOfThePeriod) {
  add_march_expenses(21);
  add("income", "2026-03-23", "2026-03-23", "cash", "Выручка за день");
  add("unknown", "2026-03-24", "2026-03-24", "bank", "Неизвестный платёж");
  add("expense", "2026-02-27", "2026-03-02", "bank", "Аванс за март");     // recognised in the period
  add("expense", "2026-03-31", "2026-04-02", "bank", "Услуги за апрель");  // moved in the period
  add("expense", "2026-02-10", "2026-02-10", "bank", "Февраль");
  qtui::Window& w = march();

  EXPECT_EQ(muted(0), "Операции 1–12 из 25");
  EXPECT_EQ(table("journalTable")->accessibleName(), "Журнал операций");
  EXPECT_FALSE(testing::shown_button(*w.page, "pageBack"));
  EXPECT_EQ(column(2)[0], "Услуги за апрель");
  EXPECT_EQ(column(3)[1], qtui::tr("Счёт").toStdString());
  click(*w.page, "pageNext", "");
  settle();
  click(*w.page, "pageNext", "");
  settle();
  EXPECT_EQ(muted(0), "Операции 25–25 из 25");
  EXPECT_EQ(column(2), std::vector<std::string>{"Аванс за март"});
  EXPECT_FALSE(testing::shown_button(*w.page, "pageNext"));
  EXPECT_TRUE(testing::shown_button(*w.page, "pageBack"));

  // A new filter starts on its first page.
  choose_filter("cash");
  EXPECT_EQ(w.view_state["operation_page"], 0);
  EXPECT_EQ(muted(0), "Операции 1–1 из 1");
  EXPECT_EQ(column(2), std::vector<std::string>{"Выручка за день"});
  choose_filter("review");
  EXPECT_EQ(column(2), std::vector<std::string>{"Неизвестный платёж"});
  EXPECT_EQ(column(4), std::vector<std::string>{"Уточнить назначение"});  // listed, but no tag
  choose_filter("bank");
  EXPECT_EQ(muted(0), "Операции 1–12 из 24");

  // The filter and the page survive a new period; the page is brought back into range.
  w.view_state["operation_page"] = 9;
  w.period_start = "2026-02-01";
  w.period_end = "2026-02-28";
  w.refresh();
  settle();
  EXPECT_EQ(muted(0), "Операции 1–2 из 2");
  w.period_end = "2026-02-09";
  w.refresh();
  settle();
  EXPECT_EQ(muted(0), "За выбранный период операций нет.");
  EXPECT_EQ(table("journalTable")->rowCount(), 0);
  EXPECT_FALSE(testing::shown_button(*w.page, "pageNext"));
  EXPECT_NE(find<QLabel>(*w.page, "muted", "Зачисления появятся после загрузки выписки и отчёта POS."), nullptr);
}

TEST_F(JournalPage, ReconcilesPosSalesWithTheBankCreditsThatSettleThem) {
  qtui::Window& w = window();
  commit_file("pos", "pos.csv",
              "Дата и время,Тип операции,Сумма операции,Способ оплаты,Торговая точка,Статус,Комиссия\r\n"
              "02.03.2026 10:00,Продажа,1500,Kaspi QR,Магазин 1,Оплачено,-15\r\n"
              "03.03.2026 11:00,Продажа,2000,Kaspi QR,Магазин 1,Оплачено,0\r\n"
              "04.03.2026 12:00,Продажа,700,Kaspi QR,Магазин 1,Оплачено,0\r\n"
              "05.03.2026 13:00,Продажа,900,Kaspi QR,Магазин 1,Оплачено,0\r\n");
  commit_file("bank", "bank.csv",
              "Дата операции;Дебет;Кредит;Назначение платежа;Номер документа\r\n"
              "03.03.2026;;1485,00;Выплата Kaspi Pay за 02.03.2026;71\r\n"
              "04.03.2026;;2000,00;Выплата Kaspi Pay за 03.03.2026;72\r\n"
              "06.03.2026;;800,00;Выплата Kaspi Pay за 05.03.2026;73\r\n");
  ASSERT_EQ(w.current_page(), 2);

  const auto rows = testing::cells(table("reconciliationTable"));
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {"2026-03-02", "Магазин 1", qtui::money_text(150000), qtui::money_text(148500), qtui::money_text(1500),
       "Сверено с удержанием"},
      {"2026-03-03", "Магазин 1", qtui::money_text(200000), qtui::money_text(200000), qtui::money_text(0), "Сверено"},
      {"2026-03-04", "Магазин 1", qtui::money_text(70000), qtui::money_text(0), qtui::money_text(70000),
       "Ожидается зачисление"},
      {"2026-03-05", "Магазин 1", qtui::money_text(90000), qtui::money_text(80000), qtui::money_text(10000),
       "Проверить сумму"},
  };
  EXPECT_EQ(rows, expected);

  // The credit that did not reconcile waits for review, tagged so.
  choose_filter("review");
  EXPECT_EQ(muted(0), "Операции 1–1 из 1");
  EXPECT_EQ(column(4), std::vector<std::string>{qtui::tr("Зачисление от POS").toStdString() + " · на проверке"});
}

TEST_F(JournalPage, KaspisSalesReportNamingTheShopByItsAddressMeetsThePayouts) {
  const std::string shop = "Магазин Абая";
  book.app().write("profile", {{"rules_url", testing::closed_rules_url},
                               {"city", "Алматы"},
                               {"address", "г. Алматы, ул. Абая 1"},
                               {"point", shop}});
  qtui::Window& w = window();
  auto* source = find<QComboBox>(*w.page, "importSource");
  source->setCurrentIndex(source->findData("pos"));
  const std::string march = "01.03.2026 - 31.03.2026";
  open(file("kaspi-sales.xlsx", testing::kaspi_sales_report({{"г. Алматы, ул. Абая 1", "02.03.2026", 5000, 50},
                                                             {"Алматы, Абая, д. 1", "02.03.2026", 12000, 360},
                                                             {"г. Алматы, ул. Абая 1", "03.03.2026", 2500, 25},
                                                             {"г. Алматы, ул. Абая 10", "03.03.2026", 700, 7}},
                                                            march)));
  // The preview names the shop by its name; another house stays as the report names it.
  std::vector<std::string> points;
  for (const auto& row : testing::cells(table("importTable"))) points.push_back(row[6]);
  EXPECT_EQ(points, (std::vector<std::string>{shop, shop, shop, "г. Алматы, ул. Абая 10"}));
  click(*w.page, "importCommit", "");
  settle();
  commit_file("bank", "kaspi-statement.xlsx",
              testing::kaspi_account_statement(
                  {{"03.03.2026", "02.03.2026", 16590}, {"04.03.2026", "03.03.2026", 2475}}, march));
  ASSERT_EQ(w.current_page(), 2);

  const std::vector<std::vector<std::string>> expected = {
      {"2026-03-02", shop, qtui::money_text(1700000), qtui::money_text(1659000), qtui::money_text(41000),
       "Сверено с удержанием"},
      {"2026-03-03", shop, qtui::money_text(250000), qtui::money_text(247500), qtui::money_text(2500),
       "Сверено с удержанием"},
      {"2026-03-03", "г. Алматы, ул. Абая 10", qtui::money_text(70000), qtui::money_text(0), qtui::money_text(70000),
       "Ожидается зачисление"},
  };
  EXPECT_EQ(testing::cells(table("reconciliationTable")), expected);
  // Nothing waits for review, and the journal names the shop on its sales.
  choose_filter("review");
  EXPECT_EQ(muted(0), "За выбранный период операций нет.");
  choose_filter("all");
  const std::vector<std::string> channels = column(3);
  EXPECT_EQ(std::count(channels.begin(), channels.end(), "Карта · " + shop), 3);
}

TEST_F(JournalPage, AFailingRebuildAfterTheFilterChangeIsShownInTheWarningBox) {
  add("expense", "2026-03-02", "2026-03-02", "bank", "Аренда");
  qtui::Window& w = march();
  // A snapshot without its reconciliation: the rebuild after the filter change fails inside the guard.
  w.snapshot.erase("matches");
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  choose_filter("cash");
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(w.view_state["operation_filter"], "cash");

  w.refresh();
  settle();
  w.snapshot.erase("operations");
  seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  choose_filter("all");
  settle();
  EXPECT_TRUE(seen->shown);
}

TEST(JournalRows, PeriodAndLookupRules) {
  EXPECT_TRUE(qtui::in_period("2026-03-01", "2026-03-01", "2026-03-31"));
  EXPECT_TRUE(qtui::in_period("2026-03-31", "2026-03-01", "2026-03-31"));
  EXPECT_FALSE(qtui::in_period("2026-04-01", "2026-03-01", "2026-03-31"));
  EXPECT_FALSE(qtui::in_period("", "", "2026-03-31"));
  const json operations = json::array({{{"id", 4}}, {{"id", 7}, {"n", 1}}, {{"id", 7}, {"n", 2}}});
  EXPECT_EQ((*qtui::find_operation(operations, 7))["n"], 1);
  EXPECT_EQ(qtui::find_operation(operations, 9), operations.end());
}


TEST_F(JournalPage, EnterOpensTheRowsOperationAndTheKeysSaveIt) {
  add("expense", "2026-03-02", "2026-03-02", "bank", "Аренда");
  add("expense", "2026-03-03", "2026-03-03", "bank", "Связь");
  qtui::Window& w = march();
  testing::activate(&w);
  find<QPushButton>(w, "nav", "Операции")->setFocus(Qt::TabFocusReason);
  qtui::PageTable* shown = table("journalTable");
  ASSERT_EQ(testing::tab_until([&](QWidget* f) { return f == shown; }).back(), shown);
  testing::press(Qt::Key_Down);
  const int row = shown->currentRow();
  ASSERT_GE(row, 0);
  const std::string before = shown->item(row, 2)->text().toStdString();

  QString title;
  testing::answer_next_modal([&](QWidget* dialog) {
    title = dialog->windowTitle();
    testing::activate(dialog);
    testing::tab_until([](QWidget* f) { return testing::named(f, "description"); });
    auto* description = testing::field<QLineEdit>(dialog, "description");
    ASSERT_EQ(QApplication::focusWidget(), description);
    QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
    testing::type_text(description, "Аренда за март");
    QTest::keyClick(description, Qt::Key_Return);
  });
  testing::press(Qt::Key_Return);
  EXPECT_EQ(title, "Изменить операцию");
  EXPECT_EQ(status(), "Операция сохранена.");
  // The book has the change, the rebuilt journal shows it, and the keys stay on its row.
  shown = table("journalTable");
  ASSERT_NE(shown, nullptr);
  testing::activate(&w);
  EXPECT_EQ(QApplication::focusWidget(), shown);
  EXPECT_EQ(shown->currentRow(), row);
  EXPECT_EQ(shown->item(row, 2)->text(), "Аренда за март");
  EXPECT_NE(before, "Аренда за март");
  int renamed = 0;
  const json stored = w.app.snapshot("2026-03-01", "2026-03-31");
  for (const json& op : stored.at("operations"))
    renamed += op.value("description", "") == "Аренда за март";
  EXPECT_EQ(renamed, 1);
}

// The keys that move in a table move in it and at its end do nothing: the
// page around the journal stays where it is (PageDown on the last row had
// scrolled the journal and its pager out of sight), and scrolls only as far as
// a row the keys reach must be seen. In two languages, at two window sizes.
TEST_F(JournalPage, KeysInTheJournalStayInIt) {
  struct Restore {
    ~Restore() { i18n::apply_language(0); }
  } restore;
  add_march_expenses(28);
  commit_march_sales(20);
  for (const auto& [language, size] : {std::pair{0, QSize(1280, 720)}, std::pair{1, QSize(1366, 768)}}) {
    SCOPED_TRACE("language " + std::to_string(language));
    qtui::Window& w = march();
    w.set_language(language);
    w.resize(size);
    testing::activate(&w);
    settle();
    QScrollArea* area = nullptr;
    for (auto* candidate : w.findChildren<QScrollArea*>())
      if (candidate->widget() == w.page) area = candidate;
    ASSERT_NE(area, nullptr);
    QScrollBar* page_bar = area->verticalScrollBar();
    qtui::PageTable* journal = table("journalTable");
    ASSERT_NE(journal, nullptr);
    ASSERT_TRUE(testing::settle_until([&] { return page_bar->maximum() > 0; }));
    page_bar->setValue(0);
    QTest::mouseClick(journal->viewport(), Qt::LeftButton, {}, journal->visualRect(journal->model()->index(0, 2)).center());
    ASSERT_TRUE(journal->hasFocus());
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
      QTest::keyClick(journal, key, modifiers);
      settle();
    };
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(journal->currentRow(), 11);
    // The last row is in sight, and the journal's pager with it stays on the page.
    const int at_end = page_bar->value();
    const QRect last = journal->visualRect(journal->model()->index(11, 2));
    const QPoint last_on_page = journal->viewport()->mapTo(area->viewport(), last.bottomLeft());
    EXPECT_LE(last_on_page.y(), area->viewport()->height());
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown}) {
      press(key);
      EXPECT_EQ(journal->currentRow(), 11);
      EXPECT_EQ(page_bar->value(), at_end);
      EXPECT_TRUE(journal->hasFocus());
    }
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(journal->currentRow(), 0);
    const int at_top = page_bar->value();
    EXPECT_LE(at_top, at_end);
    for (const Qt::Key key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home}) {
      press(key);
      EXPECT_EQ(journal->currentRow(), 0);
      EXPECT_EQ(page_bar->value(), at_top);
    }
    // Within the table the keys move as in any table.
    press(Qt::Key_PageDown);
    EXPECT_EQ(journal->currentRow(), 11);
    press(Qt::Key_Up);
    EXPECT_EQ(journal->currentRow(), 10);
  }
}

// The pager's buttons keep their places from page to page: a second click
// where "Дальше" was goes on forward (it had moved right when "Назад" came,
// and the click went back), on the journal and on the import preview, in two
// languages at two window sizes.
TEST_F(JournalPage, ThePagerKeepsItsPlaces) {
  struct Restore {
    ~Restore() { i18n::apply_language(0); }
  } restore;
  add_march_expenses(26);
  for (const auto& [language, size] : {std::pair{0, QSize(1280, 720)}, std::pair{3, QSize(1920, 1080)}}) {
    SCOPED_TRACE("language " + std::to_string(language));
    qtui::Window& w = march();
    w.set_language(language);
    w.resize(size);
    settle();
    for (const char* key : {"operation_page", "import_page"}) {
      SCOPED_TRACE(key);
      const bool journal = std::string(key) == "operation_page";
      if (journal) {
        w.show_page(2);
      } else {
        w.show_page(1);
        open(file("bank.csv", testing::bank_csv(30)));
      }
      w.view_state[key] = 0;
      w.rebuild_page();
      const auto place = [&](const char* name) {
        auto* button = find<QPushButton>(*w.page, name);
        return button != nullptr && !button->isHidden() ? button->mapTo(&w, button->rect().center()) : QPoint(-1, -1);
      };
      // The user clicks once the page has taken its place (its tables fitted, its scroll bar shown).
      const auto settled = [&] {
        QPoint last(-2, -2);
        for (int turn = 0; turn < 20 && place("pageNext") != last; ++turn) {
          last = place("pageNext");
          settle(10);
        }
      };
      settled();
      const QPoint next = place("pageNext");
      ASSERT_NE(next, QPoint(-1, -1));
      // Where "Назад" will stand, its room kept on the first page.
      const auto* back_button = find<QPushButton>(*w.page, "pageBack");
      ASSERT_NE(back_button, nullptr);
      const QPoint back_room = back_button->mapTo(&w, back_button->rect().center());
      QTest::mouseClick(w.childAt(next), Qt::LeftButton, {}, w.childAt(next)->mapFrom(&w, next));
      settled();
      EXPECT_EQ(json_integer(w.view_state, key, -1), 1);
      EXPECT_EQ(place("pageNext"), next);
      EXPECT_EQ(place("pageBack"), back_room);
      const QPoint back = place("pageBack");
      QTest::mouseClick(w.childAt(next), Qt::LeftButton, {}, w.childAt(next)->mapFrom(&w, next));
      settle();
      EXPECT_EQ(json_integer(w.view_state, key, -1), 2);
      EXPECT_EQ(place("pageBack"), back);
      EXPECT_FALSE(testing::shown_button(*w.page, "pageNext"));
    }
  }
}

// Each change of the journal and of the import preview fits each new table
// once: a page taller than the window no longer narrows its tables when its
// scroll bar comes, which fitted every table twice. In two languages at two sizes.
TEST_F(JournalPage, EveryChangeFitsEachTableOnce) {
  struct Restore {
    ~Restore() { i18n::apply_language(0); }
  } restore;
  add_march_expenses(28);
  commit_march_sales(20);
  const auto fits = [&] {
    std::vector<int> counts;
    for (const auto* shown : book.window().page->findChildren<qtui::PageTable*>()) counts.push_back(shown->fit_count());
    return counts;
  };
  const auto settled = [] {
    for (int turn = 0; turn < 5; ++turn) settle(10);
  };
  for (const auto& [language, size] : {std::pair{0, QSize(1280, 720)}, std::pair{2, QSize(1920, 1080)}}) {
    SCOPED_TRACE("language " + std::to_string(language));
    qtui::Window& w = march();
    w.set_language(language);
    w.resize(size);
    settled();
    ASSERT_EQ(fits().size(), 2u);
    const std::vector<int> once = {1, 1};
    click(*w.page, "pageNext", "");
    settled();
    EXPECT_EQ(fits(), once);
    choose_filter("bank");
    settled();
    EXPECT_EQ(fits(), once);
    click(*w.page, "pageNext", "");
    settled();
    EXPECT_EQ(fits(), once);
    click(*w.page, "pageBack", "");
    settled();
    EXPECT_EQ(fits(), once);
    w.view_state["import_source"] = "bank";
    w.show_page(1);
    open(file("bank.csv", testing::bank_csv(30)));
    settled();
    EXPECT_EQ(fits(), std::vector<int>{1});
    click(*w.page, "pageNext", "");
    settled();
    EXPECT_EQ(fits(), std::vector<int>{1});
  }
}

}  // namespace
}  // namespace soleprop
