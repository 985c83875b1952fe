#include "storage/operation_facts.h"

#include <algorithm>
#include <limits>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "storage/payload_reader.h"

namespace soleprop {

std::int32_t date_number(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return -1;
  std::int32_t number = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return -1;
    number = number * 10 + (text[i] - '0');
  }
  // An all-zero date would read as an empty one.
  return number == 0 ? -1 : number;
}

std::string plain_date_text(std::int32_t number) {
  return zero_padded(number / 10000, 4) + "-" + zero_padded(number / 100 % 100, 2) + "-" + zero_padded(number % 100, 2);
}

FactDate fact_date(std::string_view text) {
  const std::int32_t number = date_number(text);
  return {number, number < 0 ? text : std::string_view()};
}

FactDate fact_date(std::int32_t number, const json* record, std::string_view member) {
  if (number >= 0 || record == nullptr) return {number, {}};
  return {number, json_text_ref(*record, member)};
}

bool date_within(const FactDate& date, const FactDate& from, const FactDate& to) {
  if (date.number > 0 && from.number > 0 && to.number > 0) return from.number <= date.number && date.number <= to.number;
  // A text that is no plain date: every one compares as its text.
  const auto text = [](const FactDate& day) {
    return day.number <= 0 ? std::string(day.text) : plain_date_text(day.number);
  };
  return date_between(text(date), text(from), text(to));
}

bool manual_cost_out(std::string_view source, std::string_view kind, std::int64_t amount, std::string_view account) {
  return source == "manual" && kind == "cost" && amount >= 1 && (account == "cash" || account == "bank");
}

void sign_manual_cost(json& record, std::string_view source) {
  if (source != "manual") return;
  const std::int64_t amount = json_integer(record, "amount", 0);
  if (manual_cost_out(source, json_text_ref(record, "kind"), amount, json_text_ref(record, "account"))) {
    record["amount"] = -amount;
  }
}

const OperationFacts* find_facts(const std::vector<OperationFacts>& facts, std::int64_t id) {
  const auto at = std::lower_bound(facts.begin(), facts.end(), id,
                                   [](const OperationFacts& f, std::int64_t value) { return f.id < value; });
  return at != facts.end() && at->id == id ? &*at : nullptr;
}

namespace {

// A member that the facts are made of, as either reader finds it.
struct FactValue {
  enum Type : std::uint8_t { absent, null, text, integer, boolean, other } type = absent;
  std::string_view string;
  std::int64_t number = 0;
  bool flag = false;
};

// The members the facts are made of, by name.
struct FactMembers {
  FactValue date, movement, settlement_date, settlement_needs_date, accrual_start, accrual_end, original_date, kind,
      account, amount, bank_repeat, bank_choice_needed, affects_profit, taxable;

  FactValue* named(std::string_view name) {
    // By length first: most of a record's members are none of these.
    const auto is = [&](std::string_view known, FactValue& value) { return name == known ? &value : nullptr; };
    const auto either = [&](std::string_view first, FactValue& one, std::string_view second, FactValue& other) {
      return name == first ? &one : is(second, other);
    };
    switch (name.size()) {
      case 4: return either("date", date, "kind", kind);
      case 6: return is("amount", amount);
      case 7: return either("account", account, "taxable", taxable);
      case 8: return is("movement", movement);
      case 11: return either("accrual_end", accrual_end, "bank_repeat", bank_repeat);
      case 13: return either("accrual_start", accrual_start, "original_date", original_date);
      case 14: return is("affects_profit", affects_profit);
      case 15: return is("settlement_date", settlement_date);
      case 18: return is("bank_choice_needed", bank_choice_needed);
      case 21: return is("settlement_needs_date", settlement_needs_date);
      default: return nullptr;
    }
  }
};

// The facts of an operation of `source` from its members, read as the readers
// of a record (json_text, json_integer, json_flag) read them: the one place of
// their rules, whichever reader found the members.
OperationFacts facts_of(std::int64_t id, const FactMembers& in, std::string_view source) {
  const auto text = [](const FactValue& value) {
    return value.type == FactValue::text ? value.string : std::string_view();
  };
  const auto flag = [](const FactValue& value, bool fallback) {
    if (value.type == FactValue::boolean) return value.flag;
    if (value.type == FactValue::text) return !value.string.empty();
    return fallback;
  };
  OperationFacts facts;
  facts.id = id;
  facts.amount = in.amount.type == FactValue::integer ? in.amount.number : 0;
  // The tax reads an amount as an integer, refusing its least value.
  facts.plain_amount = in.amount.type == FactValue::absent || in.amount.type == FactValue::null ||
                       (in.amount.type == FactValue::integer &&
                        in.amount.number != std::numeric_limits<std::int64_t>::min());
  facts.untaxed = in.taxable.type == FactValue::boolean && !in.taxable.flag;
  const std::string_view kind = text(in.kind);
  const std::string_view account = text(in.account);
  // As the book lists it: a manual cost with a positive amount on an account
  // is money out (a record listed so already stays as it is).
  if (manual_cost_out(source, kind, facts.amount, account)) facts.amount = -facts.amount;
  const auto day = [&](std::string_view value) {
    const std::int32_t number = date_number(value);
    if (number < 0) facts.regular = false;
    return number;
  };
  const std::string_view date = text(in.date);
  const std::string_view movement = text(in.movement);
  facts.date = day(date);
  facts.movement = day(movement);
  // The day its settlement is reconciled on, as settlement_day tells it.
  const std::string_view settlement_date = text(in.settlement_date);
  const std::string_view settlement = !settlement_date.empty()               ? settlement_date
                                      : flag(in.settlement_needs_date, false) ? std::string_view()
                                                                              : movement;
  facts.settlement = day(settlement);
  const std::string_view accrual_start = text(in.accrual_start);
  const std::string_view accrual_end = text(in.accrual_end);
  facts.accrual_first = day(accrual_start.empty() ? date : accrual_start);
  facts.accrual_last = day(accrual_end.empty() ? date : accrual_end);
  facts.original = day(text(in.original_date));
  if (facts.movement == 0 || facts.settlement == 0) facts.regular = false;
  facts.kind = kind == "transfer" ? FactKind::transfer
               : kind == "refund"   ? FactKind::refund
               : kind == "income"   ? FactKind::income
               : kind == "sale"     ? FactKind::sale
               : kind == "cost"     ? FactKind::cost
               : kind == "unknown"  ? FactKind::unknown
                                    : FactKind::other;
  facts.account = account == "bank"   ? FactAccount::bank
                  : account == "cash" ? FactAccount::cash
                                      : FactAccount::other;
  facts.own_repeat = flag(in.bank_repeat, false);
  facts.own_choice_needed = flag(in.bank_choice_needed, false);
  facts.affects_profit = flag(in.affects_profit, true);
  return facts;
}

// A member of a record as the facts read it.
FactValue value_of(const json& member) {
  FactValue value;
  if (member.is_string()) {
    value.type = FactValue::text;
    value.string = member.get_ref<const std::string&>();
  } else if (member.is_boolean()) {
    value.type = FactValue::boolean;
    value.flag = member.get<bool>();
  } else if (member.is_number_unsigned()) {
    const auto number = member.get<std::uint64_t>();
    const bool fits = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    value.type = fits ? FactValue::integer : FactValue::other;
    value.number = fits ? static_cast<std::int64_t>(number) : 0;
  } else if (member.is_number_integer()) {
    value.type = FactValue::integer;
    value.number = member.get<std::int64_t>();
  } else {
    value.type = member.is_null() ? FactValue::null : FactValue::other;
  }
  return value;
}

// Reads a string without escapes at `at` (its opening quote); false when it is not one.
bool plain_string(std::string_view text, std::size_t& at, std::string_view& value) {
  if (at >= text.size() || text[at] != '"') return false;
  const char* const start = text.data() + at + 1;
  const char* const stop = plain_text_end(start, text.data() + text.size());
  if (stop == text.data() + text.size() || *stop != '"') return false;
  value = std::string_view(start, static_cast<std::size_t>(stop - start));
  at = static_cast<std::size_t>(stop - text.data()) + 1;
  return true;
}

// Reads a value that is a plain string, an integer of up to 18 digits, true,
// false or null; false for anything else (a nested value, a fraction, an
// escape), which the full reader then reads.
bool plain_value(std::string_view text, std::size_t& at, FactValue& value) {
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == '"') {
    value.type = FactValue::text;
    return plain_string(text, at, value.string);
  }
  if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    value.type = c == 'n' ? FactValue::null : FactValue::boolean;
    value.flag = c == 't';
    return true;
  }
  const bool negative = c == '-';
  std::size_t digits = at + (negative ? 1 : 0);
  std::size_t end = digits;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const std::size_t count = end - digits;
  if (count == 0 || count > 18 || (count > 1 && text[digits] == '0')) return false;
  if (end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E')) return false;
  std::int64_t number = 0;
  for (std::size_t i = digits; i < end; ++i) number = number * 10 + (text[i] - '0');
  if (negative && number == 0) return false;  // "-0": left to the full reader
  value.type = FactValue::integer;
  value.number = negative ? -number : number;
  at = end;
  return true;
}

}  // namespace

OperationFacts operation_facts(std::int64_t id, const json& record) {
  FactMembers members;
  if (record.is_object()) {
    for (const auto& [name, member] : record.get_ref<const json::object_t&>()) {
      if (FactValue* value = members.named(name.view())) *value = value_of(member);
    }
  }
  return facts_of(id, members, json_text_ref(record, "source"));
}

std::optional<OperationFacts> plain_operation_facts(std::int64_t id, std::string_view payload,
                                                    std::string_view source) {
  FactMembers members;
  std::size_t at = 0;
  if (payload.size() < 2 || payload[at++] != '{') return std::nullopt;
  if (payload[at] == '}') {
    ++at;
  } else {
    for (std::size_t place = 0;; ++place) {
      std::string_view name;
      const char* next = payload.data() + at;
      if (const std::string* known = known_name(place, next, payload.data() + payload.size())) {
        name = *known;
        at = static_cast<std::size_t>(next - payload.data());
      } else {
        if (!plain_string(payload, at, name)) return std::nullopt;
        remember_name(place, shared_member_name(name));
      }
      if (at >= payload.size() || payload[at++] != ':') return std::nullopt;
      FactValue value;
      if (!plain_value(payload, at, value)) return std::nullopt;
      // The last of a repeated name stays, as the reader keeps it.
      if (FactValue* member = members.named(name)) *member = value;
      if (at >= payload.size()) return std::nullopt;
      if (payload[at] == ',') {
        ++at;
        continue;
      }
      if (payload[at++] != '}') return std::nullopt;
      break;
    }
  }
  if (at != payload.size()) return std::nullopt;
  return facts_of(id, members, source);
}

}  // namespace soleprop
