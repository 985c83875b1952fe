#pragma once
// Money as bank exports write it: '1 000,00', '-1,234.56', '(500)', '1 500 ₸',
// '1.5e3'. Read exactly into tiyn, or refused with a message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soleprop {

// Signed tiyn, at most 10^15 in magnitude. Fails with "Некорректная сумма «{0}»",
// "В сумме больше двух десятичных знаков «{0}»" or "Сумма вне допустимого диапазона".
std::int64_t parse_amount(std::u16string_view text);
// The amount a workbook's number cell holds as Excel shows it (to 15 digits):
// Excel writes a number as the double it holds, in up to 17 significant digits,
// so that 4618.56 stands as "4618.5600000000004" (openpyxl in 16 digits:
// "8512.440000000001"). A text that is the shortest, the 16-digit or the
// 17-digit form of the double nearest a two-decimal amount is that amount;
// any other text (a true third decimal among them) gives nothing, and is read
// as parse_amount reads it.
std::optional<std::int64_t> number_cell_amount(std::u16string_view text);
// A double that differs from its two-decimal amount does so from its 16th
// significant digit on: a shorter text is no such double.
inline constexpr std::size_t shortest_differing_double = 16;
// The amount of a cell's trimmed text: a workbook's number cell as
// number_cell_amount reads it, when it does; any other as parse_amount does.
inline std::int64_t cell_amount(std::u16string_view text, bool number_cell) {
  if (number_cell) {
    if (const std::optional<std::int64_t> shown = number_cell_amount(text)) return *shown;
  }
  return parse_amount(text);
}
// Empty, or exactly one of the dashes "-", "−", "—", "–" (the text as given).
bool is_blank_amount(std::u16string_view text);
// Removes white space, apostrophes, U+00A0, U+2007, U+202F and U+FEFF.
void strip_number_spaces(std::u16string& text);

}  // namespace soleprop
