/*
 * Normalises user-entered pension and disability periods and tests whether a pay split fits a list
 * of periods. The two checks work alike: they copy the list, validate each element, replace it
 * with a rebuilt object and hand the result to sort_periods. Sorting comes last because it
 * compares the trimmed, checked dates. benefit_split_matches expects periods in that shape and
 * looks up each amount by the period's start date.
 */
#include "tax/period_checks.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "translation/translation.h"

namespace soleprop {
namespace {

[[noreturn]] void refuse(const char* message) { throw std::runtime_error(translate(message)); }

// A holder without the member yields an empty list, so only a value of another type is refused.
// Callers rebuild the returned copy in place and leave their input unchanged.
json period_array(const json& holder, const char* not_a_list) {
  json periods = json_value(holder, "periods", json::array());
  if (!periods.is_array()) refuse(not_a_list);
  return periods;
}

std::string trimmed(const json& element, std::string_view key) { return trim(json_text(element, key, std::string())); }

// "to" of a period: empty, or a valid date not before "from".
std::string period_end(const json& element, const std::string& from) {
  std::string to = trimmed(element, "to");
  if (!to.empty()) {
    to = check_date(std::move(to));
    // Dates are compared as text, which follows the calendar for the YYYY-MM-DD form. Equal dates
    // pass, so a period may last one day.
    if (to < from) refuse("Конец периода раньше его начала.");
  }
  return to;
}

// A JSON integer (signed or unsigned) as int64, or nothing.
bool integer_value(const json& value, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      // A number too large for int64 is reported as -1; callers refuse anything below 0 or 1, so
      // it fails their range test.
      out = -1;
      return true;
    }
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  return false;
}

json checked_limits(const json& limits) {
  if (!limits.is_object()) refuse("Проверьте годовые суммы социального вычета.");
  for (auto it = limits.begin(); it != limits.end(); ++it) {
    std::int64_t value = 0;
    // Text order equals number order only between four-digit texts: "2025" fails and "2030"
    // passes, but without the length test "203" would pass too.
    const bool year = it.key().size() == 4 && all_digits(it.key()) && it.key() >= "2026";
    if (!year || !integer_value(it.value(), value) || value < 0) {
      refuse("Укажите год с 2026 и неотрицательную сумму социального вычета.");
    }
  }
  return limits;
}

}  // namespace

json check_pension(const json& benefits, bool employee) {
  if (!benefits.is_object()) refuse("Проверьте сведения о пенсии.");
  json periods = period_array(benefits, "Проверьте список периодов пенсии.");
  for (auto& element : periods) {
    const std::string kind = json_text(element, "kind", std::string());
    if (kind != "pension_age" && kind != "pension_service") refuse("Выберите вид пенсии.");
    const std::string from = check_date(trimmed(element, "from"));
    const std::string to = period_end(element, from);
    // Only pension_service reads this date; for the other kind an entered value is dropped
    // unchecked.
    std::string age_from = kind == "pension_service" ? trimmed(element, "age_from") : std::string();
    if (!age_from.empty()) age_from = check_date(std::move(age_from));
    const bool basic = employee && json_flag(element, "basic", false);
    // A new object sheds every member not named here. Optional members are written only when set,
    // so their absence means empty or false.
    json rebuilt = {{"kind", kind}, {"from", from}, {"to", to}};
    if (!age_from.empty()) rebuilt["age_from"] = age_from;
    if (basic) rebuilt["basic"] = true;
    element = std::move(rebuilt);
  }
  sort_periods(periods, "Периоды пенсии пересекаются. Укажите последний день предыдущего периода.");
  return {{"periods", std::move(periods)}};
}

json check_disability(const json& disability, bool employee) {
  if (!disability.is_object()) refuse("Проверьте сведения об инвалидности.");
  json periods = period_array(disability, "Проверьте список периодов инвалидности.");
  for (auto& element : periods) {
    std::int64_t group = 0;
    const json& group_member = json_member(element, "group");
    if (!integer_value(group_member, group) || group < 1 || group > 3) refuse("Выберите группу инвалидности.");
    // Types are tested before any mark is used, since get<bool> below would throw the JSON
    // library's own exception on a non-boolean.
    for (const char* mark : {"permanent", "social", "opv_requested"}) {
      if (element.contains(mark) && !element[mark].is_boolean()) {
        refuse("Проверьте отметки о бессрочной инвалидности и социальном вычете.");
      }
    }
    const std::string from = check_date(trimmed(element, "from"));
    const bool permanent = element.contains("permanent") && element["permanent"].get<bool>();
    if (trimmed(element, "to").empty() && !permanent) {
      refuse("Укажите последний день действия справки или отметьте бессрочную инвалидность.");
    }
    const std::string to = period_end(element, from);
    const bool social = employee && json_flag(element, "social", false);
    // For group 3, or a disability that is not permanent, the request is dropped rather than
    // refused.
    const bool opv_requested = permanent && group <= 2 && json_flag(element, "opv_requested", false);
    json rebuilt = {{"group", group}, {"from", from}, {"to", to}, {"permanent", permanent}};
    if (opv_requested) rebuilt["opv_requested"] = true;
    if (social) rebuilt["social"] = true;
    element = std::move(rebuilt);
  }
  sort_periods(periods, "Периоды инвалидности пересекаются. Укажите последний день предыдущего периода.");
  json result = {{"periods", std::move(periods)}};
  if (employee && disability.contains("annual_limits")) {
    json limits = checked_limits(disability["annual_limits"]);
    if (!limits.empty()) result["annual_limits"] = std::move(limits);
  }
  return result;
}

void sort_periods(json& periods, const std::string& message) {
  std::vector<json> list(periods.begin(), periods.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const json& a, const json& b) { return json_member(a, "from") < json_member(b, "from"); });
  // After sorting, comparing neighbours is enough. End dates are inclusive: an end of 2026-03-31
  // may be followed by a start of 2026-04-01, but not by one of 2026-03-31. Only the last period
  // may have an empty end.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const std::string to = json_text(list[i], "to", std::string());
    if (to.empty() || to >= json_text(list[i + 1], "from", std::string())) throw std::runtime_error(message);
  }
  // The caller's list is replaced only after the checks pass, so a failure leaves it as it was.
  periods = json(std::move(list));
}

bool benefit_split_matches(const json& periods, const json& split, std::int64_t gross) {
  // Equal sizes plus a lookup per period rule out extra amounts under unknown dates, provided the
  // periods have distinct starts.
  if (!split.is_object() || !periods.is_array() || split.size() != periods.size()) return false;
  std::int64_t remaining = gross;
  for (const auto& period : periods) {
    const json& part = json_member(split, json_text(period, "from", std::string()));
    std::int64_t value = 0;
    // Comparing with what remains avoids a sum that could overflow. For a gross of 100000, parts
    // of 60000 and 40000 leave 0 and match; 60000 and 50000 fail, as 50000 exceeds the remaining
    // 40000.
    if (!integer_value(part, value) || value < 0 || value > remaining) return false;
    remaining -= value;
  }
  return remaining == 0;
}

}  // namespace soleprop
