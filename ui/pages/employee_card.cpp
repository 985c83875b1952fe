/*
 * Opens the card of a new or existing employee and supplies the button that edits pension or
 * disability periods inside a field dialog. The card passes its stored periods as field data, and
 * the button keeps a normalised copy that its click handler edits and its value getter reads.
 * Saving sends the dialog's values with the employee's id as one command and then refreshes the
 * window.
 */
#include "ui/pages/employee_card.h"

#include <QPushButton>
#include <memory>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "tax/period_checks.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/pages/benefit_periods_editor.h"
#include "ui/pages/page_routines.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

void edit_employee(Window& window, const json& card) {
  const std::int64_t id = json_integer(card, "id", 0);
  // An employee without a point is offered the one from the profile settings, and saving the card
  // stores whatever the field then holds.
  std::string point = json_text(card, "point", "");
  if (point.empty()) {
    point = json_text(json_member(json_member(window.snapshot, "settings"), "profile"), "point", "");
  }
  const json benefits = json_value(card, "benefits", json::object());
  const json disability = json_value(card, "disability", json::object());
  // Stored periods that break the rules refuse the card before any dialog is built.
  check_pension(benefits, true);
  // The results of both checks are dropped, since only the exception matters here; benefit_button
  // normalises the same data again for its own use.
  check_disability(disability, true);
  std::vector<Field> fields{
      {"name", "ФИО", json_text(card, "name", ""), field_text, {}, {}},
      {"iin", "ИИН", json_text(card, "iin", ""), field_text, {}, {}},
      {"birth", "Дата рождения, ГГГГ-ММ-ДД", json_text(card, "birth", ""), field_date, {}, {}},
      {"benefits", "Пенсионный статус", "", field_employee_pension, {}, benefits},
      {"disability", "Инвалидность", "", field_employee_disability, {}, disability},
      {"salary", "Оклад за полный месяц, ₸", amount_text(json_member(card, "salary")), field_text, {}, {}},
      {"point", "Точка деятельности", point, field_text, {}, {}},
      {"foreign_worker", "Иностранец или лицо без гражданства (резидент РК)",
       check_text(json_flag(card, "foreign_worker", false)), field_check, {}, {}},
      {"citizenship", "Код страны гражданства иностранца", json_text(card, "citizenship", ""), field_text, {}, {}},
  };
  const auto save = [&window, id](const json& result) {
    json form = result;
    // The id is not a field of the dialog, so it is put back here. A new employee comes from an
    // empty object and is sent with id 0.
    form["id"] = id;
    window.app.write("employee", form);
  };
  if (window.edit(id != 0 ? "Карточка сотрудника" : "Добавить сотрудника", std::move(fields), save)) {
    refresh_with_message(window, "Карточка сотрудника сохранена.");
  }
}

QPushButton* benefit_button(QWidget* parent, const Field& field, std::function<json()>& value) {
  const bool disability = field.kind == field_employee_disability || field.kind == field_owner_disability;
  const bool employee = field.kind == field_employee_pension || field.kind == field_employee_disability;
  // Nothing stored yet reads as no periods.
  const json stored = field.data.is_null() ? json::object() : field.data;
  // One object is shared by the getter and the click handler, so periods saved in the editor are
  // what the getter returns next. The check throws before the button is created, and value is then
  // left as it was.
  auto periods = std::make_shared<json>(disability ? check_disability(stored, employee) : check_pension(stored, employee));
  value = [periods] { return *periods; };
  auto* button = new QPushButton(parent);
  const BenefitEditorContext context{button, periods, employee, disability};
  update_benefit_caption(context);
  // The button is also the context object of the connection, so Qt drops the handler with the
  // button and the raw pointer in the context is not used after that. The context is captured by
  // value and keeps the periods alive.
  QObject::connect(button, &QPushButton::clicked, button,
                   [context] { run_guarded(context.button->window(), [&] { edit_benefit_periods(context); }); });
  return button;
}

}  // namespace soleprop::qtui
