// The payroll page: its two tables built from the snapshot, the choice of a
// row, the employee chooser, and the double clicks that run inside the guard.
#include "ui/pages/payroll_page.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "ui/pages/payroll_fixture.h"

namespace soleprop::testing::payroll {
namespace {

// With no employees both tables still exist, with zero rows, and the accrual button leads to the
// card of a new employee instead of an accrual.
TEST(PayrollPage, EmptyBookShowsTheNotesAndAsksForTheFirstCard) {
  PayrollWindow page;
  ASSERT_NE(page.table("employeesTable"), nullptr);
  EXPECT_EQ(page.table("employeesTable")->rowCount(), 0);
  EXPECT_EQ(page.table("payrollTable")->rowCount(), 0);
  EXPECT_NE(find<QLabel>(*page.window().page, "muted", "Добавьте первого сотрудника, чтобы начислить зарплату."),
            nullptr);
  EXPECT_NE(find<QLabel>(*page.window().page, "muted", "За выбранный период начислений нет."), nullptr);

  bool asked = false;
  // The answer has to be armed before the press: the press returns after the dialog is closed,
  // which is also why the flag can be checked straight after it.
  when_modal("Добавить сотрудника", [&](QWidget* dialog) {
    asked = true;
    cancel(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_TRUE(asked);
}

TEST(PayrollPage, LedgerShowsTheMonthsOfThePeriodAndOnlyTheFirstError) {
  PayrollWindow page;
  qtui::Window& window = page.window();
  // The snapshot is edited in place and the page rebuilt from it; a refresh would take a new
  // snapshot and lose these rows. The period from 15 March to 10 May covers the months 03, 04 and
  // 05 whole, so three of the five rows below are shown.
  window.snapshot["start"] = "2026-03-15";
  window.snapshot["end"] = "2026-05-10";
  window.snapshot["employees"] = json::array({{{"id", 1}, {"name", "Асель"}, {"salary", 15000000}}});
  // Builds a complete row; the keys of the second argument are added to the common ones or replace
  // them.
  const auto row = [](const char* month, json extra) {
    json r = {{"month", month}, {"name", "Асель"}, {"employee", 1}, {"gross", 15000000},
              {"iit", 1200000},  {"net", 12300000}, {"total_cost", 17000000}};
    r.update(extra);
    return r;
  };
  // February carries an error too, but lies outside the period. It comes first in the list, so a
  // search over all the rows would wrongly pick its text.
  window.snapshot["payroll"] = json::array({row("2026-02", {{"payroll_error", "Ошибка февраля"}}),
                                            row("2026-03", json::object()),
                                            row("2026-04", {{"payroll_error", "Первая ошибка"}}),
                                            row("2026-05", {{"payroll_error", "Вторая ошибка"}}),
                                            row("2026-06", json::object())});
  window.rebuild_page();
  settle();

  qtui::PageTable* ledger = page.table("payrollTable");
  ASSERT_EQ(ledger->rowCount(), 3);
  EXPECT_EQ(row_texts(ledger, 0), (std::vector<std::string>{"2026-03", "Асель", qtui::money_text(15000000),
                                                            qtui::money_text(1200000), qtui::money_text(12300000),
                                                            qtui::money_text(17000000)}));
  // A failed row keeps the gross that was entered, while the amounts that had to be calculated
  // become dashes, even though the snapshot holds numbers for them.
  for (int failed : {1, 2}) {
    const auto texts = row_texts(ledger, failed);
    EXPECT_EQ(texts[2], qtui::money_text(15000000));
    EXPECT_EQ(texts[3], "—");
    EXPECT_EQ(texts[4], "—");
    EXPECT_EQ(texts[5], "—");
  }
  EXPECT_EQ(ledger->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
  // April and May both failed, but one warning is shown, that of the earlier row.
  const QList<QLabel*> warnings = window.page->findChildren<QLabel*>("warning");
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0]->text(), q("Первая ошибка"));

  qtui::PageTable* employees = page.table("employeesTable");
  ASSERT_EQ(employees->rowCount(), 1);
  EXPECT_EQ(row_texts(employees, 0), (std::vector<std::string>{"Асель", qtui::money_text(15000000), "—"}));
}

TEST(PayrollPage, RowChoiceWithOneOrTwoEmployees) {
  PayrollWindow page;
  const std::int64_t first = page.add_employee({{"name", "Асель"}, {"point", "Магазин"}, {"salary", "150000"}});
  page.reload();

  // One card needs no selection.
  QString opened;
  when_modal("Карточка сотрудника", [&](QWidget* dialog) {
    opened = text_in(dialog, "name");
    cancel(dialog);
  });
  page.press_page("Карточка сотрудника");
  EXPECT_EQ(opened, q("Асель"));
  // Nothing is accrued yet, so the gross offered is the salary from the card.
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    opened = text_in(dialog, "gross");
    cancel(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_EQ(opened, q("150000"));

  // Two cards without a selection: a hint, and the chooser.
  const std::int64_t second = page.add_employee({{"name", "Болат"}});
  page.reload();
  // No answer is armed here, because with two cards and no selection this button writes a hint and
  // opens no dialog.
  page.press_page("Карточка сотрудника");
  EXPECT_EQ(page.message(), q("Выберите сотрудника в таблице."));

  QStringList labels;
  // The accrual button asks with a chooser where the card button gave a hint. Both dialogs, the
  // chooser and then the accrual, run within the single press below, so the locals captured by
  // reference outlive them.
  when_modal("Выберите сотрудника", [&](QWidget* dialog) {
    auto* list = child<QComboBox>(dialog, "employee");
    for (int i = 0; i < list->count(); ++i) labels << list->itemText(i);
    list->setCurrentIndex(1);
    // Armed before the chooser is saved, since the accrual follows from that save. The wait goes
    // by title, so the chooser, still active at this moment, is not mistaken for it.
    when_modal("Начисление зарплаты", [&](QWidget* accrual) {
      opened = text_in(accrual, "employee_name");
      cancel(accrual);
    });
    save(dialog);
  });
  page.press_page("Начислить зарплату");
  // The point is joined to the name when the card has one; Болат has none and appears by name
  // alone.
  EXPECT_EQ(labels, (QStringList{q("Асель · Магазин"), q("Болат")}));
  EXPECT_EQ(opened, q("Болат"));
  EXPECT_NE(first, second);

  // A selected row is taken over the chooser.
  page.table("employeesTable")->setCurrentCell(1, 0);
  when_modal("Карточка сотрудника", [&](QWidget* dialog) {
    opened = text_in(dialog, "name");
    cancel(dialog);
  });
  page.press_page("Карточка сотрудника");
  EXPECT_EQ(opened, q("Болат"));
}

// Three amounts compete for the gross field: 150000 on the card, 170000 for March and 180000 for
// April. The period ends in April, so the stored April accrual is the one opened, ahead of the
// salary.
TEST(PayrollPage, AccrueOpensTheAccrualOfThePeriodEndMonth) {
  PayrollWindow page("2026-04");
  const std::int64_t id = page.add_employee({{"salary", "150000"}});
  page.accrue(id, "2026-04", "180000");
  page.accrue(id, "2026-03", "170000");
  page.reload();

  QString month;
  QString gross;
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    month = text_in(dialog, "month");
    gross = text_in(dialog, "gross");
    cancel(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_EQ(month, q("2026-04"));
  EXPECT_EQ(gross, q("180000"));

  // Without a selection among two ledger rows the correction asks for one.
  page.window().period_start = "2026-03-01";
  page.reload();
  ASSERT_EQ(page.table("payrollTable")->rowCount(), 2);
  page.press_page("Уточнить начисление");
  EXPECT_EQ(page.message(), q("Выберите начисление в ведомости."));
  page.press_page("Расчётный листок");
  EXPECT_EQ(page.message(), q("Выберите начисление в ведомости."));
}

// A double click reaches the page through a Qt signal, and an exception must not escape from there
// into the event loop. Both failures are therefore expected as a warning box.
TEST(PayrollPage, DoubleClicksRunInsideTheGuard) {
  PayrollWindow page;
  qtui::Window& window = page.window();
  // A stored pension object that the rules refuse: the card cannot open.
  window.snapshot["employees"] = json::array({{{"id", 7}, {"name", "Асель"}, {"benefits", "испорчено"}}});
  window.snapshot["payroll"] = json::array(
      {{{"month", "2026-03"}, {"name", "Асель"}, {"employee", 7}, {"gross", 100}, {"payroll_error", "Нет правил"}}});
  window.rebuild_page();
  settle();

  auto box = expect_box("Тамерикс");
  double_click_row(page.table("employeesTable"), 0);
  EXPECT_TRUE(box->shown);
  EXPECT_EQ(box->text, q("Проверьте сведения о пенсии."));
  // Plain text, so that a message containing user data is not read as markup.
  EXPECT_EQ(box->format, Qt::PlainText);

  // A fresh box is armed, as each one answers a single dialog. This row fails through its stored
  // error, which becomes the text of the box.
  box = expect_box("Тамерикс");
  double_click_row(page.table("payrollTable"), 0);
  EXPECT_TRUE(box->shown);
  EXPECT_EQ(box->text, q("Нет правил"));
}

}  // namespace
}  // namespace soleprop::testing::payroll
