#pragma once
// Month-by-month amounts of the declarations: the month of a record, the month
// values object in whole tenge and the preview rows made from it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace soleprop {

// Keys of a month values object; a quarter uses the first three.
inline constexpr std::array<const char*, 6> roman_keys = {"I", "II", "III", "IV", "V", "VI"};
// Russian month names, indexed by month number minus one.
inline constexpr std::array<const char*, 12> month_names = {"Январь", "Февраль", "Март",     "Апрель",
                                                            "Май",    "Июнь",    "Июль",     "Август",
                                                            "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// "YYYY-MM" of a record: a member holding a month number 1-12 of `year`, else
// the member's text (or the fallback when it is empty) checked as a date and
// cut to the month; empty when both are empty. A bad date fails.
std::string month_of(const json& record, std::string_view key, int year, std::string fallback);
std::string month_key(int year, int month);
// One whole-tenge value per month under the roman keys (at most six) and "total",
// the sum of the rounded months.
json month_values(const std::vector<std::int64_t>& tiyn);
// The member when it is a JSON integer that fits 64 signed bits, else 0.
std::int64_t integer_at(const json& object, std::string_view key);
// Code, label, `count` grouped month amounts and the grouped total.
std::vector<std::string> sheet_row(std::string_view code, std::string_view label, const json& values, int count);
// "Строка", "Показатель", the month names from `first` on, "Итого".
std::vector<std::string> sheet_header(int first, int count);

}  // namespace soleprop
