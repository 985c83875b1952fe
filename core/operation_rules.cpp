/*
 * Turns a payload from the editor or an import into one checked operation record, and works out an
 * operation's settlement day and whether it touches a period. normalize_operation throws a
 * translated message when one of its own checks fails, before it starts the record. KnownPlaces
 * indexes the addresses in the settings when constructed; name_places then replaces a point
 * written as an address with the name of its place, leaving ambiguous and unknown texts alone.
 */
#include "core/operation_rules.h"

#include <stdexcept>

#include "core/address_key.h"
#include "core/json_readers.h"
#include "core/operation_kinds.h"
#include "core/text_functions.h"
#include "tax/money_parsing.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool is_one_of(const std::string& text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (text == name) return true;
  }
  return false;
}

// The sign an editor amount takes from its kind; imported amounts keep theirs.
std::int64_t signed_by_kind(std::int64_t amount, const std::string& kind, const std::string& account,
                            bool keep_signed) {
  // Kinds in neither list, such as loan or owner_move, keep the typed sign. An expense typed as
  // 500 becomes -500, and one typed as -500 stays so. With keep_signed the lists are passed over,
  // but the cost rule below still applies.
  if (!keep_signed) {
    if (is_one_of(kind, {"expense", "refund", "fee", "payroll_payment", "tax_payment"})) {
      amount = -checked_abs(amount);
    } else if (is_one_of(kind, {"income", "fee_refund", "transfer"})) {
      amount = checked_abs(amount);
    }
  }
  // A cost paid from the account or the cash desk is money out, whatever was typed.
  if (kind == "cost" && !account.empty()) amount = -checked_abs(amount);
  return amount;
}

}  // namespace

// A null import_row means the operation was entered by hand. For an import the amount, fee and
// line come from the row alone, so the payload cannot alter them.
json normalize_operation(const json& payload, const json& import_row) {
  const bool imported = !import_row.is_null();

  const std::string kind = text_field(payload, "kind", 240);
  if (!is_operation_kind(kind)) throw std::runtime_error(translate("Выберите назначение операции."));

  // The two dates stand in for each other: with a row dated 2024-03-05 and a payload giving only
  // the date 2024-02-28, movement becomes 2024-03-05 and date stays 2024-02-28.
  const std::string date_fallback = imported ? json_text(import_row, "date", "") : json_text(payload, "date", "");
  const std::string movement = check_date(first_non_empty(json_text(payload, "movement", ""), date_fallback));
  const std::string date = check_date(first_non_empty(json_text(payload, "date", ""), movement));

  std::int64_t amount = imported ? json_integer(import_row, "amount", 0) : money(payload, "amount");
  if (amount == 0) throw std::runtime_error(translate("Укажите ненулевую сумму."));

  std::string channel = text_field(payload, "channel", 240);
  if (channel.empty()) channel = imported ? json_text(import_row, "channel", "") : "bank";
  if (!is_payment_channel(channel)) throw std::runtime_error(translate("Выберите источник денег."));

  // Channels other than cash and bank have no default account. The word none is cleared only after
  // the default is applied, so it can refuse that default.
  const std::string default_account = channel == "cash" ? "cash" : channel == "bank" ? "bank" : "";
  std::string account = first_non_empty(text_field(payload, "account", 240), default_account);
  if (account == "none") account.clear();
  if (!account.empty() && account != "bank" && account != "cash")
    throw std::runtime_error(translate("Выберите счёт или кассу."));
  if (kind == "transfer" && account.empty()) throw std::runtime_error(translate("Укажите, куда поступили деньги."));

  // Must follow the choice of account, which decides the sign of a cost.
  if (!imported) amount = signed_by_kind(amount, kind, account, json_flag(payload, "keep_signed", false));

  std::string accrual_start = json_text(payload, "accrual_start", "");
  std::string accrual_end = json_text(payload, "accrual_end", "");
  // One given end is enough: with the date 2024-05-10 and only a start of 2024-05-01, the period
  // ends on 2024-05-10. With neither, both stay empty.
  if (!accrual_start.empty() || !accrual_end.empty()) {
    accrual_start = check_date(first_non_empty(accrual_start, date));
    accrual_end = check_date(first_non_empty(accrual_end, date));
    if (accrual_end < accrual_start) throw std::runtime_error(translate("Проверьте даты периода расхода."));
  }

  const std::string original_date = json_text(payload, "original_date", "");
  if (!original_date.empty()) check_date(original_date);

  const std::string settlement_date =
      json_text(payload, "settlement_date", imported ? json_text(import_row, "settlement_date", "") : "");
  if (!settlement_date.empty()) check_date(settlement_date);

  json record = json::object();
  record["date"] = date;
  record["movement"] = movement;
  record["amount"] = amount;
  record["kind"] = kind;
  record["channel"] = channel;
  record["account"] = account;
  record["point"] = text_field(payload, "point", 240);
  record["description"] = text_field(payload, "description", 600);
  record["document"] = text_field(payload, "document", 240);
  record["taxable"] = !json_flag(payload, "exclude_tax", false);
  record["affects_profit"] = !json_flag(payload, "exclude_profit", false);
  record["original_date"] = original_date;
  record["accrual_start"] = accrual_start;
  record["accrual_end"] = accrual_end;
  record["settlement_date"] = settlement_date;
  record["settlement_needs_date"] = json_flag(import_row, "settlement_needs_date", false);
  record["fee"] = imported ? json_integer(import_row, "fee", 0) : 0;
  record["file"] = text_field(payload, "file", 240);
  record["line"] = imported ? json_integer(import_row, "line", 0) : json_integer(payload, "line", 0);
  return record;
}

// An empty result can mean the day is still awaited: movement stands in only when the operation is
// not flagged as needing a date.
std::string settlement_day(const json& operation) {
  std::string day = json_text(operation, "settlement_date", "");
  if (!day.empty()) return day;
  if (json_flag(operation, "settlement_needs_date", false)) return {};
  return json_text(operation, "movement", "");
}

bool touches_period(const json& operation, const std::string& from, const std::string& to) {
  if (!json_flag(operation, "bank_choice_needed", false)) return false;
  for (const char* key : {"movement", "date", "original_date", "settlement_date"}) {
    if (date_between(json_text(operation, key, ""), from, to)) return true;
  }
  const std::string start = json_text(operation, "accrual_start", "");
  // Catches an accrual period that spans the range with neither end inside it: 2024-01-15 to
  // 2024-04-15 touches February. An empty end sorts before any non-empty from, so it does not
  // count.
  return !start.empty() && start <= to && !(json_text(operation, "accrual_end", "") < from);
}

KnownPlaces::KnownPlaces(const json& settings) {
  const json& profile = json_member(settings, "profile");
  add_place(text_field(profile, "point", 240), profile);
  const json& points = json_member(settings, "points");
  if (!points.is_object()) return;
  for (const auto& [name, requisites] : points.items()) add_place(name, requisites);
}

void KnownPlaces::add_place(const std::string& name, const json& requisites) {
  names_.insert(name);
  const std::string city = address_key(json_text_ref(requisites, "city"));
  const std::string street = address_key(json_text_ref(requisites, "street"));
  const std::string house = address_key(json_text_ref(requisites, "house"));
  const std::string unit = address_key(json_text_ref(requisites, "unit"));
  // The activity address as written, and as its street, house and premises.
  std::string parts;
  // The unit is optional, but a street without a house gives no address. Keys "abai", "5" and "12"
  // make "abai 5 12".
  if (!street.empty() && !house.empty()) parts = street + " " + house + (unit.empty() ? "" : " " + unit);
  for (const std::string& address : {address_key(json_text_ref(requisites, "address")), parts}) {
    if (address.empty() || address == city) continue;
    add_address(address, name);
    // With the city of the requisites before it or, when the address begins with it, without.
    if (city.empty()) continue;
    if (address.starts_with(city + " ")) {
      add_address(address.substr(city.size() + 1), name);
    } else {
      add_address(city + " " + address, name);
    }
  }
}

void KnownPlaces::add_address(const std::string& key, const std::string& name) {
  const std::string* place = &*names_.insert(name).first;
  const auto [known, added] = by_address_.emplace(key, place);
  // An address claimed by two places becomes null and stays null for later claims, so neither is
  // chosen. Comparing pointers is enough as long as names_ holds each name once and its elements
  // stay put.
  if (!added && known->second != place) known->second = nullptr;
}

// Null means the point stays as written. Answers, misses included, are remembered by the raw text,
// so places must be added before the first question.
const std::string* KnownPlaces::place_at(const std::string& point) {
  if (point.empty() || by_address_.empty()) return nullptr;
  const auto seen = seen_.find(point);
  if (seen != seen_.end()) return seen->second;
  const std::string* place = nullptr;
  // A text that is already a place's name is not looked up as an address, so it cannot turn into
  // another place.
  if (!names_.contains(point)) {
    const auto known = by_address_.find(address_key(point));
    if (known != by_address_.end()) place = known->second;
  }
  seen_.emplace(point, place);
  return place;
}

void KnownPlaces::name_places(json& operations) {
  if (operations.is_array()) name_places(operations, 0, operations.size());
}

void KnownPlaces::name_places(json& operations, std::size_t first, std::size_t last_place) {
  if (by_address_.empty() || !operations.is_array()) return;
  // Operations come in runs of one point: the answer for the last text serves the next of its run.
  std::string last;
  const std::string* place = nullptr;
  for (std::size_t i = first; i < last_place && i < operations.size(); ++i) {
    json& operation = operations[i];
    if (!operation.is_object()) continue;
    const auto member = operation.find("point");
    if (member == operation.end() || !member->is_string()) continue;
    const std::string& point = member->get_ref<const std::string&>();
    if (point.empty()) continue;
    // The first point is looked up because last starts empty and empty points are skipped. The
    // text is copied to last before the member is overwritten, since point refers into that
    // member.
    if (point != last) {
      place = place_at(point);
      last = point;
    }
    if (place != nullptr) *member = *place;
  }
}

}  // namespace soleprop
