/*
 * Builds a complete HTML page for a declaration draft by appending pieces to one string. The
 * preview's fixed texts and tables are translated first, then each table goes through
 * html_section, which writes its rows with html_row, which in turn escapes the cells with
 * html_quote. Styles are embedded in the page itself. The finished preview can also be handed back
 * to the caller, which happens last because its tables are moved out.
 */
#include "declarations/declaration_html.h"

#include "core/json_readers.h"
#include "core/messages.h"

namespace soleprop {
namespace {

constexpr std::string_view style_rules =
    "*{box-sizing:border-box}\n"
    "body{margin:0;background:white;color:#192c34;font-family:'Segoe UI',Arial,sans-serif;font-size:11pt;"
    "line-height:1.5}\n"
    "main{max-width:1100px;margin:28px auto;padding:clamp(20px,5vw,54px);border:1px solid #dbe5e9;"
    "background:white}\n"
    "header{margin-bottom:28px;padding-bottom:18px;border-bottom:2px solid #003f46}\n"
    "h1{margin:0;color:#003f46;font-size:24pt}\n"
    "h2{margin:26px 0 8px;font-size:14pt}\n"
    "p{margin:7px 0}.note{color:#53666f}\n"
    "table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}\n"
    "th,td{font-size:10pt;padding:4pt 5pt;border-bottom:1px solid #e1e9ec;white-space:normal;"
    "overflow-wrap:anywhere}\n"
    "th{background:#eef4f1;color:#204935}\n"
    "footer{margin-top:26px}a{color:#126459}\n"
    "@media print{body{background:white}main{margin:0;padding:0;border:none}.table-wrap{overflow:visible}"
    "tr{break-inside:avoid}}\n";

PreviewTable requisites_table(const json& profile) {
  const std::string city = json_text(profile, "city", "");
  const std::string address = json_text(profile, "address", "");
  // City and address are joined with ", " when both are present; if one is missing, the other
  // stands alone without a separator.
  std::string place = city;
  if (!address.empty()) place += (city.empty() ? "" : ", ") + address;
  PreviewTable table;
  table.kind = 0;
  table.header = {"Реквизит", "Значение"};
  table.rows = {{"Наименование ИП", json_text(profile, "name", "")},
                {"ИИН", json_text(profile, "iin", "")},
                {"Код УГД", json_text(profile, "ugd", "")},
                {"Место деятельности", place},
                {"Валюта", "KZT"}};
  table.highlighted_row = -1;
  table.left_columns = 2;
  return table;
}

}  // namespace

// The five escaped characters are ASCII, so the bytes of multi-byte UTF-8 letters pass through the
// default branch unchanged. Both kinds of quote are covered, which lets the result stand inside an
// attribute as well as in text.
std::string html_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The label is escaped but the address is written as it stands into a single-quoted attribute, so
// it must be a fixed link without an apostrophe.
std::string html_link(std::string_view label, std::string_view url) {
  return "<a href='" + std::string(url) + "'><span style='color:#245544'>" + html_quote(translate(label)) +
         "</span></a>";
}

// Cells after the first start with a non-breaking space, which keeps neighbouring columns apart.
// The caller supplies the surrounding thead or tbody.
void html_row(std::string& out, int left, const std::vector<std::string>& cells, bool header) {
  const char* tag = header ? "th" : "td";
  out += "<tr>";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += std::string("<") + tag + " align='" + (static_cast<int>(i) < left ? "left" : "right") + "'>";
    if (i > 0) out += "&nbsp;";
    out += html_quote(cells[i]);
    out += std::string("</") + tag + ">";
  }
  out += "</tr>";
}

std::string html_section(const PreviewTable& table) {
  std::string out;
  if (!table.title.empty()) out += "<h2>" + html_quote(table.title) + "</h2>";
  out += "<div class='table-wrap'><table width='100%' cellspacing='0'><thead>";
  // Tables of kind 3 and 4 align just their first column left, whatever left_columns says. The
  // head count table of form 200, for example, sets 2 there, but its first month still has to be
  // aligned right as a number.
  const int left = (table.kind == 3 || table.kind == 4) ? 1 : table.left_columns;
  html_row(out, left, table.header, true);
  out += "</thead><tbody>";
  for (const auto& row : table.rows) html_row(out, left, row, false);
  out += "</tbody></table></div>";
  return out;
}

// The preview is taken by value, so it can be translated and completed here without touching the
// caller's object. `out` must not be null, and its former content is replaced.
std::string* declaration_html(std::string* out, const json& profile, FormPreview preview, std::string_view form_link,
                              FormPreview* copy_out) {
  std::string& html = *out;
  html = "<!doctype html><html lang=\"" + std::string(i18n::language_code(i18n::current_language())) +
         "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  // The title is translated before it is used, because it appears both in the title element and in
  // the heading.
  preview.title = translate(preview.title);
  preview.total_label = translate(preview.total_label);
  html += "<title>" + html_quote(preview.title) + "</title><style>\n";
  html += style_rules;
  html += "</style></head><body><main><header>";
  const std::string header_text = "<h1>" + html_quote(preview.title) + "</h1><p>" + html_quote(preview.period) +
                                  "</p><p class='note'>" + html_quote(translate("Рабочий черновик. Суммы в тенге.")) +
                                  "</p>";
  preview.requisites = requisites_table(profile);
  // The links are ready HTML and go into the footer without html_quote; escaping them would show
  // the tags as text.
  preview.links = html_link("Форма КГД", form_link) + " · " + html_link("Правила заполнения", filling_rules_link) +
                  " · " + html_link("Кабинет налогоплательщика", taxpayer_cabinet_link);
  // Translation has to come before html_section, which writes titles and cells just as it finds
  // them.
  translate_table(preview.requisites);
  if (preview.extra_table) translate_table(*preview.extra_table);
  translate_table(preview.main_table);
  for (PreviewTable& sheet : preview.sheets) translate_table(sheet);

  html += header_text + "</header>" + html_section(preview.requisites) + "<p>" +
          html_quote(format_message("Срок сдачи {0}.", preview.filing_due));
  if (!preview.payment_due.empty()) html += " " + html_quote(format_message("Уплата ИПН {0}.", preview.payment_due));
  html += "</p>";
  for (const std::string& note : preview.notes) html += "<p class='note'>" + html_quote(note) + "</p>";
  if (preview.extra_table) html += html_section(*preview.extra_table);
  html += html_section(preview.main_table);
  for (const PreviewTable& sheet : preview.sheets) html += html_section(sheet);
  html += "<footer>" + preview.links + "</footer></main></body></html>";

  // The tables and notes are moved rather than copied, so this block must stay after the last
  // html_section call; an earlier move would leave the page with emptied tables.
  if (copy_out != nullptr) {
    FormPreview& target = *copy_out;
    target.title = preview.title;
    target.period = preview.period;
    target.filing_due = preview.filing_due;
    target.payment_due = preview.payment_due;
    target.total_label = preview.total_label;
    target.total_value = preview.total_value;
    target.notes = std::move(preview.notes);
    target.requisites = std::move(preview.requisites);
    target.main_table = std::move(preview.main_table);
    if (preview.extra_table) {
      assign_optional_table(target.extra_table, std::move(*preview.extra_table));
    } else {
      // Clears a table that the caller's preview may still hold from an earlier use.
      target.extra_table.reset();
    }
    target.sheets = std::move(preview.sheets);
    target.links = preview.links;
  }
  return out;
}

}  // namespace soleprop
