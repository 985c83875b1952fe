#include "tax/profit_summary.h"

#include <map>

#include "core/record_failure.h"
#include "tax/allocation.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"
#include "tax/simplified_tax.h"

namespace soleprop {
namespace {

bool is_expense_kind(const std::string& kind) {
  return kind == "expense" || kind == "fee" || kind == "fee_refund" || kind == "cost" || kind == "cost_of_goods" ||
         kind == "depreciation";
}

// The part of each record's `key` amount that falls on from..to.
std::int64_t prorated_sum(const json& records, const char* key, std::int32_t from, std::int32_t to) {
  std::int64_t sum = 0;
  for (const auto& record : records) {
    sum = add_amounts(sum, prorate(amount(record, key, 0), accrual_period(record), from, to));
  }
  return sum;
}

}  // namespace

json profit_summary(const json& operations, const json& payroll_rows, const json& owner_months, const std::string& from,
                    const std::string& to, const json& tax) {
  const auto [first, last] = day_range(from, to);
  std::int64_t income = 0;
  std::map<std::string, std::int64_t> by_kind;
  for (const auto& operation : operations) {
    const std::string& kind = string_member(operation, "kind");
    if (is_sale_kind(kind)) {
      const std::int64_t value = read_record(RecordKind::operation, operation, [&]() -> std::int64_t {
        const std::int32_t day = day_number(string_member(operation, "date"));
        return first <= day && day <= last ? signed_amount(operation, kind == "refund") : 0;
      });
      income = add_amounts(income, value);
    } else if (is_expense_kind(kind) && member_or_null(operation, "affects_profit") != json(false)) {
      static const std::string fee = "fee";
      const bool fee_refund = kind == "fee_refund";
      const std::int64_t value = read_record(RecordKind::operation, operation, [&] {
        return prorate(signed_amount(operation, fee_refund), accrual_period(operation), first, last);
      });
      auto& part = by_kind[fee_refund ? fee : kind];
      part = add_amounts(part, value);
    }
  }
  std::int64_t expenses = 0;
  for (const auto& [kind, part] : by_kind) expenses = add_amounts(expenses, part);
  const std::int64_t payroll = prorated_sum(payroll_rows, "total_cost", first, last);
  const std::int64_t owner = prorated_sum(owner_months, "total", first, last);
  const std::int64_t tax_amount = amount(tax, "tax", 0);
  const std::int64_t expenses_total = add_amounts(add_amounts(expenses, payroll), add_amounts(owner, tax_amount));
  return {{"income", income},
          {"expenses", expenses},
          {"payroll", payroll},
          {"owner", owner},
          {"tax", tax_amount},
          {"expenses_total", expenses_total},
          {"profit", add_amounts(income, -expenses_total)},
          {"expenses_by_kind", json(by_kind)},
          {"warnings", tax.at("refund_warnings")}};
}

}  // namespace soleprop
