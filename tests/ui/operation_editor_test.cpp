/*
 * Drives the operation editor the way a user does: a click or double click on the journal page
 * opens the dialog, and a handler queued beforehand with answer_next_modal reads its fields,
 * changes them and closes it. The handler must be queued before the action that opens the dialog,
 * and what it captures by reference is checked after settle(). Results are then read from the
 * status line, the journal's cells or the window's snapshot. The tests cover a new operation, an
 * imported one and a bank operation stored twice.
 */
#include "ui/operation_editor.h"

#include "import_journal_fixture.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

using testing::click;
using testing::find;
using testing::settle;

class OperationEditor : public testing::PagesFixture {
 protected:
  // Selects by the item's data, not its label, so the choice does not depend on the shown
  // language. The journal page must be open, because the combo box is used without a null check;
  // an unknown value would give index -1 and clear the selection.
  void choose_filter(const char* value) {
    auto* combo = find<QComboBox>(*book.window().page, "operationFilter");
    combo->setCurrentIndex(combo->findData(value));
    settle();
  }
  QString combo_value(QWidget* dialog, const char* key) {
    auto* box = testing::field<QComboBox>(dialog, key);
    return box != nullptr ? box->currentData().toString() : QString("<none>");
  }
  // Column 4 holds the kind together with its review or repeat note. Both lookups use at(), so a
  // missing row or a short one throws instead of reading past the end.
  std::string kind_column(int row) { return testing::cells(table("journalTable")).at(static_cast<std::size_t>(row)).at(4); }
};

TEST_F(OperationEditor, NewOperationStartsFromThePeriodAndARefusalKeepsTheEntry) {
  book.app().write("profile", {{"name", "ИП Тест"}, {"point", "Магазин на Абая"}});
  qtui::Window& w = window(2);
  QString refusal;
  testing::answer_next_modal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Добавить операцию");
    EXPECT_EQ(combo_value(dialog, "kind"), "expense");
    EXPECT_EQ(combo_value(dialog, "channel"), "bank");
    EXPECT_EQ(combo_value(dialog, "account"), "");
    EXPECT_EQ(testing::field<QComboBox>(dialog, "account")->currentText(), "По каналу");
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "amount")->text(), "");
    EXPECT_FALSE(testing::field<QLineEdit>(dialog, "amount")->isReadOnly());
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "movement")->text(), "2026-12-31");
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "point")->text(), "Магазин на Абая");
    EXPECT_FALSE(testing::field<QCheckBox>(dialog, "exclude_tax")->isChecked());
    EXPECT_FALSE(testing::field<QCheckBox>(dialog, "exclude_profit")->isChecked());
    // These fields belong to stored operations: the import test below finds settlement_date and
    // original, the repeat test the two bank copy fields.
    for (const char* absent : {"settlement_date", "bank_copy_info", "select_bank_copy", "original"})
      EXPECT_EQ(testing::field<QWidget>(dialog, absent), nullptr) << absent;
    // The total catches a field added or lost without a check of its own above.
    EXPECT_EQ(dialog->findChildren<QLineEdit*>().size() + dialog->findChildren<QComboBox*>().size() +
                  dialog->findChildren<QCheckBox*>().size(),
              14);
    testing::choose(dialog, "kind", "cost");
    testing::set_text(dialog, "amount", "0");
    testing::set_text(dialog, "description", "Себестоимость за декабрь");
    // A refused save leaves the dialog open with its entry, so the same handler can correct the
    // amount and save again.
    refusal = testing::refused_save(dialog);
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "description")->text(), "Себестоимость за декабрь");
    testing::set_text(dialog, "amount", "2500");
    testing::press_save(dialog);
  });
  click(*w.page, "operationAdd", "");
  settle();
  EXPECT_EQ(refusal, "Укажите ненулевую сумму.");
  EXPECT_EQ(status(), "Операция сохранена.");
  EXPECT_EQ(testing::cells(table("journalTable")).at(0).at(2), "Себестоимость за декабрь");
  // A cost "by channel" goes without a money account: it is neither on the account nor in the cash desk.
  choose_filter("bank");
  EXPECT_EQ(muted(0), "За выбранный период операций нет.");

  // Stored without an account, it opens as an accrual without money movement.
  choose_filter("all");
  // Starts empty, so the comparison with "none" at the end also fails if the dialog never opened.
  QString account;
  testing::answer_next_modal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Изменить операцию");
    account = combo_value(dialog, "account");
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "amount")->text(), "2500");
    // Closes without saving; this second opening is there just to read the fields.
    static_cast<QDialog*>(dialog)->reject();
  });
  testing::double_click(table("journalTable"), 0, 2);
  settle();
  EXPECT_EQ(account, "none");
}

TEST_F(OperationEditor, ImportedOperationKeepsWhatTheFileSays) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(1, "Выплата Kaspi Pay за 28.02.2026 № ")));
  click(*w.page, "importCommit", "");
  settle();
  ASSERT_EQ(w.current_page(), 2);
  // A copy, not a reference: saving changes the window's snapshot, and the amount from before the
  // edit is needed for the comparison at the end.
  const json stored = w.snapshot["operations"][0];

  testing::answer_next_modal([&](QWidget* dialog) {
    auto* amount = testing::field<QLineEdit>(dialog, "amount");
    EXPECT_TRUE(amount->isReadOnly());
    EXPECT_EQ(amount->text().toStdString(), qtui::amount_text(stored["amount"]));
    EXPECT_TRUE(testing::field<QLineEdit>(dialog, "movement")->isReadOnly());
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "original")->text().toStdString(),
              "bank.csv · строка " + std::to_string(stored["line"].get<int>()));
    EXPECT_NE(testing::field<QLineEdit>(dialog, "settlement_date"), nullptr);
    // The amount and the movement date are read-only, but the description of an imported operation
    // can still be changed.
    testing::set_text(dialog, "description", "Выплата за февраль");
    testing::press_save(dialog);
  });
  // The edit button is given no row by the click, so the row has to be made current first.
  table("journalTable")->setCurrentCell(0, 0);
  click(*w.page, "operationEdit", "");
  settle();
  EXPECT_EQ(status(), "Операция сохранена.");
  const json& saved = w.snapshot["operations"][0];
  EXPECT_EQ(saved["description"], "Выплата за февраль");
  EXPECT_EQ(saved["amount"], stored["amount"]);
  EXPECT_EQ(saved["source"], "bank");
}

TEST_F(OperationEditor, ChoosesTheCopyThatCountsOfARepeatedBankOperation) {
  // Writes the same expense at each call and returns its id, so two calls give two operations that
  // differ by id but not in what was entered.
  const auto add = [&] {
    return book.app()
        .write("operation", {{"kind", "expense"},
                             {"amount", "3000"},
                             {"date", "2026-05-04"},
                             {"channel", "bank"},
                             {"description", "Аренда за май"}})
        .at("id")
        .get<std::int64_t>();
  };
  const std::int64_t first = add();
  const std::int64_t second = add();
  // The repeat is made through the book's folder rather than through app().write, so the window is
  // refreshed before its rows are read.
  testing::make_bank_repeat(book.folder(), first, second);
  qtui::Window& w = window(2);
  w.refresh();
  choose_filter("review");
  // Fatal on failure, since rows 0 and 1 are read directly below.
  ASSERT_EQ(muted(0), "Операции 1–2 из 2");
  const std::string label = qtui::tr("Расход").toStdString();
  const std::vector<std::string> before = {kind_column(0), kind_column(1)};
  EXPECT_NE(std::find(before.begin(), before.end(), label + " · повтор, исключён"), before.end());
  EXPECT_NE(std::find(before.begin(), before.end(), label + " · подтвердите экземпляр"), before.end());
  // The order of the two copies is not assumed: the excluded one is found by its text, and its row
  // is the one opened.
  const int excluded = before[0] == label + " · повтор, исключён" ? 0 : 1;

  QString state;
  testing::answer_next_modal([&](QWidget* dialog) {
    state = testing::field<QLineEdit>(dialog, "bank_copy_info")->text();
    auto* choice = testing::field<QCheckBox>(dialog, "select_bank_copy");
    // Inside the handler a failed assertion leaves just the handler, so the save below is then not
    // pressed.
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->isChecked());
    choice->setChecked(true);
    testing::press_save(dialog);
  });
  testing::double_click(table("journalTable"), excluded, 2);
  settle();
  EXPECT_EQ(state, "Этот экземпляр исключён из расчёта");
  // Chosen: nothing waits for review any more; the other copy is the repeat now.
  EXPECT_EQ(muted(0), "За выбранный период операций нет.");
  choose_filter("all");
  const std::vector<std::string> after = {kind_column(0), kind_column(1)};
  // The comparison is of whole strings, so the bare label counts the chosen copy alone and not the
  // one with a note after it.
  EXPECT_EQ(std::count(after.begin(), after.end(), label), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), label + " · повтор, исключён"), 1);
}

}  // namespace
}  // namespace soleprop
