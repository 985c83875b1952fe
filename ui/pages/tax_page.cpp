/*
 * Lays out the tax page: form buttons, warnings, the tax calculation beside the due dates, the
 * split by point and the owner's monthly payments. show_tax derives the year, half-year and
 * quarter from the period end and takes the calculated figures from the window's snapshot, so this
 * code formats amounts but does not calculate any. The helpers append to the page layout in the
 * order they are called. Click handlers hold copies of the values they need, because they run
 * after show_tax has returned.
 */
#include "ui/pages/tax_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "core/json_readers.h"
#include "declarations/deadlines.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/pages/declaration_dialog.h"
#include "ui/pages/owner_payments_dialog.h"
#include "ui/pages/page_routines.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// Reads a number from a fixed place in the text. A text that is too short, or one with no digits
// at that place, gives 0, because from_chars leaves the value untouched when it fails. For
// "2025-06-30", position 5 and length 2 give 6.
int number_at(std::string_view text, std::size_t from, std::size_t length) {
  if (text.size() < from + length) return 0;
  int value = 0;
  std::from_chars(text.data() + from, text.data() + from + length, value);
  return value;
}

// Both readers rely on the year-month-day layout, with the year in characters 0 to 3 and the month
// in 5 and 6.
int year_of(std::string_view period_end) { return number_at(period_end, 0, 4); }
int month_of(std::string_view period_end) { return number_at(period_end, 5, 2); }

// Opens the payments dialog of row `row` of the owner list; nothing for a row outside it.
void on_owner_month_activated(Window& window, const json& owner, int row) {
  // The sign is tested before the cast, since -1 would turn into a huge unsigned number.
  if (row >= 0 && static_cast<std::size_t>(row) < owner.size())
    edit_owner(window, owner[static_cast<std::size_t>(row)]);
}

QLabel* section_label(Window& window, std::string_view text) { return make_label(&window, text, "section", true); }

void add_heading(Window& window, int year, int half, int quarter) {
  auto* row = new QHBoxLayout();
  row->addWidget(section_label(window, "Налоговые формы"));
  row->addStretch(1);
  // Form 910 gets the half-year and form 200 the quarter; the same generate call takes either
  // number as its period.
  row->addWidget(make_button(
      &window, "Форма 910.00", [&window, year, half] { generate(window, "910", year, half); }, true));
  row->addWidget(make_button(
      &window, "Форма 200.00", [&window, year, quarter] { generate(window, "200", year, quarter); }, false));
  window.page_layout->addLayout(row);
}

void add_warnings(Window& window, const json& errors, const json& tax) {
  // Works on a copy, so that the tax warnings can be added behind the errors without changing the
  // caller's list.
  json lines = errors.is_array() ? errors : json::array();
  const json& warnings = json_member(tax, "warnings");
  if (warnings.is_array()) {
    for (const json& warning : warnings) lines.push_back(warning);
  }
  for (const json& line : lines) {
    // Only text entries become labels; calling get on any other kind would throw and stop the page
    // from being built.
    if (!line.is_string()) continue;
    window.page_layout->addWidget(make_label(&window, line.get<std::string>(), "warning", true));
  }
}

void add_columns(Window& window, int year, int half, int quarter, const json& tax, const json& rules) {
  auto* columns = new QHBoxLayout();
  columns->setSpacing(14);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  // Equal stretch factors give both columns the same share of the width.
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  window.page_layout->addLayout(columns);

  left->addWidget(section_label(window, "Налог по упрощённому режиму"));
  const std::vector<std::vector<std::string>> tax_rows = {
      {translate("Доход СНР за выбранные даты"), money_text(json_value(tax, "income", nullptr))},
      {translate("Уменьшение по зарплате"), money_text(json_value(tax, "reduction", nullptr))},
      {translate("База"), money_text(json_value(tax, "taxable", nullptr))},
      {translate("Исчисленный ИПН"), money_text(json_value(tax, "tax", nullptr))},
      {translate("Ставка профиля"), rate_text(json_value(rules, "snr", nullptr))},
  };
  add_table(window, {tr("Показатель"), tr("Значение")}, tax_rows, 0, {1}, left);
  // The stretch takes up spare height, so a column shorter than its neighbour stays at the top.
  left->addStretch(1);

  right->addWidget(section_label(window, "Сроки по общему правилу"));
  // The products give the last month of the period: half-year 2 passes month 12, and quarter 3
  // passes month 9. The last argument is the day, 15 for handing in a form and 25 for paying.
  const std::vector<std::vector<std::string>> due_rows = {
      {translate("Сдать 910.00"), due_date(year, half * 6, 15)},
      {translate("Уплатить ИПН по 910.00"), due_date(year, half * 6, 25)},
      {translate("Сдать 200.00 при наличии основания"), due_date(year, quarter * 3, 15)},
  };
  add_table(window, {tr("Обязательство"), tr("Дата")}, due_rows, 0, {1}, right);
  right->addWidget(make_button(
                       &window, "Скопировать ссылку на календарь",
                       [&window] {
                         QGuiApplication::clipboard()->setText(qstr(tax_calendar_link));
                         window.show_message("Ссылка на календарь Минфина скопирована.");
                       },
                       false),
                   0, Qt::AlignLeft);
  right->addStretch(1);
}

void add_points(Window& window, const json& tax, const json& profile) {
  std::vector<std::vector<std::string>> rows;
  const json& by_point = json_member(tax, "by_point");
  if (by_point.is_array()) {
    for (const json& entry : by_point) {
      std::string place = json_text(entry, "point", "");
      // An entry without a point name falls back to the main point named in the profile, and then
      // to a general translated label, so the first column is not left blank.
      if (place.empty()) place = json_text(profile, "point", "");
      if (place.empty()) place = translate("Основное место");
      rows.push_back({place, money_text(json_value(entry, "income", nullptr)),
                      money_text(json_value(entry, "reduction", nullptr)),
                      rate_text(json_value(entry, "rate", nullptr)), money_text(json_value(entry, "tax", nullptr))});
    }
  }
  // Returning before add_section avoids a heading with no table under it.
  if (rows.empty()) return;
  add_section(window, "Расчёт по точкам");
  add_table(window, {tr("Место"), tr("Доход"), tr("Уменьшение"), tr("Ставка"), tr("Налог")}, rows, -1, {1, 2, 3, 4});
}

// Row n of the table is built from element n of the list, and both handlers below use the row
// number as an index into their copy of it. Sorting or filtering the table would open the wrong
// month.
void add_owner_payments(Window& window, const json& owner) {
  auto* heading = new QHBoxLayout();
  heading->addWidget(section_label(window, "Социальные платежи ИП"), 1);
  window.page_layout->addLayout(heading);

  std::vector<std::vector<std::string>> rows;
  for (const json& month : owner) {
    rows.push_back({json_text(month, "month", ""), money_text(json_value(month, "opv", nullptr)),
                    money_text(json_value(month, "opvr", nullptr)), money_text(json_value(month, "so", nullptr)),
                    money_text(json_value(month, "vosms", nullptr)), money_text(json_value(month, "total", nullptr))});
  }
  PageTable* table = add_table(window, {tr("Месяц"), tr("ОПВ"), tr("ОПВР"), tr("СО"), tr("ВОСМС"), tr("Итого")}, rows,
                               -1, {1, 2, 3, 4, 5});
  table->setObjectName("ownerPayments");
  table->setAccessibleName(tr("Социальные платежи ИП"));

  // The button and the table are separate widgets, so the button checks through this pointer that
  // the table still exists before asking for its row.
  QPointer<PageTable> guarded_table(table);
  heading->addWidget(make_button(
      &window, "Настроить платежи месяца",
      [&window, owner, guarded_table] {
        const int count = static_cast<int>(owner.size());
        int row = guarded_table ? guarded_table->currentRow() : -1;
        // Without a valid selection a single month is opened directly, as there is nothing to
        // choose between. With several months, or with none, the user gets the message. For three
        // months and row -1 the dialog stays closed; for one month row 0 is used.
        if (row < 0 || row >= count) {
          if (count != 1) {
            window.show_message("Выберите месяц в таблице.");
            return;
          }
          row = 0;
        }
        edit_owner(window, owner[static_cast<std::size_t>(row)]);
      },
      false));
  // Only the row matters here, so a double click on any column opens that month. The list is
  // copied into the handler, since the caller's object is gone by then.
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [&window, owner](int row, int) {
    run_guarded(&window, [&window, &owner, row] { on_owner_month_activated(window, owner, row); });
  });
}

// A rate's number as shown: "4" for the text "4" and the number 4, "3.5" for 3.5 and the
// text "3.50"; "" for anything but a text or a number.
std::string rate_number(const json& value) {
  std::string text;
  if (value.is_string()) text = value.get<std::string>();
  else if (value.is_number()) text = value.dump();
  // A rate stored with its hundredths ("2.00", "2.50") reads as the others do: "2", "2.5".
  const bool decimal = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
                       std::count(text.begin(), text.end(), '.') == 1;
  // Requiring exactly one dot protects whole numbers: "10" keeps its zero, while "10.00" loses
  // both decimals and then the dot and becomes "10". The loop stops at the dot at the latest, so
  // the text cannot run empty inside it.
  if (decimal) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

// The dash marks a missing rate, which keeps it apart from a rate of 0, shown as "0 %". A stored
// "2.50" reads "2.5 %".
std::string rate_text(const json& value) {
  if (!value.is_string() && !value.is_number()) return "—";
  return rate_number(value) + " %";
}

// June (6) belongs to half-year 1 and July (7) to half-year 2. A month that cannot be read counts
// as 0 and so falls into the first.
int half_year_of(std::string_view period_end) { return month_of(period_end) < 7 ? 1 : 2; }
// Integer division groups the months by three: 3 gives 5 / 3 = 1, 4 gives 6 / 3 = 2, and 12 gives
// 14 / 3 = 4.
int quarter_of(std::string_view period_end) { return (month_of(period_end) + 2) / 3; }

void show_tax(Window& window) {
  const json& snapshot = window.snapshot;
  const int year = year_of(window.period_end);
  const int half = half_year_of(window.period_end);
  const int quarter = quarter_of(window.period_end);
  const json tax = json_value(snapshot, "tax", json::object());
  const json rules = json_value(snapshot, "rules", json::object());
  const json profile = json_value(page_settings(window), "profile", json::object());
  const json errors = json_value(snapshot, "errors", json::array());
  json owner = json_value(snapshot, "owner", json::array());
  // add_owner_payments indexes the list by row number and uses its size as the number of months,
  // which holds only for an array; any other kind is treated as no months.
  if (!owner.is_array()) owner = json::array();

  add_heading(window, year, half, quarter);
  add_warnings(window, errors, tax);
  add_columns(window, year, half, quarter, tax, rules);
  add_points(window, tax, profile);
  add_owner_payments(window, owner);
}

}  // namespace soleprop::qtui
