#pragma once
// The building blocks of form 200: payroll rows prepared as entries, the line
// tables of 200.00 and 200.01 with the rule by which each line sums entries
// into the months of a quarter, the accruals still owed, and the predicates
// that steer the form.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace soleprop {

// One payroll row prepared for form 200. `record` points into the caller's
// rows, which must outlive the entry.
struct PayrollEntry {
  const json* record = nullptr;
  std::string month;       // accrual month "YYYY-MM"
  std::string paid_month;  // month of the full payment, empty while unpaid
  bool unified = false;    // taxed under the single payment
};

// One row of a line table. An empty key sums nothing. The filter is -1 for
// every entry, 0 for regular entries only, 1 for single-payment entries only.
struct PayrollLine {
  const char* code;
  const char* label;
  const char* key;
  bool by_paid_month;
  int single_payment_filter;
};

inline constexpr PayrollLine payroll_tax_lines[] = {
    {"_001", "ИПН по выплаченным доходам", "iit", true, 0},
    {"_002", "ОПВ с выплаченных доходов", "opv", true, 0},
    {"_003", "ОППВ", "oppv", false, -1},
    {"_005", "Социальный налог", "", false, -1},
    {"_008", "Социальные отчисления", "so", false, 0},
    {"_010", "Отчисления работодателя на ОСМС", "oosms", false, 0},
    {"_011", "Взносы работника на ОСМС", "vosms", false, 0},
    {"_013", "ОПВР", "opvr", false, 0},
    {"_015", "Единый платёж", "ep", false, 1},
};

inline constexpr PayrollLine payroll_base_lines[] = {
    {"_001", "Начислено работникам", "gross", false, 0},
    {"_003", "ИПН с начисленных доходов", "iit", false, 0},
    {"_007", "Выплаченный доход до удержаний", "gross", true, 0},
    {"_008", "Облагаемый доход", "taxable", false, 0},
    {"_009", "База ОПВ", "opv_base", false, 0},
    {"_010", "База ОППВ", "oppv_base", false, -1},
    {"_011", "База ОПВР", "opvr_base", false, 0},
    {"_017", "База СО", "so_base", false, 0},
    {"_019", "База ООСМС", "oosms_base", false, 0},
    {"_020", "База ВОСМС", "vosms_base", false, 0},
};

using PayrollEntries = std::span<const PayrollEntry>;

// The entries of every row in order; a bad month or payment date fails.
std::vector<PayrollEntry> payroll_entries(const json& rows, int year);
// Line code to the month values of the quarter starting at `first_month`.
json quarter_sums(PayrollEntries entries, int year, int first_month, std::span<const PayrollLine> table);
// Regular accruals of a month before `month` not paid before it: owed at its start.
std::vector<PayrollEntry> open_entries(PayrollEntries entries, std::string_view month);
// The tiyn sum of `key` over the entries passing the filter and, unless `month`
// is empty, whose selected month equals it. Fails on overflow.
std::int64_t sum_payments(PayrollEntries entries, std::string_view key, std::string_view month, bool by_paid_month,
                          int filter);
std::int64_t count_unpaid_entries(PayrollEntries entries);
bool any_single_payment(PayrollEntries entries);
bool any_regular_or_oppv(PayrollEntries entries);
// Some entry's month or paid month begins with `prefix`.
bool any_entry_in_period(PayrollEntries entries, std::string_view prefix);

}  // namespace soleprop
