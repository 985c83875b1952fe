#pragma once
// Filing and payment deadlines of the declarations and the reporting periods
// for which the form templates are made.
#include <string>

namespace soleprop {

// The given day of the second month after `last_month` (the last month of the
// reporting period), moved past Saturdays and Sundays, as "DD.MM.YYYY".
// A day beyond the month's end runs on into the next month.
std::string due_date(int year, int last_month, int day);

// Refuses unless the year is 2026 and 1 <= period <= max.
void check_form_period(int year, int period, int max);

}  // namespace soleprop
