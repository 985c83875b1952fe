/*
 * Turns payroll entries into head counts and annual tables of employees. For the annual sheets the
 * entries are first grouped by person into regular and single-payment employees, and each group
 * that has members becomes one table with its own title and tax column. A table is built with its
 * full set of columns and then loses the optional ones that turned out empty. The head counts work
 * on the raw entries, month by month.
 */
#include "declarations/annual_sheets.h"

#include <set>
#include <string>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "declarations/month_values.h"
#include "declarations/personal_appendices.h"
#include "tax/money_arithmetic.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

enum Column { name_column, iin_column, category_column, accrued_column, paid_column, social_column, extra_column,
              tax_column, column_count };

// Erases one cell from the header and from each row, so the rows must all be as wide as the
// header. Columns to the right move one place left, and their Column values no longer fit
// afterwards.
void remove_column(PreviewTable& sheet, std::size_t column) {
  sheet.header.erase(sheet.header.begin() + static_cast<std::ptrdiff_t>(column));
  for (auto& row : sheet.rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
}

std::string category_text(const EmployeeYear& employee) {
  std::string category = is_pensioner(employee) ? translate("Пенсионер") : std::string();
  if (has_disability(employee)) {
    category = category.empty() ? translate("Лицо с инвалидностью")
                                : category + ", " + translate("лицо с инвалидностью");
  }
  return category;
}

PreviewTable annual_sheet(const EmployeeMap& employees, std::string_view year, bool single_payment) {
  PreviewTable sheet;
  sheet.kind = 5;
  sheet.title = single_payment ? "200.06 · Единый платёж за год" : "200.05 · Расшифровка по работникам за год";
  sheet.header = {"Сотрудник", "ИИН", "Категория", "Начислено", "Выплачено", "Социальный вычет",
                  "Дополнительный вычет, ₸", single_payment ? "Единый платёж" : "ИПН"};
  std::int64_t totals[column_count] = {};
  bool any_category = false;
  for (const auto& [key, entries] : employees) {
    const EmployeeYear employee{entries, year};
    // Name and IIN come from the person's last entry, so each group must hold at least one entry.
    const json& last = *entries.back().record;
    std::int64_t amounts[column_count] = {};
    // Amounts are rounded per person before they are added up, so the total row equals the sum of
    // the figures shown above the fold of rounding.
    amounts[accrued_column] = round_tenge(sum_by_year(employee, "gross", false));
    amounts[paid_column] = round_tenge(sum_by_year(employee, "gross", true));
    amounts[social_column] = round_tenge(sum_by_year(employee, "social_deduction", false));
    amounts[extra_column] = round_tenge(sum_by_year(employee, "extra_deduction", false));
    amounts[tax_column] = round_tenge(sum_by_year(employee, single_payment ? "ep" : "iit", false));
    std::vector<std::string> row = {json_nonempty_text(last, "employee_name", json_text(last, "name", "")),
                                    json_nonempty_text(last, "employee_iin", json_text(last, "iin", "")),
                                    category_text(employee)};
    any_category = any_category || !row[category_column].empty();
    for (int c = accrued_column; c < column_count; ++c) {
      row.push_back(group_thousands(amounts[c]));
      totals[c] = add_amounts(totals[c], amounts[c]);
    }
    sheet.rows.push_back(std::move(row));
  }
  std::vector<std::string> total_row = {translate("Итого"), "", ""};
  for (int c = accrued_column; c < column_count; ++c) total_row.push_back(group_thousands(totals[c]));
  // The totals are known after the loop, yet their row goes first; highlighted_row 0 below points
  // at it.
  sheet.rows.insert(sheet.rows.begin(), std::move(total_row));
  // Columns are removed from right to left (6, 5, then 2), because removing the category first
  // would shift the other two indexes.
  if (totals[extra_column] == 0) remove_column(sheet, extra_column);
  if (totals[social_column] == 0) remove_column(sheet, social_column);
  if (!any_category) remove_column(sheet, category_column);
  sheet.highlighted_row = 0;
  sheet.left_columns = any_category ? 3 : 2;
  return sheet;
}

}  // namespace

json employee_counts(PayrollEntries entries, int year, int first_month) {
  json counts = json::object();
  for (int i = 0; i < 3; ++i) {
    const std::string month = month_key(year, first_month + i);
    std::set<std::string> all;
    std::set<std::string> foreign;
    for (const PayrollEntry& entry : entries) {
      // Sets of employee keys count a person once even with several accruals in the month; entries
      // with a zero or negative gross do not count.
      if (entry.month != month || integer_at(*entry.record, "gross") <= 0) continue;
      const std::string key = employee_key(*entry.record);
      all.insert(key);
      if (flag_at(*entry.record, "foreign_worker")) foreign.insert(key);
    }
    counts["_" + std::to_string(i + 1)] = static_cast<std::uint64_t>(all.size());
    counts["_" + std::to_string(i + 4)] = static_cast<std::uint64_t>(foreign.size());
  }
  return counts;
}

void annual_employee_sheets(std::vector<PreviewTable>& sheets, PayrollEntries entries, std::string_view year) {
  const auto [regular, single] = personal_appendix_employees(entries, year, false);
  if (!regular.empty()) sheets.push_back(annual_sheet(regular, year, false));
  if (!single.empty()) sheets.push_back(annual_sheet(single, year, true));
}

}  // namespace soleprop
