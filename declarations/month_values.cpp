#include "declarations/month_values.h"

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "tax/money_arithmetic.h"

namespace soleprop {

std::string month_of(const json& record, std::string_view key, int year, std::string fallback) {
  const json& member = json_member(record, key);
  if (member.is_number_integer()) {
    const std::int64_t month = json_integer(record, key, 0);
    // An integer outside 1 to 12 is not used as a month and goes on to the text path below.
    if (month >= 1 && month <= 12) return month_key(year, static_cast<int>(month));
  }
  const std::string text = json_nonempty_text(record, key, std::move(fallback));
  if (text.empty()) return text;
  // "2024-03" is checked as "2024-03-01"; other lengths are checked on their first ten characters,
  // so a time after the date is ignored.
  if (text.size() == 7) {
    parse_date(text + "-01");
  } else {
    parse_date(std::string_view(text).substr(0, 10));
  }
  return text.substr(0, 7);
}

std::string month_key(int year, int month) { return std::to_string(year) + "-" + zero_padded(month, 2); }

json month_values(const std::vector<std::int64_t>& tiyn) {
  json result = json::object();
  std::int64_t total = 0;
  for (std::size_t i = 0; i < tiyn.size() && i < roman_keys.size(); ++i) {
    const std::int64_t whole = round_tenge(tiyn[i]);
    result[roman_keys[i]] = whole;
    // Adding the rounded months keeps the total equal to the sum of the printed cells.
    total = add_amounts(total, whole);
  }
  result["total"] = total;
  return result;
}

std::int64_t integer_at(const json& object, std::string_view key) { return json_integer(object, key, 0); }

std::vector<std::string> sheet_row(std::string_view code, std::string_view label, const json& values, int count) {
  std::vector<std::string> row{std::string(code), std::string(label)};
  for (int i = 0; i < count && i < static_cast<int>(roman_keys.size()); ++i) {
    // A month missing from the object prints as a grouped 0.
    row.push_back(group_thousands(integer_at(values, roman_keys[static_cast<std::size_t>(i)])));
  }
  row.push_back(group_thousands(integer_at(values, "total")));
  return row;
}

std::vector<std::string> sheet_header(int first, int count) {
  std::vector<std::string> header{"Строка", "Показатель"};
  for (int m = first; m < first + count; ++m) {
    if (m >= 1 && m <= 12) header.emplace_back(month_names[static_cast<std::size_t>(m - 1)]);
  }
  header.emplace_back("Итого");
  return header;
}

}  // namespace soleprop
