/*
 * Drives the manual-rates dialog, the reset question and the status report from page 5 of a window
 * over a temporary book. Every dialog is answered by a callback that must be armed before the
 * click that opens it; the callback copies what it saw into locals, and the test checks most of
 * them after the click. Results are then read back from the book's settings and the status line,
 * so the tests cover the way from the field to the stored value.
 */
#include "ui/pages/rates_dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using testing::PageWindow;

class RatesDialogs : public ::testing::Test {
 protected:
  RatesDialogs() { fixture.show(5, "2026-01-01", "2026-03-31"); }
  // Reads the book's settings anew on each call, so a check after a dialog sees what was stored,
  // not the window's snapshot.
  json overrides() { return fixture.settings()["overrides"]; }

  PageWindow fixture;
};

// The caption of the editor with that key.
std::string caption_of(QWidget* dialog, const char* key) {
  // The label is found through its buddy, whose object name is the field key, so the search does
  // not depend on the caption being tested.
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->buddy() != nullptr && label->buddy()->objectName() == QString::fromUtf8(key))
      return label->text().toStdString();
  }
  return "<none>";
}

TEST_F(RatesDialogs, ManualRatesAreSavedShownAndReset) {
  // Taken before any override exists, so the caption is compared with the rate that was in force
  // when the dialog opened.
  const std::string mrp = qtui::value_text(fixture.window().snapshot["rules"], "mrp");
  ASSERT_FALSE(mrp.empty());
  int editors = 0;
  std::string refused;
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Ручные ставки и показатели за 2026");
    // Counts every QLineEdit under the dialog, the ground's field included.
    editors = static_cast<int>(dialog->findChildren<QLineEdit*>().size());
    EXPECT_EQ(caption_of(dialog, "mrp"), "МРП, ₸  ·  " + mrp);
    testing::set_text(dialog, "mrp", "4500");
    // An override needs a ground.
    testing::save_refused(dialog, &refused, [&](QWidget* open) {
      testing::set_text(open, "reason", "Закон о бюджете");
      testing::click(open, "Сохранить");
    });
  });
  testing::click(fixture.page(), "Ручные ставки");
  EXPECT_EQ(editors, 34);
  EXPECT_EQ(refused, "Укажите основание для ручного значения.");
  // Only the edited field is stored: the other editors, left alone, add no keys to the year.
  EXPECT_EQ(overrides()["2026"], json({{"mrp", "4500"}}));
  EXPECT_EQ(fixture.settings()["rate_reasons"]["2026"], "Закон о бюджете");
  EXPECT_EQ(fixture.status_line(), "Ручные ставки сохранены.");

  // Shown again: the override as the field's text, the rate in force beside the label.
  testing::answer_modal([&](QWidget* dialog) {
    EXPECT_EQ(testing::text_of(dialog, "mrp"), "4500");
    EXPECT_EQ(testing::text_of(dialog, "reason"), "Закон о бюджете");
    EXPECT_EQ(caption_of(dialog, "mrp"), "МРП, ₸  ·  4500");
    dialog->close();
  });
  testing::click(fixture.page(), "Ручные ставки");

  // "Отмена" in the question sends nothing and says nothing.
  std::string question;
  // The question is a new modal, so it needs its own callback; the one above was used up by its
  // dialog.
  testing::answer_modal([&](QWidget* box) {
    question = testing::message_text(box);
    EXPECT_EQ(box->windowTitle().toStdString(), "Сброс ручных ставок");
    testing::click(box, "Отмена");
  });
  testing::click(fixture.page(), "Сбросить ставки");
  EXPECT_EQ(question, "Вернуть ставки из действующего пакета за 2026 год?");
  EXPECT_EQ(overrides()["2026"], json({{"mrp", "4500"}}));
  // The line still holds the text of the earlier save, which shows that cancelling wrote no
  // message of its own.
  EXPECT_EQ(fixture.status_line(), "Ручные ставки сохранены.");

  testing::answer_modal([&](QWidget* box) { testing::click(box, "Сбросить"); });
  testing::click(fixture.page(), "Сбросить ставки");
  // Passes both when the year's key is gone and when it is left with an empty object.
  EXPECT_FALSE(overrides().contains("2026") && !overrides()["2026"].empty());
  EXPECT_EQ(fixture.status_line(), "Ручные ставки сброшены.");
  EXPECT_EQ(testing::button(fixture.page(), "Сбросить ставки"), nullptr);
}

TEST_F(RatesDialogs, TheQuestionRefusesOnEnter) {
  fixture.app().write("rates", {{"year", "2026"}, {"reason", "Закон"}, {"mrp", "4500"}});
  // The override was written past the window, so the page needs a new snapshot before it offers
  // the reset button.
  fixture.window().refresh();
  testing::answer_modal([&](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  testing::click(fixture.page(), "Сбросить ставки");
  // The override survives only if Return lands on the refusing button.
  EXPECT_EQ(overrides()["2026"], json({{"mrp", "4500"}}));
}

TEST_F(RatesDialogs, TheStatusReport) {
  // A reference into the window: the edits below also feed the dialog opened further down, as long
  // as nothing refreshes the snapshot.
  json& snapshot = fixture.window().snapshot;
  snapshot["status"] = json::object();
  snapshot["rules"] = json::object();
  EXPECT_EQ(qtui::rules_status_report(snapshot), "Обновления ещё не проверялись.");

  // The number 7 among the errors is there to be skipped: the report lists the two texts only, and
  // the two updated keys become the count 2.
  snapshot["status"] = {{"message", "Проверка ставок: <b>сбой</b>"},
                        {"checked_at", "2026-03-01T10:00:00+05:00"},
                        {"updated_keys", {"mrp", "mzp"}},
                        {"errors", {"Первое замечание", 7, "Второе"}}};
  snapshot["rules"] = {{"version", "Тест-1"},
                       {"valid_from", "2026-01-01"},
                       {"valid_to", "2026-12-31"},
                       {"sources", {"https://adilet.zan.kz/rus"}}};
  const std::string report =
      "Проверка ставок: <b>сбой</b>\n"
      "Последняя проверка  2026-03-01T10:00:00+05:00\n"
      "Пакет  Тест-1  ·  2026-01-01 — 2026-12-31\n"
      "Проверено параметров  2\n"
      "\nЗамечания\n• Первое замечание\n• Второе\n"
      "\nИсточники пакета\nhttps://adilet.zan.kz/rus";
  EXPECT_EQ(qtui::rules_status_report(snapshot), report);

  std::string shown;
  std::string title;
  testing::answer_modal([&](QWidget* dialog) {
    title = dialog->windowTitle().toStdString();
    auto* text = dialog->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    shown = text->toPlainText().toStdString();
    EXPECT_EQ(dialog->size(), QSize(620, 410));
    testing::click(dialog, "Закрыть");
  });
  testing::click(fixture.page(), "Подробности");
  EXPECT_EQ(title, "Проверка налоговых ставок");
  // Equality with the report also shows that the tags in the message reached the viewer as plain
  // characters.
  EXPECT_EQ(shown, report);
}

}  // namespace
}  // namespace soleprop
