#pragma once
// Reading the JSON texts the book keeps: the records of operations, employees
// and payroll accruals, and the settings values. Another program may have
// edited any of them. A text that does not parse (an unclosed brace, a number
// beyond the range of a double, a lone surrogate, nesting deeper than the book
// writes), a record that is not an object, or a setting of the book that is
// neither an object nor null, is damaged: the readers name it in the
// interface language instead of passing on the JSON library's own text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop {

// The record the text holds, or nothing when it is damaged. `spare_members`
// as for read_payload.
std::optional<json> stored_record(std::string_view text, std::size_t spare_members = 0);

// The value of the setting `key`, or a discarded value when it is damaged.
json stored_setting(std::string_view key, std::string_view text);

// Fail with std::runtime_error naming the damaged record: an operation or an
// employee by its table and id, an accrual by its employee and month.
[[noreturn]] void refuse_damaged_record(std::string_view table, std::int64_t id);
[[noreturn]] void refuse_damaged_accrual(std::int64_t employee, std::string_view month);

// The message naming a damaged setting, which the program leaves out until it
// is written again.
std::string damaged_setting_message(std::string_view key);

// Whether the figures of a period (the payments, the taxes and the forms)
// rest on the setting.
bool setting_feeds_figures(std::string_view key);

}  // namespace soleprop
