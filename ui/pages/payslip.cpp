#include "ui/pages/payslip.h"

namespace soleprop::qtui {

void show_payslip(Window&, const json&) {}
std::string payslip_html(const json&) { return {}; }
void payslip_row(std::string&, const json&, std::string_view, std::string_view) {}
std::string html_escape(std::string_view text) { return std::string(text); }

}  // namespace soleprop::qtui
