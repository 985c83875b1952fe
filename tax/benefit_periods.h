#pragma once
// A person's pension and disability periods read for the calculations: the
// status on a day, the contributions it frees the person from, the periods of
// constant exemptions within an accrual month, and a disabled employee's yearly
// ceiling of the social deduction. Dates are "YYYY-MM-DD" texts compared as texts.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The status on a day, seen from a range of days (a month or a year).
struct BenefitStatus {
  bool pension = false;         // a pension period covers the day
  bool pension_by_age = false;  // ... and it is a pension by age (or the age is reached)
  bool any_period = false;      // some pension or disability period overlaps the range
  bool pension_begun = false;   // a pension period of the range began on or before the day
  bool basic = false;           // a covering pension period grants the basic deduction
  bool permanent = false;       // of the covering disability period
  bool opv_requested = false;
  bool social = false;
  std::int32_t group = 0;        // group of the covering disability period, 0 when none
  std::int32_t group_begun = 0;  // group of the last period of the range begun by the day
};

struct DisabilityLimit {
  std::int64_t social_limit = 0;  // tiyn
  std::string social_code;        // "2" for groups I and II in the year, else "3"
};

BenefitStatus benefit_status(const json& person, const std::string& start, const std::string& end,
                             const std::string& date);
// The codes the status and the hand-ticked `exemptions` free the person from, sorted.
json exempt_contributions(const BenefitStatus& status, const json& exemptions);
// The accrual month split into periods {"from", "to", "exempt"} of constant
// exemptions among "opv", "opvr", "oppv", "so", from the first day to the accrual date.
json benefit_periods(const json& person, const std::string& month, const std::string& assessed_on,
                     const json& exemptions, const std::string& birth, bool occupational);
// `rules` are the rules in force on 1 January of the year.
DisabilityLimit disability_limit(const json& disability, const std::string& year, const json& rules);
// The payload's "exemptions" texts that are among the allowed codes, in order.
json read_exemptions(const json& payload, std::initializer_list<std::string_view> allowed);

// A disability period of group I or II that overlaps start..end.
std::function<bool(const json&)> disability_group_active(std::string start, std::string end);
// A period whose "from" .. "to" holds the date (an empty "to" never does).
std::function<bool(const json&)> period_covers(std::string date);

}  // namespace soleprop
