/*
 * Tests page 5: the language switch, the cards of requisites, rates and sales points, the backup
 * copy, and the redraw when a background check of the rates ends. A redraw replaces the page's
 * widgets, so pointers are looked up again after each rebuild, refresh or language change. Some
 * tests write to the book before showing the page; others edit the window's snapshot and rebuild
 * from it. The check tests use a slow local server and a mark on the page widget to count redraws.
 */
#include "ui/pages/settings_page.h"

#include <QTableWidget>

#include "core/text_functions.h"
#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using namespace std::chrono_literals;
using testing::PageWindow;

// Looks the combo up on each call, because a language switch rebuilds the window and leaves
// earlier pointers useless.
QComboBox* language_combo(PageWindow& fixture) {
  return testing::child<QComboBox>(fixture.page(), "interfaceLanguage");
}

// Picks a language in the combo as the user does: the item becomes current, then it is activated.
void pick_language(PageWindow& fixture, const char* code) {
  QComboBox* combo = language_combo(fixture);
  ASSERT_NE(combo, nullptr);
  // Searches by the language code kept as item data, so it works whatever language the interface
  // is in.
  const int index = combo->findData(QString::fromUtf8(code));
  ASSERT_GE(index, 0);
  combo->setCurrentIndex(index);
  // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is emitted
  // by hand. The handler may rebuild the window, so the combo is not touched afterwards.
  emit combo->activated(index);
}

std::string ui_ini(const PageWindow& fixture) {
  return testing::read_file(fixture.folder() / "ui.ini");
}

TEST(SettingsPage, TheLanguageSwitchKeepsThePageAndThePeriod) {
  PageWindow fixture;
  fixture.show(5, "2026-01-01", "2026-03-31");
  QComboBox* combo = language_combo(fixture);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentData().toString().toStdString(), "ru");
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Русский", "Қазақша", "English", "Oʻzbekcha"}));

  fixture.window().show();
  // Gives the combo the focus first, otherwise the check after the switch would have nothing to
  // keep.
  combo->setFocus(Qt::TabFocusReason);
  pick_language(fixture, "en");
  // Languages are numbered from 0 in the order of the list above: Russian is 0, English is 2.
  EXPECT_EQ(i18n::current_language(), 2);
  // The rebuilt window keeps the keys on the language combo.
  EXPECT_EQ(fixture.window().focusWidget(), language_combo(fixture));
  EXPECT_NE(ui_ini(fixture).find("language=en"), std::string::npos);
  EXPECT_EQ(fixture.window().current_page(), 5);
  EXPECT_EQ(testing::child<QLabel>(&fixture.window(), "title")->text(), qtui::tr("Настройки"));
  EXPECT_EQ(fixture.window().period_start, "2026-01-01");
  EXPECT_EQ(fixture.window().period_end, "2026-03-31");
  EXPECT_EQ(language_combo(fixture)->currentData().toString().toStdString(), "en");
  // A literal English text, since comparing with tr() on both sides would pass even if nothing
  // were translated.
  EXPECT_TRUE(testing::has_label(fixture.page(), "Interface language"));

  pick_language(fixture, "ru");
  EXPECT_EQ(i18n::current_language(), 0);
  EXPECT_NE(ui_ini(fixture).find("language=ru"), std::string::npos);
  EXPECT_TRUE(testing::has_label(fixture.page(), "Язык интерфейса"));
}

TEST(SettingsPage, ALanguageThatCannotBeSavedIsRefusedAndTheComboRestored) {
  PageWindow fixture;
  fixture.show(5, "2026-01-01", "2026-03-31");
  // A folder where the settings file would go: the file cannot be written, whoever runs the test.
  std::filesystem::create_directory(fixture.folder() / "ui.ini");
  std::string warning;
  testing::answer_modal([&](QWidget* box) {
    warning = testing::message_text(box);
    box->close();
  });
  pick_language(fixture, "kk");
  // The reason in brackets comes from the standard library's own text for the error, so the
  // expectation follows the platform's wording.
  EXPECT_EQ(warning, "Не удалось сохранить язык интерфейса: Не удалось записать файл «" +
                         (fixture.folder() / "ui.ini").lexically_normal().string() + "». (" +
                         std::make_error_code(std::errc::is_a_directory).message() + ")");
  EXPECT_EQ(i18n::current_language(), 0);
  // The pick had already made "kk" current, so "ru" here means the refusal put the old choice
  // back.
  EXPECT_EQ(language_combo(fixture)->currentData().toString().toStdString(), "ru");
  EXPECT_TRUE(testing::has_label(fixture.page(), "Язык интерфейса"));
}

// The period runs from December 2024 to January 2025, so the rates, the column header and the list
// of points must all take 2025, the year of its end.
TEST(SettingsPage, CardsOfTheYearOfThePeriodEnd) {
  PageWindow fixture;
  fixture.app().write("profile", {{"legal_name", "Тестов Тест"}, {"iin", "900101300123"},
                                  {"rules_url", testing::closed_rules_url}});
  fixture.app().write("point_rate", {{"point", "Склад"}, {"year", "2025"}, {"rate", "3"}, {"reason", "Решение"}});
  // No rate is given here, so the row shows the text for the rate of the place instead of a
  // number.
  fixture.app().write("point_rate", {{"point", "Bazar"}, {"year", "2025"}, {"city", "Алматы"}, {"ugd", "6001"}});
  fixture.app().write("point_rate", {{"point", "Рынок"}, {"year", "2026"}, {"rate", "2"}, {"reason", "Решение"}});
  fixture.show(5, "2024-12-01", "2025-01-31");

  QWidget* page = fixture.page();
  EXPECT_TRUE(testing::has_label(page, "Тестов Тест"));
  EXPECT_TRUE(testing::has_label(page, "ИИН 900101300123"));
  EXPECT_TRUE(testing::has_label(page, "Налоговые ставки за 2025"));
  // Rates of single points exist for 2025, yet they are not manual rates of the year, so there is
  // nothing to reset.
  EXPECT_EQ(testing::button(page, "Сбросить ставки"), nullptr);

  auto* points = testing::child<QTableWidget>(page, "salesPoints");
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->horizontalHeaderItem(3)->text().toStdString(), "Ставка за 2025");
  EXPECT_EQ(points->accessibleName().toStdString(), "Ставки и реквизиты торговых точек");
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < points->rowCount(); ++row) {
    rows.emplace_back();
    for (int column = 0; column < 4; ++column) rows.back().push_back(points->item(row, column)->text().toStdString());
  }
  // Byte order puts Latin names first; a point with only another year's rate is not listed.
  // The point's own rate reads as it is stored: the program stores the text "3.00".
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Bazar", "Алматы", "6001", "По месту деятельности"},
                                                         {"Склад", "", "", "3.00 %"}}));

  // No row is chosen yet: the button answers in the status line and opens no dialog, so no
  // callback is armed.
  testing::click(page, "Изменить");
  EXPECT_EQ(fixture.status_line(), "Выберите торговую точку в таблице.");

  std::string title;
  testing::answer_modal([&](QWidget* dialog) {
    title = dialog->windowTitle().toStdString();
    EXPECT_EQ(testing::text_of(dialog, "rate"), "3.00");
    dialog->close();
  });
  // Row 1 is "Склад", since "Bazar" sorts before it.
  points->setCurrentCell(1, 0);
  testing::click(page, "Изменить");
  EXPECT_EQ(title, "Реквизиты точки за 2025");

  // A rate another tool stored as a number reads as that number; the rates line as it is stored too.
  json& settings = fixture.window().snapshot["settings"];
  settings["point_rates"]["2025"]["Склад"] = 3;
  settings["point_rates"]["2025"]["Bazar"] = "2.50";
  fixture.window().snapshot["rules"]["snr"] = "3.00";
  // Redraws from the edited snapshot. A refresh would take a new one from the book and lose the
  // edits.
  fixture.window().rebuild_page();
  // The rebuild replaced the table, so the old pointer must not be used.
  points = testing::child<QTableWidget>(fixture.page(), "salesPoints");
  ASSERT_NE(points, nullptr);
  // The text keeps its last zero here, unlike rate_text on the tax page, which turns "2.50" into
  // "2.5 %".
  EXPECT_EQ(points->item(0, 3)->text().toStdString(), "2.50 %");
  EXPECT_EQ(points->item(1, 3)->text().toStdString(), "3 %");
  EXPECT_TRUE(testing::has_label(fixture.page(), "ИПН по СНР  3.00 %"));
}

TEST(SettingsPage, ABookWithoutRequisitesOrPoints) {
  PageWindow fixture;
  fixture.show(5, "2026-01-01", "2026-01-31");
  QWidget* page = fixture.page();
  EXPECT_TRUE(testing::has_label(page, "Заполните реквизиты для налоговых форм."));
  EXPECT_TRUE(testing::has_label(page, "Добавьте точки с отдельными реквизитами или местной ставкой."));
  EXPECT_EQ(testing::button(page, "Изменить"), nullptr);
  // With no points the table is not built at all, rather than shown empty.
  EXPECT_EQ(testing::child<QTableWidget>(page, "salesPoints"), nullptr);
}

TEST(SettingsPage, TheCheckStatusFromTheNetworkIsShownAsPlainText) {
  PageWindow fixture;
  fixture.show(5, "2026-01-01", "2026-01-31");
  const std::string status = "Проверка ставок: <b>ответ</b> <a href='https://example.com'>сервера</a>";
  fixture.window().snapshot["status"] = {{"message", status}};
  // A running check shows its own text, so the flag is cleared for the message to appear.
  fixture.window().snapshot["refreshing"] = false;
  fixture.window().rebuild_page();
  bool shown = false;
  for (QLabel* label : fixture.page()->findChildren<QLabel*>()) {
    if (label->text().toStdString() != status) continue;
    shown = true;
    // A QLabel left on its default format would detect the tags and render them as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  // Without this the test would pass when no label carried the message.
  EXPECT_TRUE(shown);
}

TEST(SettingsPage, TheBackupCopyIsSavedWhereChosen) {
  PageWindow fixture;
  fixture.show(5, "2026-01-01", "2026-01-31");
  testing::TemporaryFolder target;
  const auto saved = target.path() / "copy.sqlite3";
  // The answer is queued before the click, so the save goes to this path without a file dialog to
  // operate.
  qtui::set_next_file_dialog_answer(QString::fromStdString(saved.string()));
  testing::click(fixture.page(), "Сохранить копию");
  // A SQLite database begins with these 15 characters; the zero byte that ends the header string
  // is left out.
  EXPECT_EQ(testing::read_file(saved).substr(0, 15), "SQLite format 3");
  EXPECT_EQ(fixture.status_line(), "Резервная копия сохранена.");
}

// Marks the shown page and counts the pages not marked yet.
int new_pages(PageWindow& fixture) {
  // The mark lives on the page widget, so a rebuilt page comes without it and counts once. Two
  // rebuilds between calls count as one, so callers must poll often.
  if (!fixture.page()->property("taxSeen").isNull()) return 0;
  fixture.page()->setProperty("taxSeen", true);
  return 1;
}

// Asks the application, not the window's snapshot, so it tells that the check ended even before
// the page has noticed.
bool refreshing(PageWindow& fixture) {
  return json_flag(fixture.app().snapshot("2026-01-01", "2026-01-31"), "refreshing", false);
}

// Waits, turning the event loop, while `condition` holds; false when it still holds after `limit`.
template <typename Condition>
bool wait_while(Condition condition, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The condition is called once per turn, before the time is looked at, so callers can let it do
  // work such as counting new pages.
  while (condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // qWait processes events, so the window's timers keep running; a plain sleep would stop the
    // redraws being waited for.
    QTest::qWait(20);
  }
  return true;
}

// Counts the rebuilds of the page for `span`, turning the event loop.
int rebuilds_during(PageWindow& fixture, std::chrono::milliseconds span) {
  int count = 0;
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    QTest::qWait(20);
    count += new_pages(fixture);
  }
  return count;
}

class RulesCheck : public ::testing::Test {
 protected:
  // Every check holds its connection for a while, then fails.
  testing::LoopbackServer server{1500ms};
  // Declared after the server because it needs the server's address; members are destroyed in
  // reverse, so the window goes before the server does.
  PageWindow fixture{server.url()};

  // Leaves a check running and the present page marked, so that new_pages counts only later
  // redraws.
  void start_check() {
    ASSERT_TRUE(wait_while([&] { return refreshing(fixture); }));  // the check at start is over
    fixture.show(5, "2026-01-01", "2026-01-31");
    testing::click(fixture.page(), "Проверить интернет-источники");
    // The window's own snapshot must already show the check as running when the click returns.
    ASSERT_TRUE(json_flag(fixture.window().snapshot, "refreshing", false));
    new_pages(fixture);
    EXPECT_TRUE(testing::has_label(fixture.page(), "Сверяем официальные источники…"));
    EXPECT_FALSE(testing::button(fixture.page(), "Проверить интернет-источники")->isEnabled());
  }
  void expect_ended_page() {
    EXPECT_FALSE(testing::has_label(fixture.page(), "Сверяем официальные источники…"));
    EXPECT_TRUE(testing::button(fixture.page(), "Проверить интернет-источники")->isEnabled());
    const std::string message = json_text(fixture.window().snapshot["status"], "message", "");
    // rfind with position 0 tests for a prefix only; what follows it depends on how the check
    // failed.
    EXPECT_EQ(message.rfind("Проверка ставок: ", 0), 0u) << message;
    EXPECT_TRUE(testing::has_label(fixture.page(), message));
  }
};

TEST_F(RulesCheck, ThePageIsRedrawnOnceWhenTheCheckEnds) {
  start_check();
  // Every page drawn from here on, and whether it still showed the running check.
  std::vector<bool> drawn_running;
  // Adds one entry for each new page: true if it still showed the running check, false if not.
  const auto watch = [&] {
    if (new_pages(fixture) == 1)
      drawn_running.push_back(testing::has_label(fixture.page(), "Сверяем официальные источники…"));
  };
  // Watches while the check runs, so that a needless redraw before its end is recorded too.
  ASSERT_TRUE(wait_while([&] {
    watch();
    return refreshing(fixture);
  }));
  // The poll that finds the check ended redraws it; nothing more over two polls after.
  ASSERT_TRUE(wait_while([&] {
    watch();
    return drawn_running.empty();
  }));
  const auto until = std::chrono::steady_clock::now() + 3000ms;
  while (std::chrono::steady_clock::now() < until) {
    QTest::qWait(20);
    watch();
  }
  // Exactly one page, drawn after the end. A redraw during the check would give {true, false}, a
  // repeated one {false, false}.
  EXPECT_EQ(drawn_running, std::vector<bool>{false});
  expect_ended_page();
}

TEST_F(RulesCheck, NotWhileAModalDialogIsOpen) {
  start_check();
  // Stays -1 if the dialog never opens, so the comparison with 0 cannot pass by accident.
  int while_open = -1;
  testing::answer_modal([&](QWidget* dialog) {
    while_open = 0;
    // Runs inside the callback with the dialog still open; the nested event loop lets the window's
    // polls go on, which is what makes a count of 0 meaningful.
    wait_while([&] {
      while_open += new_pages(fixture);
      return refreshing(fixture);
    });
    while_open += rebuilds_during(fixture, 2800ms);  // two polls after the end
    dialog->close();
  });
  testing::click(fixture.page(), "Подробности");
  EXPECT_EQ(while_open, 0);
  int after = 0;
  // The redraw held back by the dialog must come after it closes; the loop stops at the first new
  // page.
  EXPECT_TRUE(wait_while([&] {
    after += new_pages(fixture);
    return after == 0;
  }));
  // One page from the loop and none in the two seconds after it give 1; a second redraw would give
  // 2.
  EXPECT_EQ(after + rebuilds_during(fixture, 2000ms), 1);
  expect_ended_page();
}

TEST(SettingsPageYear, FallsBackToTodayForAShortPeriodEnd) {
  PageWindow fixture;
  fixture.window().period_end = "2025-05-31";
  // Only the first four characters of the end date matter; an empty end gives the current year
  // instead.
  EXPECT_EQ(qtui::selected_year(fixture.window()), "2025");
  fixture.window().period_end = "";
  EXPECT_EQ(qtui::selected_year(fixture.window()), today().substr(0, 4));
  EXPECT_EQ(qtui::join_dot({{"name", "А"}, {"legal_name", "Б"}}, "name", "legal_name"), "А  ·  Б");
  // The number 7 is not text, so it is skipped together with its separator. The order follows the
  // key arguments, not the object.
  EXPECT_EQ(qtui::join_dot({{"legal_name", "Б"}, {"name", 7}}, "name", "legal_name"), "Б");
}

}  // namespace
}  // namespace soleprop
