/*
 * Adds up income, expenses, payroll, owner payments and tax for a date range and derives the
 * profit. Operations are read in parallel, each index writing only its own Part, and then summed
 * in one thread in record order. Sales count in full on their day, while expenses, payroll rows
 * and owner months are prorated over their accrual periods. The tax and its refund warnings arrive
 * already computed.
 */
#include "tax/profit_summary.h"

#include <map>
#include <vector>

#include "core/parallel_parts.h"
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
                    const std::string& to, const json& tax, const std::function<bool(std::size_t)>& reads) {
  const auto [first, last] = day_range(from, to);
  // The operations of a large book are read on several threads at once, each
  // into its place, and then added in their order.
  struct Part {
    const std::string* kind = nullptr;  // the expense kind it adds to; null for a sale
    std::int64_t value = 0;
    bool counted = false;
  };
  // Static because the parts of fee refunds point to it. A refund thus lowers the "fee" total
  // instead of forming a kind of its own.
  static const std::string fee = "fee";
  const std::size_t count = operations.size();
  std::vector<Part> parts(count);
  const auto [failed, failure] = read_in_parts(count, 4096, [&](std::size_t i) {
    if (reads && !reads(i)) return;
    const json& operation = operations[i];
    const std::string& kind = string_member(operation, "kind");
    if (is_sale_kind(kind)) {
      parts[i].value = read_record(RecordKind::operation, operation, [&]() -> std::int64_t {
        const std::int32_t day = day_number(string_member(operation, "date"));
        return first <= day && day <= last ? signed_amount(operation, kind == "refund") : 0;
      });
      parts[i].counted = true;
    } else if (is_expense_kind(kind) && member_or_null(operation, "affects_profit") != json(false)) {
      // Only a literal false in affects_profit keeps an expense out; a missing or null member lets
      // it count.
      const bool fee_refund = kind == "fee_refund";
      parts[i].value = read_record(RecordKind::operation, operation, [&] {
        return prorate(signed_amount(operation, fee_refund), accrual_period(operation), first, last);
      });
      parts[i].kind = fee_refund ? &fee : &kind;
      parts[i].counted = true;
    }
  });
  std::int64_t income = 0;
  std::map<std::string, std::int64_t> by_kind;
  for (std::size_t i = 0; i < count; ++i) {
    // The failure is rethrown when the loop reaches its record, so an error in adding an earlier
    // record surfaces first, as in a plain sequential read.
    if (i == failed) std::rethrow_exception(failure);
    const Part& part = parts[i];
    if (!part.counted) continue;
    std::int64_t& sum = part.kind == nullptr ? income : by_kind[*part.kind];
    sum = add_amounts(sum, part.value);
  }
  std::int64_t expenses = 0;
  for (const auto& [kind, part] : by_kind) expenses = add_amounts(expenses, part);
  const std::int64_t payroll = prorated_sum(payroll_rows, "total_cost", first, last);
  const std::int64_t owner = prorated_sum(owner_months, "total", first, last);
  const std::int64_t tax_amount = amount(tax, "tax", 0);
  // With income 1000000, expenses 300000, payroll 200000, owner 50000 and tax 40000, the total is
  // 590000 and the profit 410000. The "expenses" member keeps the 300000 alone.
  const std::int64_t expenses_total = add_amounts(add_amounts(expenses, payroll), add_amounts(owner, tax_amount));
  // at() makes refund_warnings a required member of the tax result; without it the call throws.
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
