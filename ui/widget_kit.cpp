#include "ui/widget_kit.h"

#include "translation/translation.h"

namespace soleprop::qtui {

QString tr(std::string_view text) { return qstr(translate(text)); }

QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace soleprop::qtui
