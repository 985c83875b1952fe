#include "core/operation_rules.h"

#include <stdexcept>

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

json normalize_operation(const json& payload, const json& import_row) {
  const bool imported = !import_row.is_null();

  const std::string kind = text_field(payload, "kind", 240);
  if (!is_operation_kind(kind)) throw std::runtime_error(translate("Выберите назначение операции."));

  const std::string date_fallback = imported ? json_text(import_row, "date", "") : json_text(payload, "date", "");
  const std::string movement = check_date(first_non_empty(json_text(payload, "movement", ""), date_fallback));
  const std::string date = check_date(first_non_empty(json_text(payload, "date", ""), movement));

  std::int64_t amount = imported ? json_integer(import_row, "amount", 0) : money(payload, "amount");
  if (amount == 0) throw std::runtime_error(translate("Укажите ненулевую сумму."));

  std::string channel = text_field(payload, "channel", 240);
  if (channel.empty()) channel = imported ? json_text(import_row, "channel", "") : "bank";
  if (!is_payment_channel(channel)) throw std::runtime_error(translate("Выберите источник денег."));

  const std::string default_account = channel == "cash" ? "cash" : channel == "bank" ? "bank" : "";
  std::string account = first_non_empty(text_field(payload, "account", 240), default_account);
  if (account == "none") account.clear();
  if (!account.empty() && account != "bank" && account != "cash")
    throw std::runtime_error(translate("Выберите счёт или кассу."));
  if (kind == "transfer" && account.empty()) throw std::runtime_error(translate("Укажите, куда поступили деньги."));

  if (!imported) amount = signed_by_kind(amount, kind, account, json_flag(payload, "keep_signed", false));

  std::string accrual_start = json_text(payload, "accrual_start", "");
  std::string accrual_end = json_text(payload, "accrual_end", "");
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
  return !start.empty() && start <= to && !(json_text(operation, "accrual_end", "") < from);
}

}  // namespace soleprop
