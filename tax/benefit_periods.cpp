/*
 * Turns a person's stored pension and disability periods into the exemptions and limits used by
 * tax calculations. A day's status is worked out first, then the contribution codes it frees, and
 * the month split repeats both steps for each day on which the status may change. Dates are
 * fixed-width texts, so plain string comparison puts them in calendar order. In the overlap tests
 * an empty start or end leaves that side open. Nothing is kept between calls.
 */
#include "tax/benefit_periods.h"

#include <set>
#include <stdexcept>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

// Anything but an array becomes an empty one, so loops over the periods simply do nothing. The
// list is returned by value, which keeps it alive for the whole range-for that calls this.
json period_list(const json& holder) {
  json periods = json_value(holder, "periods", json::array());
  return periods.is_array() ? periods : json::array();
}

json periods_of(const json& person, std::string_view member) {
  return period_list(json_value(person, member, json::object()));
}

std::string text_of(const json& period, std::string_view key) { return json_text(period, key, std::string()); }

// Both ranges include their end days. A missing from is an empty text, which sorts before any
// date, so such a period reaches back without limit.
bool overlaps(const std::string& from, const std::string& to, const std::string& start, const std::string& end) {
  return from <= end && (to.empty() || to >= start);
}

// Values outside 1 to 3 become 0, which benefit_status skips as no disability. The range check
// comes before the narrowing cast, so a huge number can't turn into a valid group.
std::int32_t group_of(const json& period) {
  const std::int64_t group = json_integer(period, "group", 0);
  return group >= 1 && group <= 3 ? static_cast<std::int32_t>(group) : 0;
}

// A day of `month` ("YYYY-MM") written as a date.
std::string day_of_month(const std::string& month, int day) {
  return month + "-" + two_digit_text(static_cast<unsigned>(day));
}

// The min keeps substr from throwing on a text shorter than eight characters.
int day_part(const std::string& date) {
  return parse_int(std::string_view(date).substr(std::min<std::size_t>(8, date.size())));
}

}  // namespace

BenefitStatus benefit_status(const json& person, const std::string& start, const std::string& end,
                             const std::string& date) {
  BenefitStatus status;
  for (const auto& period : periods_of(person, "benefits")) {
    const std::string kind = text_of(period, "kind");
    const std::string from = text_of(period, "from");
    const std::string to = text_of(period, "to");
    if ((kind != "pension_age" && kind != "pension_service") || !overlaps(from, to, start, end)) continue;
    // The flags are set in stages, so the order of these checks matters. For March and the day
    // 2026-03-31, a pension that ended on 2026-03-10 sets any_period and pension_begun, but not
    // pension.
    status.any_period = true;
    if (from > date) continue;
    status.pension_begun = true;
    if (!to.empty() && date > to) continue;
    status.pension = true;
    status.basic = status.basic || json_flag(period, "basic", false);
    const std::string age_from = text_of(period, "age_from");
    // A pension_service period starts to count as a pension by age on its age_from day; without
    // that date it never does.
    status.pension_by_age = status.pension_by_age || kind == "pension_age" || (!age_from.empty() && date >= age_from);
  }
  for (const auto& period : periods_of(person, "disability")) {
    const std::int32_t group = group_of(period);
    const std::string from = text_of(period, "from");
    const std::string to = text_of(period, "to");
    if (group == 0 || !overlaps(from, to, start, end)) continue;
    status.any_period = true;
    if (from > date) continue;
    status.group_begun = group;
    if (!to.empty() && date > to) continue;
    // These four fields are overwritten together, so of several covering periods the last in the
    // list decides. The pension flags above add up over the periods instead.
    status.group = group;
    status.permanent = json_flag(period, "permanent", false);
    status.opv_requested = json_flag(period, "opv_requested", false);
    status.social = json_flag(period, "social", false);
  }
  return status;
}

json exempt_contributions(const BenefitStatus& status, const json& exemptions) {
  std::set<std::string> codes;
  if (exemptions.is_array()) {
    // A stored list another program edited may hold other values: no code.
    for (const auto& element : exemptions) {
      if (element.is_string()) codes.insert(element.get<std::string>());
    }
  }
  // permanent is set together with a group of 1 to 3, so group 0 can't pass this test.
  const bool heavy = status.permanent && status.group <= 2;
  // These two codes depend on the whole range: one overlapping day in the month is enough, even if
  // the period doesn't cover the day asked about.
  if (status.any_period) codes.insert({"vosms", "oosms"});
  if (status.pension || (heavy && !status.opv_requested)) codes.insert("opv");
  if (status.pension || heavy) codes.insert("opvr");
  if (status.pension) codes.insert("oppv");
  if (status.pension_by_age) codes.insert("so");
  return json(codes);
}

json benefit_periods(const json& person, const std::string& month, const std::string& assessed_on,
                     const json& exemptions, const std::string& birth, bool occupational) {
  const auto [first, last] = month_range(month);
  const std::string date = assessed_on.empty() ? last : check_date(assessed_on);
  if (date < first || date > last)
    throw std::runtime_error(translate("Дата начисления должна входить в выбранный месяц."));

  // The set sorts the change days and drops duplicates, which the merging below relies on. The
  // first day is put in at once, so the result has at least one period.
  std::set<std::string> changes = {first};
  for (const char* member : {"benefits", "disability"}) {
    for (const auto& period : periods_of(person, member)) {
      const std::string from = text_of(period, "from");
      const std::string to = text_of(period, "to");
      const std::string age_from = text_of(period, "age_from");
      if (first < from && from <= date) changes.insert(from);
      if (first < age_from && age_from <= date) changes.insert(age_from);
      // The period still covers its to day, so the change comes a day later. As to is before date,
      // that next day is still within the month.
      if (first <= to && to < date) changes.insert(day_of_month(month, day_part(to) + 1));
    }
  }

  json result = json::array();
  for (const std::string& change : changes) {
    const json codes = exempt_contributions(benefit_status(person, first, last, change), exemptions);
    json exempt = json::object();
    for (const char* code : {"opv", "opvr", "oppv", "so"}) {
      for (const auto& listed : codes) {
        if (listed == code) exempt[code] = true;
      }
    }
    if (!occupational) exempt["oppv"] = true;
    if (!birth.empty() && birth < "1975-01-01") exempt["opvr"] = true;
    if (!result.empty()) {
      json& previous = result.back();
      // A change that leaves the four codes as they were adds nothing, because the previous period
      // already runs to date. Otherwise that period is cut to the day before: a pension from the
      // 10th to the 20th of a 31-day month can give 1-9, 10-20 and 21-31.
      if (previous["exempt"] == exempt) continue;
      previous["to"] = day_of_month(month, day_part(change) - 1);
    }
    result.push_back({{"from", change}, {"to", date}, {"exempt", std::move(exempt)}});
  }
  return result;
}

DisabilityLimit disability_limit(const json& disability, const std::string& year, const json& rules) {
  const auto active = disability_group_active(year + "-01-01", year + "-12-31");
  bool heavy = false;
  for (const auto& period : period_list(disability)) heavy = heavy || active(period);
  const std::int64_t multiple = json_integer(rules, heavy ? "disability_12_year_mrp" : "disability_3_year_mrp", 0);
  if (multiple <= 0) {
    throw std::runtime_error(
        translate("Укажите годовые пределы социального вычета для лиц с инвалидностью в налоговых ставках."));
  }
  // Package and override values may be large: the product is checked.
  const std::int64_t legal = multiply_amount(multiply_amount(json_integer(rules, "mrp", 0), tiyn_per_tenge), multiple);
  // An entered yearly limit can lower the legal one but not raise it. With mrp 4325 and a multiple
  // of 10 the legal limit is 4,325,000 tiyn, and an entry of 5,000,000 is cut to that.
  const std::int64_t entered = json_integer(json_value(disability, "annual_limits", json::object()), year, legal);
  return {std::min(entered, legal), heavy ? "2" : "3"};
}

json read_exemptions(const json& payload, std::initializer_list<std::string_view> allowed) {
  json out = json::array();
  const json list = json_value(payload, "exemptions", json::array());
  if (!list.is_array()) return out;
  for (const auto& element : list) {
    if (!element.is_string()) continue;
    const std::string& code = element.get_ref<const std::string&>();
    for (const std::string_view permitted : allowed) {
      if (code == permitted) {
        out.push_back(code);
        break;
      }
    }
  }
  return out;
}

std::function<bool(const json&)> disability_group_active(std::string start, std::string end) {
  // The closure owns both texts, since disability_limit passes temporaries that are gone before
  // the first call.
  return [start = std::move(start), end = std::move(end)](const json& period) {
    const std::int64_t group = json_integer(period, "group", 0);
    const std::string to = text_of(period, "to");
    return (group == 1 || group == 2) && text_of(period, "from") <= end && (to.empty() || to >= start);
  };
}

std::function<bool(const json&)> period_covers(std::string date) {
  return [date = std::move(date)](const json& period) {
    return text_of(period, "from") <= date && date <= text_of(period, "to");
  };
}

}  // namespace soleprop
