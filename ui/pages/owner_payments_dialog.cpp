/*
 * Edits one month of the proprietor's payment inputs: a manual base, the suspension and voluntary
 * payment marks, and the exemptions. Stored values come from the owner settings under the month's
 * key, while the currently calculated base comes from the given row and is shown read-only. Each
 * exemption becomes a check box with an "ex_" key, and saving gathers the boxes back into a list
 * of codes before the command is sent.
 */
#include "ui/pages/owner_payments_dialog.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "translation/translation.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/pages/page_routines.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

struct PayrollCode {
  std::string_view code;
  std::string_view label;
};

// The payroll code table in its order; the proprietor may be exempted from the first four only.
constexpr std::array<PayrollCode, 6> payroll_codes = {{
    {"opv", "ОПВ"},
    {"opvr", "ОПВР"},
    {"so", "СО"},
    {"vosms", "ВОСМС"},
    {"oosms", "ООСМС"},
    {"iit", "ИПН"},
}};
// Both the boxes shown and the list saved depend on this array, so a code added here also needs a
// row in payroll_codes to get its label and box.
constexpr std::array<std::string_view, 4> owner_codes = {"opv", "opvr", "so", "vosms"};

bool is_owner_code(std::string_view code) {
  for (const std::string_view owner : owner_codes) {
    if (owner == code) return true;
  }
  return false;
}

// Check box fields take their state as text here: "true" for set and an empty string for clear.
std::string flag_text(const json& record, std::string_view key) { return json_flag(record, key, false) ? "true" : ""; }

// Accepts both forms a box may have in the result: boolean true or a non-empty string. A missing
// key or any other type counts as clear.
bool box_on(const json& form, const std::string& key) {
  const json& value = json_member(form, key);
  return (value.is_boolean() && value.get<bool>()) || (value.is_string() && !value.get<std::string>().empty());
}

}  // namespace

void edit_owner(Window& window, const json& owner_row) {
  const std::string month = json_text(owner_row, "month", "");
  // Settings, owner and month are read with an empty object as the fallback, so a month with
  // nothing stored opens with an empty base and clear boxes.
  const json stored = json_value(json_value(page_settings(window), "owner", json::object()), month, json::object());

  const json& stored_base = json_member(stored, "base");
  // A base that is absent, zero or not an integer means automatic calculation, so the field stays
  // empty instead of showing 0.
  const bool manual_base = stored_base.is_number_integer() && json_integer(stored, "base", 0) != 0;
  std::vector<Field> fields = {
      {"base",
       "База вручную, ₸ (пусто — автоматически)",
       manual_base ? amount_text(stored_base) : "",
       field_text,
       {},
       nullptr},
      {"effective_base",
       "База по текущему расчёту, ₸",
       amount_text(json_member(owner_row, "base")),
       field_read_only,
       {},
       nullptr},
      {"suspended", "Деятельность официально приостановлена", flag_text(stored, "suspended"), field_check, {}, nullptr},
      {"voluntary_opv",
       "Уплатить ОПВ при нулевом доходе",
       flag_text(stored, "voluntary_opv"),
       field_check,
       {},
       nullptr},
      {"voluntary_opvr",
       "Уплатить ОПВР при нулевом доходе",
       flag_text(stored, "voluntary_opvr"),
       field_check,
       {},
       nullptr},
  };
  // Walking the label table keeps its order for the boxes; the codes the proprietor cannot be
  // exempted from are skipped.
  for (const PayrollCode& entry : payroll_codes) {
    if (!is_owner_code(entry.code)) continue;
    const std::string code(entry.code);
    fields.push_back({"ex_" + code,
                      format_message("Освобождение от {0}", translate(entry.label)),
                      has_exemption(stored, code) ? "true" : "",
                      field_check,
                      {},
                      nullptr});
  }

  // The month is captured by value and added to the payload, because the dialog has no field for
  // it.
  const auto save = [&window, month](const json& values) {
    json payload = values;
    payload["month"] = month;
    json exemptions = json::array();
    for (const std::string_view code : owner_codes) {
      if (box_on(values, "ex_" + std::string(code))) exemptions.push_back(std::string(code));
    }
    // The list is rebuilt from the boxes each time: "ex_opv" and "ex_so" set give ["opv", "so"].
    // With no box set an empty array is still sent, so cleared exemptions are stated explicitly.
    payload["exemptions"] = exemptions;
    window.app.write("owner", payload);
  };
  if (window.edit(format_message("Платежи ИП · {0}", month), std::move(fields), save)) {
    refresh_with_message(window, "Платежи пересчитаны.");
  }
}

}  // namespace soleprop::qtui
