// The commands that change the book's settings: the proprietor's month, the
// requisites, the manual rates of a year and a sales point with its local rate.
#include <optional>
#include <stdexcept>

#include "core/application.h"
#include "core/application_rules.h"
#include "core/json_readers.h"
#include "core/period_operations.h"
#include "core/reconciliation.h"
#include "core/text_functions.h"
#include "rates/builtin_rules.h"
#include "tax/benefit_periods.h"
#include "tax/money_parsing.h"
#include "tax/owner_payments.h"
#include "tax/period_checks.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

bool four_digits(const std::string& text) { return text.size() == 4 && all_digits(text); }

// The requisites in the order they are read and checked.
constexpr const char* profile_keys[] = {"name",         "legal_name",   "iin",         "city", "address",
                                        "street",       "house",        "unit",        "ugd",  "akim_bin",
                                        "point",        "owner_birth",  "active_from", "oked", "rules_url",
                                        "opening_date", "opening_bank", "opening_cash"};

// A local rate in hundredths of a percent as the book keeps it: 250 -> "2.50".
std::string rate_text(std::int64_t hundredths) {
  // The padding keeps the hundredths in their place: 205 gives "2.05", where a bare remainder of 5
  // would give "2.5", a different rate. The caller passes only 200 to 600, so no sign has to be
  // handled.
  std::string text = std::to_string(hundredths / 100);
  text += '.';
  text += zero_padded(static_cast<int>(hundredths % 100), 2);
  return text;
}

}  // namespace

// Stores the proprietor's base and choices for one month, after a trial calculation of that month
// with them. The record is built first; the trial and the change to the settings both happen
// inside the update, over the same settings.
json Application::write_owner(const json& payload) {
  const std::string month = text_field(payload, "month", 240);
  const std::int64_t base = money(payload, "base");
  if (base < 0) throw std::runtime_error(translate("Укажите неотрицательную базу."));
  const json record = {{"base", base},
                       {"exemptions", read_exemptions(payload, {"opv", "opvr", "so", "vosms"})},
                       {"suspended", json_flag(payload, "suspended", false)},
                       {"voluntary_opv", json_flag(payload, "voluntary_opv", false)},
                       {"voluntary_opvr", json_flag(payload, "voluntary_opvr", false)}};
  book.update_settings([&](const json& settings) {
    // A copy of all the months: one entry is replaced below and the whole is returned, so the
    // other months keep their records.
    json months = json_value(settings, "owner", json::object());
    const auto [first, last] = month_range(month);
    const json rules = rules_for(*this, first, settings);
    // Checked over the operations the calculation gives the month, so that a
    // base accepted here cannot fail the month later: its incomes and refunds
    // without the bank repeats.
    PeriodOperations period(book, settings, first, last, read_whole_book);
    json operations = json::array();
    for (const json& operation : period.records) {
      const std::string& kind = json_text_ref(operation, "kind");
      // The period may hold operations of other dates, so the month is matched by prefix:
      // "2025-03-14" belongs to "2025-03".
      if ((kind == "income" || kind == "refund") && json_text_ref(operation, "date").starts_with(month) &&
          !json_flag(operation, "bank_repeat", false)) {
        operations.push_back(operation);
      }
    }
    // The records go back to the book for the figures drawn next, whatever the answer.
    book.keep_operations(std::move(period.records));
    // Run only for its failure, since the result is dropped. If it throws, no patch is returned
    // and the record is not put among the months.
    owner_month(month, operations, json_value(settings, "profile", json::object()), record, rules);
    months[month] = record;
    return json{{"owner", months}};
  });
  return json::object();
}

// Builds the profile anew from the payload, taking nothing from the stored one. The text keys are
// all set, while benefits and disability appear only when given.
json Application::write_profile(const json& payload) {
  json profile = json::object();
  for (const char* key : profile_keys) profile[key] = text_field(payload, key, 600);
  if (payload.contains("benefits")) profile["benefits"] = check_pension(payload["benefits"], false);
  if (payload.contains("disability")) profile["disability"] = check_disability(payload["disability"], false);

  const std::string iin = profile["iin"];
  if (!iin.empty() && !(iin.size() == 12 && all_digits(iin))) {
    throw std::runtime_error(translate("ИИН должен содержать 12 цифр."));
  }
  for (const char* key : {"owner_birth", "active_from", "opening_date"}) {
    const std::string date = profile[key];
    if (!date.empty()) check_date(date);
  }
  for (const char* key : {"opening_bank", "opening_cash"}) {
    // An empty balance is skipped, while "0" is a balance and needs a date. The amount is parsed
    // only to prove it readable; the profile keeps the text. A date without balances is accepted.
    if (profile[key].get<std::string>().empty()) continue;
    money(profile, key);
    if (profile["opening_date"].get<std::string>().empty()) {
      throw std::runtime_error(translate("Для начальных остатков укажите дату."));
    }
  }
  const std::string url = profile["rules_url"];
  if (!url.empty() && url.compare(0, 8, "https://") != 0) {
    throw std::runtime_error(translate("Адрес пакета должен начинаться с https://."));
  }

  // The book is written first: if that throws, the address in memory still agrees with the stored
  // one. The lock is taken only for the assignment, not for the write.
  book.write_settings(json{{"profile", profile}});
  const std::lock_guard lock(mutex);
  rules_url = url;
  return json::object();
}

// With `reset` the fields are not read at all, so `values` stays empty and no reason is asked for.
// Otherwise the keys of rate_labels are the only ones read, and those left empty are omitted.
json Application::write_rates(const json& payload) {
  const std::string year = text_field(payload, "year", 240);
  if (!four_digits(year)) throw std::runtime_error(translate("Укажите год."));
  std::string reason = text_field(payload, "reason", 240);
  const bool reset = json_flag(payload, "reset", false);
  json values = json::object();
  if (!reset) {
    for (const auto& [key, label] : rate_labels.items()) {
      std::string value = text_field(payload, key, 240);
      if (!value.empty()) values[key] = std::move(value);
    }
  }
  if (!values.empty() && reason.empty()) throw std::runtime_error(translate("Укажите основание для ручного значения."));
  book.update_settings(rates_patch(*this, reset, year, std::move(values), std::move(reason)));
  return json::object();
}

// An empty rate is allowed: it skips the range and reason checks and goes to the book as empty.
// The point and the year are required either way.
json Application::write_point_rate(const json& payload) {
  const std::string point = text_field(payload, "point", 240);
  const std::string year = text_field(payload, "year", 240);
  std::string rate = text_field(payload, "rate", 240);
  if (point.empty() || !four_digits(year)) throw std::runtime_error(translate("Укажите год и название точки."));
  const std::string reason = text_field(payload, "reason", 600);
  if (!rate.empty()) {
    // The rate is read as money, so its hundredths are hundredths of a percent: 2.5 becomes 250,
    // within the inclusive bounds of 200 and 600. Writing it back through rate_text gives equal
    // rates one spelling, "2.50".
    const std::int64_t hundredths = parse_money(rate);
    if (hundredths < 200 || hundredths > 600) {
      throw std::runtime_error(translate("Ставка СНР для точки должна быть от 2 до 6%."));
    }
    if (reason.empty()) throw std::runtime_error(translate("Укажите основание местной ставки."));
    rate = rate_text(hundredths);
  }
  json record = json::object();
  // Only the fields that the payload names enter the record, so an absent field can be told from
  // one cleared to an empty text.
  for (const char* key : {"city", "address", "street", "house", "unit", "ugd"}) {
    if (payload.contains(key)) record[key] = text_field(payload, key, 240);
  }
  // Stays without a value when the payload does not name a previous point, which differs from
  // naming an empty one.
  std::optional<std::string> previous_name;
  if (payload.contains("previous_point")) previous_name = text_field(payload, "previous_point", 240);
  book.save_point(point, year, rate, reason, record, previous_name);
  return json::object();
}

}  // namespace soleprop
