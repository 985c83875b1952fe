#pragma once
// Money as bank exports write it: '1 000,00', '-1,234.56', '(500)', '1 500 ₸',
// '1.5e3'. Read exactly into tiyn, or refused with a message.
#include <cstdint>
#include <string>
#include <string_view>

namespace soleprop {

// Signed tiyn, at most 10^15 in magnitude. Fails with "Некорректная сумма «{0}»",
// "В сумме больше двух десятичных знаков «{0}»" or "Сумма вне допустимого диапазона".
std::int64_t parse_amount(std::u16string_view text);
// Empty, or exactly one of the dashes "-", "−", "—", "–" (the text as given).
bool is_blank_amount(std::u16string_view text);
// Removes white space, apostrophes, U+00A0, U+2007, U+202F and U+FEFF.
void strip_number_spaces(std::u16string& text);

}  // namespace soleprop
