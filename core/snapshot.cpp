// The state of one period for the window.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/parallel_parts.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/operation_kinds.h"
#include "core/operation_rules.h"
#include "core/period_operations.h"
#include "core/reconciliation.h"
#include "core/record_failure.h"
#include "core/text_functions.h"
#include "rates/builtin_rules.h"
#include "storage/stored_records.h"
#include "tax/money_parsing.h"
#include "tax/payroll_rows.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

// Money that moved on the bank account and the cash desk within the period,
// and the balances at its end from the opening balances of the requisites.
class AccountTotals {
 public:
  AccountTotals(const json& settings, const std::string& from, const std::string& to) : from_text_(from), to_text_(to) {
    const json profile = json_value(settings, "profile", json::object());
    opening_text_ = json_text(profile, "opening_date", "");
    opening_ = fact_date(opening_text_);
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
      const std::string key = std::string("opening_") + accounts_[i];
      if (!opening_text_.empty() && opening_text_ <= to && !json_text(profile, key, "").empty()) {
        balances_[i] = money(profile, key);
        opened_[i] = true;
      }
    }
  }
  AccountTotals(const AccountTotals&) = delete;
  AccountTotals& operator=(const AccountTotals&) = delete;

  // An operation as the book's facts know it; its record, when given, is
  // read for a movement that is no plain date.
  void add_operation(const OperationFacts& facts, const json* record) {
    if (facts.bank_repeat() || facts.account == FactAccount::other) return;
    const std::size_t index = facts.account == FactAccount::bank ? 0 : 1;
    const FactDate movement = fact_date(facts.movement, record, "movement");
    add(index, movement, facts.amount);
    // A transfer recorded on one account moves the same money the other way on the other.
    if (facts.kind == FactKind::transfer) {
      if (facts.amount == INT64_MIN) {
        throw RecordFailure(translate("Сумма слишком велика."), RecordKind::operation, json{{"id", facts.id}});
      }
      add(1 - index, movement, -facts.amount);
    }
  }

  json movements() const { return {{accounts_[0], movements_[0]}, {accounts_[1], movements_[1]}}; }
  json balances() const {
    json balances = json::object();
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
      balances[accounts_[i]] = opened_[i] ? json(balances_[i]) : json();
    }
    return balances;
  }

 private:
  void add(std::size_t index, const FactDate& date, std::int64_t amount) {
    if (date_within(date, from_, to_)) movements_[index] = checked_add(movements_[index], amount);
    if (opened_[index] && date_within(date, opening_, to_)) balances_[index] = checked_add(balances_[index], amount);
  }

  static constexpr std::array<const char*, 2> accounts_ = {"bank", "cash"};
  std::string from_text_;
  std::string to_text_;
  std::string opening_text_;
  FactDate from_ = fact_date(from_text_);
  FactDate to_ = fact_date(to_text_);
  FactDate opening_;
  std::array<std::int64_t, 2> movements_{};
  std::array<std::int64_t, 2> balances_{};
  std::array<bool, 2> opened_{};
};

// The order newest first by movement date, then by id, with the operations
// without a movement last: each operation is added by its place in the list,
// which is the book's order by id, so that a later place is a larger id.
class NewestFirst {
 public:
  explicit NewestFirst(std::size_t count) { keys_.reserve(count); }

  // An operation by the movement its facts keep, read from its record where
  // that is no plain date.
  void add(const OperationFacts& facts, const json& record, std::size_t place) {
    if (facts.movement > 0) {
      keys_.push_back({true, facts.movement, nullptr, place});
      return;
    }
    plain_ = false;
    static const std::string undated;
    const json& movement = json_member(record, "movement");
    const bool dated = movement.is_string();
    keys_.push_back({dated, date_number(dated ? movement.get_ref<const std::string&>() : undated),
                     dated ? &movement.get_ref<const std::string&>() : &undated, place});
  }

  // Puts the operations in this order; they must not have changed since they were added.
  void sort(json& operations) {
    json sorted = json::array();
    json::array_t& list = sorted.get_ref<json::array_t&>();
    list.reserve(keys_.size());
    if (plain_ && keys_.size() <= std::numeric_limits<std::uint32_t>::max()) {
      // Every movement a plain date: the order is that of day and place as one number.
      std::vector<std::uint64_t> numbers;
      numbers.reserve(keys_.size());
      for (const Key& key : keys_) {
        numbers.push_back(static_cast<std::uint64_t>(key.day) << 32 | static_cast<std::uint64_t>(key.place));
      }
      std::reverse(numbers.begin(), numbers.end());
      if (!std::is_sorted(numbers.begin(), numbers.end(), std::greater<>())) {
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
      }
      for (const std::uint64_t number : numbers) list.push_back(std::move(operations[number & 0xffffffffU]));
      operations = std::move(sorted);
      return;
    }
    const auto newer = [](const Key& a, const Key& b) {
      if (a.dated != b.dated) return a.dated;
      if (a.day > 0 && b.day > 0) {
        if (a.day != b.day) return a.day > b.day;
      } else {
        // A movement that is no plain date: the texts compare.
        const int order = text_of(a).compare(text_of(b));
        if (order != 0) return order > 0;
      }
      return a.place > b.place;
    };
    // The book lists by id, mostly in date order already: newest first is then its reverse.
    std::reverse(keys_.begin(), keys_.end());
    if (!std::is_sorted(keys_.begin(), keys_.end(), newer)) std::sort(keys_.begin(), keys_.end(), newer);
    for (const Key& key : keys_) list.push_back(std::move(operations[key.place]));
    operations = std::move(sorted);
  }

 private:
  struct Key {
    bool dated;
    std::int32_t day;             // the movement's YYYYMMDD when it is a plain date
    const std::string* movement;  // into the operation, which stays in place until sorted; null for a plain date
    std::size_t place;
  };
  static std::string text_of(const Key& key) {
    return key.movement != nullptr ? *key.movement : plain_date_text(key.day);
  }
  std::vector<Key> keys_;
  bool plain_ = true;  // whether every movement is a plain date
};

// The most records a snapshot lists as copies: some months of a busy shop.
constexpr std::size_t copied_listing = 8192;

}  // namespace

// A stored record whose value fails the snapshot is named in its failure.
json Application::snapshot(std::string from, std::string to) try {
  const ActionThreads action;
  std::vector<std::string> damaged;
  const json settings = book.settings(&damaged);
  check_date(from);
  check_date(to);
  if (to < from || parse_int(to.substr(0, 4)) - parse_int(from.substr(0, 4)) > 8) {
    throw std::runtime_error(translate("Укажите период по порядку длительностью до девяти календарных лет."));
  }
  // The balances reach back to the opening date of the requisites.
  AccountTotals totals(settings, from, to);

  // One reading of the rules cache serves every date of the snapshot.
  const InstalledRules installed = installed_rules(*this);
  Numbers numbers;
  json rules = json::object();
  try {
    // A failure once the operations are taken leaves their lists in `numbers`.
    numbers = calculated(settings, installed, from, to, &numbers);
    rules = rules_for(installed, to, settings);
  } catch (const std::exception& error) {
    // The pages still show the raw lists, with the failure named; they are
    // taken again when the calculation failed before it had them.
    rules = json::object();
    if (numbers.operations.is_null()) {
      PeriodOperations period(book, settings, from, to, read_whole_book);
      WorkingOperations working = period.reconciled();
      numbers.matches = std::move(working.matches);
      numbers.unmatched = std::move(working.unmatched);
      numbers.operations = working.release_stored();
      numbers.places = std::move(period.places);
    }
    numbers.payroll = compute_payroll(book.list("employees"), book.payroll(),
                                      [&](const std::string& date) { return rules_for(installed, date, settings); });
    numbers.owner = json::array();
    numbers.profits = json::object();
    numbers.tax = json::object();
    numbers.errors = json::array({error.what()});
  }
  // A damaged setting is left out of every figure: named first, since the
  // figures rest on it.
  json errors = json::array();
  for (const std::string& key : damaged) errors.push_back(damaged_setting_message(key));
  for (json& error : numbers.errors) errors.push_back(std::move(error));

  // The balances come from the facts of every operation, and from the record
  // of one whose dates are not plain.
  const std::vector<OperationFacts>& every = book.operation_facts();
  for (const OperationFacts& facts : every) {
    if (facts.regular) totals.add_operation(facts, nullptr);
  }
  // The pages list the operations moved or dated within the period; the
  // facts tell that of most without reading their records.
  const FactDate first_day = fact_date(from);
  const FactDate last_day = fact_date(to);
  std::vector<std::size_t> picked;  // places in numbers.operations
  for (std::size_t i = 0; i < numbers.operations.size(); ++i) {
    const OperationFacts& facts = every[numbers.places.at(i)];
    const json* record = facts.regular ? nullptr : &numbers.operations[i];
    if (record != nullptr) totals.add_operation(facts, record);
    if (date_within(fact_date(facts.movement, record, "movement"), first_day, last_day) ||
        date_within(fact_date(facts.date, record, "date"), first_day, last_day)) {
      picked.push_back(i);
    }
  }
  // The listed records are the caller's: copies of those of a short listing,
  // whose records the book keeps for the next figures, and of a long one
  // copies of those the book keeps, which the next figures read, and the
  // others themselves, so that a long view holds no other record twice.
  json operations = json::array();
  json::array_t& listing = operations.get_ref<json::array_t&>();
  listing.resize(picked.size());
  const bool copied = picked.size() <= copied_listing;
  // Copying a record is a dozen blocks or more: many are copied at once.
  in_parts(picked.size(), working_threads(), 2048, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      json& record = numbers.operations[picked[k]];
      listing[k] = copied || book.keeps_taken(picked[k]) ? record : std::move(record);
    }
  });
  std::vector<std::int64_t> listed;  // their ids, ascending as the book lists them
  listed.reserve(picked.size());
  NewestFirst order(picked.size());
  for (std::size_t k = 0; k < picked.size(); ++k) {
    const OperationFacts& facts = every[numbers.places[picked[k]]];
    order.add(facts, listing[k], k);
    listed.push_back(facts.id);
  }
  book.keep_operations(std::move(numbers.operations));
  if (!std::is_sorted(listed.begin(), listed.end())) std::sort(listed.begin(), listed.end());
  // The credits that did not reconcile, of those the pages list.
  json unmatched = json::array();
  for (const json& id : numbers.unmatched) {
    if (id.is_number_integer() && std::binary_search(listed.begin(), listed.end(), id.get<std::int64_t>())) {
      unmatched.push_back(id);
    }
  }
  order.sort(operations);

  json matches = json::array();
  for (const json& row : numbers.matches) {
    if (date_between(json_text(row, "date", ""), from, to)) matches.push_back(row);
  }

  json status;
  bool refreshing_now = false;
  {
    const std::lock_guard lock(mutex);
    status = rules_status.is_object() ? rules_status : json::object();
    refreshing_now = refreshing || refresh_requested;
  }

  return json{{"start", from},
              {"end", to},
              {"operations", std::move(operations)},
              {"employees", book.list("employees")},
              {"payroll", std::move(numbers.payroll)},
              {"owner", std::move(numbers.owner)},
              {"profits", std::move(numbers.profits)},
              {"tax", std::move(numbers.tax)},
              {"movements", totals.movements()},
              {"balances", totals.balances()},
              {"matches", std::move(matches)},
              {"unmatched", std::move(unmatched)},
              {"settings", settings},
              {"rules", std::move(rules)},
              {"rule_labels", get_rate_labels()},
              {"kinds", kind_labels},
              {"channels", channel_labels},
              {"status", std::move(status)},
              {"refreshing", refreshing_now},
              {"errors", std::move(errors)}};
} catch (const RecordFailure& failure) {
  refuse_record(failure);
}

}  // namespace soleprop
