#pragma once
// The payslip of one payroll row: an HTML page shown in the report preview.
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

// Shows the payslip of the row, or the row's calculation error.
void show_payslip(Window& window, const json& row);
// The whole HTML page of a row that has no error.
std::string payslip_html(const json& row);
// Appends one "<tr>" of the translated label and the money text of row[key].
void payslip_row(std::string& html, const json& row, std::string_view key, std::string_view label);
// "&", "<", ">" and the double quote as entities; every other byte unchanged.
std::string html_escape(std::string_view text);

}  // namespace soleprop::qtui
