#include "ui/pages/page_routines.h"

namespace soleprop::qtui {

void add_section(Window&, std::string_view) {}
void add_note(Window&, std::string_view) {}
PageTable* add_table(Window&, const QList<QString>&, const std::vector<std::vector<std::string>>&, int,
                     const std::vector<int>&, QBoxLayout*) {
  return nullptr;
}
void refresh_with_message(Window&, std::string_view) {}
bool month_in_period(const json&, const json&) { return false; }
const json* find_employee_row(const json&, std::int64_t) { return nullptr; }
std::optional<json> find_employee(const json&, std::int64_t) { return {}; }
const json* find_accrual(const json&, std::int64_t, std::string_view) { return nullptr; }
const json* find_month_with_gross(const json&, std::string_view) { return nullptr; }
json page_settings(const Window&) { return json::object(); }
std::string period_month(const Window&) { return {}; }
bool has_exemption(const json&, std::string_view) { return false; }
std::string value_text(const json&, std::string_view) { return {}; }

}  // namespace soleprop::qtui
