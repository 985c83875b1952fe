/*
 * Prepares payroll rows as entries with normalized months and answers form 200's questions about
 * them. payroll_entries runs first; the sums, selections and predicates then work on its result
 * and read amounts through each entry's record pointer. Months are compared as plain strings,
 * which works because "YYYY-MM" sorts in calendar order.
 */
#include "declarations/payroll_entries.h"

#include <algorithm>

#include "core/json_readers.h"
#include "core/record_failure.h"
#include "declarations/month_values.h"
#include "tax/money_arithmetic.h"

namespace soleprop {
namespace {

// A negative filter accepts both sorts of entry; 1 needs a single-payment entry and 0 a regular
// one.
bool passes(const PayrollEntry& entry, int filter) {
  return filter < 0 || entry.unified == (filter == 1);
}

}  // namespace

std::vector<PayrollEntry> payroll_entries(const json& rows, int year) {
  std::vector<PayrollEntry> entries;
  if (!rows.is_array()) return entries;
  for (const json& row : rows) {
    PayrollEntry entry;
    // Points at the caller's element rather than a copy, so changing or destroying the rows
    // invalidates the entry.
    entry.record = &row;
    read_record(RecordKind::accrual, row, [&] {
      entry.month = month_of(row, "month", year, json_text(row, "date", ""));
      entry.paid_month = month_of(row, "payment_date", year, json_text(row, "paid_date", ""));
    });
    // Either a boolean true or the method text marks the single payment; a number 1 in "unified"
    // does not.
    entry.unified = json_member(row, "unified") == true || json_text(row, "method", "") == "unified";
    entries.push_back(std::move(entry));
  }
  return entries;
}

json quarter_sums(PayrollEntries entries, int year, int first_month, std::span<const PayrollLine> table) {
  json result = json::object();
  for (const PayrollLine& line : table) {
    std::vector<std::int64_t> sums;
    // The quarter stays within one year, so first_month must be at most 10 for the keys to be real
    // months.
    for (int m = first_month; m < first_month + 3; ++m) {
      sums.push_back(sum_payments(entries, line.key, month_key(year, m), line.by_paid_month,
                                  line.single_payment_filter));
    }
    result[line.code] = month_values(sums);
  }
  return result;
}

std::vector<PayrollEntry> open_entries(PayrollEntries entries, std::string_view month) {
  std::vector<PayrollEntry> result;
  for (const PayrollEntry& entry : entries) {
    // For "2024-04", a March accrual paid in April or still unpaid is owed, while one paid in
    // March is not. An entry without an accrual month is left out, since an empty string would
    // sort before any month.
    if (!entry.unified && !entry.month.empty() && entry.month < month &&
        (entry.paid_month.empty() || entry.paid_month >= month)) {
      result.push_back(entry);
    }
  }
  return result;
}

std::int64_t sum_payments(PayrollEntries entries, std::string_view key, std::string_view month, bool by_paid_month,
                          int filter) {
  std::int64_t sum = 0;
  if (key.empty()) return sum;
  for (const PayrollEntry& entry : entries) {
    if (!passes(entry, filter)) continue;
    // An empty month switches this test off, so entries without a date are summed too.
    if (!month.empty() && (by_paid_month ? entry.paid_month : entry.month) != month) continue;
    sum = add_amounts(sum, integer_at(*entry.record, key));
  }
  return sum;
}

std::int64_t count_unpaid_entries(PayrollEntries entries) {
  return std::count_if(entries.begin(), entries.end(), [](const PayrollEntry& e) { return e.paid_month.empty(); });
}

bool any_single_payment(PayrollEntries entries) {
  return std::any_of(entries.begin(), entries.end(), [](const PayrollEntry& e) { return e.unified; });
}

// A single-payment entry still counts here when its "oppv" is a nonzero integer.
bool any_regular_or_oppv(PayrollEntries entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const PayrollEntry& e) { return !e.unified || integer_at(*e.record, "oppv") != 0; });
}

// The prefix may be a year or a full month; an empty one matches any entry.
bool any_entry_in_period(PayrollEntries entries, std::string_view prefix) {
  return std::any_of(entries.begin(), entries.end(), [&](const PayrollEntry& e) {
    return e.month.starts_with(prefix) || e.paid_month.starts_with(prefix);
  });
}

}  // namespace soleprop
