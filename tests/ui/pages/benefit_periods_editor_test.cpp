// The period editor behind a benefit button: periods added, changed, refused
// while their dialog is open, deleted; the rows each kind shows; the yearly
// amounts of the social deduction.
#include "ui/pages/benefit_periods_editor.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QPushButton>

#include "ui/pages/payroll_fixture.h"
#include "ui/field_dialog.h"
#include "ui/pages/employee_card.h"

namespace soleprop::testing::payroll {
namespace {

// A benefit button in a dialog of its own, as the field dialog places it.
struct Button {
  // benefit_button returns the widget and also fills value, the function through which the tests
  // read the button's current data. The data argument is what the button starts with.
  explicit Button(int kind, json data = json::object()) {
    parent.show();
    button = qtui::benefit_button(&parent, qtui::Field{"periods", "", "", kind, {}, std::move(data)}, value);
  }
  void click() { QTest::mouseClick(button, Qt::LeftButton); }
  // Works on a fresh result of value(), so a change to the returned list never reaches the button.
  // If the key is missing, operator[] adds a null, whose size is 0.
  json periods() const { return value()["periods"]; }

  // Declared first and so destroyed last, after value. The button is built with this dialog as its
  // parent, and the raw pointer below is not deleted here.
  QDialog parent;
  std::function<json()> value;
  QPushButton* button = nullptr;
};

// Asks the form about the row, not the widget about itself. A hidden row and an unknown name both
// give false, so a false result says something only for a name that exists in the dialog.
bool row_shown(QWidget* dialog, const char* name) {
  auto* form = dialog->findChild<QFormLayout*>();
  QWidget* widget = dialog->findChild<QWidget*>(q(name));
  return form != nullptr && widget != nullptr && form->isRowVisible(widget);
}

// Follows one button from no period to one and then to two. The list dialog is cancelled the first
// time and saved the second, to show that its edits stay inside it until it is saved.
TEST(BenefitPeriods, PensionPeriodsAddedRefusedForOverlapChangedAndDeleted) {
  Button pension(qtui::field_employee_pension);

  // No period yet: the period dialog opens directly; Cancel changes nothing.
  when_modal("Добавить период льготы", [](QWidget* dialog) { cancel(dialog); });
  pension.click();
  EXPECT_EQ(pension.button->text(), q("Указать пенсию…"));

  when_modal("Добавить период льготы", [](QWidget* dialog) {
    set_text(dialog, "from", "2026-01-01");
    set_text(dialog, "to", "2026-06-30");
    set_check(dialog, "pensionBasic", true);
    save(dialog);
  });
  pension.click();
  // Without a list dialog in between, saving the period dialog is enough to change the button.
  ASSERT_EQ(pension.periods().size(), 1u);
  EXPECT_TRUE(pension.periods()[0].value("basic", false));

  // A second period starting on the first one's last day is refused while its dialog stays open.
  std::shared_ptr<Box> overlap;
  QStringList items;
  bool edit_enabled = true;
  // With a period stored, the click opens the list instead. The period dialogs open from inside
  // it, so their handlers are set up within this one, each just before the button that needs it.
  when_modal("Пенсионный статус", [&](QWidget* list) {
    when_modal("Добавить период льготы", [&](QWidget* dialog) {
      choose(dialog, "benefitKind", q("pension_service"));
      EXPECT_TRUE(row_shown(dialog, "age_from"));
      // The last day belongs to its period: 2026-06-30 is still taken by the first one, and
      // 2026-07-01 is the earliest start that passes.
      set_text(dialog, "from", "2026-06-30");
      overlap = expect_box("Проверьте период");
      save(dialog);
      EXPECT_TRUE(dialog->isVisible());
      set_text(dialog, "from", "2026-07-01");
      save(dialog);
    });
    press_button(list, "Добавить период");
    auto* combo = child<QComboBox>(list, "benefitPeriods");
    EXPECT_EQ(combo->count(), 2);
    // The period just added becomes the selected one, so the first has to be selected again before
    // it can be changed.
    EXPECT_EQ(combo->currentIndex(), 1);

    // The first period changed to end earlier.
    combo->setCurrentIndex(0);
    when_modal("Изменить период льготы", [](QWidget* dialog) {
      EXPECT_EQ(text_in(dialog, "to"), q("2026-06-30"));
      set_text(dialog, "to", "2026-05-31");
      save(dialog);
    });
    press_button(list, "Изменить период");
    // Read after the change, so the first text ends on 2026-05-31. The gap this leaves in June is
    // accepted.
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);

    // Deleting both leaves the empty list.
    press_button(list, "Удалить период");
    // After the first deletion the remaining period is selected, so a second press removes it
    // without choosing it.
    press_button(list, "Удалить период");
    // An empty list still has one entry, the text saying that no pension is given, so a count of 1
    // does not mean one period here.
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), q("Пенсия не указана"));
    // Either button left enabled makes this true; with no period there is nothing to change or
    // delete.
    edit_enabled = button(list, "Изменить период")->isEnabled() || button(list, "Удалить период")->isEnabled();
    cancel(list);
  });
  pension.click();
  ASSERT_TRUE(overlap && overlap->shown);
  EXPECT_EQ(overlap->text, q("Периоды пенсии пересекаются. Укажите последний день предыдущего периода."));
  // Plain text keeps the message from being interpreted as markup.
  EXPECT_EQ(overlap->format, Qt::PlainText);
  EXPECT_EQ(items, (QStringList{q("Пенсия по общеустановленному возрасту  ·  2026-01-01 — 2026-05-31"),
                                q("Пенсия за выслугу лет  ·  2026-07-01  ·  бессрочно")}));
  EXPECT_FALSE(edit_enabled);
  // The list was cancelled: the button still holds the one period.
  EXPECT_EQ(pension.periods().size(), 1u);
  // A single period is named by its kind on the button; several are shown as a count, as at the
  // end of this test.
  EXPECT_EQ(pension.button->text(), q("По возрасту"));

  // Saved this time: the changes reach the button.
  when_modal("Пенсионный статус", [&](QWidget* list) {
    when_modal("Добавить период льготы", [&](QWidget* dialog) {
      // The same start as in the cancelled list. It is free because that period was never stored,
      // and the first one again ends on 2026-06-30.
      set_text(dialog, "from", "2026-07-01");
      save(dialog);
    });
    press_button(list, "Добавить период");
    save(list);
  });
  pension.click();
  EXPECT_EQ(pension.periods().size(), 2u);
  EXPECT_EQ(pension.button->text(), q("Периоды пенсии · 2"));
}

// The date is typed while its row is shown, then the kind is changed and the row hidden. Saving
// goes by the chosen kind, so the leftover text must not reach the period.
TEST(BenefitPeriods, AgeFromIsKeptOnlyForAServicePension) {
  Button pension(qtui::field_employee_pension);
  when_modal("Добавить период льготы", [](QWidget* dialog) {
    choose(dialog, "benefitKind", q("pension_service"));
    set_text(dialog, "age_from", "2030-01-01");
    choose(dialog, "benefitKind", q("pension_age"));
    EXPECT_FALSE(row_shown(dialog, "age_from"));
    set_text(dialog, "from", "2026-01-01");
    save(dialog);
  });
  pension.click();
  ASSERT_EQ(pension.periods().size(), 1u);
  EXPECT_FALSE(pension.periods()[0].contains("age_from"));
}

// Which rows appear depends on the group and the permanent mark together, and so does the need for
// an end date. The second button checks the missing group on its own.
TEST(BenefitPeriods, DisabilityRowsAndRefusals) {
  Button disability(qtui::field_employee_disability);
  std::shared_ptr<Box> refused;
  when_modal("Период инвалидности", [&](QWidget* dialog) {
    // No group is preselected, so a forgotten choice can be told from a real one and refused.
    EXPECT_EQ(child<QComboBox>(dialog, "disabilityGroup")->currentIndex(), -1);
    EXPECT_TRUE(row_shown(dialog, "disabilitySocial"));
    // Group 3: no request of pension contributions, permanent or not.
    choose(dialog, "disabilityGroup", 3);
    set_check(dialog, "disabilityPermanent", true);
    EXPECT_FALSE(row_shown(dialog, "disabilityOpvRequested"));
    // Group 2 with the permanent mark brings the row up; group 3 with the same mark did not.
    choose(dialog, "disabilityGroup", 2);
    EXPECT_TRUE(row_shown(dialog, "disabilityOpvRequested"));
    EXPECT_EQ(child<QLineEdit>(dialog, "to")->placeholderText(), q("При прекращении льготы"));
    // The tick is set and its row then hidden by clearing the permanent mark. It survives until
    // the mark is set again, which is why opv_requested is expected in the saved period.
    set_check(dialog, "disabilityOpvRequested", true);
    set_check(dialog, "disabilityPermanent", false);
    EXPECT_FALSE(row_shown(dialog, "disabilityOpvRequested"));
    // Not permanent and without an end date: this is the refused combination. Setting the
    // permanent mark again is enough to save, with the end date still blank.
    set_text(dialog, "from", "2026-01-15");
    refused = expect_box("Проверьте период");
    save(dialog);
    EXPECT_TRUE(dialog->isVisible());
    set_check(dialog, "disabilityPermanent", true);
    save(dialog);
  });
  disability.click();
  ASSERT_TRUE(refused && refused->shown);
  EXPECT_EQ(refused->text, q("Укажите последний день действия справки или отметьте бессрочную инвалидность."));
  const json periods = disability.periods();
  ASSERT_EQ(periods.size(), 1u);
  const json& period = periods[0];
  EXPECT_EQ(period.value("group", 0), 2);
  EXPECT_TRUE(period.value("opv_requested", false));
  EXPECT_EQ(disability.button->text(), q("II группа"));
  // The summary used in the list adds the dates to the group, while the button shows the group
  // alone.
  EXPECT_EQ(qtui::benefit_period_summary(period, true), "II группа  ·  2026-01-15  ·  бессрочно");

  // No group chosen.
  Button other(qtui::field_employee_disability);
  // Both dates are given, so the missing group is the only thing left to refuse.
  when_modal("Период инвалидности", [&](QWidget* dialog) {
    set_text(dialog, "from", "2026-01-15");
    set_text(dialog, "to", "2026-12-31");
    // Replaces the box of the first dialog. If this handler never ran, the old text would remain
    // and the comparison below would fail.
    refused = expect_box("Проверьте период");
    save(dialog);
    cancel(dialog);
  });
  other.click();
  ASSERT_TRUE(refused->shown);
  EXPECT_EQ(refused->text, q("Выберите группу инвалидности."));
}

// Runs the same check for both kinds of the owner's button, choosing the dialog title, box name
// and key by kind.
TEST(BenefitPeriods, TheProprietorHasNoDeductionBox) {
  for (const int kind : {qtui::field_owner_pension, qtui::field_owner_disability}) {
    Button owner(kind);
    const bool disability = kind == qtui::field_owner_disability;
    when_modal(disability ? "Период инвалидности" : "Добавить период льготы", [&](QWidget* dialog) {
      EXPECT_FALSE(row_shown(dialog, disability ? "disabilitySocial" : "pensionBasic"));
      // The box is ticked although its row is hidden, to show that saving leaves the key out for
      // the owner whatever state the box is in.
      set_check(dialog, disability ? "disabilitySocial" : "pensionBasic", true);
      if (disability) {
        // A disability period needs a group and, when not permanent, an end date; a pension period
        // saves with its start alone.
        choose(dialog, "disabilityGroup", 1);
        set_text(dialog, "to", "2026-12-31");
      }
      set_text(dialog, "from", "2026-01-01");
      save(dialog);
    });
    owner.click();
    ASSERT_EQ(owner.periods().size(), 1u);
    EXPECT_FALSE(owner.periods()[0].contains(disability ? "social" : "basic"));
    EXPECT_EQ(owner.button->findChild<QPushButton*>("annualLimits"), nullptr);
  }
}

TEST(BenefitPeriods, AnnualLimitsOfTheSocialDeduction) {
  const json period = {{"group", 1}, {"from", "2026-01-01"}, {"to", "2026-12-31"}, {"social", true}};
  // Starting with a stored period makes the click open the list, where the button for the yearly
  // amount is.
  Button disability(qtui::field_employee_disability, {{"periods", {period}}});
  std::shared_ptr<Box> refused;
  std::shared_ptr<Box> negative;
  when_modal("Инвалидность", [&](QWidget* list) {
    // 2025 is refused, 2026 takes 120 000 tenge.
    when_modal("Годовой вычет у этого работодателя", [&](QWidget* dialog) {
      // A valid amount with a year that is too early, then a valid year with a negative amount, so
      // each refusal has one cause and its own message.
      set_text(dialog, "disabilityLimitYear", "2025");
      set_text(dialog, "disabilityLimitAmount", "120 000");
      refused = expect_box("Проверьте сумму вычета");
      save(dialog);
      set_text(dialog, "disabilityLimitYear", "2026");
      set_text(dialog, "disabilityLimitAmount", "-1");
      negative = expect_box("Проверьте сумму вычета");
      save(dialog);
      // The year 2026 is still in the dialog after the refusal, so only the amount is replaced.
      set_text(dialog, "disabilityLimitAmount", "120 000");
      save(dialog);
    });
    press_button(list, "Годовой вычет у этого работодателя…");
    save(list);
  });
  disability.click();
  ASSERT_TRUE(refused && refused->shown);
  EXPECT_EQ(refused->text, q("Укажите год с 2026."));
  ASSERT_TRUE(negative && negative->shown);
  EXPECT_EQ(negative->text, q("Укажите год с 2026 и неотрицательную сумму социального вычета."));
  // The amounts are keyed by the year as text and kept in hundredths: 120000 tenge become
  // 12000000.
  EXPECT_EQ(disability.value()["annual_limits"], json({{"2026", 12000000}}));

  // The amount of the year shows again; clearing it removes the year.
  QString shown;
  when_modal("Инвалидность", [&](QWidget* list) {
    when_modal("Годовой вычет у этого работодателя", [&](QWidget* dialog) {
      // Entering the year brings up its stored amount, so the amount is read only after this line.
      // It comes back without the grouping space.
      set_text(dialog, "disabilityLimitYear", "2026");
      shown = text_in(dialog, "disabilityLimitAmount");
      // A cleared amount removes the year instead of storing zero. As 2026 was the only year, the
      // whole annual_limits key disappears.
      set_text(dialog, "disabilityLimitAmount", "");
      save(dialog);
    });
    press_button(list, "Годовой вычет у этого работодателя…");
    save(list);
  });
  disability.click();
  EXPECT_EQ(shown, q("120000"));
  EXPECT_FALSE(disability.value().contains("annual_limits"));
}

}  // namespace
}  // namespace soleprop::testing::payroll
