#pragma once
// The editor behind a benefit button: the list of a person's pension or
// disability periods, the dialog of one period and the yearly amount of an
// employee's social deduction. Every change is checked at once by the same
// normalisation the card's save applies; nothing reaches the book here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace soleprop::qtui {

struct FieldOption;

// What a benefit button hands to its editor: the button (its caption shows the
// periods), the periods object it shares with the dialog's value getter, and
// whose periods they are.
struct BenefitEditorContext {
  QPushButton* button = nullptr;
  std::shared_ptr<json> periods;
  bool employee = false;
  bool disability = false;
};

// The two kinds of pension, in the order the period dialog offers them.
const std::vector<FieldOption>& pension_kinds();
// The Russian label of a disability group 1 to 3; "" for any other group.
std::string_view disability_group_label(std::int64_t group);

// The click action of a benefit button: edits a copy of the shared periods and
// puts it back, with a new caption, only when the user saves.
void edit_benefit_periods(const BenefitEditorContext& context);
// Sets the button's text and tool tip from the current periods.
void update_benefit_caption(const BenefitEditorContext& context);
// The dialog of one period: index -1 adds one, else changes periods["periods"][index].
// True when the user saved; `periods` then holds its normalised form.
bool benefit_period_dialog(QWidget* parent, json& periods, int index, bool employee, bool disability);
// One line describing a period: "II группа  ·  2026-01-15  ·  бессрочно" (translated).
std::string benefit_period_summary(const json& period, bool disability);
// The yearly amounts of an employee's social deduction at this employer.
void edit_annual_limits(QWidget* parent, json& disability);
// The Save and Cancel buttons of these dialogs; Cancel rejects, the caller connects Save.
QDialogButtonBox* add_save_cancel(QDialog* dialog, QBoxLayout* layout);

}  // namespace soleprop::qtui
