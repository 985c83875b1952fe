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

// Lays the public rate values of the year over the rates. A value that fails
// its own check is skipped; when the merged rates fail as a set, none of the
// year's rate values is used, so that one misread page can neither feed the
// calculations nor make a later manual value fail the year.
void apply_public_rates(const json& values, json& rates) {
  json merged = rates;
  bool rate_changed = false;
  for (const auto& [key, value] : values.items()) {
    if (!is_rate_key(key)) continue;
    try {
      merged[key] = check_rate_value(key, value);
      rate_changed = true;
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

// The member `key` of a table of local rates, or nullptr.
const json* local_rate_in(const json& local_rates, const std::string& key) {
  if (!local_rates.is_object()) return nullptr;
  const auto found = local_rates.find(key);
  return found == local_rates.end() ? nullptr : &*found;
}

// The local rate of the city key: a value read on official pages for the two
// cities the pages name, else the rate of the period, else (under the
// built-in version) the built-in one; nullptr when the city has none. Only
// the city's own entry is looked at, so the tables are never copied.
const json* local_rate_of(const std::string& key, const json& period, const json* builtin_period,
                          const json& public_values, json& checked_public) {
  if (public_values.is_object() && (key == "astana" || key == "kyzylorda")) {
    if (const json* value = local_rate_in(public_values, key); value != nullptr) {
      try {
        checked_public = check_rate_value("snr", *value);
        return &checked_public;
      } catch (const std::exception&) {
        // left out, as if the page had not shown it
      }
    }
  }
  if (const json* rate = local_rate_in(json_member(period, "local_rates"), key); rate != nullptr) return rate;
  if (builtin_period != nullptr) return local_rate_in(json_member(*builtin_period, "local_rates"), key);
  return nullptr;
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

InstalledRules read_installed_rules(const std::filesystem::path& cache_file) {
  json cache = read_rules_cache(cache_file);
  InstalledRules installed{installed_rules(cache), json()};
  if (cache.contains("public")) installed.public_values = std::move(cache["public"]);
  return installed;
}

json effective_rules(std::string_view date, const std::filesystem::path& cache_file, const json& overrides,
                     std::string_view city) {
  return effective_rules(date, read_installed_rules(cache_file), overrides, city);
}

namespace {

// Where the rules of a date come from: the period of the installed package
// that covers it, else of the built-in rules, and whether the built-in local
// rates and the public values count beside it (with the built-in period that
// holds those rates).
struct DatePeriods {
  const json* document = nullptr;
  const json* period = nullptr;
  bool builtin_in_force = true;
  const json* builtin_period = nullptr;
};

DatePeriods date_periods(std::string_view date, const InstalledRules& installed) {
  parse_date(date);
  DatePeriods found{&installed.document, rule_period(installed.document, date), true};
  if (found.period != nullptr && json_member(*found.document, "version") != default_rules["version"]) {
    found.builtin_in_force = false;
  } else if (found.period == nullptr) {
    found.document = &default_rules;
    found.period = rule_period(*found.document, date);
  }
  if (found.builtin_in_force) found.builtin_period = rule_period(default_rules, date);
  return found;
}

}  // namespace

RulesKey rules_key(std::string_view date, const InstalledRules& installed) {
  const DatePeriods periods = date_periods(date, installed);
  return {reinterpret_cast<std::uintptr_t>(periods.period), reinterpret_cast<std::uintptr_t>(periods.builtin_period),
          periods.builtin_in_force, std::string(date.substr(0, 4))};
}

json effective_rules(std::string_view date, const InstalledRules& installed, const json& overrides,
                     std::string_view city) {
  const auto [document, period, builtin_in_force, builtin_period] = date_periods(date, installed);
  const std::string year(date.substr(0, 4));
  if (period == nullptr) fail(format_message("Нет проверенных правил на {0} год. Добавьте пакет для этого периода.", year));

  json rates = json_member(*period, "rates");
  if (date.starts_with("2026-")) {
    if (!rates.is_object()) rates = json::object();
    for (const std::string_view key : optional_rate_keys) {
      if (!rates.contains(key)) rates[std::string(key)] = default_rates.at(std::string(key));
    }
  }

  // The built-in local rates and the public values count only under the built-in version.
  static const json no_values;
  const json* public_values = &no_values;
  if (builtin_in_force) {
    public_values = &json_member(installed.public_values, year);
    if (public_values->is_object()) apply_public_rates(*public_values, rates);
  }

  const std::string key = normalize_city(city);
  json checked_public;
  const json* local_rate = local_rate_of(key, *period, builtin_period, *public_values, checked_public);
  const bool local_applied = local_rate != nullptr;
  if (local_applied) rates["snr"] = *local_rate;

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

  rates["version"] = json_member(*document, "version");
  rates["valid_from"] = json_member(*period, "from");
  rates["valid_to"] = json_member(*period, "to");
  rates["sources"] = json_member(*period, "sources");
  rates["manual_keys"] = std::move(manual_keys);
  rates["local_applied"] = local_applied;
  return rates;
}

}  // namespace soleprop
