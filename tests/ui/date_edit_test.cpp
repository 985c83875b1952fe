// Dates as a user types them, in the period bar and in the dialogs: a date
// typed whole is the date taken, or it is refused with a message and stays on
// screen as typed; it never becomes another date.
#include "ui/date_edit.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "import_journal_fixture.h"
#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/pages/accrual_dialog.h"
#include "ui/pages/benefit_periods_editor.h"
#include "ui/pages/employee_card.h"
#include "ui/pages/point_dialogs.h"
#include "ui/widget_kit.h"
#include "ui/window_fixture.h"

namespace soleprop {
namespace {

struct RussianScope {
  ~RussianScope() { i18n::apply_language(0); }
};

qtui::DateEdit* period_field(const qtui::Window& window, const char* accessible_name) {
  for (auto* edit : window.findChildren<qtui::DateEdit*>()) {
    if (edit->accessibleName() == qtui::tr(accessible_name)) return edit;
  }
  return nullptr;
}

// How the user comes to the field before typing a date into it.
enum class Entry { select_all, click_start, click_day, click_month, click_year, click_past, tab };

struct EntryWay {
  Entry entry;
  const char* name;
  int cursor;  // where the click leaves the cursor in "dd.MM.yyyy"; -1 for the keys
};

const EntryWay entry_ways[] = {
    {Entry::select_all, "Ctrl+A", -1},      {Entry::click_start, "a click at the start", 0},
    {Entry::click_day, "a click in the day", 1},     {Entry::click_month, "a click in the month", 4},
    {Entry::click_year, "a click in the year", 8},   {Entry::click_past, "a click past the text", 10},
    {Entry::tab, "Tab", -1},
};

// Shows the window as the active one, so that the keys and clicks of a test reach its fields.
bool shown_active(qtui::Window& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// The x where the cursor stands at this place of the text.
int x_at(QLineEdit* field, int position) {
  const int kept = field->cursorPosition();
  field->setCursorPosition(position);
  const int x = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  field->setCursorPosition(kept);
  return x;
}

// Comes to the field as the user does: Ctrl+A in it, Tab from the widget
// before it, or a mouse click at a place of its text (after which the cursor
// must stand there, with nothing selected).
void come_to(QLineEdit* field, const EntryWay& way) {
  switch (way.entry) {
    case Entry::select_all:
      QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x_at(field, 3), field->height() / 2));
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      ASSERT_EQ(field->selectedText(), field->text());
      return;
    case Entry::tab: {
      QWidget* before = field->previousInFocusChain();
      while (before != field && !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus)))
        before = before->previousInFocusChain();
      field->window()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
      before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(before, Qt::Key_Tab);
      ASSERT_TRUE(field->hasFocus());
      return;
    }
    default: {
      const int length = static_cast<int>(field->text().size());
      const int x = way.entry == Entry::click_past ? x_at(field, length) + 6 : x_at(field, way.cursor);
      // The cursor stands elsewhere before the click.
      field->setCursorPosition(way.cursor == 0 ? length : 0);
      QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, field->height() / 2));
      ASSERT_EQ(field->cursorPosition(), way.entry == Entry::click_past ? length : way.cursor);
      ASSERT_FALSE(field->hasSelectedText());
    }
  }
}

// The period bar's fields with "Показать", in the four languages and at two
// window sizes, reached by each way a user comes to them: over a date whose
// day the new month lacks, the reverse, and entries that are no date, which
// are refused and stay as typed.
TEST(TypedDates, ThePeriodIsTheDateTyped) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  struct Case {
    bool end;            // typed into the end of the period, else into its start
    QDate shown;         // what the field showed before
    const char* typed;
    const char* taken;   // the period's date then; "" when refused
  };
  // The other field: the start 01.01.2026, the end 31.12.2026.
  const Case cases[] = {
      {true, QDate(2026, 12, 17), "30.06.2026", "2026-06-30"},
      {true, QDate(2026, 12, 31), "30.06.2026", "2026-06-30"},
      {true, QDate(2026, 6, 30), "31.12.2026", "2026-12-31"},
      {true, QDate(2026, 1, 31), "28.02.2026", "2026-02-28"},
      {true, QDate(2026, 2, 28), "31.03.2026", "2026-03-31"},
      {true, QDate(2026, 12, 17), "3.6.2026", "2026-06-03"},
      {true, QDate(2026, 12, 17), "31/10/2026", "2026-10-31"},
      {true, QDate(2026, 12, 17), "31.06.2026", ""},
      {true, QDate(2026, 3, 31), "29.02.2026", ""},
      {true, QDate(2026, 12, 17), "01.03.20", ""},
      {false, QDate(2026, 1, 1), "01.03.2026", "2026-03-01"},
      {false, QDate(2026, 1, 31), "30.04.2026", "2026-04-30"},
      {false, QDate(2026, 4, 30), "31.05.2026", "2026-05-31"},
      {false, QDate(2026, 3, 1), "31.04.2026", ""},
  };
  const QSize sizes[] = {{1280, 720}, {1920, 1080}};
  for (int language = 0; language < 4; ++language) {
    window.set_language(language);
    testing::settle();
    for (const QSize& size : sizes) {
      window.resize(size);
      window.activateWindow();
      testing::settle();
      qtui::DateEdit* start = period_field(window, "Начало периода");
      qtui::DateEdit* end = period_field(window, "Конец периода");
      ASSERT_NE(start, nullptr);
      ASSERT_NE(end, nullptr);
      const QByteArray show = qtui::tr("Показать").toUtf8();
      for (const EntryWay& way : entry_ways) {
        // Russian and Kazakh every way; the other two languages the first two.
        if (language >= 2 && way.entry != Entry::select_all && way.entry != Entry::click_month) continue;
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(i18n::language_code(language)) + " " + std::to_string(size.width()) + ", " +
                       way.name + ", " + c.typed + " over " + c.shown.toString(Qt::ISODate).toStdString());
          const std::string start_before = window.period_start;
          const std::string end_before = window.period_end;
          qtui::DateEdit* field = c.end ? end : start;
          (c.end ? start : end)->setDate(c.end ? QDate(2026, 1, 1) : QDate(2026, 12, 31));
          field->setDate(c.shown);
          come_to(field, way);
          QTest::keyClicks(field, QString::fromUtf8(c.typed));
          auto seen = std::make_shared<testing::BoxSeen>();
          if (*c.taken == '\0') testing::answer_next_box(seen);
          testing::click(window, "", show.constData());
          const std::string& period_side = c.end ? window.period_end : window.period_start;
          if (*c.taken != '\0') {
            EXPECT_FALSE(seen->shown);
            EXPECT_EQ(period_side, c.taken);
            EXPECT_EQ(window.snapshot.at(c.end ? "end" : "start"), std::string(c.taken));
            EXPECT_EQ(field->date().toString(Qt::ISODate).toStdString(), c.taken);
          } else {
            EXPECT_TRUE(seen->shown);
            EXPECT_EQ(seen->text, qtui::tr("Проверьте начало и конец периода."));
            EXPECT_EQ(window.period_start, start_before);
            EXPECT_EQ(window.period_end, end_before);
            // The entry stays as it was typed for the user to mend.
            EXPECT_EQ(field->shown_text(), QString::fromUtf8(c.typed));
            EXPECT_FALSE(field->typed_date().has_value());
          }
        }
      }
    }
  }
}

// What the fields do with keys beyond the digits: the arrow keys and the
// wheel step the part under the cursor, an unfinished entry is continued or
// mended in place, Enter and leaving the field keep an entry that is no date,
// a preset refuses an end that is none, letters change nothing, and the
// language switch carries an unfinished entry over.
TEST(TypedDates, KeysStepPresetsRefuseAndEntriesSurvive) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  ASSERT_TRUE(shown_active(window));
  qtui::DateEdit* end = period_field(window, "Конец периода");
  ASSERT_NE(end, nullptr);
  end->setDate(QDate(2026, 1, 31));
  end->setFocus();
  end->setCursorPosition(1);
  QTest::keyClick(end, Qt::Key_Up);
  EXPECT_EQ(end->date(), QDate(2026, 2, 1));
  end->setCursorPosition(4);
  QTest::keyClick(end, Qt::Key_Down);
  EXPECT_EQ(end->date(), QDate(2026, 1, 1));
  EXPECT_EQ(end->selectedText(), QStringLiteral("01"));
  // The month stepped is selected: typed over, it is the month typed.
  QTest::keyClicks(end, QStringLiteral("05"));
  EXPECT_EQ(end->date(), QDate(2026, 5, 1));
  end->setCursorPosition(8);
  QTest::keyClick(end, Qt::Key_Up);
  EXPECT_EQ(end->date(), QDate(2027, 5, 1));
  // The wheel steps the part under the cursor while the field has the focus.
  const auto wheel = [](QWidget* field, int delta) {
    QWheelEvent turn(QPointF(10, 10), field->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &turn);
  };
  end->setCursorPosition(4);
  wheel(end, 120);
  EXPECT_EQ(end->date(), QDate(2027, 6, 1));
  wheel(end, -240);
  EXPECT_EQ(end->date(), QDate(2027, 4, 1));
  qtui::DateEdit* start = period_field(window, "Начало периода");
  const QDate start_date = start->date();
  wheel(start, 120);  // no focus: the page scrolls, the date stays
  EXPECT_EQ(start->date(), start_date);

  // An unfinished entry goes on where the click leaves the cursor, and is mended in place.
  end->show_text(QStringLiteral("01.03."));
  QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(x_at(end, 6) + 6, end->height() / 2));
  QTest::keyClicks(end, QStringLiteral("2026"));
  EXPECT_EQ(end->date(), QDate(2026, 3, 1));
  end->show_text(QStringLiteral("0.03.2026"));
  QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(x_at(end, 0), end->height() / 2));
  QTest::keyClicks(end, QStringLiteral("1"));
  EXPECT_EQ(end->shown_text(), QStringLiteral("10.03.2026"));

  end->setFocus();
  end->selectAll();
  QTest::keyClicks(end, QStringLiteral("31.11.2026"));
  QTest::keyClick(end, Qt::Key_Return);
  EXPECT_EQ(end->shown_text(), QStringLiteral("31.11.2026"));
  QTest::keyClick(end, Qt::Key_Up);  // nothing to step from
  EXPECT_EQ(end->shown_text(), QStringLiteral("31.11.2026"));
  QTest::keyClicks(end, QStringLiteral("xyz "));
  QTest::sendKeyEvent(QTest::Click, end, Qt::Key_unknown, QStringLiteral("б"), Qt::NoModifier);
  EXPECT_EQ(end->shown_text(), QStringLiteral("31.11.2026"));
  QTest::keyClick(end, Qt::Key_Tab);
  EXPECT_FALSE(end->hasFocus());
  EXPECT_EQ(end->shown_text(), QStringLiteral("31.11.2026"));

  const std::string before = window.period_end;
  auto seen = std::make_shared<testing::BoxSeen>();
  testing::answer_next_box(seen);
  testing::click(window, "", "Квартал");
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->text, QStringLiteral("Проверьте начало и конец периода."));
  EXPECT_EQ(window.period_end, before);

  window.set_language(2);
  testing::settle();
  qtui::DateEdit* english = period_field(window, "Конец периода");
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->shown_text(), QStringLiteral("31.11.2026"));
  EXPECT_FALSE(english->typed_date().has_value());
}

// One digit mended in place, by the keys alone: after a click the cursor is
// moved with Home and the arrows, one digit deleted with Delete or Backspace
// and another typed there. The edit may leave a whole date behind (21.03.2026
// less its "1" reads 2.03.2026), and the digit typed next still goes in at the
// cursor instead of replacing the date; untouched, the first key replaces it.
TEST(TypedDates, OneDigitIsMendedWhereTheCursorStands) {
  QWidget holder;
  auto* layout = new QVBoxLayout(&holder);
  auto* day_first = new qtui::DateEdit(QString(), qtui::DateEdit::day_first, &holder);
  auto* year_first = new qtui::DateEdit(QString(), qtui::DateEdit::year_first, &holder);
  layout->addWidget(day_first);
  layout->addWidget(year_first);
  holder.show();
  holder.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&holder));
  struct Case {
    bool year_first;
    const char* shown;
    int cursor;  // Right presses after Home
    Qt::Key key;
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {false, "01.03.2026", 0, Qt::Key_Delete, "2", "21.03.2026"},     // the day's tens
      {false, "21.03.2026", 1, Qt::Key_Delete, "5", "25.03.2026"},     // the day's units
      {false, "21.03.2026", 2, Qt::Key_Backspace, "7", "27.03.2026"},  // the day from its end
      {false, "21.11.2026", 4, Qt::Key_Delete, "2", "21.12.2026"},     // the month
      {false, "21.11.2026", 5, Qt::Key_Backspace, "0", "21.10.2026"},
      {false, "21.03.2026", 9, Qt::Key_Delete, "7", "21.03.2027"},     // the year
      {false, "21.03.2026", 10, Qt::Key_Backspace, "8", "21.03.2028"},
      {true, "2026-03-21", 0, Qt::Key_Delete, "3", "3026-03-21"},      // the year
      {true, "2026-03-21", 4, Qt::Key_Backspace, "7", "2027-03-21"},
      {true, "2026-11-21", 6, Qt::Key_Delete, "2", "2026-12-21"},      // the month
      {true, "2026-11-21", 7, Qt::Key_Backspace, "0", "2026-10-21"},
      {true, "2026-03-21", 8, Qt::Key_Delete, "1", "2026-03-11"},      // the day
      {true, "2026-03-21", 10, Qt::Key_Backspace, "5", "2026-03-25"},
  };
  for (const Case& c : cases) {
    qtui::DateEdit* field = c.year_first ? year_first : day_first;
    SCOPED_TRACE(std::string(c.shown) + ", " + std::to_string(c.cursor) + " right, " +
                 (c.key == Qt::Key_Delete ? "Delete" : "Backspace") + ", " + c.typed);
    field->show_text(QString::fromUtf8(c.shown));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x_at(field, 5), field->height() / 2));
    QTest::keyClick(field, Qt::Key_Home);
    for (int i = 0; i < c.cursor; ++i) QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, c.key);
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    EXPECT_EQ(field->shown_text(), QString::fromUtf8(c.result));
    EXPECT_TRUE(field->typed_date().has_value());
  }
  // Another window looked at, or a menu closed, in the middle of an edit: it goes on.
  for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    day_first->show_text(QStringLiteral("21.03.2026"));
    QTest::mouseClick(day_first, Qt::LeftButton, {}, QPoint(x_at(day_first, 5), day_first->height() / 2));
    QTest::keyClick(day_first, Qt::Key_Home);
    QTest::keyClick(day_first, Qt::Key_Right);
    QTest::keyClick(day_first, Qt::Key_Delete);
    QFocusEvent away(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(day_first, &away);
    QFocusEvent back(QEvent::FocusIn, reason);
    QCoreApplication::sendEvent(day_first, &back);
    QTest::keyClicks(day_first, QStringLiteral("5"));
    EXPECT_EQ(day_first->shown_text(), QStringLiteral("25.03.2026")) << reason;
  }
  // Untouched after the click or the focus, the first key is a new entry.
  day_first->show_text(QStringLiteral("21.03.2026"));
  QTest::mouseClick(day_first, Qt::LeftButton, {}, QPoint(x_at(day_first, 4), day_first->height() / 2));
  QTest::keyClick(day_first, Qt::Key_Home);
  QTest::keyClicks(day_first, QStringLiteral("3"));
  EXPECT_EQ(day_first->shown_text(), QStringLiteral("3"));
  year_first->show_text(QStringLiteral("2026-03-21"));
  year_first->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(year_first, Qt::Key_Backspace);
  QTest::keyClick(year_first, Qt::Key_Backspace);
  QTest::keyClicks(year_first, QStringLiteral("09"));
  EXPECT_EQ(year_first->shown_text(), QStringLiteral("2026-03-09"));
  // A click after the edit begins a new entry again.
  QTest::mouseClick(year_first, Qt::LeftButton, {}, QPoint(x_at(year_first, 2), year_first->height() / 2));
  QTest::keyClicks(year_first, QStringLiteral("2027-01-05"));
  EXPECT_EQ(year_first->shown_text(), QStringLiteral("2027-01-05"));
}

// The calendar beside the text, by its button and by F4: it opens on the
// field's date (today for an entry that is no date), a date picked there is
// the field's date, and Escape closes it with the field unchanged.
TEST(TypedDates, TheCalendarPicksADate) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  ASSERT_TRUE(shown_active(window));
  qtui::DateEdit* start = period_field(window, "Начало периода");
  ASSERT_NE(start, nullptr);
  start->setDate(QDate(2026, 4, 15));
  auto* button = start->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->defaultAction(), start->calendar_action());
  EXPECT_LE(button->geometry().right(), start->width());
  // The whole date stands clear of the button.
  EXPECT_LT(x_at(start, 10), button->geometry().left());

  const auto open_calendar = [](QCalendarWidget*& calendar) {
    calendar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    calendar = QApplication::activePopupWidget()->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
  };
  QCalendarWidget* calendar = nullptr;
  QTest::mouseClick(button, Qt::LeftButton);
  open_calendar(calendar);
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 15));
  calendar->setSelectedDate(QDate(2026, 2, 3));
  QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(start->shown_text(), QStringLiteral("03.02.2026"));

  start->show_text(QStringLiteral("31.02."));
  start->setFocus();
  QTest::keyClick(start, Qt::Key_F4);
  open_calendar(calendar);
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate::fromString(QString::fromStdString(today()), Qt::ISODate));
  QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(start->shown_text(), QStringLiteral("31.02."));
}

// The dialogs' date fields, typed over with Ctrl+A in the four languages: a
// day the month lacks is refused inside the dialog and stays as typed; the
// date mended is stored exactly as typed.
TEST(TypedDates, DialogDateFieldsStoreWhatIsTyped) {
  struct Restore {
    ~Restore() { i18n::set_current_language(0); }
  } restore;
  testing::WindowFixture fixture;
  const std::int64_t employee = testing::write_small_book(fixture.app());
  qtui::Window& window = fixture.window();
  window.show();
  const auto employee_record = [&] {
    for (const json& record : window.snapshot.at("employees"))
      if (json_integer(record, "id", 0) == employee) return record;
    return json::object();
  };
  const auto first_operation = [&] { return window.snapshot.at("operations").at(0); };
  const auto accrual = [&] { return window.snapshot.at("payroll").at(0); };
  const auto profile = [&] { return window.snapshot.at("settings").at("profile"); };
  json periods = json::object();

  struct DateField {
    const char* where;
    const char* key;
    const char* impossible;
    const char* real;
    std::function<void()> open;
    std::function<std::string()> stored;
  };
  const DateField fields[] = {
      {"operation", "date", "2026-06-31", "2026-06-30", [&] { qtui::edit_operation(window, first_operation()); },
       [&] {
         const std::int64_t id = json_integer(first_operation(), "id", 0);
         for (const json& op : window.snapshot.at("operations"))
           if (json_integer(op, "id", 0) == id) return json_text(op, "date", "");
         return std::string();
       }},
      {"employee card", "birth", "1990-02-29", "1992-02-29", [&] { qtui::edit_employee(window, employee_record()); },
       [&] { return json_text(employee_record(), "birth", ""); }},
      {"accrual", "paid_date", "2026-04-31", "2026-04-30",
       [&] { qtui::edit_accrual(window, employee_record(), accrual()); },
       [&] { return json_text(accrual(), "paid_date", ""); }},
      {"requisites", "owner_birth", "1988-02-30", "1988-02-29", [&] { qtui::profile_dialog(window); },
       [&] { return json_text(profile(), "owner_birth", ""); }},
      {"benefit period", "from", "2026-09-31", "2026-09-30",
       [&] {
         periods = json::object();
         qtui::benefit_period_dialog(&window, periods, -1, true, false);
       },
       [&] { return json_text(periods.at("periods").at(0), "from", ""); }},
  };
  for (int language = 0; language < 4; ++language) {
    i18n::set_current_language(language);
    for (const DateField& field : fields) {
      SCOPED_TRACE(std::string(field.where) + ", language " + std::to_string(language));
      QString refusal;
      QString kept;
      bool seen = false;
      testing::answer_next_modal([&](QWidget* dialog) {
        seen = true;
        auto* edit = testing::field<qtui::DateEdit>(dialog, field.key);
        ASSERT_NE(edit, nullptr);
        // "YYYY-MM-DD": the cursor after a click in the month stands at 6.
        const EntryWay in_month{Entry::click_month, "", 6};
        edit->show_text(QStringLiteral("2020-01-01"));
        come_to(edit, in_month);
        QTest::keyClicks(edit, QString::fromUtf8(field.impossible));
        refusal = testing::refused_save(dialog);
        kept = edit->text();
        come_to(edit, entry_ways[static_cast<int>(language) % 2 == 0 ? 0 : 4]);
        QTest::keyClicks(edit, QString::fromUtf8(field.real));
        testing::press_save(dialog);
      });
      field.open();
      testing::settle();
      ASSERT_TRUE(seen);
      EXPECT_EQ(refusal, qtui::tr("Укажите действительную дату."));
      EXPECT_EQ(kept, QString::fromUtf8(field.impossible));
      EXPECT_EQ(field.stored(), field.real);
    }
  }
}

}  // namespace
}  // namespace soleprop
