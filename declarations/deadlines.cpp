/*
 * Computes deadlines by counting days since 1970-01-01 and refuses reporting periods the templates
 * do not cover.
 */
#include "declarations/deadlines.h"

#include <cstdint>

#include "core/messages.h"
#include "core/text_functions.h"
#include "tax/money_parsing.h"

namespace soleprop {

std::string due_date(int year, int last_month, int day) {
  const int month = last_month & 0xFF;
  const int next = month + 1;
  const int target_year = year + next / 12;
  // For last_month 12 of 2026, next is 13, which gives February 2027. For last_month 6 and day 15
  // it gives 15 August 2026, a Saturday, so the result is "17.08.2026".
  const int target_month = next % 12 + 1;
  std::int32_t days = days_from_civil(target_year, target_month, 1) + static_cast<std::uint8_t>(day) - 1;
  // Weekday 0 is Sunday and 6 Saturday; 1970-01-01 was a Thursday.
  const auto weekday = [](std::int32_t d) { return ((d + 4) % 7 + 7) % 7; };
  while (weekday(days) == 0 || weekday(days) == 6) ++days;
  const std::string date = date_text(days);  // "YYYY-MM-DD"
  // The search starts at 1 so that a leading minus sign is not taken for the separator.
  const std::size_t dash = date.find('-', 1);
  return date.substr(dash + 4, 2) + "." + date.substr(dash + 1, 2) + "." + std::to_string(year_number(days));
}

void check_form_period(int year, int period, int max) {
  if (year != 2026) fail("Шаблоны форм предназначены для отчётных периодов 2026 года.");
  if (period <= 0 || period > max) fail("Проверьте номер отчётного периода.");
}

}  // namespace soleprop
