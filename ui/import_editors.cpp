#include "ui/import_editors.h"

#include <array>
#include <string>
#include <vector>

#include "core/json_readers.h"
#include "core/text_functions.h"
#include "ui/field_dialog.h"
#include "ui/main_window.h"
#include "ui/section_card.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {
namespace {

struct HeadingField {
  const char* key;
  const char* label;
};

// The columns whose names the user may give, in the order of the dialog.
constexpr std::array<HeadingField, 10> heading_fields = {{
    {"date", "Дата"},
    {"amount", "Сумма"},
    {"incoming", "Кредит или приход"},
    {"outgoing", "Дебет или расход"},
    {"description", "Описание"},
    {"id", "Номер операции"},
    {"type", "Тип операции"},
    {"channel", "Способ оплаты"},
    {"point", "Точка"},
    {"fee", "Комиссия"},
}};

}  // namespace

void edit_import_row(Window& window, std::size_t index) {
  const json& rows = window.view_state.at("import_preview").at("rows");
  if (index >= rows.size()) return;
  const json& row = rows[index];
  if (json_flag(row, "duplicate", false)) {
    window.show_message("Эта строка уже загружена.");
    return;
  }
  const std::string kind = json_text(row, "kind", "");
  std::vector<Field> fields = {
      {"info", "Исходная операция",
       json_text(row, "date", "") + "   " + money_text(json_value(row, "amount", 0)) + "   " +
           json_text(row, "description", ""),
       field_read_only, {}, nullptr},
      {"include", "Включить в загрузку", check_text(json_flag(row, "include", false)), field_check, {}, nullptr},
      {"kind", "Назначение", kind, field_choice, kind_options(window), nullptr},
      {"channel", "Канал", json_text(row, "channel", ""), field_choice, channel_options(window), nullptr},
      {"point", "Точка", json_text(row, "point", ""), field_text, {}, nullptr},
  };
  if (kind == "settlement")
    fields.push_back({"settlement_date", "Дата продаж для сверки POS (ГГГГ-ММ-ДД)",
                      json_text(row, "settlement_date", ""), field_date, {}, nullptr});

  // A date the commit would refuse is refused here, in the row it belongs to,
  // so that no row saved in this dialog can make the whole file's commit fail.
  // An empty date stays allowed: the bank's credit then waits for its sales' date.
  const auto check = [](const json& form) {
    if (const std::string date = json_text(form, "settlement_date", ""); !date.empty()) check_date(date);
  };
  const auto result = window.edit("Операция из файла", std::move(fields), check);
  if (!result) return;
  // The dialog was modal; look the row up again rather than trusting a reference across it.
  json& edited = window.view_state.at("import_preview").at("rows").at(index);
  edited["include"] = json_flag(*result, "include", false);
  edited["kind"] = json_text(*result, "kind", "");
  edited["channel"] = json_text(*result, "channel", "");
  edited["point"] = json_text(*result, "point", "");
  if (result->contains("settlement_date")) edited["settlement_date"] = json_text(*result, "settlement_date", "");
  window.rebuild_page();
}

void edit_import_headings(Window& window) {
  const json headings = json_value(window.view_state, "import_headings", json::object());
  std::vector<Field> fields;
  fields.reserve(heading_fields.size());
  for (const HeadingField& heading : heading_fields)
    fields.push_back({heading.key, heading.label, json_text(headings, heading.key, ""), field_text, {}, nullptr});

  const auto result = window.edit("Названия колонок в файле", std::move(fields), {});
  if (!result) return;
  json names = json::object();
  for (const HeadingField& heading : heading_fields)
    if (std::string name = trim(json_text(*result, heading.key, "")); !name.empty()) names[heading.key] = std::move(name);
  window.view_state["import_headings"] = std::move(names);
  window.show_message("Сопоставление колонок сохранено. Откройте файл для нового предпросмотра.");
}

}  // namespace soleprop::qtui
