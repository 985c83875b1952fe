// Pictures of the window for checking its look: a small sample book written
// through Application::write, the window opened on the offscreen platform,
// every page and the main dialogs saved as PNG files, in each of the four
// interface languages.
//
//   tamerix_screenshots OUTPUT_FOLDER
//
// Files are named <language>-<page or dialog>.png, e.g. "kk-page-3-payroll.png".
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/startup.h"
#include "core/text_functions.h"
#include "declarations/form_preview.h"
#include "translation/interface_language.h"
#include "translation/translation.h"
#include "ui/field_dialog.h"
#include "ui/files.h"
#include "ui/import_editors.h"
#include "ui/import_page.h"
#include "ui/main_window.h"
#include "ui/operation_editor.h"
#include "ui/pages/accrual_dialog.h"
#include "ui/pages/benefit_periods_editor.h"
#include "ui/pages/employee_card.h"
#include "ui/pages/declaration_dialog.h"
#include "ui/pages/owner_payments_dialog.h"
#include "ui/pages/payroll_page.h"
#include "ui/pages/point_dialogs.h"
#include "ui/pages/rates_dialogs.h"
#include "ui/pages/payslip.h"
#include "ui/widget_kit.h"

namespace soleprop {
namespace {

// Nothing listens there: the rules check of the sample book fails at once and stays on this machine.
const char* const offline_rules_url = "https://127.0.0.1:9/rules.json";

// A text field of the field dialog.
qtui::Field text_field(const char* key, const char* label, const std::string& value) {
  // Only these three members are set; whatever else qtui::Field holds keeps its default. The value
  // goes in as given, so amounts and dates must already be in display form.
  qtui::Field field;
  field.key = key;
  field.label = label;
  field.value = value;
  return field;
}

// A Kaspi statement of this month as delimited text, opened on the import page.
void load_sample_statement(qtui::Window& window) {
  // Turns the ISO period end into the statement's month and year: "2025-03-31" gives "03.2025", to
  // which each row below adds its own day in front.
  const std::string month = window.period_end.substr(5, 2) + "." + window.period_end.substr(0, 4);
  std::string text = "Выписка по счету KZ12722C000012345678\r\nВходящий остаток на 01." + month +
                     ";350 000,00\r\nДата операции;Дебет;Кредит;Назначение платежа;Номер документа\r\n";
  const char* const purposes[] = {"Выплата Kaspi Pay за 01.", "Оплата от покупателя № 2", "Аренда помещения",
                                  "Комиссия за обслуживание счета", "Оплата за товар № 5"};
  // Fourteen rows cycle through the five purposes, the first two of each cycle being money in. The
  // day is i / 5 + 2, so it runs from 2 to 4 and the literal "0" in front stays right only while
  // that sum has one digit.
  for (int i = 0; i < 14; ++i) {
    const bool credit = i % 5 < 2;
    std::string purpose = purposes[i % 5];
    // The first purpose ends in an unfinished date, "за 01.", and the month completes it, e.g. "за
    // 01.03.2025".
    if (i % 5 == 0) purpose += month;
    // The semicolons place the amount under Дебет or Кредит and leave the other column empty. For
    // March 2025, i = 0 gives "02.03.2025;;1500,00;" and i = 2 gives "02.03.2025;2900,00;;", each
    // followed by the purpose and the number 900 + i.
    text += "0" + std::to_string(i / 5 + 2) + "." + month + (credit ? ";;" : ";") + std::to_string(1500 + 700 * i) +
            ",00" + (credit ? ";" : ";;") + purpose + ";" + std::to_string(900 + i) + "\r\n";
  }
  const auto path = window.data_folder / "kaspi-statement.csv";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the import below reads it. Binary mode keeps the "\r\n" endings as written on every
  // platform.
  std::ofstream(path, std::ios::binary) << text;
  qtui::load_import_file(window, path);
}

// ---------------------------------------------------------------------------
// THE DIALOG SHOTS. One line a dialog: the file name, the page shown behind
// it, and what opens it (a modal dialog: the tool photographs the active modal
// widget, then closes it). Page developers add their dialogs here.
// ---------------------------------------------------------------------------
struct DialogShot {
  // Becomes part of the file name, so it has to be unique in the list: a repeated name would
  // overwrite the earlier picture of the same language.
  const char* name;
  // Index passed to show_page, in the order of page_names: 0 is the overview, 5 the settings.
  int page;
  // Runs inside shoot_dialog and is expected to block in the dialog's own event loop until the
  // dialog is closed there. Only the first modal widget is closed, so the call has to return after
  // that one.
  std::function<void(qtui::Window&)> open;
};

std::vector<DialogShot> dialog_shots() {
  // The entries run in this order in one window over one book, so what an entry loads or writes is
  // still there for those after it. Many read the snapshot with at(0) and therefore depend on the
  // records of write_sample_book.
  return {
      {"dialog-error-box", 0,
       [](qtui::Window& window) { qtui::show_error(&window, translate("Проверьте начало и конец периода.")); }},
      {"dialog-new-operation", 0, [](qtui::Window& window) { edit_operation(window, json::object()); }},
      {"dialog-choose-employee", 3, [](qtui::Window& window) { choose_employee(window); }},
      {"dialog-employee-card", 3,
       [](qtui::Window& window) { qtui::edit_employee(window, window.snapshot.at("employees").at(0)); }},
      {"dialog-benefit-periods", 3,
       [](qtui::Window& window) {
         // The editor takes a button by pointer, so a stand-alone one is made here. It lives on
         // the stack, and its destructor takes it off the window's list of children when the
         // lambda ends.
         QPushButton button(&window);
         auto periods = std::make_shared<json>(json{
             {"periods",
              {{{"kind", "pension_service"}, {"from", window.period_end.substr(0, 4) + "-01-01"}, {"to", ""}}}}});
         qtui::edit_benefit_periods({&button, periods, true, false});
       }},
      {"dialog-benefit-period", 3,
       [](qtui::Window& window) {
         json periods = {{"periods",
                          {{{"group", 2},
                            {"from", window.period_end.substr(0, 4) + "-01-15"},
                            {"to", ""},
                            {"permanent", true},
                            {"social", true}}}}};
         qtui::benefit_period_dialog(&window, periods, 0, true, true);
       }},
      {"dialog-accrual", 3,
       [](qtui::Window& window) {
         // Both records are picked by position, so the sample book must hold at least one employee
         // and one accrual; at(0) throws on an empty list.
         qtui::edit_accrual(window, window.snapshot.at("employees").at(0), window.snapshot.at("payroll").at(0));
       }},
      {"dialog-payslip", 3,
       [](qtui::Window& window) { qtui::show_payslip(window, window.snapshot.at("payroll").at(0)); }},
      {"dialog-field-grid", 0,
       [](qtui::Window& window) {
         window.edit("Операция",
                     {text_field("name", "Наименование ИП", "ИП Сапарова А. К."),
                      text_field("iin", "ИИН ИП", "880412400155"), text_field("date", "Дата", window.period_end),
                      text_field("amount", "Сумма", "12 500,00"),
                      text_field("description", "Назначение", "Оплата по счёту № 14")},
                     {});
       }},
      {"dialog-import-headings", 1, [](qtui::Window& window) { qtui::edit_import_headings(window); }},
      {"dialog-import-row", 1,
       [](qtui::Window& window) {
         // The row editor needs rows to work on, so the statement is loaded first. It stays on the
         // import page after the dialog is closed.
         load_sample_statement(window);
         qtui::edit_import_row(window, 1);
       }},
      {"dialog-edit-operation", 2,
       [](qtui::Window& window) { edit_operation(window, window.snapshot.at("operations").at(0)); }},
      {"dialog-form-910-preview", 4,
       [](qtui::Window& window) {
         FormPreview preview;
         const int year = std::stoi(window.period_end.substr(0, 4));
         // Comparing text works because months have two digits: "03" <= "06" gives the first half,
         // "11" the second.
         const int half = window.period_end.substr(5, 2) <= "06" ? 1 : 2;
         std::string html = window.app.declaration("910", year, half, false, false, &preview,
                                                   [](const std::string&) { return false; });
         window.preview_report("Форма 910.00", std::move(html), &preview);
       }},
      {"dialog-form-200-preview", 4,
       [](qtui::Window& window) {
         FormPreview preview;
         const int year = std::stoi(window.period_end.substr(0, 4));
         // Integer division groups the months by three: March gives (3 + 2) / 3 = 1, April (4 + 2)
         // / 3 = 2, December (12 + 2) / 3 = 4.
         const int quarter = (std::stoi(window.period_end.substr(5, 2)) + 2) / 3;
         std::string html = window.app.declaration("200", year, quarter, false, false, &preview, {});
         window.preview_report("Форма 200.00", std::move(html), &preview);
       }},
      {"dialog-declaration-910", 4,
       [](qtui::Window& window) { qtui::generate(window, "910", std::stoi(window.period_end.substr(0, 4)), 2); }},
      {"dialog-owner-payments", 4,
       [](qtui::Window& window) { qtui::edit_owner(window, window.snapshot["owner"].at(0)); }},
      {"dialog-requisites", 5, [](qtui::Window& window) { qtui::profile_dialog(window); }},
      {"dialog-sales-point", 5,
       [](qtui::Window& window) {
         // The name has to match the sales point that write_sample_book stores, letter for letter.
         qtui::point_dialog(window, window.period_end.substr(0, 4), "Магазин на Толе би");
       }},
      {"dialog-manual-rates", 5,
       [](qtui::Window& window) { qtui::rates_dialog(window, window.period_end.substr(0, 4)); }},
      {"dialog-reset-rates", 5,
       [](qtui::Window& window) { qtui::reset_rates(window, window.period_end.substr(0, 4)); }},
      {"dialog-rules-status", 5, [](qtui::Window& window) { qtui::show_rules_status(window); }},
      {"dialog-open-file", 1,
       [](qtui::Window& window) {
         // The data folder with a statement and a folder beside the book: the kinds of all of them.
         std::filesystem::create_directories(window.data_folder / "Выписки");
         std::ofstream(window.data_folder / "выписка.csv", std::ios::binary) << "Дата;Сумма\r\n";
         // Queued before the call below blocks, and fired by the file dialog's own event loop. The
         // 50 ms end well before the picture, which shoot_dialog takes 250 ms after it notices the
         // dialog, so the listing already shows the data folder. The cast gives null when no file
         // dialog is up, and nothing happens then.
         QTimer::singleShot(50, &window, [&window] {
           if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
             dialog->setDirectory(qtui::from_path(window.data_folder));
         });
         qtui::open_file_dialog(&window, {{"*", "Все файлы", true}, {"*.xlsx;*.csv;*.txt", "Выгрузки Kaspi", true}});
       }},
  };
}
// ---------------------------------------------------------------------------

const char* const page_names[] = {"overview", "import", "operations", "payroll", "taxes", "settings"};

// The sample book: the proprietor's requisites and sales point, two months of
// bank and cash operations, one operation to review, two employees with accruals.
void write_sample_book(Application& app) {
  // All dates derive from the current day, so the book always falls in the running month and year:
  // the first seven characters are the month, the first four the year.
  const std::string now = today();
  const std::string month = now.substr(0, 7);
  const std::string year = now.substr(0, 4);
  app.write("profile", {{"name", "ИП Сапарова А. К."},
                        {"legal_name", "Сапарова Айгерим Каиратовна"},
                        {"iin", "880412400155"},
                        {"city", "Алматы"},
                        {"address", "ул. Толе би, 59"},
                        {"point", "Магазин на Толе би"},
                        {"ugd", "6004"},
                        {"oked", "47190"},
                        {"active_from", year + "-01-01"},
                        {"opening_date", year + "-01-01"},
                        {"opening_bank", "350000"},
                        {"opening_cash", "20000"},
                        {"rules_url", offline_rules_url}});
  // This point name is repeated in the profile, the operations, the employees and the sales point
  // dialog; change it in all of them together.
  app.write("point_rate", {{"point", "Магазин на Толе би"}, {"year", year}, {"city", "Алматы"}});
  // A point with a local rate of its own, as the settings page lists it.
  app.write("point_rate", {{"point", "Киоск на Абая"},
                           {"year", year},
                           {"city", "Алматы"},
                           {"rate", "2"},
                           {"reason", "Решение маслихата города Алматы"}});
  // Keeps operations out of the future: a day later than today becomes today. Run on the 3rd, the
  // rows for days 4 to 7 all land on the 3rd. Comparing as text is enough because year, month and
  // padded day stand in order of weight.
  const auto day = [&](int number) {
    std::string date = month + "-" + zero_padded(number, 2);
    return date > now ? now : date;
  };
  struct Row {
    const char* kind;
    const char* amount;
    int day;
    const char* account;
    const char* channel;
    const char* description;
  };
  const Row rows[] = {{"income", "185000", 1, "bank", "bank", "Оплата по счёту № 14 от ТОО «Алтын Дала»"},
                      {"income", "42500,50", 2, "cash", "cash", "Выручка за день"},
                      {"expense", "36000", 3, "bank", "bank", "Аренда помещения за месяц"},
                      {"fee", "1250", 3, "bank", "bank", "Комиссия банка за обслуживание счёта"},
                      {"income", "96400", 4, "bank", "qr", "Продажи Kaspi QR"},
                      {"expense", "18700", 5, "cash", "cash", "Хозяйственные товары"},
                      {"income", "12000", 6, "bank", "bank", "Перевод от Серікбаева Ә."},
                      {"tax_payment", "15300", 7, "bank", "bank", "Социальные платежи ИП"}};
  for (const Row& row : rows) {
    app.write("operation", {{"kind", row.kind},
                            {"amount", row.amount},
                            {"date", day(row.day)},
                            {"account", row.account},
                            {"channel", row.channel},
                            {"point", "Магазин на Толе би"},
                            {"description", row.description}});
  }
  const char* const employees[][3] = {{"Нурланова Асель", "950505400123", "250000"},
                                      {"Жұмабеков Ғалым", "910217300456", "310000"}};
  for (const auto& employee : employees) {
    // The employee is written first because the accrual refers to it by the id that this write
    // returns.
    const std::int64_t id = app.write("employee", {{"name", employee[0]},
                                                   {"iin", employee[1]},
                                                   {"point", "Магазин на Толе би"},
                                                   {"salary", employee[2]}})
                                .at("id");
    app.write("payroll", {{"month", month}, {"employee", id}, {"gross", employee[2]}});
  }
}

// Lets the layouts, the 0 ms table fits and deferred deletions run.
void settle() {
  // No exec() loop runs in this program outside the dialogs, so nothing is laid out or painted
  // unless events are pumped here. The loop keeps going for the full 150 ms even when the queue is
  // empty, which gives short timers time to fire.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 150) {
    // processEvents alone does not carry out deleteLater() requests made outside a running event
    // loop, so they are delivered explicitly, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Renders the widget itself rather than the screen, so windows lying over it do not show. The
// result is printed for each file and returned, and shoot counts the failures.
bool save(QWidget& widget, const QString& file) {
  const bool saved = widget.grab().save(file, "PNG");
  std::printf("%s %s\n", saved ? "saved" : "FAILED", file.toLocal8Bit().constData());
  return saved;
}

// Opens the dialog, photographs the first modal widget that comes up and closes it.
bool shoot_dialog(qtui::Window& window, const DialogShot& shot, const QString& file) {
  // Opening a modal dialog blocks the caller, so the work is done from a timer that the dialog's
  // nested event loop keeps running. Both flags are set from there and read once the dialog has
  // returned; saved stays false when no dialog appears, which makes the shot a failure.
  bool saved = false;
  bool seen = false;
  QElapsedTimer since;
  since.start();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Once a widget has been seen, later ticks do nothing, so the wait before the picture is
    // started only once.
    if (modal == nullptr || seen) return;
    seen = true;
    // The 250 ms let the dialog finish its layout and painting. With modal as context, the
    // callback is dropped if the widget is destroyed sooner. The pointer is captured by value
    // because it is a local of the timer callback, which has ended by then.
    QTimer::singleShot(250, modal, [&, modal] {
      saved = save(*modal, file);
      // Tested before QDialog because a message box is a QDialog too and would match that branch.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->done(QMessageBox::Cancel);
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    });
  });
  // Started before the dialog is opened, since the code after the opening call runs only when the
  // dialog is gone.
  watch.start(20);
  window.show_page(shot.page);
  settle();
  qtui::run_guarded(&window, [&] { shot.open(window); });
  watch.stop();
  if (!seen) std::printf("no dialog came up for %s\n", shot.name);
  return saved;
}

// Each language gets its own temporary folder, book and window, so nothing carries over from one
// round to the next. Destruction runs in reverse order of declaration: the window goes first, then
// the application, then the folder with its files.
int shoot(const std::filesystem::path& output) {
  int failures = 0;
  for (int language = 0; language < 4; ++language) {
    QTemporaryDir folder;
    const std::filesystem::path data(folder.path().toStdString());
    i18n::save_language(data, language);
    // Has to come before the book and the window are made, so that texts translated while they are
    // built come out in this round's language. The translator for Qt's own dialogs is installed in
    // the first round only and looks up the current language on each call.
    i18n::apply_language(language);
    QApplication::setApplicationDisplayName(qtui::tr("Тамерикс"));
    const QString code = QString::fromLatin1(i18n::language_code(language));
    Application app(data);
    write_sample_book(app);
    qtui::Window window(app, data);
    window.resize(1260, 850);
    window.show();
    settle();
    // The bound must equal the length of page_names, which is indexed with the same number.
    for (int page = 0; page < 6; ++page) {
      window.show_page(page);
      settle();
      // Joining an empty name adds the closing separator, so "out" becomes "out/" and the file
      // name can simply be appended.
      const QString file = QString::fromStdString((output / "").string()) + code +
                           QStringLiteral("-page-%1-%2.png").arg(QString::number(page), QLatin1String(page_names[page]));
      if (!save(window, file)) ++failures;
    }
    for (const DialogShot& shot : dialog_shots()) {
      const QString file =
          QString::fromStdString((output / "").string()) + code + QLatin1Char('-') + QLatin1String(shot.name) +
          QStringLiteral(".png");
      if (!shoot_dialog(window, shot, file)) ++failures;
    }
    // Pages in a state of their own, after the dialogs.
    const std::pair<const char*, std::function<void(qtui::Window&)>> state_shots[] = {
        {"page-1-import-preview", load_sample_statement},
    };
    // Loading the statement changes what the import page shows, so this picture cannot come from
    // the page loop above, which runs before anything is imported.
    for (const auto& [name, prepare] : state_shots) {
      window.show_page(1);
      qtui::run_guarded(&window, [&] { prepare(window); });
      settle();
      if (!save(window, QString::fromStdString((output / "").string()) + code + QLatin1Char('-') +
                            QLatin1String(name) + QStringLiteral(".png")))
        ++failures;
    }
    // Closed and settled while the application and its folder still exist, so that pending events
    // and deletions do not run after them.
    window.close();
    settle();
  }
  // One missing picture is enough for exit code 1, but the remaining ones are still attempted.
  // Code 2 is kept for wrong usage in main.
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace soleprop

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tamerix_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  // Nothing is reported when the folder already exists; pictures of the same names in it are
  // overwritten.
  const std::filesystem::path output(argv[1]);
  std::filesystem::create_directories(output);
  // Applied once, before the first window is built, and shared by all four languages.
  soleprop::set_look_and_feel(application);
  return soleprop::shoot(output);
}
