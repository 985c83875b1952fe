#include "ui/pages/benefit_periods_editor.h"

#include <QDialogButtonBox>

namespace soleprop::qtui {

std::string_view disability_group_label(std::int64_t) { return {}; }
void edit_benefit_periods(const BenefitEditorContext&) {}
void update_benefit_caption(const BenefitEditorContext&) {}
bool benefit_period_dialog(QWidget*, json&, int, bool, bool) { return false; }
std::string benefit_period_summary(const json&, bool) { return {}; }
void edit_annual_limits(QWidget*, json&) {}
QDialogButtonBox* add_save_cancel(QDialog*, QBoxLayout*) { return nullptr; }

}  // namespace soleprop::qtui
