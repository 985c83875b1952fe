#pragma once
// What the import and journal pages share: choices of operation kinds and
// payment channels with their labels, the initial text of a check-box field
// and the default sales point. Window::section and Window::combo live beside.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "ui/field_dialog.h"

namespace soleprop::qtui {

class Window;

// The translated label of a key in a label object (the key itself when it has none).
std::string label_for(const json& labels, std::string_view key);
// Choices of a label object: the preferred keys it has in the given order, then the rest.
std::vector<FieldOption> label_options(const json& labels, const std::vector<std::string>& preferred);
std::vector<FieldOption> kind_options(Window& window);
std::vector<FieldOption> channel_options(Window& window);
// The initial value of a check-box field: "true" or "".
std::string check_text(bool on);
// The sales point of the proprietor's requisites, or "".
std::string default_point(Window& window);

}  // namespace soleprop::qtui
