#include "ui/import_editors.h"

#include "import/statement_fixtures.h"
#include "import_journal_fixture.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

using testing::click;
using testing::find;
using testing::settle;

class ImportEditors : public testing::PagesFixture {};

TEST_F(ImportEditors, RowEditorChangesTheRowOfThePageItWasOpenedOn) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(14)));
  click(*w.page, "pageNext", "");
  settle();

  // A double click in the tick column opens nothing.
  bool opened = false;
  testing::answer_next_modal([&](QWidget* dialog) {
    opened = true;
    static_cast<QDialog*>(dialog)->reject();
  }, 300);
  testing::double_click(table("importTable"), 0, 0);
  settle(350);
  EXPECT_FALSE(opened);

  QString title;
  bool settlement_field = true;
  testing::answer_next_modal([&](QWidget* dialog) {
    title = dialog->windowTitle();
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "info")->text().toStdString(),
              "2026-03-13   " + qtui::money_text(10000) + "   Оплата от покупателя № 13");
    EXPECT_TRUE(testing::field<QLineEdit>(dialog, "info")->isReadOnly());
    settlement_field = testing::field<QLineEdit>(dialog, "settlement_date") != nullptr;
    testing::field<QCheckBox>(dialog, "include")->setChecked(false);
    testing::choose(dialog, "kind", "owner_move");
    testing::set_text(dialog, "point", "");
    testing::press_save(dialog);
  });
  testing::double_click(table("importTable"), 0, 2);
  settle();
  EXPECT_EQ(title, "Операция из файла");
  EXPECT_FALSE(settlement_field);
  const json& row = preview()["rows"][12];
  EXPECT_EQ(row["include"], false);
  EXPECT_EQ(row["kind"], "owner_move");
  EXPECT_EQ(row["point"], "");  // the default point is given only when the file is loaded
  EXPECT_EQ(muted(1), "Расчётный счёт   •   Выбрано 13 из 14   •   Строки 13–14");
  EXPECT_EQ(table("importTable")->item(0, 0)->checkState(), Qt::Unchecked);
}

TEST_F(ImportEditors, SettlementRowsEditTheirSaleDateAndTheCommitChecksIt) {
  qtui::Window& w = window();
  open(file("kaspi-statement.xlsx", testing::kaspi_account_statement()));
  // The payout of 2 September is the last row of the page (newest first in the file is not assumed).
  int payout = -1;
  for (int r = 0; r < 3; ++r)
    if (preview()["rows"][r]["kind"] == "settlement") payout = r;
  ASSERT_GE(payout, 0);
  table("importTable")->setCurrentCell(payout, 2);
  QPushButton* edit = find<QPushButton>(*w.page, "importEditRow");
  ASSERT_TRUE(edit->isEnabled());
  QString shown;
  testing::answer_next_modal([&](QWidget* dialog) {
    auto* date = testing::field<QLineEdit>(dialog, "settlement_date");
    ASSERT_NE(date, nullptr);
    shown = date->text();
    date->setText("01.09.2026");
    testing::press_save(dialog);
  });
  QTest::mouseClick(edit, Qt::LeftButton);
  settle();
  EXPECT_EQ(shown, "2026-09-01");
  EXPECT_EQ(preview()["rows"][payout]["settlement_date"], "01.09.2026");

  // The dialog checked nothing; the commit refuses, and the preview stays as edited.
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  click(*w.page, "importCommit", "");
  settle();
  EXPECT_EQ(seen->text, "Укажите дату в формате ГГГГ-ММ-ДД.");
  EXPECT_EQ(preview()["rows"][payout]["settlement_date"], "01.09.2026");
  EXPECT_EQ(w.current_page(), 1);
}

TEST_F(ImportEditors, AFailingDoubleClickIsShownInTheWarningBox) {
  qtui::Window& w = window();
  open(file("bank.csv", testing::bank_csv(2)));
  // The preview went away under the table: the editor cannot find its row.
  w.view_state.erase("import_preview");
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  testing::double_click(table("importTable"), 0, 2);
  settle();
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->format, Qt::PlainText);
}

TEST_F(ImportEditors, StoredRowsAreNotEdited) {
  qtui::Window& w = window();
  const auto path = file("bank.csv", testing::bank_csv(2));
  open(path);
  table("importTable")->item(1, 0)->setCheckState(Qt::Unchecked);
  click(*w.page, "importCommit", "");
  settle();
  w.show_page(1);
  open(path);
  qtui::edit_import_row(w, 0);  // answered by no dialog: a dialog would block here
  EXPECT_EQ(status(), "Эта строка уже загружена.");
  qtui::edit_import_row(w, 2);  // beyond the preview: nothing
  EXPECT_EQ(status(), "Эта строка уже загружена.");
}

TEST_F(ImportEditors, ColumnNamesReachTheReaderAtTheNextLoad) {
  qtui::Window& w = window();
  const auto path = file("own.csv", "Когда;Сколько;Что\r\n02.03.2026;1500,00;Оплата заказа\r\n03.03.2026;-200,00;Связь\r\n");
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  open(path);
  EXPECT_TRUE(seen->shown);
  EXPECT_FALSE(w.view_state.contains("import_preview"));

  int fields = 0;
  testing::answer_next_modal([&](QWidget* dialog) {
    fields = static_cast<int>(dialog->findChildren<QLineEdit*>().size());
    EXPECT_EQ(dialog->windowTitle(), "Названия колонок в файле");
    testing::set_text(dialog, "date", "  Когда ");
    testing::set_text(dialog, "amount", "Сколько");
    testing::set_text(dialog, "description", "Что");
    testing::press_save(dialog);
  });
  click(*w.page, "importHeadings", "");
  settle();
  EXPECT_EQ(fields, 10);
  EXPECT_EQ(w.view_state["import_headings"], json({{"amount", "Сколько"}, {"date", "Когда"}, {"description", "Что"}}));
  EXPECT_EQ(status(), "Сопоставление колонок сохранено. Откройте файл для нового предпросмотра.");

  open(path);
  const auto rows = testing::cells(table("importTable"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "Оплата заказа");

  // Cleared fields drop their names; the preview on screen stays as it was.
  testing::answer_next_modal([&](QWidget* dialog) {
    EXPECT_EQ(testing::field<QLineEdit>(dialog, "date")->text(), "Когда");
    for (const char* key : {"date", "amount", "description"}) testing::set_text(dialog, key, "");
    testing::press_save(dialog);
  });
  click(*w.page, "importHeadings", "");
  settle();
  EXPECT_EQ(w.view_state["import_headings"], json::object());
  EXPECT_EQ(testing::cells(table("importTable")).size(), 2u);
}

}  // namespace
}  // namespace soleprop
