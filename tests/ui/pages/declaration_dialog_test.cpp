/*
 * Drives the declaration dialog through a page window and checks the fields it offers, the
 * refusals it shows and the documents it saves. The dialog is modal, so each test queues its
 * answer first: run() arms a callback and then opens the dialog, and the callback fills it in,
 * arms further answers for boxes that open on top, and clicks. What the callbacks see is mostly
 * copied into locals of the test and checked once run() has returned. The book seeded by the
 * fixture decides which periods can be exported.
 */
#include "ui/pages/declaration_dialog.h"

#include <QFileDialog>
#include <QGraphicsView>

#include "declarations/form_preview.h"
#include "tax_settings_fixture.h"

namespace soleprop {
namespace {

using testing::PageWindow;

// Answers the next save dialog after `current`: notes the suggested name and
// the filters, then saves at `target` (cancels when it is null).
void answer_save_dialog(QWidget* current, const std::filesystem::path* target, std::string* suggested,
                        QStringList* filters) {
  // The pointers are captured by value because the answer runs after this function has returned.
  // What they point to must outlive the file dialog, so callers pass locals of the test body.
  testing::answer_modal(
      [=](QWidget* files) {
        auto* file_dialog = qobject_cast<QFileDialog*>(files);
        // A failed assertion here leaves only this callback, not the test that armed it.
        ASSERT_NE(file_dialog, nullptr);
        *suggested = QFileInfo(file_dialog->selectedFiles().value(0)).fileName().toStdString();
        *filters = file_dialog->nameFilters();
        // The name and filters are noted before this branch, so a cancelled dialog still reports
        // what it suggested.
        if (target == nullptr) {
          file_dialog->close();
          return;
        }
        file_dialog->selectFile(QString::fromStdString(target->string()));
        // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(file_dialog, "accept");
      },
      current);
}

// A book whose requisites and two points let form 910 be exported; the points
// have no local rates, so the export asks to confirm the general rate.
class DeclarationDialog : public ::testing::Test {
 protected:
  DeclarationDialog() {
    // Both points share one address and differ only by name; the operations below refer to them by
    // that name.
    const json point = {{"city", "Шымкент"}, {"street", "Абая"}, {"house", "1"}, {"ugd", "5901"}};
    testing::write_declaration_requisites(fixture.app().book, {{"Рынок", point}, {"Склад", point}});
    // Both incomes fall in February, so the first half-year has data and the second has none.
    fixture.app().write("operation", {{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
    fixture.app().write("operation", {{"kind", "income"}, {"amount", "2000"}, {"date", "2026-02-11"}, {"point", "Склад"}});
    fixture.show(4, "2026-01-01", "2026-06-30");
  }

  // Runs the dialog of the form; `fill` answers it.
  void run(const std::string& form, int period, std::function<void(QWidget*)> fill) {
    // The answer has to be armed first: generate() runs the dialog modally, and nothing would
    // answer it otherwise.
    testing::answer_modal(std::move(fill));
    qtui::generate(fixture.window(), form, 2026, period);
  }
  // Reads the label of the main window, not of the dialog, so it can be checked after the dialog
  // has closed.
  std::string status() { return testing::child<QLabel>(&fixture.window(), "message")->text().toStdString(); }

  PageWindow fixture;
  testing::TemporaryFolder target;
};

TEST_F(DeclarationDialog, FieldsOfTheTwoForms) {
  // Each row holds a form, its number of periods and the period expected to be chosen: two
  // half-years for 910, four quarters for 200. The period handed to run() is the last one of the
  // form.
  for (const auto& [form, periods, chosen] : {std::tuple{"910", 2, "2"}, {"200", 4, "4"}}) {
    std::vector<std::string> options;
    // The placeholder makes the check below fail if the callback never ran.
    std::string year_editable = "?";
    run(form, std::string(form) == "910" ? 2 : 4, [&](QWidget* dialog) {
      auto* period = testing::child<QComboBox>(dialog, "period");
      // With the combo box missing the options stay empty, and the count check after run() reports
      // it.
      for (int i = 0; period != nullptr && i < period->count(); ++i) options.push_back(period->itemData(i).toString().toStdString());
      EXPECT_EQ(testing::text_of(dialog, "period"), chosen);
      EXPECT_EQ(testing::text_of(dialog, "action"), "preview");
      EXPECT_EQ(testing::text_of(dialog, "year"), "2026");
      year_editable = testing::child<QLineEdit>(dialog, "year")->isReadOnly() ? "read-only" : "editable";
      EXPECT_FALSE(testing::child<QCheckBox>(dialog, "initial")->isChecked());
      dialog->close();
    });
    EXPECT_EQ(options.size(), std::size_t(periods)) << form;
    EXPECT_EQ(year_editable, "read-only");
  }
}

// The reporting year follows the period bar: it shows as a field that cannot
// be typed into (it had looked like any other field and ignored the keys), in
// two languages at two sizes of the dialog.
TEST_F(DeclarationDialog, TheYearShowsThatItCannotBeTypedInto) {
  // Puts language 0 back however the test leaves its scope. The other tests here find buttons by
  // their Russian captions.
  struct Restore {
    ~Restore() { i18n::set_current_language(0); }
  } restore;
  for (const int language : {1, 0}) {
    i18n::set_current_language(language);
    run("910", 2, [&](QWidget* dialog) {
      auto* year = testing::child<QLineEdit>(dialog, "year");
      auto* period = testing::child<QComboBox>(dialog, "period");
      ASSERT_NE(year, nullptr);
      ASSERT_NE(period, nullptr);
      // Both widths are worked out before the first resize, so the second is the opening width
      // plus 300 and the steps do not add up.
      for (const int width : {dialog->width(), dialog->width() + 300}) {
        SCOPED_TRACE("language " + std::to_string(language) + ", width " + std::to_string(width));
        dialog->resize(width, dialog->height());
        testing::settle();
        // Inside the frame, clear of the text: the year's ground is not the white of a field to fill.
        const QColor ground = year->grab().toImage().pixelColor(year->width() - 6, year->height() / 2);
        // The period box supplies the ground of a field that can be changed, sampled near its top
        // left corner.
        const QColor field = period->grab().toImage().pixelColor(6, 3);
        EXPECT_NE(ground, field);
        EXPECT_NE(ground, QColor(Qt::white));
        year->setFocus(Qt::TabFocusReason);
        // Key events are needed here, since setText() changes even a read-only line edit.
        QTest::keyClicks(year, QStringLiteral("2028"));
        EXPECT_EQ(year->text(), QStringLiteral("2026"));
      }
      dialog->close();
    });
  }
}

TEST_F(DeclarationDialog, ARefusalIsShownInTheDialogWhichStaysOpen) {
  // An operation of an unknown kind dated in March blocks period 1 but not period 2.
  fixture.app().write("operation", {{"kind", "unknown"}, {"amount", "5"}, {"date", "2026-03-01"}});
  std::string message;
  bool open_after = false;
  std::string second_message;
  run("910", 1, [&](QWidget* dialog) {
    testing::save_refused(dialog, &message, [&](QWidget* open) {
      open_after = open->isVisible();
      // The second half-year has nothing to review: the preview opens from the same dialog.
      testing::choose(open, "period", "2");
      // Armed before the click below, because the preview opens modally while that click is being
      // handled.
      testing::answer_modal(
          [&](QWidget* preview) {
            second_message = preview->windowTitle().toStdString();
            EXPECT_NE(preview->findChild<QGraphicsView*>(), nullptr);
            preview->close();
          },
          open);
      testing::click(open, "Сохранить");
    });
  });
  EXPECT_EQ(message, "Сначала уточните назначения операций за отчётный период.");
  EXPECT_TRUE(open_after);
  // Despite its name the variable holds the preview's window title, which shows that the same
  // dialog went on to work after the refusal.
  EXPECT_EQ(second_message, "Форма 910.00 · 2026");
}

// Saves twice from one dialog. The first attempt declines the general rate and gets a warning with
// the same text as the question; the second accepts the rate and reaches the file dialog. The
// callbacks are nested in the order in which the boxes appear.
TEST_F(DeclarationDialog, TheUploadDocumentIsSavedAfterTheRateIsConfirmed) {
  const std::filesystem::path saved = target.path() / "upload.json";
  std::string question;
  std::string refused;
  std::string suggested;
  QStringList filters;
  run("910", 1, [&](QWidget* dialog) {
    testing::choose(dialog, "action", "json");
    // "Вернуться" keeps the dialog open with the warnings.
    testing::answer_modal(
        [&](QWidget* box) {
          question = testing::message_text(box);
          EXPECT_EQ(box->windowTitle().toStdString(), "Подтверждение ставки СНР");
          testing::answer_modal(
              [&](QWidget* warning) {
                refused = testing::message_text(warning);
                warning->close();
                // The second attempt waits for the event loop, so it does not start inside the
                // callback that closes the warning. The dialog pointer is copied because it is a
                // parameter of an outer callback that may have returned by then; the other
                // captures are locals of the test and live until run() ends.
                QTimer::singleShot(0, dialog, [&, dialog] {
                  testing::answer_modal(
                      [&](QWidget* again) {
                        answer_save_dialog(again, &saved, &suggested, &filters);
                        testing::click(again, "Применить общую ставку");
                      },
                      dialog);
                  testing::click(dialog, "Сохранить");
                });
              },
              dialog);
          testing::click(box, "Вернуться");
        },
        dialog);
    testing::click(dialog, "Сохранить");
  });
  ASSERT_FALSE(question.empty());
  EXPECT_NE(question.find("Местная ставка не подтверждена."), std::string::npos);
  EXPECT_EQ(refused, question);
  EXPECT_EQ(suggested, "FNO-910-2026-1.json");
  EXPECT_EQ(filters, QStringList{"Файл JSON (*.json)"});
  // The expected text is built directly from the book, with a callback that confirms the rate as
  // the second attempt did.
  const std::string built =
      fixture.app().declaration("910", 2026, 1, true, false, nullptr, [](const std::string&) { return true; });
  EXPECT_EQ(testing::read_file(saved), built);
  EXPECT_EQ(status(), "Форма 910.00 сохранена.");
}

TEST_F(DeclarationDialog, TheHtmlDocumentIsSavedUnderItsSuggestedName) {
  // Form 200 needs accruals in its quarter.
  const json employee = fixture.app().write("employee", {{"name", "Асель"}, {"iin", "950505400123"}});
  fixture.app().write("payroll", {{"month", "2026-02"}, {"employee", employee["id"]}, {"gross", "250000"},
                                  {"paid_date", "2026-02-27"}});
  std::string suggested;
  QStringList filters;
  run("200", 2, [&](QWidget* dialog) {
    testing::choose(dialog, "action", "html");
    // The dialog opens on quarter 2 and is switched to 1, where the February accrual lies. The
    // suggested name must follow the switch and end in 2026-1, not 2026-2.
    testing::choose(dialog, "period", "1");
    answer_save_dialog(dialog, nullptr, &suggested, &filters);
    testing::click(dialog, "Сохранить");
  });
  EXPECT_EQ(suggested, "FNO-200-2026-1.html");
  EXPECT_EQ(filters, QStringList{"Документ HTML (*.html)"});
  // Cancelling the file dialog saves nothing and says nothing.
  EXPECT_EQ(status(), "");

  const std::filesystem::path saved = target.path() / "FNO-910-2026-1.html";
  // The path is handed over in advance, so this run arms no answer for a file dialog.
  qtui::set_next_file_dialog_answer(QString::fromStdString(saved.string()));
  run("910", 1, [&](QWidget* dialog) {
    testing::choose(dialog, "action", "html");
    testing::set_check(dialog, "initial", true);
    testing::click(dialog, "Сохранить");
  });
  // Here the flags ask for HTML with the initial mark, matching the ticked box, and the empty
  // callback fits a run in which no rate question is answered.
  EXPECT_EQ(testing::read_file(saved), fixture.app().declaration("910", 2026, 1, false, true, nullptr, {}));
  EXPECT_EQ(status(), "Форма 910.00 сохранена.");
}

TEST(DeclarationFileName, UsesThePeriodTextAsChosen) {
  // The period goes in as text and the extension brings its own dot.
  EXPECT_EQ(qtui::declaration_file_name("910", 2026, "2", ".json"), "FNO-910-2026-2.json");
  EXPECT_EQ(qtui::declaration_file_name("200", 2026, "4", ".html"), "FNO-200-2026-4.html");
}

}  // namespace
}  // namespace soleprop
