/*
 * Builds the two payroll dialogs as lists of Field records, hands them to Window::edit with a save
 * callback, and turns the entered texts into the JSON of a write command. For an accrual the
 * callback gathers the ticked exemptions, gets the month's periods from benefit_periods and, if
 * there are several, opens a second dialog while the first is still being saved. Refusals travel
 * as exceptions with translated text, so one thrown before the write leaves nothing written. The
 * page is refreshed only after edit has reported success.
 */
#include "ui/pages/accrual_dialog.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "tax/benefit_periods.h"
#include "tax/money_parsing.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/pages/page_routines.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// `code` is the bare key stored in the exemptions array; with "ex_" in front it is also the key of
// the dialog's check box. `label` is kept untranslated and goes through translate when the fields
// are built.
struct PayrollCode {
  const char* code;
  const char* label;
};

// The contributions and the tax an accrual may be exempted from, in the order the dialog shows them.
constexpr std::array<PayrollCode, 6> payroll_codes{{{"opv", "ОПВ"},
                                                    {"opvr", "ОПВР"},
                                                    {"so", "СО"},
                                                    {"vosms", "ВОСМС"},
                                                    {"oosms", "ООСМС"},
                                                    {"iit", "ИПН"}}};

// Takes the untranslated text and translates it here, so callers pass the source message.
[[noreturn]] void refuse(std::string_view message) { throw std::runtime_error(translate(message)); }

// Prefills the dialog from the accrual where it has values. The field keys are also the keys that
// the save callback of edit_accrual reads back, so both places must change together.
std::vector<Field> accrual_fields(const Window& window, const json& employee, const json& accrual,
                                  const std::string& month) {
  const json& gross = json_member(accrual, "gross");
  bool unified = false;
  // The accrual's own flag wins, even when it is false. Without one, the flag comes from the
  // payroll row that find_month_with_gross returns for the month, and stays false if there is
  // none.
  if (accrual.is_object() && accrual.contains("unified")) {
    unified = json_flag(accrual, "unified", false);
  } else if (const json* other = find_month_with_gross(json_member(window.snapshot, "payroll"), month)) {
    unified = json_flag(*other, "unified", false);
  }
  std::vector<Field> fields{
      {"employee_name", "Сотрудник", json_text(employee, "name", ""), field_read_only, {}, {}},
      {"month", "Месяц начисления, ГГГГ-ММ", month, field_text, {}, {}},
      {"gross", "Начислено до удержаний, ₸",
       amount_text(gross.is_number_integer() ? gross : json_member(employee, "salary")), field_text, {}, {}},
      {"paid_date", "Дата фактической выплаты, ГГГГ-ММ-ДД", json_text(accrual, "paid_date", ""), field_date, {}, {}},
      {"assessed_on", "Дата начисления, если раньше конца месяца", json_text(accrual, "assessed_on", ""), field_date,
       {}, {}},
      {"basic", "Применять базовый вычет", check_text(json_flag(accrual, "basic", false)), field_check, {}, {}},
      {"extra", "Дополнительный вычет, ₸", amount_text(json_member(accrual, "extra")), field_text, {}, {}},
      {"oppv", "ОППВ за вредные условия", check_text(json_flag(accrual, "oppv", false)), field_check, {}, {}},
      {"unified", "Применять единый платёж", check_text(unified), field_check, {}, {}},
  };
  // The "ex_" prefix must match the one used when the ticked boxes are collected in edit_accrual.
  for (const PayrollCode& code : payroll_codes) {
    fields.push_back({std::string("ex_") + code.code, format_message("Освобождение от {0}", translate(code.label)),
                      check_text(has_exemption(accrual, code.code)), field_check, {}, {}});
  }
  return fields;
}

// Asks how the month's earnings split between the periods of constant benefit
// status and stores the split in the payload.
void ask_benefit_split(Window& window, const json& accrual, const json& periods, std::int64_t gross, json& form) {
  // The earlier split is keyed by each period's first day, so an amount is offered again only
  // where a period still starts on the same date.
  const json previous = json_value(accrual, "benefit_split", json::object());
  std::vector<Field> fields{{"gross", "Начислено за месяц, ₸", amount_text(gross), field_read_only, {}, {}}};
  // The last period gets no input field because it takes the remainder. `periods` must not be
  // empty, since its last element is read below; the caller passes at least two.
  for (std::size_t i = 0; i + 1 < periods.size(); ++i) {
    const std::string from = json_text(periods[i], "from", "");
    fields.push_back({from, format_message("Заработано с {0} по {1}, ₸", from, json_text(periods[i], "to", "")),
                      amount_text(json_member(previous, from)), field_text, {}, {}});
  }
  const std::string last = json_text(periods.back(), "from", "");
  fields.push_back({"rest", format_message("Заработок с {0}", last), translate("Остаток суммы за месяц"),
                    field_read_only, {}, {}});

  // Subtracts each entered part from the gross and stores what is left under the last period. With
  // a gross of 300000 and 120000 entered for the first of two periods, the second gets 180000.
  const auto check = [&](const json& entered) {
    json split = json::object();
    std::int64_t remaining = gross;
    for (std::size_t i = 0; i + 1 < periods.size(); ++i) {
      const std::string from = json_text(periods[i], "from", "");
      const std::string text = trim(json_text(entered, from, ""));
      // An empty field is refused rather than read as zero; a period without earnings needs an
      // explicit 0.
      if (text.empty()) refuse("Укажите заработок за каждый период, в том числе нулевой.");
      const std::int64_t part = parse_money(text);
      // The limit is what remains, not the whole gross, so the last period can't become negative.
      // With 300000 in total and 200000 already given, a next part of 150000 is refused because
      // only 100000 is left.
      if (part < 0 || part > remaining) refuse("Проверьте суммы заработка по периодам.");
      split[from] = part;
      remaining = checked_add(remaining, -part);
    }
    split[last] = remaining;
    form["benefit_split"] = std::move(split);
  };
  // Cancelling the split becomes an exception, which also stops the accrual's save before its
  // write.
  if (!window.edit("Заработок при смене льготы", std::move(fields), check)) {
    refuse("Разбивка заработка за переходный месяц не сохранена.");
  }
}

}  // namespace

void edit_accrual(Window& window, const json& employee, const json& accrual) {
  const std::int64_t id = json_integer(employee, "id", 0);
  const std::string previous_month = json_text(accrual, "month", "");
  const std::string month = previous_month.empty() ? period_month(window) : previous_month;
  // Works on a copy of the entered values. The month may be edited in the dialog, so the payload
  // carries the row's earlier month separately; it is empty for a new accrual.
  const auto save = [&window, id, &employee, &accrual, previous_month](const json& result) {
    if (trim(json_text(result, "gross", "")).empty()) refuse("Укажите начисленную зарплату.");
    json form = result;
    form["employee"] = id;
    form["previous_month"] = previous_month;
    json exemptions = json::array();
    for (const PayrollCode& code : payroll_codes) {
      if (json_flag(form, std::string("ex_") + code.code, false)) exemptions.push_back(code.code);
    }
    form["exemptions"] = exemptions;
    // Uses the month, dates and exemptions just entered, not those of the stored accrual, so
    // changing them can change whether a split is asked for.
    const json periods =
        benefit_periods(employee, trim(json_text(form, "month", "")), trim(json_text(form, "assessed_on", "")),
                        exemptions, json_text(employee, "birth", ""), json_flag(form, "oppv", false));
    const std::int64_t gross = parse_money(json_text(form, "gross", ""));
    // Must come before the write, as it adds benefit_split to the form. One period or a zero gross
    // leaves nothing to divide.
    if (periods.size() > 1 && gross > 0) ask_benefit_split(window, accrual, periods, gross, form);
    window.app.write("payroll", form);
  };
  if (window.edit("Начисление зарплаты", accrual_fields(window, employee, accrual, month), save)) {
    refresh_with_message(window, "Зарплата рассчитана.");
  }
}

// The choice starts on the empty option, so neither method is preselected for the month.
void edit_payroll_method(Window& window) {
  std::vector<Field> fields{
      {"month", "Месяц начисления (ГГГГ-ММ)", period_month(window), field_text, {}, {}},
      {"method",
       "Применить ко всем начислениям за этот месяц",
       "",
       field_choice,
       {{"", "Выберите порядок", true}, {"regular", "Обычный порядок", true}, {"unified", "Единый платёж", true}},
       {}},
  };
  const auto save = [&window](const json& result) { window.app.write("payroll_method", result); };
  if (window.edit("Порядок обложения зарплаты", std::move(fields), save)) {
    refresh_with_message(window, "Порядок обложения за месяц сохранён.");
  }
}

}  // namespace soleprop::qtui
