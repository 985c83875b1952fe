#include "rates/effective_rules.h"

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "platform/text_case.h"
#include "rates/builtin_rules.h"
#include "rates/page_text.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"

namespace soleprop {
namespace {

json installed_rules(const json& cache) {
  if (!cache.contains("package")) return default_rules;
  try {
    return validate_package(cache["package"]);
  } catch (const std::exception&) {
    return default_rules;  // a damaged package counts as none
  }
}

// Lays the public values of the year over the rates and the local rates. A
// value that fails its own check is skipped; when the merged rates fail as a
// set, none of the year's rate values is used, so that one misread page can
// neither feed the calculations nor make a later manual value fail the year.
void apply_public_values(const json& values, json& rates, json& local_rates) {
  json merged = rates;
  bool rate_changed = false;
  for (const auto& [key, value] : values.items()) {
    try {
      if (key == "kyzylorda" || key == "astana") {
        if (!local_rates.is_object()) local_rates = json::object();
        local_rates[key] = check_rate_value("snr", value);
      } else if (is_rate_key(key)) {
        merged[key] = check_rate_value(key, value);
        rate_changed = true;
      }
    } catch (const std::exception&) {
      // left out, as if the page had not shown it
    }
  }
  if (!rate_changed) return;
  try {
    rates = validate_rates(merged);
  } catch (const std::exception&) {
    // the rates stay as the package or the built-in rules give them
  }
}

}  // namespace

const json* rule_period(const json& rules, std::string_view date) {
  const json& periods = json_member(rules, "periods");
  if (!periods.is_array()) return nullptr;
  for (const json& period : periods) {
    if (date < json_text(period, "from", std::string())) continue;
    if (date <= json_text(period, "to", std::string())) return &period;
  }
  return nullptr;
}

std::string normalize_city(std::string_view city) {
  std::u16string text = utf8_to_wide(trim(city));
  platform::lower_in_place(text);
  for (const std::u16string_view prefix : {u"город ", u"г. ", u"г.", u"г ", u"қала "}) {
    if (text.starts_with(prefix)) {
      text.erase(0, prefix.size());
      break;
    }
  }
  text = collapse_white_space(text);
  constexpr std::u16string_view suffix = u" қаласы";
  if (text.size() >= suffix.size() && text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  if (text == u"астана" || text == u"astana") return "astana";
  if (text == u"кызылорда" || text == u"қызылорда" || text == u"kyzylorda" || text == u"qyzylorda") return "kyzylorda";
  return wide_to_utf8(text);
}

json effective_rules(std::string_view date, const std::filesystem::path& cache_file, const json& overrides,
                     std::string_view city) {
  parse_date(date);
  const json cache = read_rules_cache(cache_file);
  json document = installed_rules(cache);
  const json* period = rule_period(document, date);
  bool builtin_in_force = true;
  if (period != nullptr && document["version"] != default_rules["version"]) {
    builtin_in_force = false;
  } else if (period == nullptr) {
    document = default_rules;
    period = rule_period(document, date);
  }
  const std::string year(date.substr(0, 4));
  if (period == nullptr) fail(format_message("Нет проверенных правил на {0} год. Добавьте пакет для этого периода.", year));

  json rates = json_member(*period, "rates");
  if (date.starts_with("2026-")) {
    if (!rates.is_object()) rates = json::object();
    for (const std::string_view key : optional_rate_keys) {
      if (!rates.contains(key)) rates[std::string(key)] = default_rates.at(std::string(key));
    }
  }

  json local_rates = json_member(*period, "local_rates");
  if (builtin_in_force) {
    if (const json* builtin = rule_period(default_rules, date); builtin != nullptr) {
      for (const auto& [key, value] : json_member(*builtin, "local_rates").items()) {
        if (!local_rates.is_object()) local_rates = json::object();
        if (!local_rates.contains(key)) local_rates[key] = value;
      }
    }
    const json& values = json_member(json_member(cache, "public"), year);
    if (values.is_object()) apply_public_values(values, rates, local_rates);
  }

  const std::string key = normalize_city(city);
  const bool local_applied = local_rates.is_object() && local_rates.contains(key);
  if (local_applied) rates["snr"] = local_rates[key];

  json manual_keys = json::array();
  if (!overrides.is_null()) {
    if (!overrides.is_object()) fail("Некорректный перечень ручных ставок.");
    for (const auto& [name, value] : overrides.items()) {
      if (value.is_null() || (value.is_string() && trim(value.get_ref<const std::string&>()).empty())) continue;
      rates[name] = check_rate_value(name, value);
      manual_keys.push_back(name);
    }
  }
  if (!manual_keys.empty()) rates = validate_rates(rates);

  rates["version"] = document["version"];
  rates["valid_from"] = json_member(*period, "from");
  rates["valid_to"] = json_member(*period, "to");
  rates["sources"] = json_member(*period, "sources");
  rates["manual_keys"] = std::move(manual_keys);
  rates["local_applied"] = local_applied;
  return rates;
}

}  // namespace soleprop
