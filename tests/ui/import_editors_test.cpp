#include "ui/import_editors.h"

#include "import/statement_fixtures.h"
#include "import_journal_fixture.h"
#include "ui/widget_kit.h"
#include "ui/date_edit.h"
#include "ui/import_page.h"
#include "translation/interface_language.h"
#include "core/messages.h"
#include <QAction>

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

// A click at this place of a field's text, as the mouse leaves the cursor there.
void click_at(QLineEdit* field, int position) {
  const int kept = field->cursorPosition();
  field->setCursorPosition(position);
  const QPoint at(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), field->height() / 2);
  field->setCursorPosition(kept);
  QTest::mouseClick(field, Qt::LeftButton, {}, at);
}

// The sale date of a bank settlement is a date field as in every dialog: a
// date typed after a click in the year is the date typed, the arrows step it,
// a date the commit would refuse is refused in the dialog with the commit's
// message, and an empty date is kept; every row saved there then commits. In
// two languages, at two window sizes.
struct LanguageAndSize {
  int language;
  QSize size;
};

class SettlementDates : public testing::PagesFixture, public ::testing::WithParamInterface<LanguageAndSize> {
 protected:
  ~SettlementDates() override { i18n::apply_language(0); }
};

TEST_P(SettlementDates, TakenInADateFieldThatRefusesWhatTheCommitWould) {
  {
    const auto [language, size] = GetParam();
    qtui::Window& w = window();
    w.set_language(language);
    w.resize(size);
    w.show_page(1);
    settle();
    open(file("kaspi-statement.xlsx",
              testing::kaspi_account_statement({{"03.03.2026", "02.03.2026", 16590}, {"04.03.2026", "03.03.2026", 2475}},
                                               "01.03.2026 - 31.03.2026")));
    std::vector<int> payouts;
    for (int r = 0; r < static_cast<int>(preview()["rows"].size()) && r < 12; ++r)
      if (preview()["rows"][r]["kind"] == "settlement") payouts.push_back(r);
    ASSERT_GE(payouts.size(), 2u);

    QString shown;
    QStringList refusals;
    QString stepped;
    bool calendar = false;
    testing::answer_next_modal([&](QWidget* dialog) {
      auto* date = testing::field<qtui::DateEdit>(dialog, "settlement_date");
      ASSERT_NE(date, nullptr);
      shown = date->text();
      calendar = date->calendar_action() != nullptr && date->calendar_action()->isVisible();
      click_at(date, 2);
      QTest::keyClicks(date, QStringLiteral("2026-04-05"));
      QTest::keyClick(date, Qt::Key_Up);  // the day, where the cursor stands
      stepped = date->text();
      click_at(date, 2);
      QTest::keyClicks(date, QStringLiteral("01.09.2026"));
      refusals << testing::refused_save(dialog);
      QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(date, QStringLiteral("2026-02-30"));
      refusals << testing::refused_save(dialog);
      QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(date, QStringLiteral("2026-08-31"));
      testing::press_save(dialog);
    });
    qtui::edit_import_row(w, static_cast<std::size_t>(payouts[0]));
    settle();
    EXPECT_EQ(shown, "2026-03-02");
    EXPECT_TRUE(calendar);
    EXPECT_EQ(stepped, "2026-04-06");
    EXPECT_EQ(refusals, QStringList({qtui::tr("Укажите дату в формате ГГГГ-ММ-ДД."), qtui::tr("Укажите действительную дату.")}));
    EXPECT_EQ(preview()["rows"][payouts[0]]["settlement_date"], "2026-08-31");

    // Cleared, the date is kept empty: the credit waits for the date of its sales.
    testing::answer_next_modal([&](QWidget* dialog) {
      auto* date = testing::field<qtui::DateEdit>(dialog, "settlement_date");
      ASSERT_NE(date, nullptr);
      date->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(date, Qt::Key_Delete);
      testing::press_save(dialog);
    });
    qtui::edit_import_row(w, static_cast<std::size_t>(payouts[1]));
    settle();
    EXPECT_EQ(preview()["rows"][payouts[1]]["settlement_date"], "");

    const std::size_t ticked = qtui::count_included(preview()["rows"]);
    click(*w.page, "importCommit", "");
    settle();
    EXPECT_EQ(w.current_page(), 2);
    EXPECT_EQ(status(), QString::fromStdString(format_message("Загружено операций: {0}.", ticked)));
  }
}

INSTANTIATE_TEST_SUITE_P(RussianAndKazakh, SettlementDates,
                         ::testing::Values(LanguageAndSize{0, QSize(1280, 720)}, LanguageAndSize{1, QSize(1920, 1080)}));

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
