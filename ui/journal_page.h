#pragma once
// Page 2: the operations of the period, twelve to a page, and their reconciliation.
// The filter and the page live in the window's view state: "operation_filter"
// ("all", "review", "bank" or "cash") and "operation_page".
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

void show_operations(Window& window);

// True when `date` is not empty and lies within [from, to], compared as texts.
bool in_period(std::string_view date, std::string_view from, std::string_view to);
// The first operation whose "id" is `id`, or the end.
json::const_iterator find_operation(const json& operations, std::int64_t id);
// Opens the operation editor on a copy of the snapshot's operation shown in table row `row`;
// nothing when the row is out of range or the operation is gone.
void edit_journal_row(Window& window, const std::vector<std::int64_t>& ids, int row);

}  // namespace soleprop::qtui
