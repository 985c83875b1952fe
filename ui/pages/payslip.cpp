/*
 * Turns one payroll row, held as json, into a payslip page and hands it to the window's report
 * preview. show_payslip first looks for a calculation error in the row and shows that instead.
 * Otherwise payslip_html builds the page as one string from top to bottom, with payslip_row and
 * text_row appending table rows to it. Labels and the values of text_row are translated and then
 * escaped; names, months and amounts are escaped as they come.
 */
#include "ui/pages/payslip.h"

#include <array>
#include <utility>

#include "core/json_readers.h"
#include "translation/translation.h"
#include "ui/main_window.h"
#include "ui/pages/benefit_periods_editor.h"
#include "ui/widget_kit.h"

namespace soleprop::qtui {

namespace {

// The rows every payslip shows, in order: the member of the payroll row and its label.
constexpr std::array<std::pair<const char*, const char*>, 10> payslip_lines{{{"gross", "Начислено"},
                                                                             {"opv", "ОПВ"},
                                                                             {"vosms", "ВОСМС"},
                                                                             {"iit", "ИПН"},
                                                                             {"net", "К выдаче"},
                                                                             {"so", "СО"},
                                                                             {"opvr", "ОПВР"},
                                                                             {"oosms", "ООСМС"},
                                                                             {"oppv", "ОППВ"},
                                                                             {"total_cost", "Полная стоимость"}}};

// Translation comes before escaping, so the lookup gets the raw text and the escaping also covers
// whatever the translation returns.
void text_row(std::string& html, std::string_view label, std::string_view value) {
  html += "<tr><td>";
  html += html_escape(translate(label));
  html += "</td><td>";
  html += html_escape(translate(value));
  html += "</td></tr>";
}

// Tests presence only: a member that holds 0 or null still counts, which a reader with a default
// value could not tell from a missing one.
bool has_member(const json& row, const char* key) { return row.is_object() && row.contains(key); }

}  // namespace

std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Going byte by byte is enough for UTF-8, because the bytes of a multibyte character never equal
  // these ASCII signs. The apostrophe stays as it is, so the result fits element text and
  // double-quoted attributes.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

void payslip_row(std::string& html, const json& row, std::string_view key, std::string_view label) {
  html += "<tr><td>";
  html += html_escape(translate(label));
  html += "</td><td>";
  html += html_escape(money_text(json_value(row, key, json())));
  html += "</td></tr>";
}

std::string payslip_html(const json& row) {
  std::string html = "<!doctype html><html lang='";
  html += i18n::language_code(i18n::current_language());
  html += "'><head><meta charset='utf-8'></head><body><h1>";
  html += html_escape(translate("Расчёт зарплаты"));
  html += "</h1><p>";
  html += html_escape(json_text(row, "name", ""));
  html += " \u00b7 ";
  html += html_escape(json_text(row, "month", ""));
  html += "</p><table>";
  // The fixed lines are printed even when the row lacks the member; payslip_row then passes a null
  // json to money_text.
  for (const auto& [key, label] : payslip_lines) payslip_row(html, row, key, label);
  const bool pensioner = json_flag(row, "pension_category", false);
  if (pensioner) text_row(html, "Категория работника", "Пенсионер");
  const std::int64_t group = json_integer(row, "disability_group", 0);
  if (group != 0) text_row(html, "Инвалидность", disability_group_label(group));
  // The base deduction is shown only next to the pension or disability line: a row with group 0,
  // no pension mark and a deduction of 5000 gets no such line.
  if ((group != 0 || pensioner) && json_integer(row, "deduction", 0) != 0) {
    payslip_row(html, row, "deduction", "Базовый вычет");
  }
  if (json_integer(row, "extra_deduction", 0) != 0) payslip_row(html, row, "extra_deduction", "Дополнительный вычет, ₸");
  // Presence of the remainder decides both social lines, so a remainder of 0 is still printed,
  // while an extra deduction of 0 is left out above.
  if (has_member(row, "social_remaining")) {
    payslip_row(html, row, "social_deduction", "Социальный вычет по ИПН");
    payslip_row(html, row, "social_remaining", "Остаток социального вычета за год");
  }
  if (json_flag(row, "unified", false)) payslip_row(html, row, "ep", "Единый платёж");
  html += "</table></body></html>";
  return html;
}

void show_payslip(Window& window, const json& row) {
  // An error row must stop here, since payslip_html has no place for the error and would print the
  // amounts as if they were calculated.
  if (has_member(row, "payroll_error")) {
    show_error(&window, json_text(row, "payroll_error", ""));
    return;
  }
  std::string title = json_text(row, "name", "");
  title += " \u00b7 ";
  title += json_text(row, "month", "");
  window.preview_report(std::move(title), payslip_html(row), nullptr);
}

}  // namespace soleprop::qtui
