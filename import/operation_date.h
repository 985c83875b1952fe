#pragma once
// Operation dates as bank exports write them: '15.01.2025 14:32', '2025-01-15',
// '20250115', an Excel serial number such as '45672.6125'.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_functions.h"

namespace soleprop {

struct OperationDate {
  std::string date;       // "YYYY-MM-DD"
  std::string timestamp;  // "YYYY-MM-DDTHH:MM:SS", or empty when the cell had no time
};

// Fails with "Дата операции отсутствует", "Некорректная дата Excel",
// "Некорректная дата «{0}»", "Некорректная дата операции" or "Некорректное время операции".
OperationDate parse_operation_date(std::u16string_view text, bool date1904);
// Month 1-12, an existing day, year 1900-2100; else "Некорректная дата операции".
CalendarDate check_operation_date(int year, int month, int day);
std::string iso_date_text(const CalendarDate& date);

// Where a date written as "YYYY[-./]M[-./]D" or "D[./-]M[./-]YY(YY)" stands in a text:
// it begins at a word boundary and no digit follows it. The first one at or after `from`.
struct DateMatch {
  std::size_t start = 0;
  std::size_t length = 0;
};
std::optional<DateMatch> find_date(std::u16string_view text, std::size_t from = 0);
// The same search as a regular expression (ECMAScript, group 1 is the date).
extern const std::u16string_view date_pattern_text;

}  // namespace soleprop
