/*
 * Resolves the rules and the sale rates of a date by laying the manual values of its year and a
 * city over the installed rules. One RuleProviders object serves a calculation: dates go through a
 * two-step cache, and point rates build on it and add warnings as they are resolved. Its maps are
 * filled without a lock, so calls on one object must not overlap. The warnings are complete only
 * after the last rate has been asked for. A change of the manual values is tried against the same
 * resolution before it is handed back.
 */
#include "core/application_rules.h"

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "rates/effective_rules.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

std::string year_of(const std::string& date) { return date.substr(0, 4); }

// Overrides are keyed by the four-digit year: "2025-03-10" reads the entry "2025", and a year
// without one gives an empty object.
json year_overrides(const json& settings, const std::string& date) {
  return json_value(json_value(settings, "overrides", json::object()), year_of(date), json::object());
}

std::string profile_city(const json& settings) {
  return json_text(json_member(settings, "profile"), "city", "");
}

// A copy of the member, or an empty object when it is missing or null.
json object_member(const json& settings, const char* key) { return json_value(settings, key, json::object()); }

}  // namespace

InstalledRules installed_rules(const Application& app) { return read_installed_rules(app.rules_cache_path); }

json rules_for(const InstalledRules& installed, const std::string& date, const json& settings) {
  return effective_rules(date, installed, year_overrides(settings, date), profile_city(settings));
}

json rules_for(const Application& app, const std::string& date, const json& settings) {
  return effective_rules(date, app.rules_cache_path, year_overrides(settings, date), profile_city(settings));
}

RuleProviders::RuleProviders(const InstalledRules& installed, json settings)
    : installed_(installed), settings_(std::move(settings)) {}

json RuleProviders::date_rules(const std::string& date) { return known_date_rules(date); }

// The pointers kept by date stay valid because inserting into a std::map never moves its elements.
// A copy of this object would still point into the maps of the first one.
const json& RuleProviders::known_date_rules(const std::string& date) {
  const auto found = dates_.find(date);
  if (found != dates_.end()) return *found->second;
  // The days of one period of the rules and one year have the same rules.
  RulesKey key = rules_key(date, installed_);
  auto same = keys_.find(key);
  // The rules are resolved before anything is stored, so a failure leaves no entry and the next
  // call tries again.
  if (same == keys_.end()) same = keys_.emplace(std::move(key), rules_for(installed_, date, settings_)).first;
  dates_.emplace(date, &same->second);
  return same->second;
}

json RuleProviders::point_rate(const std::string& point, const std::string& date) {
  // Every sale of a point and day gets the same answer and the same warning.
  auto key = std::make_pair(point, date);
  const auto known = point_rates_.find(key);
  if (known != point_rates_.end()) return known->second;
  json rate = resolve_point_rate(point, date);
  point_rates_.emplace(std::move(key), rate);
  return rate;
}

// The first source that answers wins: the point's own rate for the year, then the rules of the
// point's city, then those of the proprietor's city. A rate stored for the point returns early and
// never warns.
json RuleProviders::resolve_point_rate(const std::string& point, const std::string& date) {
  const std::string year = year_of(date);
  const json& stored = json_member(json_member(settings_, "point_rates"), year);
  if (!json_member(stored, point).is_null()) return json_member(stored, point);

  std::string city = json_text(json_member(json_member(settings_, "points"), point), "city", "");
  const json* found_rules = nullptr;
  if (!city.empty()) {
    auto key = std::make_pair(city, rules_key(date, installed_));
    auto found = cities_.find(key);
    if (found == cities_.end()) {
      found = cities_.emplace(std::move(key), effective_rules(date, installed_, year_overrides(settings_, date), city))
                  .first;
    }
    found_rules = &found->second;
  } else {
    city = profile_city(settings_);
    found_rules = &known_date_rules(date);
  }
  const json& rules = *found_rules;

  bool manual_snr = false;
  for (const json& key : json_member(rules, "manual_keys")) {
    if (key == "snr") manual_snr = true;
  }
  // A manual rate counts as confirmed even without a local one. The text names the year and city,
  // not the point or day, so two points in one city with the same rate leave one warning in the
  // set.
  if (!json_flag(rules, "local_applied", false) && !manual_snr) {
    warnings_.insert(
        format_message("{0} · {1}. Местная ставка не подтверждена. В расчёте использована общая ставка {2}%.", year,
                       first_non_empty(city, translate("Место не указано")), json_text(rules, "snr", "")));
  }
  return json_member(rules, "snr");
}

json RuleProviders::rate_warnings() const {
  json list = json::array();
  for (const std::string& warning : warnings_) list.push_back(warning);
  return list;
}

// The returned function holds this object by pointer and must not outlive it.
std::function<json(const std::string&)> RuleProviders::date_provider() {
  return [this](const std::string& date) { return date_rules(date); };
}

std::function<json(const std::string&, const std::string&)> RuleProviders::point_provider() {
  return [this](const std::string& point, const std::string& date) { return point_rate(point, date); };
}

std::function<json(const json&)> rates_patch(const Application& app, bool reset, std::string year, json values,
                                             std::string reason) {
  return [&app, reset, year = std::move(year), values = std::move(values),
          reason = std::move(reason)](const json& settings) {
    json overrides = object_member(settings, "overrides");
    json reasons = object_member(settings, "rate_reasons");
    if (reset) {
      overrides.erase(year);
    } else {
      overrides[year] = values;
      json patched = settings;
      patched["overrides"] = overrides;
      // Called only for its exception: values that do not resolve stop the change before a patch
      // is returned.
      rules_for(app, year + "-01-01", patched);
    }
    reasons[year] = reason;
    return json{{"overrides", overrides}, {"rate_reasons", reasons}};
  };
}

}  // namespace soleprop
