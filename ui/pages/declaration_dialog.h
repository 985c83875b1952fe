#pragma once
// The dialog behind the two form buttons of the tax page: the reporting
// period, the initial-declaration mark and what to do with the declaration.
#include <string>

namespace soleprop::qtui {

class Window;

// Form "910" (period = half-year 1-2) or "200" (quarter 1-4) of `year`: asks,
// has the declaration built while the dialog is open, then previews or saves it.
void generate(Window& window, const std::string& form, int year, int period);

// The file name suggested for a saved declaration: "FNO-910-2026-2.json".
std::string declaration_file_name(const std::string& form, int year, const std::string& period,
                                  const std::string& extension);

}  // namespace soleprop::qtui
