#pragma once
// Small pure functions on texts, dates and integers shared by the whole program.
// Dates are "YYYY-MM-DD" texts compared as texts; money is a signed count of tiyn.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace soleprop {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

std::string trim(std::string_view text);
// Whole text: optional "-" and digits within the int range, else "Укажите целое число.".
int parse_int(std::string_view text);
bool all_digits(std::string_view text);
std::int64_t checked_add(std::int64_t a, std::int64_t b);
std::int64_t checked_abs(std::int64_t a);
std::string check_date(std::string text);
CalendarDate parse_date(std::string_view text);
std::pair<std::string, std::string> month_range(std::string_view month);
std::string format_date(const CalendarDate& date);
std::string format_month(int year, int month);
std::string today();
std::string today_at(std::chrono::system_clock::time_point moment);
bool date_between(std::string_view date, std::string_view from, std::string_view to);
std::string to_hex(std::string_view bytes);
template <typename Bytes>
std::string to_hex(const Bytes& bytes) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
std::string group_thousands(std::int64_t value);
std::string zero_padded(int value, std::size_t width);
std::int64_t round_tenge(std::int64_t tiyn);
// The JSON object in a regular file of at most 2,000,000 bytes; an empty object
// when the file is missing, larger, no regular file, not JSON, nested too deep
// or not an object.
json read_json_file(const std::filesystem::path& path);
// The same with another size limit in bytes.
json read_json_file(const std::filesystem::path& path, std::uintmax_t limit);
void replace_all(std::u16string& text, std::u16string_view what, std::u16string_view with);

// Days in a month of the proleptic Gregorian calendar.
int days_in_month(int year, int month);

}  // namespace soleprop
