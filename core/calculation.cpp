// The calculation of a period: payroll rows, reconciliation, the proprietor's
// months, the simplified-regime tax and the profit over the book.
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/parallel_parts.h"
#include "core/period_operations.h"
#include "core/reconciliation.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "tax/owner_payments.h"
#include "tax/payroll_rows.h"
#include "tax/profit_summary.h"
#include "tax/simplified_tax.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// The payroll errors of rows that belong to the period by month or payment date, each once.
json period_payroll_errors(const json& payroll, const std::string& from, const std::string& to) {
  std::set<std::string> errors;
  for (const json& row : payroll) {
    if (!row.contains("payroll_error")) continue;
    if (date_between(json_text(row, "month", ""), from.substr(0, 7), to.substr(0, 7)) ||
        date_between(json_text(row, "paid_date", ""), from, to)) {
      errors.insert(json_text(row, "payroll_error", ""));
    }
  }
  return json(errors);
}

// The facts of the working operations that are stored ones, by their place
// among the working operations, where those facts are regular; null for any
// other (a fee operation, a stored one whose dates are not plain). The facts
// lie in one small array: a pass that only needs what they tell does not
// reach into each record.
class PlaceFacts {
 public:
  PlaceFacts(const PeriodOperations& period, bool aligned) : period_(period), count_(aligned ? period.places.size() : 0) {}

  const OperationFacts* regular(std::size_t place) const {
    if (place >= count_) return nullptr;
    const OperationFacts& facts = period_.facts()[period_.places[place]];
    return facts.regular ? &facts : nullptr;
  }

 private:
  const PeriodOperations& period_;
  std::size_t count_;
};

// The incomes and refunds of each month of the period, moved out of the
// working operations for the month's own calculation and back into their
// places when done: a proprietor's month reads only the incomes and refunds
// dated in it, and a large book is read once instead of once a month.
class MonthOperations {
 public:
  MonthOperations(json& operations, const std::set<std::string>& months, const PlaceFacts& facts)
      : operations_(operations) {
    // Operations come in runs of one month: the bucket of the last month serves the next one of its run.
    std::string last_month;
    std::int32_t last_number = -1;  // YYYYMM of last_month when it came from the facts
    Bucket* last_bucket = nullptr;  // null when the last month is none of the period
    const auto take = [&](std::size_t i) {
      if (last_bucket == nullptr) return;
      last_bucket->operations.push_back(std::move(operations_[i]));
      last_bucket->places.push_back(i);
    };
    for (std::size_t i = 0; i < operations_.size(); ++i) {
      if (const OperationFacts* f = facts.regular(i)) {
        if ((f->kind != FactKind::income && f->kind != FactKind::refund) || f->date == 0) continue;
        if (f->date / 100 != last_number) {
          last_number = f->date / 100;
          last_month = format_month(last_number / 100, last_number % 100);
          last_bucket = months.count(last_month) == 0 ? nullptr : &buckets_[last_month];
        }
        take(i);
        continue;
      }
      const std::string& kind = json_text_ref(operations_[i], "kind");
      if (kind != "income" && kind != "refund") continue;
      const json& date = json_member(operations_[i], "date");
      if (!date.is_string() || date.get_ref<const std::string&>().size() < 7) continue;
      const std::string_view month = std::string_view(date.get_ref<const std::string&>()).substr(0, 7);
      if (last_month.empty() || last_number >= 0 || month != last_month) {
        last_month = month;
        last_number = -1;
        last_bucket = months.count(last_month) == 0 ? nullptr : &buckets_[last_month];
      }
      take(i);
    }
  }
  ~MonthOperations() {
    for (auto& [month, bucket] : buckets_) {
      for (std::size_t k = 0; k < bucket.places.size(); ++k) {
        operations_[bucket.places[k]] = std::move(bucket.operations[k]);
      }
    }
  }
  MonthOperations(const MonthOperations&) = delete;
  MonthOperations& operator=(const MonthOperations&) = delete;

  const json& of(const std::string& month) const {
    static const json none = json::array();
    const auto found = buckets_.find(month);
    return found == buckets_.end() ? none : found->second.operations;
  }

 private:
  struct Bucket {
    json operations = json::array();
    std::vector<std::size_t> places;
  };
  json& operations_;
  std::map<std::string, Bucket> buckets_;
};

// The months "YYYY-MM" that overlap [from, to], in order.
std::vector<std::string> months_of(const std::string& from, const std::string& to) {
  std::vector<std::string> months;
  for (int year = parse_int(from.substr(0, 4)); year <= parse_int(to.substr(0, 4)); ++year) {
    for (int month_number = 1; month_number <= 12; ++month_number) {
      std::string month = format_month(year, month_number);
      const auto [first, last] = month_range(month);
      if (first > to || last < from) continue;
      months.push_back(std::move(month));
    }
  }
  return months;
}

void append_all(json& list, const json& texts) {
  for (const json& text : texts) list.push_back(text);
}

// The figures of the operations taken and reconciled: the proprietor's months,
// the tax, the profit and their warnings.
void figures(Application::Numbers& numbers, const json& settings, RuleProviders& providers, const std::string& from,
             const std::string& to, PeriodOperations& period, WorkingOperations& working) {
  const PlaceFacts working_facts(period, working.stored_first());

  const json profile = json_value(settings, "profile", json::object());
  const json owner_inputs = json_value(settings, "owner", json::object());
  const std::vector<std::string> months = months_of(from, to);
  numbers.owner = json::array();
  {
    const MonthOperations by_month(working.operations, std::set<std::string>(months.begin(), months.end()), working_facts);
    // The months are computed at once, each over its own operations, and
    // taken in their order: the first that fails is the one named.
    std::vector<json> rules;
    std::exception_ptr rules_failure;
    for (const std::string& month : months) {
      try {
        rules.push_back(providers.date_rules(month + "-01"));
      } catch (...) {
        rules_failure = std::current_exception();
        break;
      }
    }
    const std::size_t ready = rules.size();
    std::vector<json> records(ready);
    std::vector<std::exception_ptr> failures(ready);
    in_parts(ready, working_threads(), 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) {
        try {
          records[i] = owner_month(months[i], by_month.of(months[i]), profile,
                                   json_value(owner_inputs, months[i], json::object()), rules[i]);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      }
    });
    for (std::size_t i = 0; i < ready; ++i) {
      if (!failures[i]) {
        numbers.owner.push_back(std::move(records[i]));
        continue;
      }
      const std::string& month = months[i];
      json inputs = json_value(owner_inputs, month, json::object());
      try {
        std::rethrow_exception(failures[i]);
      } catch (const std::exception& error) {
        // A manual base that the month cannot carry: the month is computed
        // without it and says why.
        if (!inputs.is_object() || !inputs.contains("base")) throw;
        inputs.erase("base");
        json record = owner_month(month, by_month.of(month), profile, inputs, rules[i]);
        const std::string message = month + ". " + error.what() + " " +
                                    translate("Расчёт предварительный. Исправьте базу в платежах ИП за этот месяц.");
        record["base_error"] = message;
        numbers.errors.push_back(message);
        numbers.owner.push_back(std::move(record));
      }
    }
    if (rules_failure) std::rethrow_exception(rules_failure);
  }

  // The main point's name as the operations store the names of their points.
  const std::string main_point = text_field(profile, "point", 240);
  // The tax reads nothing but the sales among them, and those the facts tell.
  numbers.tax = simplified_tax(working.operations, numbers.payroll, from, to, providers.date_provider(),
                               providers.point_provider(), main_point, period.known_sales, [&](std::size_t i) {
                                 const OperationFacts* f = working_facts.regular(i);
                                 if (f == nullptr) {
                                   return period.tax_reads(date_number(json_text_ref(working.operations[i], "date")));
                                 }
                                 const bool sale = f->kind == FactKind::income || f->kind == FactKind::sale ||
                                                   f->kind == FactKind::refund;
                                 return sale && period.tax_reads(f->date);
                               });
  // The profit counts the sales dated within the period and the costs
  // accrued over it; a date it cannot read fails it as before.
  const std::int32_t first = date_number(from);
  const std::int32_t last = date_number(to);
  numbers.profits =
      profit_summary(working.operations, numbers.payroll, numbers.owner, from, to, numbers.tax, [&](std::size_t i) {
        const OperationFacts* f = working_facts.regular(i);
        return period.whole_book() || f == nullptr || f->date == 0 || (first <= f->date && f->date <= last) ||
               (f->accrual_first <= last && first <= f->accrual_last);
      });

  numbers.operations = working.release_stored();
  // One pass over the stored operations: the working ones are these without
  // the bank repeats, and the fee operations added to them are neither stock
  // nor cost. The facts tell which records it need not read.
  const PlaceFacts stored_facts(period, true);
  const std::string year_start = from.substr(0, 4) + "-01-01";
  bool pending_bank_copy = false;
  bool stock_purchase = false;
  bool cost_of_sales = false;
  for (std::size_t i = 0; i < numbers.operations.size(); ++i) {
    const OperationFacts* f = stored_facts.regular(i);
    if (f != nullptr && !f->bank_choice_needed() && f->affects_profit && f->kind != FactKind::cost) continue;
    const json& operation = numbers.operations[i];
    pending_bank_copy = pending_bank_copy || touches_period(operation, year_start, to);
    // Most operations are neither: their dates are not read.
    const bool stock = !json_flag(operation, "affects_profit", true);
    const bool cost = json_text_ref(operation, "kind") == "cost";
    if (!stock && !cost) continue;
    if (json_flag(operation, "bank_repeat", false)) continue;
    if (!date_between(json_text_ref(operation, "date"), from, to)) continue;
    stock_purchase = stock_purchase || stock;
    cost_of_sales = cost_of_sales || cost;
  }
  if (pending_bank_copy) {
    const std::string pending = translate(
        "В старой базе обнаружены повторы банковской операции. Она учтена один раз. В журнале «На проверке» выберите "
        "экземпляр для учёта.");
    numbers.tax["warnings"].push_back(pending);
    numbers.profits["warnings"].push_back(pending);
    numbers.tax["pending_bank_copy"] = true;
  }

  const json rate_warnings = providers.rate_warnings();
  numbers.tax["rate_warnings"] = rate_warnings;
  append_all(numbers.tax["warnings"], rate_warnings);
  append_all(numbers.profits["warnings"], rate_warnings);
  if (stock_purchase && !cost_of_sales) {
    numbers.profits["warnings"].push_back(
        translate("Есть закупки запасов без внесённой себестоимости проданных товаров. Прибыль предварительная."));
  }
  append_all(numbers.profits["warnings"], numbers.tax.at("regime_warnings"));
}

}  // namespace

// A stored record whose value fails the calculation is named in its failure.
Application::Numbers Application::calculated(const json& settings, const InstalledRules& installed,
                                             const std::string& from, const std::string& to, Numbers* lists) try {
  Numbers numbers;
  RuleProviders providers(installed, settings);
  numbers.payroll = compute_payroll(book.list("employees"), book.payroll(), providers.date_provider());
  numbers.errors = period_payroll_errors(numbers.payroll, from, to);

  // A point that the requisites know by its address counts as that place,
  // however the operation was stored.
  PeriodOperations period(book, settings, from, to, read_whole_book);
  WorkingOperations working = period.reconciled();
  numbers.matches = std::move(working.matches);
  numbers.unmatched = std::move(working.unmatched);
  try {
    figures(numbers, settings, providers, from, to, period, working);
  } catch (...) {
    if (lists != nullptr) {
      lists->operations = numbers.operations.is_null() ? working.release_stored() : std::move(numbers.operations);
      lists->places = std::move(period.places);
      lists->matches = std::move(numbers.matches);
      lists->unmatched = std::move(numbers.unmatched);
    }
    throw;
  }
  numbers.places = std::move(period.places);
  return numbers;
} catch (const RecordFailure& failure) {
  refuse_record(failure);
}

}  // namespace soleprop
