#pragma once
// Page 4: the simplified-regime tax, the deadlines, the proprietor's payments and the forms.
#include <string>
#include <string_view>

#include "core/json.h"

namespace soleprop::qtui {

class Window;

// The official tax calendar of the finance ministry on the government portal (Russian version);
// the page's copy button puts exactly this address on the clipboard.
inline constexpr std::string_view tax_calendar_link = "https://www.gov.kz/memleket/entities/kgd/activities?lang=ru";

void show_tax(Window& window);

// A rate's number as shown ("4" for the text "4" and the number 4, "3.5" for 3.5 and
// the text "3.50") followed by " %"; "—" for anything but a text or a number.
std::string rate_text(const json& value);

// The half-year (1-2) and the quarter (1-4) of a period ending on `period_end` ("YYYY-MM-DD").
int half_year_of(std::string_view period_end);
int quarter_of(std::string_view period_end);

}  // namespace soleprop::qtui
