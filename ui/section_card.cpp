#include "ui/section_card.h"

namespace soleprop::qtui {

std::string label_for(const json&, std::string_view key) { return std::string(key); }
std::vector<FieldOption> label_options(const json&, const std::vector<std::string>&) { return {}; }
std::vector<FieldOption> kind_options(Window&) { return {}; }
std::vector<FieldOption> channel_options(Window&) { return {}; }
std::string check_text(bool on) { return on ? "true" : ""; }
std::string default_point(Window&) { return {}; }

}  // namespace soleprop::qtui
