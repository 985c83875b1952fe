// The employee card through the window: saved, refused with the dialog kept
// open, and the benefit button's captions.
#include "ui/pages/employee_card.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "ui/pages/payroll_fixture.h"
#include "ui/field_dialog.h"

namespace soleprop::testing::payroll {
namespace {

// The reference points into the page's snapshot and is good only until that is replaced. A wrong
// count is reported without stopping, and an empty list then makes at(0) throw.
const json& only_employee(PayrollWindow& page) {
  const json& employees = page.snapshot().at("employees");
  EXPECT_EQ(employees.size(), 1u);
  return employees.at(0);
}

// Follows one card from the typed text to the book, then opens it again to see which point it
// shows.
TEST(EmployeeCard, NewCardStartsOnTheMainPointAndIsSaved) {
  PayrollWindow page;
  page.app().write("profile", {{"name", "ИП Сапарова"}, {"point", "Магазин на Толе би"}});
  // The profile was written straight to the book, so the page has to reload before a new card can
  // start from its point.
  page.reload();

  QString point;
  // Queued before the button is pressed, since press_page returns only after the card has closed.
  when_modal("Добавить сотрудника", [&](QWidget* dialog) {
    point = text_in(dialog, "point");
    // The outer spaces are there to be trimmed: the stored name is compared without them.
    set_text(dialog, "name", "  Нурланова Асель  ");
    set_text(dialog, "iin", "950505400123");
    set_text(dialog, "birth", "1995-05-05");
    // A grouping space and a decimal comma are both accepted. Money is stored in hundredths, so
    // 250 000,50 becomes 25000050.
    set_text(dialog, "salary", "250 000,50");
    set_text(dialog, "citizenship", "ru");
    save(dialog);
  });
  page.press_page("Добавить сотрудника");
  EXPECT_EQ(point, q("Магазин на Толе би"));
  EXPECT_EQ(page.message(), q("Карточка сотрудника сохранена."));
  const json& card = only_employee(page);
  EXPECT_EQ(json_text(card, "name", ""), "Нурланова Асель");
  EXPECT_EQ(json_integer(card, "salary", 0), 25000050);
  // A foreign citizenship marks the foreign worker without the box.
  EXPECT_EQ(json_text(card, "citizenship", ""), "RU");
  EXPECT_TRUE(json_flag(card, "foreign_worker", false));

  // The card of an employee keeps its own point.
  page.app().write("employee", {{"id", card.at("id")}, {"name", "Нурланова Асель"}, {"point", "Склад"}});
  page.reload();
  when_modal("Карточка сотрудника", [&](QWidget* dialog) {
    point = text_in(dialog, "point");
    cancel(dialog);
  });
  page.press_page("Карточка сотрудника");
  // The stored point differs from the profile's, so a card that fell back to the main point would
  // fail here.
  EXPECT_EQ(point, q("Склад"));
}

TEST(EmployeeCard, RefusalsKeepTheCardOpenWithTheEntries) {
  struct Case {
    const char* name;
    const char* iin;
    const char* citizenship;
    bool foreign;
    const char* message;
  };
  // The two IIN rows stand on either side of the required length, with 11 and 13 digits. The "kz"
  // row contradicts its own ticked foreign worker box, and "RUS" has one letter too many.
  const Case cases[] = {
      {"", "", "", false, "Укажите имя сотрудника."},
      {"Асель", "95050540012", "", false, "ИИН сотрудника должен содержать 12 цифр."},
      {"Асель", "9505054001234", "", false, "ИИН сотрудника должен содержать 12 цифр."},
      {"Асель", "", "kz", true, "Проверьте гражданство и признак иностранного работника."},
      {"Асель", "", "RUS", false, "Введите двухбуквенный код страны гражданства."},
  };
  PayrollWindow page;
  for (const Case& c : cases) {
    // Stays null if the card never opens, which is why it is tested together with its shown flag
    // below.
    std::shared_ptr<Box> box;
    QString kept;
    bool still_open = false;
    when_modal("Добавить сотрудника", [&](QWidget* dialog) {
      set_text(dialog, "name", c.name);
      set_text(dialog, "iin", c.iin);
      set_text(dialog, "citizenship", c.citizenship);
      set_check(dialog, "foreign_worker", c.foreign);
      // The message box opens while save() is running, so it must be expected beforehand.
      box = expect_box("Проверьте данные");
      save(dialog);
      // Visibility and the entry are read between the refusal and the cancel, the only moment that
      // shows whether the card stayed open.
      still_open = dialog->isVisible();
      kept = text_in(dialog, "iin");
      cancel(dialog);
    });
    page.press_page("Добавить сотрудника");
    // Stops the test here because the next line dereferences the box.
    ASSERT_TRUE(box && box->shown) << c.message;
    EXPECT_EQ(box->text, q(c.message));
    EXPECT_TRUE(still_open);
    EXPECT_EQ(kept, q(c.iin));
  }
  // One page serves all the cases, so an empty list proves that none of the refusals stored a
  // card.
  EXPECT_TRUE(page.snapshot().at("employees").empty());

  // An empty IIN and a ticked box without a citizenship are accepted.
  when_modal("Добавить сотрудника", [&](QWidget* dialog) {
    set_text(dialog, "name", "Асель");
    set_check(dialog, "foreign_worker", true);
    save(dialog);
  });
  page.press_page("Добавить сотрудника");
  EXPECT_TRUE(json_flag(only_employee(page), "foreign_worker", false));

  // A second card with the same IIN is refused by the book.
  page.app().write("employee", {{"name", "Болат"}, {"iin", "950505400123"}});
  std::shared_ptr<Box> box;
  when_modal("Добавить сотрудника", [&](QWidget* dialog) {
    // The name differs from that of the stored card, so the IIN alone brings the refusal.
    set_text(dialog, "name", "Болат второй");
    set_text(dialog, "iin", "950505400123");
    box = expect_box("Проверьте данные");
    save(dialog);
    // The refusal leaves the card open, and without this cancel press_page would not return.
    cancel(dialog);
  });
  page.press_page("Добавить сотрудника");
  ASSERT_TRUE(box && box->shown);
  EXPECT_EQ(box->text, q("Сотрудник с этим ИИН уже есть. Выберите его карточку в списке сотрудников."));
}

// The captions of a benefit button over the periods it starts from.
TEST(BenefitButton, CaptionsFollowThePeriods) {
  // Owns the buttons made below, which are deleted together with it.
  QDialog parent;
  // Builds a new button for each set of periods and returns its caption and tooltip. The button
  // must also fill in the function that later hands the periods back.
  const auto caption = [&](int kind, const json& data) {
    std::function<json()> value;
    QPushButton* button = qtui::benefit_button(&parent, qtui::Field{"benefits", "Пенсионный статус", "", kind, {}, data}, value);
    EXPECT_TRUE(value);
    return std::pair(button->text(), button->toolTip());
  };
  const json age = {{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", ""}};
  const json service = {{"kind", "pension_service"}, {"from", "2026-01-01"}, {"to", "2026-01-31"}};
  EXPECT_EQ(caption(qtui::field_employee_pension, json::object()).first, q("Указать пенсию…"));
  // A null value counts as no periods, just as an empty object does.
  EXPECT_EQ(caption(qtui::field_owner_pension, json()).first, q("Указать пенсию…"));
  EXPECT_EQ(caption(qtui::field_employee_disability, json::object()).first, q("Указать группу…"));
  // A single period names itself on the button and is spelled out in the tooltip, where an empty
  // end date reads "бессрочно".
  EXPECT_EQ(caption(qtui::field_employee_pension, {{"periods", {age}}}),
            std::pair(q("По возрасту"), q("Пенсия по общеустановленному возрасту  ·  2026-01-01  ·  бессрочно")));
  EXPECT_EQ(caption(qtui::field_employee_pension, {{"periods", {service}}}).first, q("За выслугу лет"));
  // Three periods that follow one another without a gap: January, February, then March onwards
  // with no end.
  const json three = {
      {"periods",
       {service,
        {{"kind", "pension_age"}, {"from", "2026-02-01"}, {"to", "2026-02-28"}},
        {{"kind", "pension_age"}, {"from", "2026-03-01"}, {"to", ""}}}}};
  // Several periods are reduced to their count, and the tooltip is left empty.
  EXPECT_EQ(caption(qtui::field_employee_pension, three), std::pair(q("Периоды пенсии · 3"), QString()));
  const json group = {{"periods", {{{"group", 2}, {"from", "2026-01-15"}, {"to", ""}, {"permanent", true}}}}};
  EXPECT_EQ(caption(qtui::field_owner_disability, group),
            std::pair(q("II группа"), q("II группа  ·  2026-01-15  ·  бессрочно")));

  // Periods the rules refuse do not open the dialog.
  std::function<json()> value;
  // A string in place of the periods object makes the call throw while the button is being built.
  EXPECT_THROW(qtui::benefit_button(&parent, qtui::Field{"benefits", "", "", qtui::field_employee_pension, {}, json("x")}, value),
               std::exception);
}

// What the button hands to the card: its periods as last saved, and nothing when the card is cancelled.
TEST(EmployeeCard, PeriodsReachTheBookOnlyWithTheSavedCard) {
  PayrollWindow page;
  const std::int64_t id = page.add_employee({{"name", "Асель"}});
  page.reload();
  // Arms the answer to the period dialog, then clicks the button inside the open card. Only the
  // start date is typed; the kind and the empty end come from the dialog's own defaults, as the
  // last comparison shows.
  const auto add_pension = [](QWidget* card) {
    when_modal("Добавить период льготы", [](QWidget* period) {
      set_text(period, "from", "2026-03-16");
      save(period);
    });
    QTest::mouseClick(child<QPushButton>(card, "benefits"), Qt::LeftButton);
  };

  when_modal("Карточка сотрудника", [&](QWidget* card) {
    add_pension(card);
    // The caption changes at once, while the new period is still held by the card and not by the
    // book.
    EXPECT_EQ(child<QPushButton>(card, "benefits")->text(), q("По возрасту"));
    cancel(card);
  });
  page.press_page("Карточка сотрудника");
  // The defaults let a card without benefits and benefits without periods both count as having
  // none.
  EXPECT_TRUE(json_value(only_employee(page), "benefits", json::object()).value("periods", json::array()).empty());

  // The same steps as before, except that the card is saved, so the difference in the book comes
  // from that alone.
  when_modal("Карточка сотрудника", [&](QWidget* card) {
    add_pension(card);
    save(card);
  });
  page.press_page("Карточка сотрудника");
  const json& card = only_employee(page);
  // The same id shows that the save updated the card and did not add another.
  EXPECT_EQ(json_integer(card, "id", 0), id);
  EXPECT_EQ(card.at("benefits"),
            json({{"periods", {{{"kind", "pension_age"}, {"from", "2026-03-16"}, {"to", ""}}}}}));
}

}  // namespace
}  // namespace soleprop::testing::payroll
