#pragma once
// Texts for widgets: program texts are translated, data texts never are.
#include <QString>
#include <string_view>

namespace soleprop::qtui {

// A Russian program text in the interface language of the calling thread.
QString tr(std::string_view text);
// A data text (a name, a date, a number) as it is.
QString qstr(std::string_view text);

}  // namespace soleprop::qtui
