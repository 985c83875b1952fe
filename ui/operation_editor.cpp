/*
 * Turns an operation into the rows of a dialog and the dialog's answers back into the command
 * "operation". edit_operation reads the id and the source, operation_fields builds the rows from
 * them, and Save calls save_operation while the dialog is still open. The field keys are also the
 * keys of the payload, so a renamed key changes what is sent.
 */
#include "ui/operation_editor.h"

#include <string>
#include <utility>
#include <vector>

#include "core/application.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

std::vector<FieldOption> account_options() {
  return {{"", "По каналу", true},
          {"bank", "Расчётный счёт", true},
          {"cash", "Касса", true},
          {"none", "Начисление без движения денег", true}};
}

// What the copy of a repeated bank operation stands for in the calculation.
std::string bank_copy_state(const json& op) {
  // The flags are tried in this order, so a copy that carries both is shown as excluded.
  if (json_flag(op, "bank_repeat", false)) return translate("Этот экземпляр исключён из расчёта");
  if (json_flag(op, "bank_choice_needed", false)) return translate("Этот экземпляр учтён предварительно");
  return translate("Этот экземпляр выбран для учёта");
}

// A value the operation lacks falls back to a default: an empty object becomes an expense through
// the bank, dated at the end of the window's period, with the amount left blank.
std::vector<Field> operation_fields(Window& window, const json& op, bool existing, bool imported) {
  std::string point = json_text(op, "point", "");
  if (point.empty()) point = default_point(window);
  std::string account = json_text(op, "account", "");
  // A stored operation without an account is shown as "none"; only a new one starts on the empty
  // choice, which leaves the account to the channel.
  if (existing && account.empty()) account = "none";
  // An imported operation shows its amount and movement date without letting them be edited; its
  // other values stay open.
  const int fixed = imported ? field_read_only : field_text;
  const int fixed_date = imported ? field_read_only : field_date;

  // The two check boxes state the opposite of the stored flags: "taxable" false ticks
  // "exclude_tax", and a missing flag counts as true and leaves the box clear.
  std::vector<Field> fields = {
      {"kind", "Назначение", json_text(op, "kind", "expense"), field_choice, kind_options(window), nullptr},
      {"channel", "Канал", json_text(op, "channel", "bank"), field_choice, channel_options(window), nullptr},
      {"amount", "Сумма, ₸", existing ? amount_text(json_value(op, "amount", 0)) : std::string(), fixed, {}, nullptr},
      {"movement", "Дата движения или записи (ГГГГ-ММ-ДД)", json_text(op, "movement", window.period_end), fixed_date, {},
       nullptr},
      {"date", "Дата признания (ГГГГ-ММ-ДД)", json_text(op, "date", ""), field_date, {}, nullptr},
      {"point", "Точка", std::move(point), field_text, {}, nullptr},
      {"description", "Описание", json_text(op, "description", ""), field_text, {}, nullptr},
      {"document", "Номер или название документа", json_text(op, "document", ""), field_text, {}, nullptr},
      {"account", "Счёт или касса", std::move(account), field_choice, account_options(), nullptr},
      {"accrual_start", "Расход относится к периоду с", json_text(op, "accrual_start", ""), field_date, {}, nullptr},
      {"accrual_end", "Расход относится к периоду по", json_text(op, "accrual_end", ""), field_date, {}, nullptr},
      {"original_date", "Дата первоначальной продажи", json_text(op, "original_date", ""), field_date, {}, nullptr},
      {"exclude_tax", "Исключить из базы СНР", check_text(!json_flag(op, "taxable", true)), field_check, {}, nullptr},
      {"exclude_profit", "Закупка запасов, себестоимость будет внесена отдельно",
       check_text(!json_flag(op, "affects_profit", true)), field_check, {}, nullptr},
  };
  if (json_text(op, "source", "") == "bank")
    fields.push_back({"settlement_date", "Дата продаж для сверки POS (ГГГГ-ММ-ДД)", json_text(op, "settlement_date", ""),
                      field_date, {}, nullptr});
  // The presence of the key decides, not its value: a copy with "bank_repeat" false still gets
  // these rows.
  if (op.is_object() && op.contains("bank_repeat")) {
    fields.push_back({"bank_copy_info", "Повтор в старой базе", bank_copy_state(op), field_read_only, {}, nullptr});
    fields.push_back(
        {"select_bank_copy", "Учесть именно этот экземпляр банковской операции", "", field_check, {}, nullptr});
  }
  if (imported && !json_text_ref(op, "file").empty())
    fields.push_back({"original", "Исходный файл",
                      format_message("{0} · строка {1}", json_text(op, "file", ""), json_integer(op, "line", 0)),
                      field_read_only, {}, nullptr});
  return fields;
}

}  // namespace

void save_operation(Window& window, std::int64_t id, bool keep_signed, const json& result) {
  json payload = result;
  // This row is text put together for display from the file and line, not a value of the
  // operation.
  payload.erase("original");
  payload["id"] = id;
  payload["keep_signed"] = keep_signed;
  // A cost entered without an account is sent as "none", so it is not left to the channel.
  if (json_text_ref(payload, "kind") == "cost" && json_text_ref(payload, "account").empty()) payload["account"] = "none";
  window.app.write("operation", payload);
}

void edit_operation(Window& window, const json& operation) {
  const std::int64_t id = json_integer(operation, "id", 0);
  // A missing source counts as manual, and a new operation, whose id is 0, is never imported.
  const bool imported = id != 0 && json_text(operation, "source", "manual") != "manual";
  std::vector<Field> fields = operation_fields(window, operation, id != 0, imported);
  const auto saved = window.edit(id != 0 ? "Изменить операцию" : "Добавить операцию", std::move(fields),
                                 [&window, id, imported](const json& result) { save_operation(window, id, imported, result); });
  // After a cancel nothing was stored, so the page and the status line stay as they are.
  if (!saved) return;
  // The operation is stored: say so before the redraw, whose failure must not read as a failed save.
  window.show_message("Операция сохранена.");
  window.refresh();
}

}  // namespace soleprop::qtui
