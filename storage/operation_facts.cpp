#include "storage/operation_facts.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/json_readers.h"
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

bool manual_cost_out(std::string_view source, std::string_view kind, std::int64_t amount, std::string_view account) {
  return source == "manual" && kind == "cost" && amount >= 1 && (account == "cash" || account == "bank");
}

void sign_manual_cost(json& record, std::string_view source) {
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

// The members the facts are made of, as texts, numbers and flags the way the
// readers of a record (json_text, json_integer, json_flag) give them.
struct FactInputs {
  std::string_view date, movement, settlement_date, accrual_start, accrual_end, original_date, kind, account;
  std::int64_t amount = 0;
  bool settlement_needs_date = false, bank_repeat = false, bank_choice_needed = false, affects_profit = true;
  bool untaxed = false, plain_amount = true;
};

OperationFacts facts_of(std::int64_t id, const FactInputs& in) {
  OperationFacts facts;
  facts.id = id;
  facts.amount = in.amount;
  const auto day = [&](std::string_view text) {
    const std::int32_t number = date_number(text);
    if (number < 0) facts.regular = false;
    return number;
  };
  facts.date = day(in.date);
  facts.movement = day(in.movement);
  // The day its settlement is reconciled on, as settlement_day tells it.
  const std::string_view settlement =
      !in.settlement_date.empty() ? in.settlement_date : in.settlement_needs_date ? std::string_view() : in.movement;
  facts.settlement = day(settlement);
  facts.accrual_first = day(in.accrual_start.empty() ? in.date : in.accrual_start);
  facts.accrual_last = day(in.accrual_end.empty() ? in.date : in.accrual_end);
  facts.original = day(in.original_date);
  if (facts.movement == 0 || facts.settlement == 0) facts.regular = false;
  facts.kind = in.kind == "transfer" ? FactKind::transfer
               : in.kind == "refund"   ? FactKind::refund
               : in.kind == "income"   ? FactKind::income
               : in.kind == "sale"     ? FactKind::sale
               : in.kind == "cost"     ? FactKind::cost
               : in.kind == "unknown"  ? FactKind::unknown
                                       : FactKind::other;
  facts.account = in.account == "bank"   ? FactAccount::bank
                  : in.account == "cash" ? FactAccount::cash
                                         : FactAccount::other;
  facts.own_repeat = in.bank_repeat;
  facts.own_choice_needed = in.bank_choice_needed;
  facts.affects_profit = in.affects_profit;
  facts.untaxed = in.untaxed;
  facts.plain_amount = in.plain_amount;
  return facts;
}

}  // namespace

OperationFacts operation_facts(std::int64_t id, const json& record) {
  FactInputs in;
  in.date = json_text_ref(record, "date");
  in.movement = json_text_ref(record, "movement");
  in.settlement_date = json_text_ref(record, "settlement_date");
  in.accrual_start = json_text_ref(record, "accrual_start");
  in.accrual_end = json_text_ref(record, "accrual_end");
  in.original_date = json_text_ref(record, "original_date");
  in.kind = json_text_ref(record, "kind");
  in.account = json_text_ref(record, "account");
  in.amount = json_integer(record, "amount", 0);
  in.settlement_needs_date = json_flag(record, "settlement_needs_date", false);
  in.bank_repeat = json_flag(record, "bank_repeat", false);
  in.bank_choice_needed = json_flag(record, "bank_choice_needed", false);
  in.affects_profit = json_flag(record, "affects_profit", true);
  const json& taxable = json_member(record, "taxable");
  in.untaxed = taxable.is_boolean() && !taxable.get<bool>();
  // The tax reads an amount as an integer, refusing its least value.
  const json& amount = json_member(record, "amount");
  in.plain_amount = amount.is_null() ||
                    (amount.is_number_unsigned() &&
                     amount.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
                    (amount.is_number_integer() && !amount.is_number_unsigned() &&
                     amount.get<std::int64_t>() != std::numeric_limits<std::int64_t>::min());
  return facts_of(id, in);
}

}  // namespace soleprop

namespace soleprop {
namespace {

// A member value of a plain record.
struct PlainValue {
  enum Type : std::uint8_t { absent, text, integer, boolean, other } type = absent;
  std::string_view string;
  std::int64_t number = 0;
  bool flag = false;
};

// The members the facts are made of, by name.
struct PlainMembers {
  PlainValue date, movement, settlement_date, settlement_needs_date, accrual_start, accrual_end, original_date, kind,
      account, amount, bank_repeat, bank_choice_needed, affects_profit, taxable;

  PlainValue* named(std::string_view name) {
    if (name == "date") return &date;
    if (name == "movement") return &movement;
    if (name == "settlement_date") return &settlement_date;
    if (name == "settlement_needs_date") return &settlement_needs_date;
    if (name == "accrual_start") return &accrual_start;
    if (name == "accrual_end") return &accrual_end;
    if (name == "original_date") return &original_date;
    if (name == "kind") return &kind;
    if (name == "account") return &account;
    if (name == "amount") return &amount;
    if (name == "bank_repeat") return &bank_repeat;
    if (name == "bank_choice_needed") return &bank_choice_needed;
    if (name == "affects_profit") return &affects_profit;
    if (name == "taxable") return &taxable;
    return nullptr;
  }
};

// Reads a string without escapes at `at` (its opening quote); false when it is not one.
bool plain_string(std::string_view text, std::size_t& at, std::string_view& value) {
  if (at >= text.size() || text[at] != '"') return false;
  const std::size_t start = ++at;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') {
      value = text.substr(start, at - start);
      ++at;
      return true;
    }
    if (c == '\\' || c < 0x20) return false;
    if (c < 0x80) {
      ++at;
      continue;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text_sequence_length(bytes + at, bytes + text.size());
    if (length == 0) return false;
    at += length;
  }
  return false;
}

// Reads a value that is a plain string, an integer of up to 18 digits, true,
// false or null; false for anything else (a nested value, a fraction, an
// escape), which the full reader then reads.
bool plain_value(std::string_view text, std::size_t& at, PlainValue& value) {
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == '"') {
    value.type = PlainValue::text;
    return plain_string(text, at, value.string);
  }
  for (const auto& [word, type, flag] : {std::tuple{std::string_view("true"), PlainValue::boolean, true},
                                         std::tuple{std::string_view("false"), PlainValue::boolean, false},
                                         std::tuple{std::string_view("null"), PlainValue::other, false}}) {
    if (text.substr(at, word.size()) == word) {
      at += word.size();
      value.type = type;
      value.flag = flag;
      return true;
    }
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
  value.type = PlainValue::integer;
  value.number = negative ? -number : number;
  at = end;
  return true;
}

}  // namespace

std::optional<OperationFacts> plain_operation_facts(std::int64_t id, std::string_view payload,
                                                    std::string_view source) {
  PlainMembers members;
  std::size_t at = 0;
  if (payload.size() < 2 || payload[at++] != '{') return std::nullopt;
  if (payload[at] == '}') {
    ++at;
  } else {
    while (true) {
      std::string_view name;
      if (!plain_string(payload, at, name)) return std::nullopt;
      if (at >= payload.size() || payload[at++] != ':') return std::nullopt;
      PlainValue value;
      if (!plain_value(payload, at, value)) return std::nullopt;
      // The last of a repeated name stays, as the reader keeps it.
      if (PlainValue* member = members.named(name)) *member = value;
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

  const auto text = [](const PlainValue& value) {
    return value.type == PlainValue::text ? value.string : std::string_view();
  };
  const auto flag = [](const PlainValue& value) {
    if (value.type == PlainValue::boolean) return value.flag;
    return value.type == PlainValue::text && !value.string.empty();
  };
  FactInputs in;
  in.date = text(members.date);
  in.movement = text(members.movement);
  in.settlement_date = text(members.settlement_date);
  in.accrual_start = text(members.accrual_start);
  in.accrual_end = text(members.accrual_end);
  in.original_date = text(members.original_date);
  in.kind = text(members.kind);
  in.account = text(members.account);
  in.amount = members.amount.type == PlainValue::integer ? members.amount.number : 0;
  in.plain_amount = members.amount.type == PlainValue::integer || members.amount.type == PlainValue::absent ||
                    members.amount.type == PlainValue::other;  // null
  in.untaxed = members.taxable.type == PlainValue::boolean && !members.taxable.flag;
  in.settlement_needs_date = flag(members.settlement_needs_date);
  in.bank_repeat = flag(members.bank_repeat);
  in.bank_choice_needed = flag(members.bank_choice_needed);
  // json_flag's fallback: a member that is neither a boolean nor a text counts as absent.
  in.affects_profit = members.affects_profit.type == PlainValue::boolean || members.affects_profit.type == PlainValue::text
                          ? flag(members.affects_profit)
                          : true;
  // As the book lists it: a manual cost with a positive amount on an account is money out.
  if (manual_cost_out(source, in.kind, in.amount, in.account)) in.amount = -in.amount;
  return facts_of(id, in);
}

}  // namespace soleprop
