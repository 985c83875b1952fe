// The accrual dialog and the taxation method of a month, through the window:
// accruals saved, refused, moved and split when the benefit status changes.
#include "ui/pages/accrual_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/pages/payroll_fixture.h"

namespace soleprop::testing::payroll {
namespace {

// Gives the first payroll row of the month, whoever it belongs to, or null when the month has
// none; the move check below relies on that null. The pointer leads into the snapshot's data, so
// fetch the row again after a save instead of keeping it.
const json* row_of(PayrollWindow& page, const std::string& month) {
  for (const json& row : page.snapshot().at("payroll")) {
    if (json_text(row, "month", "") == month) return &row;
  }
  return nullptr;
}

// Three dialogs work on the same book in turn: a new accrual for March, its correction into
// February, and a second February accrual. Each step needs the state the one before it left, so
// they can't be reordered.
TEST(AccrualDialog, SavedShownWithItsTaxesCorrectedAndMoved) {
  PayrollWindow page;
  page.add_employee({{"name", "Асель"}, {"birth", "1990-02-01"}, {"salary", "150000"}});
  page.reload();

  // The handler is set up before the button press because the press opens the dialog and the
  // handler works it from inside. The gross starts from the employee's salary.
  when_modal("Начисление зарплаты", [](QWidget* dialog) {
    EXPECT_EQ(text_in(dialog, "employee_name"), q("Асель"));
    EXPECT_TRUE(child<QLineEdit>(dialog, "employee_name")->isReadOnly());
    EXPECT_EQ(text_in(dialog, "month"), q("2026-03"));
    EXPECT_EQ(text_in(dialog, "gross"), q("150000"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "basic")->isChecked());
    // The grouping space is accepted on input: "180 000" is read as 180000 tenge and stored in
    // hundredths, 18000000.
    set_text(dialog, "gross", "180 000");
    set_text(dialog, "paid_date", "2026-04-05");
    set_check(dialog, "basic", true);
    set_check(dialog, "ex_vosms", true);
    save(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_EQ(page.message(), q("Зарплата рассчитана."));
  const json* row = row_of(page, "2026-03");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->contains("payroll_error")) << row->dump();
  EXPECT_EQ(json_integer(*row, "gross", 0), 18000000);
  EXPECT_EQ(json_text(*row, "paid_date", ""), "2026-04-05");
  // The ex_vosms box arrives as "vosms", while the basic box must not appear in this list.
  EXPECT_EQ(row->at("exemptions"), json::array({"vosms"}));
  // Only the sign of iit is checked. The ledger comparison below takes its amounts from the row
  // too, so it proves column order and formatting, not the tax arithmetic.
  EXPECT_GT(json_integer(*row, "iit", 0), 0);
  qtui::PageTable* ledger = page.table("payrollTable");
  ASSERT_EQ(ledger->rowCount(), 1);
  EXPECT_EQ(row_texts(ledger, 0),
            (std::vector<std::string>{"2026-03", "Асель", qtui::money_text(18000000), qtui::money_text(row->at("iit")),
                                      qtui::money_text(row->at("net")), qtui::money_text(row->at("total_cost"))}));

  // A blank gross is refused before anything is sent; the dialog keeps the entries.
  std::shared_ptr<Box> box;
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    // The correction is filled from the stored accrual, hence 180000 and not the salary of 150000.
    EXPECT_EQ(text_in(dialog, "gross"), q("180000"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "basic")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "ex_vosms")->isChecked());
    set_text(dialog, "gross", "   ");
    // The box is expected before the save that raises it. Blanks alone count as no entry and get a
    // different message from text that can't be read as a number.
    box = expect_box("Проверьте данные");
    save(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // An amount the money reader refuses.
    set_text(dialog, "gross", "сто");
    // A separate variable keeps the first refusal in box, whose text is checked only after the
    // press returns.
    auto bad = expect_box("Проверьте данные");
    save(dialog);
    EXPECT_EQ(bad->text, q("Некорректное число."));
    // Moved to another month.
    set_text(dialog, "gross", "180000");
    // The gross had to be typed again above, since the dialog still held the refused text.
    set_text(dialog, "month", "2026-02");
    save(dialog);
  });
  page.press_page("Уточнить начисление");
  // The pointer is tested first: it stays null if the handler never ran, and the assertion then
  // stops before the text is read.
  ASSERT_TRUE(box && box->shown);
  EXPECT_EQ(box->text, q("Укажите начисленную зарплату."));
  // The accrual is moved and not copied: the March row is gone and a February one exists. The
  // ledger is empty although the book still holds that row.
  EXPECT_EQ(row_of(page, "2026-03"), nullptr);
  ASSERT_NE(row_of(page, "2026-02"), nullptr);
  EXPECT_EQ(page.table("payrollTable")->rowCount(), 0);

  // A second accrual of the same month is refused by the book.
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    // March is free again, so the month has to be set to February to meet the existing accrual.
    set_text(dialog, "month", "2026-02");
    box = expect_box("Проверьте данные");
    save(dialog);
    // A refused save leaves the dialog open, so it has to be closed explicitly.
    cancel(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_EQ(box->text, q("У сотрудника уже есть начисление за этот месяц. Выберите его в ведомости и нажмите "
                         "«Уточнить начисление»."));
}

// The taxation method belongs to the whole month. The first accrual sets it, the second employee's
// dialog takes it over, and the method dialog then changes both rows at once.
TEST(AccrualDialog, SinglePaymentOfTheMonthAndTheTaxationMethod) {
  PayrollWindow page;
  const std::int64_t first = page.add_employee({{"name", "Асель"}, {"salary", "150000"}});
  const std::int64_t second = page.add_employee({{"name", "Болат"}, {"salary", "120000"}});
  page.accrue(first, "2026-03", "150000", {{"unified", true}});
  page.reload();

  bool unified = false;
  // Selects the second employee; the first already has a March accrual, and another one would be
  // refused.
  page.table("employeesTable")->setCurrentCell(1, 0);
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    unified = child<QCheckBox>(dialog, "unified")->isChecked();
    save(dialog);
  });
  page.press_page("Начислить зарплату");
  EXPECT_TRUE(unified);
  // The default of false makes a row without the flag fail here; the opposite check at the end
  // uses true for the same reason.
  for (const json& row : page.snapshot().at("payroll")) EXPECT_TRUE(json_flag(row, "unified", false)) << row.dump();
  (void)second;

  // Each case is one attempt in the method dialog: the first names a month with accruals but no
  // method, the second a method for a month without accruals.
  struct Case {
    const char* month;
    const char* method;
    const char* refusal;
  };
  const Case refused[] = {
      {"2026-03", "", "Выберите порядок обложения зарплаты."},
      {"2026-05", "regular", "За выбранный месяц ещё нет начислений. Выберите порядок при первом начислении."},
  };
  for (const Case& c : refused) {
    std::shared_ptr<Box> box;
    when_modal("Порядок обложения зарплаты", [&](QWidget* dialog) {
      // The dialog opens on March in both rounds, so the second case has to enter May itself.
      EXPECT_EQ(text_in(dialog, "month"), q("2026-03"));
      set_text(dialog, "month", c.month);
      choose(dialog, "method", q(c.method));
      box = expect_box("Проверьте данные");
      save(dialog);
      cancel(dialog);
    });
    page.press_page("Порядок обложения за месяц…");
    ASSERT_TRUE(box && box->shown) << c.refusal;
    EXPECT_EQ(box->text, q(c.refusal));
  }

  QStringList choices;
  when_modal("Порядок обложения зарплаты", [&](QWidget* dialog) {
    auto* method = child<QComboBox>(dialog, "method");
    for (int i = 0; i < method->count(); ++i) choices << method->itemText(i);
    choose(dialog, "method", q("regular"));
    save(dialog);
  });
  page.press_page("Порядок обложения за месяц…");
  EXPECT_EQ(choices, (QStringList{q("Выберите порядок"), q("Обычный порядок"), q("Единый платёж")}));
  EXPECT_EQ(page.message(), q("Порядок обложения за месяц сохранён."));
  // The count comes first because the loop below would pass on an empty list.
  ASSERT_EQ(page.snapshot().at("payroll").size(), 2u);
  for (const json& row : page.snapshot().at("payroll")) EXPECT_FALSE(json_flag(row, "unified", true)) << row.dump();
}

// The pension starts on 2026-03-16, which cuts March into two parts, from the 1st and from the
// 16th. The user enters the first part and the remainder of the gross falls to the second.
TEST(AccrualDialog, TransitionMonthSplitsTheEarnings) {
  PayrollWindow page;
  page.add_employee({{"name", "Асель"},
                     {"birth", "1963-03-16"},
                     {"benefits", {{"periods", {{{"kind", "pension_age"}, {"from", "2026-03-16"}, {"to", ""}}}}}}});
  page.reload();

  std::shared_ptr<Box> not_saved;
  std::shared_ptr<Box> too_much;
  std::shared_ptr<Box> empty;
  QString shown_gross;
  QString rest;
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    // The employee was added without a salary, so the gross is typed in.
    set_text(dialog, "gross", "300000");
    // Cancelling the split refuses the accrual; the dialog stays.
    when_modal("Заработок при смене льготы", [](QWidget* split) { cancel(split); });
    // One save leads through both windows, first the split and then this refusal, so both have to
    // be prepared before it.
    not_saved = expect_box("Проверьте данные");
    save(dialog);
    EXPECT_TRUE(dialog->isVisible());

    // The next save asks for the split again, and this opening gets its own handler.
    when_modal("Заработок при смене льготы", [&](QWidget* split) {
      shown_gross = text_in(split, "gross");
      rest = text_in(split, "rest");
      // The field is named after the first day of its period. 300000,01 exceeds the month's gross
      // by one hundredth, the smallest excess, and the comma is read as the decimal mark.
      set_text(split, "2026-03-01", "300000,01");
      too_much = expect_box("Проверьте данные");
      save(split);
      // A blank is not taken as zero; a period without earnings needs an explicit 0.
      set_text(split, "2026-03-01", " ");
      empty = expect_box("Проверьте данные");
      save(split);
      EXPECT_TRUE(split->isVisible());
      set_text(split, "2026-03-01", "100000");
      save(split);
    });
    save(dialog);
  });
  page.press_page("Начислить зарплату");
  ASSERT_TRUE(not_saved && not_saved->shown);
  EXPECT_EQ(not_saved->text, q("Разбивка заработка за переходный месяц не сохранена."));
  EXPECT_EQ(shown_gross, q("300000"));
  EXPECT_EQ(rest, q("Остаток суммы за месяц"));
  ASSERT_TRUE(too_much && too_much->shown);
  EXPECT_EQ(too_much->text, q("Проверьте суммы заработка по периодам."));
  ASSERT_TRUE(empty && empty->shown);
  EXPECT_EQ(empty->text, q("Укажите заработок за каждый период, в том числе нулевой."));

  const json* row = row_of(page, "2026-03");
  ASSERT_NE(row, nullptr);
  // Amounts are keyed by the first day of each period, in hundredths. The second was never typed:
  // 300000 - 100000 = 200000, stored as 20000000.
  EXPECT_EQ(row->at("benefit_split"), json({{"2026-03-01", 10000000}, {"2026-03-16", 20000000}}));

  // The correction starts from the stored split.
  QString previous;
  when_modal("Начисление зарплаты", [&](QWidget* dialog) {
    when_modal("Заработок при смене льготы", [&](QWidget* split) {
      previous = text_in(split, "2026-03-01");
      // The whole gross goes to the first part, which is still allowed; the second then stays in
      // the split as an explicit 0 instead of being dropped.
      set_text(split, "2026-03-01", "300000");
      save(split);
    });
    save(dialog);
  });
  page.press_page("Уточнить начисление");
  EXPECT_EQ(previous, q("100000"));
  EXPECT_EQ(row_of(page, "2026-03")->at("benefit_split"), json({{"2026-03-01", 30000000}, {"2026-03-16", 0}}));
}

}  // namespace
}  // namespace soleprop::testing::payroll
