/*
 * Checks that the owner's inputs for one month travel from the dialog to the book's settings and
 * back. Each test arms an answer and then calls qtui::edit_owner with the month's row from the
 * window's snapshot. The outcome is read in two places: the stored settings of the month, and the
 * snapshot the window holds after a save.
 */
#include "ui/pages/owner_payments_dialog.h"

#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using testing::PageWindow;

class OwnerPayments : public ::testing::Test {
 protected:
  OwnerPayments() {
    // The income lies in the month shown below, which is the month the tests expect in the first
    // owner row.
    fixture.app().write("operation", {{"kind", "income"}, {"amount", "500000"}, {"date", "2026-03-10"}});
    fixture.show(4, "2026-03-01", "2026-03-31");
  }
  // Read anew on each call, so a dialog opened after a save gets the current row.
  json row() { return fixture.window().snapshot["owner"][0]; }
  json stored() { return fixture.settings()["owner"]["2026-03"]; }

  PageWindow fixture;
};

TEST_F(OwnerPayments, TheInputsOfTheMonthAreSavedAndShownAgain) {
  ASSERT_EQ(json_text(row(), "month", ""), "2026-03");
  // Noted before the dialog opens, because saving a typed base replaces the computed one in the
  // row.
  const std::string computed = qtui::amount_text(row()["base"]);
  std::string effective;
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(testing::text_of(dialog, "base"), "");
    effective = testing::text_of(dialog, "effective_base");
    EXPECT_TRUE(testing::child<QLineEdit>(dialog, "effective_base")->isReadOnly());
    testing::set_text(dialog, "base", "85000,50");
    testing::set_text(dialog, "effective_base", "1");  // sent back, ignored
    testing::set_check(dialog, "suspended", true);
    // Ticked in another order than the table's: stored in the table's order.
    testing::set_check(dialog, "ex_vosms", true);
    testing::set_check(dialog, "ex_opvr", true);
    testing::click(dialog, "Сохранить");
  });
  qtui::edit_owner(fixture.window(), row());
  EXPECT_EQ(effective, computed);
  const json month = stored();
  // Stored in hundredths: 85000,50 becomes 8500050.
  EXPECT_EQ(month["base"], 8500050);
  EXPECT_EQ(month["suspended"], true);
  // A box left alone is stored as an explicit false.
  EXPECT_EQ(month["voluntary_opv"], false);
  EXPECT_EQ(month["exemptions"], json::array({"opvr", "vosms"}));
  EXPECT_EQ(testing::child<QLabel>(&fixture.window(), "message")->text().toStdString(), "Платежи пересчитаны.");
  EXPECT_EQ(fixture.window().snapshot["owner"][0]["base"], 8500050);

  // Opened again, the dialog shows what is stored.
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(testing::text_of(dialog, "base"), "85000,50");
    EXPECT_TRUE(testing::child<QCheckBox>(dialog, "suspended")->isChecked());
    EXPECT_TRUE(testing::child<QCheckBox>(dialog, "ex_opvr")->isChecked());
    EXPECT_FALSE(testing::child<QCheckBox>(dialog, "ex_opv")->isChecked());
    EXPECT_EQ(testing::child<QCheckBox>(dialog, "ex_so")->accessibleName().toStdString(), "Освобождение от СО");
    // An emptied base is automatic again, stored as 0.
    testing::set_text(dialog, "base", "");
    testing::click(dialog, "Сохранить");
  });
  qtui::edit_owner(fixture.window(), row());
  EXPECT_EQ(stored()["base"], 0);
  // A stored 0 must come back as an empty field, not as a typed zero.
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(testing::text_of(dialog, "base"), "");
    dialog->close();
  });
  qtui::edit_owner(fixture.window(), row());
}

TEST_F(OwnerPayments, ARefusedBaseKeepsTheDialogOpenAndTheBookUnchanged) {
  // One entry is a number below zero, the other no number at all. The exact wording is checked
  // only for the first.
  for (const char* base : {"-5", "пять"}) {
    std::string message;
    std::string kept;
    testing::answer_modal([&](QWidget* dialog) {
      testing::set_text(dialog, "base", base);
      testing::save_refused(dialog, &message, [&](QWidget* open) {
        kept = testing::text_of(open, "base");
        open->close();
      });
    });
    qtui::edit_owner(fixture.window(), row());
    EXPECT_EQ(kept, base);
    if (std::string(base) == "-5") {
      EXPECT_EQ(message, "Укажите неотрицательную базу.");
    }
    EXPECT_FALSE(message.empty());
    // A refused save must not leave even an empty entry for the month.
    EXPECT_FALSE(fixture.settings()["owner"].contains("2026-03"));
  }
}

TEST_F(OwnerPayments, AStoredExemptionThatIsNoListShowsEveryBoxOff) {
  // The text "opv" names a real exemption, so reading it as if it were a list could tick that box.
  fixture.app().book.write_settings({{"owner", {{"2026-03", {{"base", 0}, {"exemptions", "opv"}}}}}});
  // The settings were written past the window, so it has to refresh before row() is read.
  fixture.window().refresh();
  testing::answer_modal([&](QWidget* dialog) {
    for (const char* key : {"ex_opv", "ex_opvr", "ex_so", "ex_vosms"})
      EXPECT_FALSE(testing::child<QCheckBox>(dialog, key)->isChecked()) << key;
    dialog->close();
  });
  qtui::edit_owner(fixture.window(), row());
}

}  // namespace
}  // namespace soleprop
