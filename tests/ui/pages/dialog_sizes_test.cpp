// Every dialog the window opens fits the free area of a 1280 x 720 screen with
// its own buttons in sight (what it holds scrolls), and keeps its own size on a
// screen of 1920 x 1080. The offscreen platform takes its screens from a
// configuration file when it starts: a test here that finds no such screens
// runs again in a child process that has them and reports what it found.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "declarations/form_preview.h"
#include "ui/files.h"
#include "ui/pages/accrual_dialog.h"
#include "ui/pages/benefit_periods_editor.h"
#include "ui/pages/declaration_dialog.h"
#include "ui/pages/employee_card.h"
#include "ui/pages/payroll_fixture.h"
#include "ui/pages/payslip.h"
#include "ui/pages/rates_dialogs.h"

namespace soleprop::testing::payroll {
namespace {

constexpr QSize laptop_size(1280, 720);
constexpr QSize wide_size(1920, 1080);
// What a desktop draws around a window: its title bar and borders.
constexpr QSize desktop_frame(16, 40);

QScreen* screen_sized(QSize size) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().size() == size) return screen;
  return nullptr;
}

// True when this process has both screens. Otherwise runs the current test in
// a child process whose platform has them (the laptop screen first, so the
// window opens there) and fails here when it fails there.
bool has_both_screens() {
  if (screen_sized(laptop_size) != nullptr && screen_sized(wide_size) != nullptr) return true;
  if (qEnvironmentVariableIsSet("TAMERIX_TEST_SCREENS")) {
    ADD_FAILURE() << "the offscreen platform took no screens from its configuration";
    return false;
  }
  QTemporaryDir folder;
  const QString configuration = folder.filePath(QStringLiteral("screens.json"));
  QFile file(configuration);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"screens": [
    {"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96, "dpr": 1},
    {"name": "wide", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
  file.close();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + configuration);
  environment.insert(QStringLiteral("TAMERIX_TEST_SCREENS"), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                          QString::fromUtf8(test->name()))});
  const bool finished = child.waitForFinished(600'000);
  const std::string output = child.readAll().toStdString();
  EXPECT_TRUE(finished) << output;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  return false;
}

// The dialog with the desktop's frame around it fits the free area of the
// screen and stands inside it, and each of its own push buttons (not those
// that scroll with its content) lies within the dialog.
void expect_fits(QWidget* dialog, const QScreen* screen) {
  SCOPED_TRACE(dialog->windowTitle().toStdString());
  const QRect area = screen->availableGeometry();
  EXPECT_LE(dialog->width() + desktop_frame.width(), area.width());
  EXPECT_LE(dialog->height() + desktop_frame.height(), area.height());
  EXPECT_TRUE(area.contains(dialog->frameGeometry()));
  int buttons = 0;
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(dialog)) continue;
    bool scrolls = false;
    for (QWidget* up = button->parentWidget(); up != dialog && up != nullptr; up = up->parentWidget())
      scrolls = scrolls || qobject_cast<QScrollArea*>(up) != nullptr;
    if (scrolls) continue;
    ++buttons;
    const QRect place(button->mapTo(dialog, QPoint(0, 0)), button->size());
    EXPECT_TRUE(dialog->rect().contains(place)) << button->text().toStdString();
  }
  EXPECT_GT(buttons, 0);
}

// What opens one dialog from the window: its name in a failure, and the action.
struct Opener {
  const char* name;
  std::function<void(qtui::Window&)> open;
};

// Opens each dialog in turn and runs `check` on it once it is up, then closes it.
void open_each(qtui::Window& window, const std::vector<Opener>& openers, const std::function<void(QWidget*)>& check) {
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    bool seen = false;
    answer_next_modal([&](QWidget* modal) {
      seen = true;
      check(modal);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    opener.open(window);
    EXPECT_TRUE(seen);
    settle();
  }
}

// The preview of form 910.00 of the first half of 2026, as the declaration dialog opens it.
void preview_form_910(qtui::Window& window) {
  FormPreview preview;
  const std::string html = window.app.declaration("910", 2026, 1, false, true, &preview, {});
  window.preview_report("Форма 910.00", html, &preview);
}

// The payslip of the first accrual.
void preview_payslip(qtui::Window& window) { qtui::show_payslip(window, window.snapshot.at("payroll").at(0)); }

// Every kind of dialog the window opens: field dialogs from the smallest to the
// one of manual rates (three columns, as tall as a field dialog gets), the
// payslip, the form preview, the rules status, the benefit period editors, the
// message and question boxes, and the file and print dialogs.
std::vector<Opener> every_dialog() {
  return {
      {"choose a declaration", [](qtui::Window& window) { qtui::generate(window, "910", 2026, 1); }},
      {"employee card",
       [](qtui::Window& window) { qtui::edit_employee(window, window.snapshot.at("employees").at(0)); }},
      {"accrual",
       [](qtui::Window& window) {
         qtui::edit_accrual(window, window.snapshot.at("employees").at(0), window.snapshot.at("payroll").at(0));
       }},
      {"manual rates", [](qtui::Window& window) { qtui::rates_dialog(window, "2026"); }},
      {"payslip", preview_payslip},
      {"form preview", preview_form_910},
      {"rules status", [](qtui::Window& window) { qtui::show_rules_status(window); }},
      {"benefit periods",
       [](qtui::Window& window) {
         QPushButton button(&window);
         auto periods = std::make_shared<json>(
             json{{"periods", {{{"kind", "pension_service"}, {"from", "2026-01-01"}, {"to", ""}}}}});
         qtui::edit_benefit_periods({&button, periods, true, false});
       }},
      {"benefit period",
       [](qtui::Window& window) {
         json periods = {{"periods", json::array()}};
         qtui::benefit_period_dialog(&window, periods, -1, true, true);
       }},
      {"annual deduction",
       [](qtui::Window& window) {
         json disability = json::object();
         qtui::edit_annual_limits(&window, disability);
       }},
      {"warning box", [](qtui::Window& window) { qtui::show_error(&window, "Проверьте начало и конец периода."); }},
      {"question box", [](qtui::Window& window) { qtui::reset_rates(window, "2026"); }},
      {"save dialog",
       [](qtui::Window& window) { qtui::save_file_dialog(&window, "Отчёт.html", {{"*.html", "Документ HTML", true}}); }},
      {"open dialog", [](qtui::Window& window) { qtui::open_file_dialog(&window, {{"*.csv", "Выписка", true}}); }},
      {"print dialog",
       [](qtui::Window& window) {
         QPrinter printer;
         qtui::print_dialog(&window, printer);
       }},
  };
}

// The payroll page of March 2026 with one employee and her accrual.
std::unique_ptr<PayrollWindow> payroll_with_accrual() {
  auto page = std::make_unique<PayrollWindow>();
  const std::int64_t id = page->add_employee({{"name", "Асель"}, {"salary", "277500"}});
  page->accrue(id, "2026-03", "277500");
  page->reload();
  return page;
}

TEST(DialogSizes, EveryDialogFitsTheFreeAreaOfALaptopScreen) {
  if (!has_both_screens()) return;
  auto page = payroll_with_accrual();
  QScreen* laptop = screen_sized(laptop_size);
  qtui::Window& window = page->window();
  ASSERT_EQ(window.screen(), laptop);
  open_each(window, every_dialog(), [&](QWidget* dialog) { expect_fits(dialog, laptop); });
  // The previews take what room there is: the payslip's browser the screen's
  // height less a window's frame, the form preview 88 % of the screen each way.
  open_each(window, {{"payslip", preview_payslip}}, [](QWidget* dialog) { EXPECT_EQ(dialog->size(), QSize(990, 680)); });
  open_each(window, {{"form preview", preview_form_910}},
            [](QWidget* dialog) { EXPECT_EQ(dialog->size(), QSize(1126, 634)); });
}

// Where the screen has room, each dialog has the size it is made for.
TEST(DialogSizes, OnALargeScreenDialogsKeepTheirOwnSizes) {
  if (!has_both_screens()) return;
  auto page = payroll_with_accrual();
  QScreen* wide = screen_sized(wide_size);
  qtui::Window& window = page->window();
  window.setScreen(wide);
  window.move(wide->availableGeometry().topLeft() + QPoint(40, 40));
  settle();
  ASSERT_EQ(window.screen(), wide);
  const auto sized = [](const char* name, std::function<void(qtui::Window&)> open, QSize size) {
    return std::pair<Opener, QSize>{Opener{name, std::move(open)}, size};
  };
  const std::pair<Opener, QSize> cases[] = {
      sized("manual rates", [](qtui::Window& w) { qtui::rates_dialog(w, "2026"); }, {890, 690}),
      sized("payslip", preview_payslip, {990, 720}),
      sized("form preview", preview_form_910, {1480, 900}),
      sized("rules status", [](qtui::Window& w) { qtui::show_rules_status(w); }, {620, 410}),
  };
  for (const auto& [opener, size] : cases) {
    open_each(window, {opener}, [&, size = size](QWidget* dialog) {
      EXPECT_EQ(dialog->size(), size);
      expect_fits(dialog, wide);
    });
  }
}

}  // namespace
}  // namespace soleprop::testing::payroll
