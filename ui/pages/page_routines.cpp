/*
 * Adds headings, notes and tables to the current page and reads records out of the window's
 * snapshot. The lookups walk an array from its start and return the first match, treating anything
 * that is not an array as empty. Those returning a pointer point into the caller's JSON, so the
 * result is valid only while that JSON lives unchanged; find_employee copies instead.
 */
#include "ui/pages/page_routines.h"

#include <QBoxLayout>
#include <QLabel>

#include "core/json_readers.h"
#include "ui/main_window.h"
#include "ui/page_table.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

void add_section(Window& window, std::string_view text) {
  window.page_layout->addWidget(make_label(&window, text, "section", true));
}

void add_note(Window& window, std::string_view text) {
  window.page_layout->addWidget(make_label(&window, text, "muted", true));
}

PageTable* add_table(Window& window, const QList<QString>& headers, const std::vector<std::vector<std::string>>& rows,
                     int wide_column, const std::vector<int>& right_columns, QBoxLayout* target) {
  PageTable* table = make_table(window, headers, rows, wide_column);
  // Alignment is set per cell after the table is filled. A position without an item gives null and
  // is skipped.
  for (int r = 0; r < table->rowCount(); ++r)
    for (const int c : right_columns)
      if (QTableWidgetItem* cell = table->item(r, c)) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  (target != nullptr ? target : window.page_layout)->addWidget(table);
  return table;
}

void refresh_with_message(Window& window, std::string_view text) {
  window.refresh();
  window.show_message(std::string(text));
}

bool month_in_period(const json& row, const json& snapshot) {
  const std::string month = json_text(row, "month", "");
  // Dates are cut to "YYYY-MM", so a start of 2026-01-15 admits the whole of 2026-01. Zero-padded
  // months sort as text in calendar order, and both ends are included. A row without a month
  // passes only if the start is empty too.
  return month >= json_text(snapshot, "start", "").substr(0, 7) && month <= json_text(snapshot, "end", "").substr(0, 7);
}

// An element without an id reads as 0, so searching for 0 can match it.
const json* find_employee_row(const json& rows, std::int64_t id) {
  if (!rows.is_array()) return nullptr;
  for (const json& row : rows)
    if (json_integer(row, "id", 0) == id) return &row;
  return nullptr;
}

// Returns a copy, which stays usable after the source array is replaced, for example by a refresh.
std::optional<json> find_employee(const json& employees, std::int64_t id) {
  if (const json* row = find_employee_row(employees, id)) return *row;
  return std::nullopt;
}

const json* find_accrual(const json& rows, std::int64_t employee, std::string_view month) {
  if (!rows.is_array()) return nullptr;
  for (const json& row : rows)
    if (json_integer(row, "employee", 0) == employee && json_text(row, "month", "") == month) return &row;
  return nullptr;
}

// Rows of the month with a zero, negative or missing gross are passed over, so a later row with a
// positive amount can still match.
const json* find_month_with_gross(const json& rows, std::string_view month) {
  if (!rows.is_array()) return nullptr;
  for (const json& row : rows)
    if (json_text(row, "month", "") == month && json_integer(row, "gross", 0) > 0) return &row;
  return nullptr;
}

json page_settings(const Window& window) { return json_value(window.snapshot, "settings", json::object()); }

// The first seven characters are the month: 2026-03-31 gives 2026-03.
std::string period_month(const Window& window) { return window.period_end.substr(0, 7); }

// A missing or non-array list means no exemptions. The type of each entry is tested first because
// get_ref throws on a value that is not a string.
bool has_exemption(const json& record, std::string_view code) {
  const json exemptions = json_value(record, "exemptions", json::array());
  if (!exemptions.is_array()) return false;
  for (const json& entry : exemptions)
    if (entry.is_string() && entry.get_ref<const std::string&>() == code) return true;
  return false;
}

// A boolean, null, array or object gives "", the same as a missing member.
std::string value_text(const json& object, std::string_view key) {
  const json& member = json_member(object, key);
  if (member.is_string()) return member.get<std::string>();
  if (member.is_number()) return member.dump();
  return {};
}

}  // namespace soleprop::qtui
