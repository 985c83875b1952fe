/*
 * Turns untrusted JSON into one normal form or throws at the first violation. A package is checked
 * from the outside in: its header, then each period, whose rates go through validate_rates and
 * there value by value through check_rate_value. Limits on a single value come before the
 * relations between values, because those relations read the normalised results. The input is not
 * changed; each function builds a new object from what has passed.
 */
#include "rates/rules_validation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "rates/builtin_rules.h"
#include "rates/effective_rules.h"
#include "rates/https_client.h"

namespace soleprop {
namespace {

bool is_optional_key(std::string_view key) {
  return std::find(optional_rate_keys.begin(), optional_rate_keys.end(), key) != optional_rate_keys.end();
}

// Integer rates are whole numbers from 0 to 10,000,000, the others lie between 0 and 100. An mrp
// of 4325.5 is refused for its fraction, and an mrp of 0 by the later test for keys that must be
// positive.
bool acceptable(std::string_view key, double value) {
  if (!std::isfinite(value) || value < 0 || value > 10'000'000) return false;
  if (is_integer_rate(key)) {
    if (std::trunc(value) != value) return false;
  } else if (value > 100) {
    return false;
  }
  if (key == "snr" && (value < 2 || value > 6)) return false;
  if ((key == "mrp" || key == "mzp" || is_optional_key(key)) && !(value > 0)) return false;
  return true;
}

// A member that is absent or not an integer counts as 0 in the relations.
std::int64_t integer_member(const json& rates, std::string_view key) { return json_integer(rates, key, 0); }

// Limits on names count UTF-16 units, so a Cyrillic letter counts as one and not as its two UTF-8
// bytes.
std::size_t utf16_length(std::string_view text) { return utf8_to_wide(text).size(); }

json normalized_period(const json& period) {
  const std::string from = json_text(period, "from", std::string());
  const std::string to = json_text(period, "to", std::string());
  const CalendarDate start = parse_date(from);
  const CalendarDate end = parse_date(to);
  // A period of one day passes, as from may equal to. One from 2026-07-01 to 2027-06-30 fails,
  // because it crosses a year.
  if (from > to || start.year < 2026 || start.year != end.year) {
    fail("Период пакета должен находиться в пределах одного года с 2026 года.");
  }

  const json& sources = json_member(period, "sources");
  if (!sources.is_array() || sources.empty() || sources.size() > 40) {
    fail("Для каждого периода требуются ссылки на источники.");
  }
  for (const json& source : sources) {
    if (!source.is_string()) fail("Некорректная ссылка на источник.");
    // Called for its failure alone; the address is stored as it came.
    parse_https_url(source.get_ref<const std::string&>());
  }

  const json& local = json_member(period, "local_rates");
  // Null is accepted and gives an empty set of local rates.
  if (!local.is_null() && (!local.is_object() || local.size() > 250)) fail("Некорректный словарь местных ставок.");
  json local_rates = json::object();
  if (local.is_object()) {
    for (const auto& [name, value] : local.items()) {
      const std::string key = normalize_city(name);
      // Names are compared after normalisation, so two spellings that give the same key are
      // refused; otherwise one rate would silently replace the other.
      if (key.empty() || utf16_length(key) > 120 || local_rates.contains(key)) {
        fail("Некорректное или повторяющееся название территории.");
      }
      // A local rate obeys the limits of "snr", 2 to 6 inclusive.
      local_rates[key] = check_rate_value("snr", value);
    }
  }

  json rates = validate_rates(json_member(period, "rates"));
  return json{{"from", from},
              {"to", to},
              {"rates", std::move(rates)},
              {"sources", sources},
              {"local_rates", std::move(local_rates)}};
}

}  // namespace

json check_rate_value(std::string_view key, const json& value) {
  if (!is_rate_key(key)) fail("Неизвестный параметр расчёта.");
  const double number = number_value(value) + 0.0;  // -0 reads as 0
  if (!acceptable(key, number)) {
    fail(format_message("Некорректное значение: {0}.", i18n::translate(rate_labels.at(std::string(key)).get<std::string>())));
  }
  // The cast loses nothing: acceptable has let through whole numbers up to 10,000,000.
  if (is_integer_rate(key)) return json(static_cast<std::int64_t>(number));
  char buffer[64];
  // Fixed format keeps an exponent out of the text: 3.50 becomes "3.5" and 4.0 becomes "4". A tiny
  // value such as 1e-70 needs more than 64 characters and fails below.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (error != std::errc()) fail("Слишком высокая точность значения.");
  return json(std::string(buffer, end));
}

json validate_rates(const json& rates) {
  if (!rates.is_object()) fail("Пакет должен содержать полный набор расчётных параметров.");
  // The built-in rates serve as the list of required keys; a key that is not a rate is refused
  // later by check_rate_value.
  for (const auto& [key, value] : default_rates.items()) {
    if (!rates.contains(key) && !is_optional_key(key)) fail("Пакет должен содержать полный набор расчётных параметров.");
  }
  json result = json::object();
  double shares = 0;
  for (const auto& [key, value] : rates.items()) {
    json& normalized = result[key] = check_rate_value(key, value);
    if (key.starts_with("ep_share_")) shares += number_value(normalized);
    // Each such cap must be a whole number from 1 to 500.
    if (key.ends_with("_max_mzp")) {
      const std::int64_t cap = integer_member(result, key);
      if (!normalized.is_number_integer() || cap < 1 || cap > 500) fail("Некорректная граница базы социальных платежей.");
    }
  }
  // The relations wait until the loop has ended, since each needs several members of the finished
  // result.
  if (integer_member(result, "iit_threshold_mrp") == 0 ||
      integer_member(result, "deduction_year_mrp") < integer_member(result, "deduction_month_mrp")) {
    fail("Некорректные порог ИПН и предельные суммы вычета.");
  }
  // Compared when both limits are given; if one is missing, its 0 would make the relation
  // meaningless.
  if (result.contains("disability_12_year_mrp") && result.contains("disability_3_year_mrp") &&
      integer_member(result, "disability_12_year_mrp") < integer_member(result, "disability_3_year_mrp")) {
    fail("Предел социального вычета для I и II групп должен быть не ниже предела для III группы.");
  }
  const std::int64_t payroll_threshold = integer_member(result, "snr_payroll_threshold_mrp");
  const std::int64_t bookkeeping_limit = integer_member(result, "bookkeeping_limit_mrp");
  // The limits must rise or stay equal: 1000, 2000 and 3000 pass, while 1000, 4000 and 3000 fail
  // at the second step.
  if (payroll_threshold == 0 || payroll_threshold > bookkeeping_limit ||
      bookkeeping_limit > integer_member(result, "snr_limit_mrp")) {
    fail("Некорректное сочетание лимитов СНР и налогового учёта.");
  }
  // Sums of decimal shares in binary can miss 100 by a rounding error, hence the tolerance; a sum
  // of 99.99 still fails.
  if (!(std::fabs(shares - 100.0) <= 0.000001)) fail("Доли единого платежа в сумме должны составлять 100%.");
  return result;
}

json validate_package(const json& package) {
  const json& schema = json_member(package, "schema");
  // A schema written as 1.0 or "1" is refused, as neither is a JSON integer.
  if (!schema.is_number_integer() || schema.get<std::int64_t>() != 1) {
    fail("Неподдерживаемая версия формата пакета ставок.");
  }
  const std::string version = trim(json_text(package, "version", std::string()));
  if (version.empty() || utf16_length(version) > 80) fail("В пакете отсутствует номер версии.");
  const std::string published_on = json_text(package, "published_on", std::string());
  parse_date(published_on);

  const json& periods = json_member(package, "periods");
  if (!periods.is_array() || periods.empty() || periods.size() > 48) fail("В пакете нет действующих периодов.");
  std::vector<json> normalized;
  normalized.reserve(periods.size());
  for (const json& period : periods) normalized.push_back(normalized_period(period));
  std::stable_sort(normalized.begin(), normalized.end(), [](const json& a, const json& b) {
    return a["from"].get_ref<const std::string&>() < b["from"].get_ref<const std::string&>();
  });
  for (std::size_t i = 1; i < normalized.size(); ++i) {
    // After sorting, comparing neighbours is enough to find an overlap. Both ends belong to the
    // period, so one ending 2026-06-30 may be followed by one starting 2026-07-01, but not by one
    // starting 2026-06-30. Gaps between periods are accepted.
    if (!(normalized[i - 1]["to"].get_ref<const std::string&>() < normalized[i]["from"].get_ref<const std::string&>())) {
      fail("Периоды пакета пересекаются.");
    }
  }
  // Built from named members, so others in the input are dropped.
  return json{{"schema", 1}, {"version", version}, {"published_on", published_on}, {"periods", std::move(normalized)}};
}

}  // namespace soleprop
