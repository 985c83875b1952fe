// Dates as a user types them, in the period bar and in the dialogs: a date
// typed whole is the date taken, or it is refused with a message and stays on
// screen as typed; it never becomes another date.
#include "ui/date_edit.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "core/json_readers.h"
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

QLineEdit* text_of_field(QWidget* field) { return field->findChild<QLineEdit*>(); }

// Clicks into the field and types the text over what it shows: all of it
// selected first with Ctrl+A, or typed over from its first digit.
void type_over(QWidget* field, QLineEdit* text, const char* typed, bool select_all) {
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
  if (select_all) QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  else QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClicks(field, QString::fromUtf8(typed));
}

// The period bar's fields with "Показать", in the four languages and at two
// window sizes: over a date whose day the new month lacks, the reverse, and
// dates that do not exist, which are refused and stay as typed.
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
      for (const bool select_all : {true, false}) {
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(i18n::language_code(language)) + " " + std::to_string(size.width()) + " " +
                       (select_all ? "Ctrl+A " : "over ") + c.typed + " over " +
                       c.shown.toString(Qt::ISODate).toStdString());
          const std::string start_before = window.period_start;
          const std::string end_before = window.period_end;
          qtui::DateEdit* field = c.end ? end : start;
          (c.end ? start : end)->setDate(c.end ? QDate(2026, 1, 1) : QDate(2026, 12, 31));
          field->setDate(c.shown);
          type_over(field, text_of_field(field), c.typed, select_all);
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

// What the fields do with keys beyond the digits: the arrow keys step the
// part under the cursor, Enter and leaving the field keep an entry that is no
// date, a preset refuses an end that is none, letters change nothing, and the
// language switch carries an unfinished entry over.
TEST(TypedDates, KeysStepPresetsRefuseAndEntriesSurvive) {
  const RussianScope russian;
  testing::WindowFixture fixture;
  qtui::Window& window = fixture.window();
  window.show();
  testing::settle();
  qtui::DateEdit* end = period_field(window, "Конец периода");
  ASSERT_NE(end, nullptr);
  QLineEdit* text = text_of_field(end);
  end->setDate(QDate(2026, 1, 31));
  end->setFocus();
  text->setCursorPosition(1);
  QTest::keyClick(end, Qt::Key_Up);
  EXPECT_EQ(end->date(), QDate(2026, 2, 1));
  text->setCursorPosition(4);
  QTest::keyClick(end, Qt::Key_Down);
  EXPECT_EQ(end->date(), QDate(2026, 1, 1));
  text->setCursorPosition(8);
  QTest::keyClick(end, Qt::Key_Up);
  EXPECT_EQ(end->date(), QDate(2027, 1, 1));

  type_over(end, text, "31.11.2026", true);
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
        auto* edit = testing::field<QLineEdit>(dialog, field.key);
        ASSERT_NE(edit, nullptr);
        type_over(edit, edit, field.impossible, true);
        refusal = testing::refused_save(dialog);
        kept = edit->text();
        type_over(edit, edit, field.real, true);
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
