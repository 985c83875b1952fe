#pragma once
// Small documents in the shape of the eight official sources, each showing
// the 2026 values of its keys as the portal writes them.
#include <string>

#include "core/json.h"

namespace soleprop::testing {

// The response body of source `index` (0 to 7, in the order of the table).
std::string official_page(int index);
// What the parser of source `index` recognises in it.
json official_page_values(int index);

// The Kyzylorda decision as the legal-acts service answers, around `text`.
std::string kyzylorda_answer(const std::string& text, bool in_force = true);

}  // namespace soleprop::testing
