/*
 * Builds the payroll page from the window's snapshot: the employee table with its actions, then
 * the ledger of accruals within the selected period. Each table is paired with a JSON array in the
 * same row order, and the button and double-click handlers share ownership of that array to turn a
 * row number into a record. Starting an accrual goes through open_accrual, which continues an
 * existing one for the month when there is one. When no employee is selected, choose_employee
 * settles who it is for.
 */
#include "ui/pages/payroll_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json_readers.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/pages/accrual_dialog.h"
#include "ui/pages/employee_card.h"
#include "ui/pages/page_routines.h"
#include "ui/pages/payslip.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

constexpr std::string_view dash = "\u2014";

// Returns a reference, so the fallback for a missing or non-array member is a static empty array
// that outlives the call.
const json& array_member(const json& snapshot, std::string_view key) {
  static const json empty = json::array();
  const json& member = json_member(snapshot, key);
  return member.is_array() ? member : empty;
}

// The element of the table's current row; a single row needs no selection.
const json* chosen(const PageTable* table, const json& elements) {
  // Qt gives -1 when no cell is current. The row number is used directly as the array index, so
  // the table must keep the order in which its rows were built.
  const int row = table->currentRow();
  const int count = static_cast<int>(elements.size());
  if (row >= 0 && row < count) return &elements[static_cast<std::size_t>(row)];
  if (count == 1) return &elements[0];
  return nullptr;
}

// Runs `action` on the element of a double-clicked row, inside the window's guard.
void on_row_activated(Window& window, PageTable* table, std::shared_ptr<const json> elements,
                      std::function<void(const json&)> action) {
  // The handler owns its share of the elements, and the connection ends with the table. The row is
  // checked against the array before use.
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table,
                   [&window, elements = std::move(elements), action = std::move(action)](int row, int) {
                     run_guarded(&window, [&] {
                       if (row >= 0 && static_cast<std::size_t>(row) < elements->size()) {
                         action((*elements)[static_cast<std::size_t>(row)]);
                       }
                     });
                   });
}

std::vector<std::string> employee_cells(const json& card) {
  return {json_text(card, "name", ""), money_text(json_member(card, "salary")), json_text(card, "point", std::string(dash))};
}

// A row with a payroll_error still shows its month, name and gross, but the calculated amounts
// become dashes so that no figure stands in for a failed calculation.
std::vector<std::string> ledger_cells(const json& row) {
  const bool failed = row.is_object() && row.contains("payroll_error");
  const auto computed = [&](std::string_view key) {
    return failed ? std::string(dash) : money_text(json_member(row, key));
  };
  return {json_text(row, "month", ""), json_text(row, "name", ""), money_text(json_member(row, "gross")),
          computed("iit"), computed("net"), computed("total_cost")};
}

void add_employees(Window& window, std::shared_ptr<const json> employees) {
  add_section(window, "Сотрудники");
  // The action row goes into the layout before the table and so sits above it, but its buttons are
  // made later because their handlers capture the table pointer.
  QLayout* actions = make_action_row();
  window.page_layout->addLayout(actions);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(employees->size());
  for (const json& card : *employees) rows.push_back(employee_cells(card));
  PageTable* table = add_table(window, {tr("Сотрудник"), tr("Оклад"), tr("Точка")}, rows, 0, {1});
  table->setObjectName("employeesTable");
  table->setAccessibleName(tr("Таблица сотрудников"));

  actions->addWidget(make_button(&window, "Добавить сотрудника", [&window] { edit_employee(window, json::object()); }, true));
  actions->addWidget(make_button(&window, "Карточка сотрудника", [&window, table, employees] {
    if (const json* card = chosen(table, *employees)) {
      // The card is copied because edit_employee refreshes the window after saving, and its
      // argument should not depend on an array held by this page's handlers.
      edit_employee(window, json(*card));
    } else {
      window.show_message("Выберите сотрудника в таблице.");
    }
  }));
  // An empty object as the accrual leaves it to open_accrual to look for an existing one. With no
  // usable selection, the employee is asked for instead of showing a message.
  actions->addWidget(make_button(&window, "Начислить зарплату", [&window, table, employees] {
    if (const json* card = chosen(table, *employees)) {
      open_accrual(window, json(*card), json::object());
    } else {
      choose_employee(window);
    }
  }));
  actions->addWidget(make_button(&window, "Порядок обложения за месяц…", [&window] { edit_payroll_method(window); }));
  on_row_activated(window, table, employees, [&window](const json& card) { edit_employee(window, json(card)); });

  if (employees->empty()) add_note(window, "Добавьте первого сотрудника, чтобы начислить зарплату.");
}

void add_ledger(Window& window) {
  auto period_rows = std::make_shared<json>(json::array());
  std::string warning;
  std::vector<std::vector<std::string>> rows;
  for (const json& row : array_member(window.snapshot, "payroll")) {
    // Rows outside the period are skipped before either list grows. The displayed cells and the
    // source record are then added together, which keeps table row n and period_rows element n the
    // same accrual.
    if (!month_in_period(row, window.snapshot)) continue;
    // Only the first error text found in the period becomes the warning above the table; other
    // failed rows are still marked by their dashes.
    if (warning.empty()) warning = json_text(row, "payroll_error", "");
    rows.push_back(ledger_cells(row));
    period_rows->push_back(row);
  }
  add_section(window, "Ведомость начислений");
  if (!warning.empty()) window.page_layout->addWidget(make_label(&window, warning, "warning", true));
  QLayout* actions = make_action_row();
  window.page_layout->addLayout(actions);
  PageTable* table = add_table(
      window, {tr("Месяц"), tr("Сотрудник"), tr("Начислено"), tr("ИПН"), tr("К выдаче"), tr("Полная стоимость")}, rows,
      1, {2, 3, 4, 5});
  table->setObjectName("payrollTable");
  table->setAccessibleName(tr("Ведомость начислений"));
  // The array is complete at this point, and the handlers share it through a pointer to const.
  std::shared_ptr<const json> captured = period_rows;

  actions->addWidget(make_button(&window, "Расчётный листок", [&window, table, captured] {
    if (const json* row = chosen(table, *captured)) {
      show_payslip(window, *row);
    } else {
      window.show_message("Выберите начисление в ведомости.");
    }
  }));
  actions->addWidget(make_button(&window, "Уточнить начисление", [&window, table, captured] {
    const json* row = chosen(table, *captured);
    if (row == nullptr) {
      window.show_message("Выберите начисление в ведомости.");
      return;
    }
    // The accrual holds only the employee's id, so the card is looked up in the window's snapshot
    // at the time of the click. If it is not found, no dialog opens.
    const std::optional<json> card =
        find_employee(array_member(window.snapshot, "employees"), json_integer(*row, "employee", 0));
    if (card) open_accrual(window, *card, json(*row));
  }));
  on_row_activated(window, table, captured, [&window](const json& row) { show_payslip(window, row); });

  if (captured->empty()) add_note(window, "За выбранный период начислений нет.");
}

}  // namespace

void show_payroll(Window& window) {
  // A copy of the employees is taken, so the handlers do not refer into the snapshot, which a
  // refresh replaces.
  auto employees = std::make_shared<const json>(array_member(window.snapshot, "employees"));
  add_employees(window, employees);
  window.page_layout->addSpacing(8);
  add_ledger(window);
}

// Picks the shortest way to an accrual: with no employees it opens an empty employee card, with
// one it goes straight to the accrual, and with more it asks. The list is copied first, so the
// choice made in the dialog is looked up in the same data that was offered.
void choose_employee(Window& window) {
  const json employees = array_member(window.snapshot, "employees");
  if (employees.empty()) {
    edit_employee(window, json::object());
    return;
  }
  if (employees.size() == 1) {
    open_accrual(window, employees[0], json::object());
    return;
  }
  std::vector<FieldOption> options;
  for (const json& card : employees) {
    std::string label = json_text(card, "name", "");
    const std::string point = json_text(card, "point", "");
    // The point is joined to the name, as in "Name · Point", which helps tell apart employees with
    // the same name.
    if (!point.empty()) label += " \u00b7 " + point;
    options.push_back({std::to_string(json_integer(card, "id", 0)), std::move(label), false});
  }
  // The first value is copied before options is moved into the field. At least two options exist
  // here, so front is valid.
  const std::string first = options.front().value;
  std::optional<json> result =
      window.edit("Выберите сотрудника", {Field{"employee", "Сотрудник", first, field_choice, std::move(options), {}}}, {});
  if (!result) return;
  const std::string chosen_id = json_text(*result, "employee", "");
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(chosen_id.data(), chosen_id.data() + chosen_id.size(), id);
  // The chosen id must parse as a whole number with nothing after it; otherwise no accrual opens.
  if (error != std::errc() || end != chosen_id.data() + chosen_id.size()) return;
  if (const std::optional<json> card = find_employee(employees, id)) open_accrual(window, *card, json::object());
}

// A non-empty accrual is edited as given. An empty one means "this employee, the month of the
// period end": with a period ending 2026-03-31 the payroll row for 2026-03 is opened if it exists,
// which avoids starting a second accrual for that month, and otherwise the dialog starts from an
// empty object.
void open_accrual(Window& window, const json& employee, const json& accrual) {
  if (accrual.is_object() && !accrual.empty()) {
    edit_accrual(window, employee, accrual);
    return;
  }
  const json* row = find_accrual(array_member(window.snapshot, "payroll"), json_integer(employee, "id", 0),
                                 period_month(window));
  // The found row is copied because the pointer leads into the snapshot.
  edit_accrual(window, employee, row != nullptr ? json(*row) : json::object());
}

}  // namespace soleprop::qtui
