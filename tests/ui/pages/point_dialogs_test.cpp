/*
 * Tests the dialogs for a sales point and for the owner's requisites as they are opened from the
 * settings page. A test arms an answer for the coming dialog, then clicks the page; the answer
 * fills in the fields and saves. What was stored is then read from the settings, and what the user
 * sees from the status line and the redrawn page. Points written directly through the application
 * need a window refresh before the page shows them.
 */
#include "ui/pages/point_dialogs.h"

#include <QTableWidget>

#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using testing::PageWindow;

// Each test gets a new window on page 5 for the first quarter of 2026. The year of that period is
// the one under which the rates are stored and which the dialog titles name.
class PointDialogs : public ::testing::Test {
 protected:
  PointDialogs() { fixture.show(5, "2026-01-01", "2026-03-31"); }

  // Opens "Добавить точку" on the settings page; `fill` answers the dialog.
  void add_point(std::function<void(QWidget*)> fill) {
    // Armed before the click, since the dialog runs while the click is being handled; by the time
    // add_point returns, the answer has done its work.
    testing::answer_modal(std::move(fill));
    testing::click(fixture.page(), "Добавить точку");
  }
  // Returns a copy of the moment, so it is called again after each change.
  json points() { return fixture.settings()["points"]; }

  PageWindow fixture;
};

TEST_F(PointDialogs, APointIsAddedWithItsRequisitesAndRate) {
  std::vector<std::string> keys;
  std::string title;
  add_point([&](QWidget* dialog) {
    title = dialog->windowTitle().toStdString();
    // The order in which the fields are found is compared too, so inserting or moving a field
    // changes this list.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) keys.push_back(edit->objectName().toStdString());
    testing::set_text(dialog, "point", "Рынок");
    testing::set_text(dialog, "rate", "6");
    testing::set_text(dialog, "reason", "Решение маслихата");
    testing::set_text(dialog, "city", "Шымкент");
    testing::set_text(dialog, "ugd", "5901");
    testing::click(dialog, "Сохранить");
  });
  EXPECT_EQ(title, "Добавить точку");
  EXPECT_EQ(keys, (std::vector<std::string>{"point", "rate", "reason", "ugd", "city", "address", "street", "house",
                                            "unit"}));
  EXPECT_EQ(points()["Рынок"]["city"], "Шымкент");
  // Rates are kept apart from the requisites, by year and then by point, and are stored with two
  // decimals: 6 becomes 6.00.
  EXPECT_EQ(fixture.settings()["point_rates"]["2026"]["Рынок"], "6.00");
  EXPECT_EQ(fixture.status_line(), "Реквизиты и ставка точки сохранены.");
  // The page was drawn again with the new point, its rate as it is stored.
  auto* table = testing::child<QTableWidget>(fixture.page(), "salesPoints");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->item(0, 3)->text().toStdString(), "6.00 %");
}

TEST_F(PointDialogs, RefusalsKeepTheDialogOpen) {
  // This point exists before the loop, without a rate, so that its name is already taken in the
  // first case.
  fixture.app().write("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"city", "Шымкент"}});
  fixture.window().refresh();
  struct Case {
    const char* name;
    const char* rate;
    const char* message;
  };
  // The rates 6.01 and 1.99 lie one hundredth outside the permitted range of 2 to 6, on either
  // side. An empty rate is no error in itself: the first case is refused for its name.
  for (const Case& entry : {Case{"Рынок", "", "Такое название точки уже используется."},
                            Case{"Склад", "6.01", "Ставка СНР для точки должна быть от 2 до 6%."},
                            Case{"Склад", "1.99", "Ставка СНР для точки должна быть от 2 до 6%."},
                            Case{"", "3", "Укажите год и название точки."}}) {
    std::string message;
    std::string kept;
    add_point([&](QWidget* dialog) {
      testing::set_text(dialog, "point", entry.name);
      testing::set_text(dialog, "rate", entry.rate);
      testing::set_text(dialog, "reason", "Решение");
      testing::save_refused(dialog, &message, [&](QWidget* open) {
        // Read after the refusal, to show that the typed rate is still there; then the dialog is
        // closed, or it would keep the test waiting.
        kept = testing::text_of(open, "rate");
        open->close();
      });
    });
    EXPECT_EQ(message, entry.message) << entry.name << " " << entry.rate;
    EXPECT_EQ(kept, entry.rate);
  }
  EXPECT_EQ(points().size(), 1u);
  // The year may be missing altogether, as no rate was saved; it is tested first so that the
  // lookup of the point runs only on an existing year.
  EXPECT_FALSE(fixture.settings()["point_rates"].contains("2026") &&
               fixture.settings()["point_rates"]["2026"].contains("Склад"));
}

// One save changes both the name and the rate. The point must move to the new name and leave
// nothing under the old one, and an empty rate removes the stored one.
TEST_F(PointDialogs, ADoubleClickedPointIsRenamedAndItsRateCleared) {
  fixture.app().write("point_rate",
                      {{"point", "Рынок"}, {"year", "2026"}, {"rate", "3"}, {"reason", "Решение"}, {"city", "Шымкент"}});
  fixture.window().refresh();
  auto* table = testing::child<QTableWidget>(fixture.page(), "salesPoints");
  ASSERT_NE(table, nullptr);
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Реквизиты точки за 2026");
    EXPECT_EQ(testing::text_of(dialog, "rate"), "3.00");
    testing::set_text(dialog, "point", "Базар");
    testing::set_text(dialog, "rate", "");
    testing::click(dialog, "Сохранить");
  });
  testing::double_click_row(table, 0);
  EXPECT_TRUE(points().contains("Базар"));
  EXPECT_FALSE(points().contains("Рынок"));
  // The page was drawn again after the save, so the earlier table pointer must not be used and the
  // table is looked up anew.
  auto* redrawn = testing::child<QTableWidget>(fixture.page(), "salesPoints");
  ASSERT_NE(redrawn, nullptr);
  EXPECT_EQ(redrawn->item(0, 3)->text().toStdString(), "По месту деятельности");
}

// A failure after the dialog of a double-clicked point reaches the warning box.
TEST_F(PointDialogs, TheDoubleClickedPointRunsGuarded) {
  fixture.app().write("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"city", "Шымкент"}});
  fixture.window().refresh();
  auto* table = testing::child<QTableWidget>(fixture.page(), "salesPoints");
  ASSERT_NE(table, nullptr);
  // 30 February does not exist. It is set after the refresh, which would otherwise fail already
  // there; now the failure comes once the dialog has been saved.
  fixture.window().period_end = "2026-02-30";
  std::string warning;
  testing::answer_modal([&](QWidget* dialog) {
    testing::answer_modal(
        [&](QWidget* box) {
          warning = testing::message_text(box);
          box->close();
        },
        dialog);
    testing::set_text(dialog, "city", "Тараз");
    testing::click(dialog, "Сохранить");
  });
  testing::double_click_row(table, 0);
  // Lets pending events run, so that a box that comes late can still be answered before the check.
  QTest::qWait(50);
  EXPECT_EQ(warning, "Укажите действительную дату.");
  // The new city was stored before the failure, and the warning does not undo it.
  EXPECT_EQ(points()["Рынок"]["city"], "Тараз");
}

TEST_F(PointDialogs, TheRequisitesAreSavedWithThePeriodButtonsThirdAndFourth) {
  std::vector<std::string> order;
  std::string refused;
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Реквизиты ИП");
    // Down the first column: name, signatory, then the two period buttons, then the IIN.
    int previous = -1;
    // Positions are taken in the dialog's coordinates, as editors may sit in different containers.
    // Each must lie strictly below the one before; starting from -1 admits a first editor at 0.
    for (const char* key : {"name", "legal_name", "benefits", "disability", "iin"}) {
      QWidget* editor = testing::child<QWidget>(dialog, key);
      ASSERT_NE(editor, nullptr) << key;
      const int y = editor->mapTo(dialog, QPoint(0, 0)).y();
      EXPECT_GT(y, previous) << key;
      previous = y;
    }
    EXPECT_NE(qobject_cast<QPushButton*>(testing::child<QWidget>(dialog, "benefits")), nullptr);
    testing::set_text(dialog, "name", "ИП Тест");
    testing::set_text(dialog, "iin", "12345");
    // Five digits are refused, but an empty IIN is accepted. The name is typed once, before the
    // refusal, so its arrival in the settings shows that the dialog kept it.
    testing::save_refused(dialog, &refused, [&](QWidget* open) {
      testing::set_text(open, "iin", "");
      testing::set_text(open, "rules_url", testing::closed_rules_url);
      testing::click(open, "Сохранить");
    });
  });
  testing::click(fixture.page(), "Изменить реквизиты");
  EXPECT_EQ(refused, "ИИН должен содержать 12 цифр.");
  EXPECT_EQ(fixture.settings()["profile"]["name"], "ИП Тест");
  EXPECT_EQ(fixture.settings()["profile"]["iin"], "");
  EXPECT_EQ(fixture.status_line(), "Реквизиты сохранены.");
  EXPECT_TRUE(testing::has_label(fixture.page(), "ИП Тест"));
}

}  // namespace
}  // namespace soleprop
