#pragma once
// The rules of a date under the book's settings: the proprietor's city, the
// manual values of the year and the local rates of the sales points.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/json.h"
#include "rates/effective_rules.h"

namespace soleprop {

class Application;

// The application's rules cache, read and checked now.
InstalledRules installed_rules(const Application& app);

// The rules record of `date` with the city of the requisites and the manual
// values of the date's year, from the rules cache as `installed` holds it or
// as the file holds it now.
json rules_for(const InstalledRules& installed, const std::string& date, const json& settings);
json rules_for(const Application& app, const std::string& date, const json& settings);

// The two rules providers of one calculation: each date, and each city and
// date, is resolved once, all from one reading of the rules cache; the point
// rate provider collects the warnings of sales taxed at the general rate
// because no local rate was confirmed.
class RuleProviders {
 public:
  // `installed` outlives the providers.
  RuleProviders(const InstalledRules& installed, json settings);

  // A copy of the rules of the date.
  json date_rules(const std::string& date);
  // The simplified-regime rate of a sale at the point on the date.
  json point_rate(const std::string& point, const std::string& date);
  // The collected warnings, each once, in byte order.
  json rate_warnings() const;

  std::function<json(const std::string&)> date_provider();
  std::function<json(const std::string&, const std::string&)> point_provider();

 private:
  json resolve_point_rate(const std::string& point, const std::string& date);
  // The rules of the date, resolved on the first call.
  const json& known_date_rules(const std::string& date);

  const InstalledRules& installed_;
  const json settings_;
  std::map<RulesKey, json> keys_;
  std::map<std::string, const json*> dates_;  // into keys_
  std::map<std::pair<std::string, RulesKey>, json> cities_;
  std::map<std::pair<std::string, std::string>, json> point_rates_;  // by point and date
  std::set<std::string> warnings_;
};

// The change of the settings that the "rates" command stores: the manual
// values of the year (checked by resolving its 1 January with them) or, with
// `reset`, their removal, and the year's reason in both cases.
std::function<json(const json&)> rates_patch(const Application& app, bool reset, std::string year, json values,
                                             std::string reason);

}  // namespace soleprop
