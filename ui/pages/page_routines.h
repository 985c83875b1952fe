#pragma once
// Routines the payroll, tax and settings pages share: headings, notes and
// tables added to the page, the refresh with a message, and readers of the
// snapshot's arrays and records.
#include <QList>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

class QBoxLayout;

namespace soleprop::qtui {

class Window;
class PageTable;

void add_section(Window& window, std::string_view text);
void add_note(Window& window, std::string_view text);
// A page table whose right-aligned columns are aligned right; added to `target`, or to the page.
PageTable* add_table(Window& window, const QList<QString>& headers, const std::vector<std::vector<std::string>>& rows,
                     int wide_column, const std::vector<int>& right_columns = {}, QBoxLayout* target = nullptr);
// Takes a new snapshot, then shows the message on the status line.
void refresh_with_message(Window& window, std::string_view text);
// True when the row's "month" lies within the snapshot's start and end months.
bool month_in_period(const json& row, const json& snapshot);

// The first element whose "id" equals the id; null when none.
const json* find_employee_row(const json& rows, std::int64_t id);
std::optional<json> find_employee(const json& employees, std::int64_t id);
const json* find_accrual(const json& rows, std::int64_t employee, std::string_view month);
const json* find_month_with_gross(const json& rows, std::string_view month);

// The snapshot's "settings", or an empty object.
json page_settings(const Window& window);
// "YYYY-MM" of the period end.
std::string period_month(const Window& window);
bool has_exemption(const json& record, std::string_view code);
// A member's text, or the compact JSON of a number; else "".
std::string value_text(const json& object, std::string_view key);

}  // namespace soleprop::qtui
