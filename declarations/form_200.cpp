/*
 * Prepares the figures of one quarter and renders them either as an upload document or as a
 * preview page. The prepare step checks the period, selects the entries of the quarter and the
 * debts carried into and out of it, stops on failed calculations and computes the sums. Both modes
 * then read the same Quarter, so their figures agree. The export adds the codes and appendices the
 * document needs, while the preview fills tables and passes them to declaration_html. In the
 * fourth quarter both also draw on the entries of the whole year.
 */
#include "declarations/form_200.h"

#include <vector>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "declarations/annual_sheets.h"
#include "declarations/deadlines.h"
#include "declarations/declaration_html.h"
#include "declarations/month_values.h"
#include "declarations/payroll_entries.h"
#include "declarations/personal_appendices.h"
#include "declarations/upload_document.h"

namespace soleprop {
namespace {

// What both modes share: the entries, the quarter's sums and the carried debts.
struct Quarter {
  int year = 0;
  int quarter = 0;
  int first_month = 0;
  std::string year_text;
  std::vector<PayrollEntry> entries;
  // Entries accrued or paid in the quarter; one accrued in March and paid in April belongs to the
  // first and to the second quarter.
  std::vector<PayrollEntry> quarter_entries;
  // Entries still open when the quarter begins, and below those still open when the next one
  // begins.
  std::vector<PayrollEntry> debts_at_start;
  std::vector<PayrollEntry> debts_at_end;
  json counts;
  json tax_sums;
  json base_sums;
  // This and the two sums below are already rounded by round_tenge, so they are printed and
  // exported without further conversion.
  std::int64_t net_owed_at_end = 0;
  std::int64_t tax_owed_at_start = 0;
  std::int64_t tax_owed_at_end = 0;
};

// Month keys start with the year and are compared as texts, both ends included. An empty key, such
// as the paid month of an unpaid entry, is in no range.
bool between(const std::string& month, const std::string& first, const std::string& last) {
  return !month.empty() && first <= month && month <= last;
}

// A row whose calculation failed stops the form when it belongs to the quarter,
// to the fourth quarter's year, or is still owed at the quarter's start.
void check_payroll_errors(const Quarter& q, bool year_flag, const std::string& first_key, const std::string& last_key) {
  for (const PayrollEntry& entry : q.entries) {
    const std::string error = json_text(*entry.record, "payroll_error", "");
    if (error.empty()) continue;
    const bool in_year = year_flag && (entry.month.starts_with(q.year_text) || entry.paid_month.starts_with(q.year_text));
    const bool in_quarter = between(entry.month, first_key, last_key) || between(entry.paid_month, first_key, last_key);
    // An entry counts as owed when it was accrued before the quarter and not paid before it. For
    // the second quarter, March pay given out in April is owed, while March pay given out in March
    // is not. Unified entries are left out.
    const bool owed = !entry.unified && entry.month < first_key && (entry.paid_month.empty() || entry.paid_month >= first_key);
    if (in_year || in_quarter || owed) fail(error);
  }
}

Quarter prepare(const json& payroll_rows, int year, int quarter) {
  check_form_period(year, quarter, 4);
  Quarter q;
  q.year = year;
  q.quarter = quarter;
  // Quarter 3 gives first_month 7, last month 9 and next_key for month 10; quarter 4 takes January
  // of the following year as its next key.
  q.first_month = 3 * quarter - 2;
  const std::string first_key = month_key(year, q.first_month);
  const std::string last_key = month_key(year, 3 * quarter);
  const std::string next_key = quarter < 4 ? month_key(year, 3 * quarter + 1) : month_key(year + 1, 1);
  q.entries = payroll_entries(payroll_rows, year);
  for (const PayrollEntry& entry : q.entries) {
    if (between(entry.month, first_key, last_key) || between(entry.paid_month, first_key, last_key)) {
      q.quarter_entries.push_back(entry);
    }
  }
  q.year_text = std::to_string(year);
  // In the fourth quarter, entries anywhere in the year are enough to make the form, even if the
  // quarter itself is empty, because the personal appendices cover the year.
  const bool year_flag = quarter == 4 && any_entry_in_period(q.entries, q.year_text);
  q.debts_at_start = open_entries(q.entries, first_key);
  q.debts_at_end = open_entries(q.entries, next_key);
  // Failed rows are refused before the sums are taken, so a row without a valid calculation does
  // not enter the totals.
  check_payroll_errors(q, year_flag, first_key, last_key);
  if (q.quarter_entries.empty() && !year_flag && q.debts_at_start.empty() && q.debts_at_end.empty()) {
    fail("В квартале нет начислений, выплат или переходящей задолженности для формы 200.00.");
  }
  q.counts = employee_counts(q.quarter_entries, year, q.first_month);
  q.tax_sums = quarter_sums(q.entries, year, q.first_month, payroll_tax_lines);
  q.base_sums = quarter_sums(q.entries, year, q.first_month, payroll_base_lines);
  // The debts are added up first and rounded once, so the result may differ slightly from a sum of
  // separately rounded entries.
  q.net_owed_at_end = round_tenge(sum_payments(q.debts_at_end, "net", "", false, -1));
  q.tax_owed_at_start = round_tenge(sum_payments(q.debts_at_start, "iit", "", false, -1));
  q.tax_owed_at_end = round_tenge(sum_payments(q.debts_at_end, "iit", "", false, -1));
  return q;
}

// Every code from _001 to `last` present, missing ones as months of zeros.
void fill_codes(json& sums, int last) {
  const json zeros = month_values({0, 0, 0});
  for (int i = 1; i <= last; ++i) {
    const std::string code = "_" + zero_padded(i, 3);
    if (!sums.contains(code)) sums[code] = zeros;
  }
}

std::string export_200(const json& profile, Quarter& q) {
  // This fills the gaps in q itself, which is why the function takes a Quarter it may change.
  fill_codes(q.tax_sums, 15);
  json responsibility = taxpayer_responsibility(profile);
  responsibility.update(json{{"beneficiaryOfIPNAndSocialTaxCode", ""}, {"beneficiaryOfSocialPaymentsCode", ""}});
  json common = {{"_7", false},
                 {"_9", "A"},
                 {"_10", q.counts},
                 {"_11", any_single_payment(q.quarter_entries)},
                 {"_13", 0},
                 {"_14", 0},
                 {"_15", 0},
                 {"selectedApplications", json::array()}};
  json content = {{"type", "fno200"}, {"calculatedIndicators", q.tax_sums}, {"taxpayerResponsibility", responsibility}};
  // Appendix 01 is attached when debts are carried in or out, or when the quarter's entries
  // include regular employees or OPPV. Otherwise its bases are not exported.
  if (!q.debts_at_start.empty() || !q.debts_at_end.empty() || any_regular_or_oppv(q.quarter_entries)) {
    json& bases = q.base_sums;
    fill_codes(bases, 21);
    json& accrued = bases["_001"];
    const json total = accrued["total"];  // a copy: adding "A" moves the members after it
    accrued["A"] = total;
    for (const char* key : {"B", "C", "D", "E"}) accrued[key] = 0;
    // fill_codes has put month values under these codes, and plain numbers now replace them; in
    // the opposite order fill_codes would leave the numbers but could not supply `_001` for the
    // lines above.
    bases["_002"] = 0;
    bases["_004"] = q.net_owed_at_end;
    bases["_005"] = q.tax_owed_at_start;
    bases["_006"] = q.tax_owed_at_end;
    for (const char* code : {"_013", "_014", "_015"}) bases[code].erase("total");
    content["application_01"] = bases;
    common["selectedApplications"].push_back("application_01");
  }
  if (q.quarter == 4) {
    const auto [regular, single] = personal_appendix_employees(q.entries, q.year_text, true);
    json table_05 = employee_table(regular, q.year_text, false);
    json table_06 = employee_table(single, q.year_text, true);
    if (!table_05.empty()) {
      content["application_05"] = std::move(table_05);
      common["selectedApplications"].push_back("application_05");
    }
    if (!table_06.empty()) {
      json appendix = json::array({{{"commonInfo", {{"_3", ""}}}, {"table", std::move(table_06)}}});
      // The flag set from the quarter's entries is raised here too, since a single-payment
      // employee may have been paid in an earlier quarter of the year.
      common["_11"] = true;
      // The appendix is an array with one element, so this is 1; it must be read before the array
      // is moved into the content.
      common["_15"] = appendix.size();
      content["application_06"] = std::move(appendix);
      common["selectedApplications"].push_back("application_06");
    }
  }
  // commonInfo is moved in last because the branches above keep adding to its list of selected
  // applications.
  content["commonInfo"] = std::move(common);
  return upload_text(upload_document(profile, false, q.year, q.quarter, std::move(content)));
}

PreviewTable month_table(std::string title, const Quarter& q, std::span<const PayrollLine> lines,
                         std::string_view prefix, const json& sums) {
  PreviewTable table;
  table.kind = 2;
  table.title = std::move(title);
  table.header = sheet_header(q.first_month, 3);
  for (const PayrollLine& line : lines) {
    // The code loses its underscore, so "_001" with the prefix "200.00." is shown as "200.00.001".
    table.rows.push_back(
        sheet_row(std::string(prefix) + std::string(line.code + 1), line.label, json_member(sums, line.code), 3));
  }
  table.highlighted_row = -1;
  table.left_columns = 2;
  return table;
}

std::string preview_200(const json& profile, const Quarter& q, FormPreview* copy_out) {
  FormPreview preview;
  preview.title = "Форма 200.00";
  preview.period = format_message("{0}-й квартал {1}", q.quarter, q.year);
  preview.filing_due = due_date(q.year, 3 * q.quarter, 15);

  PreviewTable main = month_table("200.00 · Налоги и социальные платежи", q, payroll_tax_lines, "200.00.", q.tax_sums);
  // The headline is normally the first row. When `_001` totals zero and `_015` does not, it is the
  // last row instead, so payroll_tax_lines must keep these two codes at its ends.
  const bool single_payment_headline = integer_at(json_member(q.tax_sums, "_001"), "total") == 0 &&
                                       integer_at(json_member(q.tax_sums, "_015"), "total") != 0;
  main.highlighted_row = single_payment_headline ? static_cast<int>(main.rows.size()) - 1 : 0;
  // This refers to a row inside main, so the label and the value have to be copied out before main
  // is moved into the preview below.
  const auto& headline = main.rows[static_cast<std::size_t>(main.highlighted_row)];
  preview.total_label = headline[1];
  preview.total_value = headline.back();

  const std::int64_t unpaid = count_unpaid_entries(q.quarter_entries);
  if (unpaid > 0) preview.notes.push_back(format_message("Начисления без даты полной выплаты: {0}.", unpaid));

  PreviewTable counts;
  counts.kind = 3;
  counts.header = {"Численность"};
  for (int m = q.first_month; m < q.first_month + 3; ++m) {
    counts.header.emplace_back(month_names[static_cast<std::size_t>(m - 1)]);
  }
  // Reads three consecutive counts: from 1 it takes "_1" to "_3", from 4 it takes "_4" to "_6",
  // matching the keys written by employee_counts.
  const auto count_row = [&](const char* label, int from) {
    std::vector<std::string> row{label};
    for (int i = from; i < from + 3; ++i) row.push_back(group_thousands(integer_at(q.counts, "_" + std::to_string(i))));
    return row;
  };
  counts.rows = {count_row("Всего работников", 1), count_row("В том числе иностранцев и лиц без гражданства", 4)};
  counts.highlighted_row = -1;
  counts.left_columns = 2;
  assign_optional_table(preview.extra_table, std::move(counts));

  preview.main_table = std::move(main);
  preview.sheets.push_back(month_table("200.01 · Начисления и базы", q, payroll_base_lines, "200.01.", q.base_sums));
  PreviewTable owed;
  owed.kind = 1;
  owed.header = {"Строка", "Показатель", "Сумма, ₸"};
  owed.rows = {{"200.01.004", "К выплате на конец квартала", group_thousands(q.net_owed_at_end)},
               {"200.01.005", "ИПН по задолженности на начало квартала", group_thousands(q.tax_owed_at_start)},
               {"200.01.006", "ИПН по задолженности на конец квартала", group_thousands(q.tax_owed_at_end)}};
  owed.highlighted_row = -1;
  owed.left_columns = 2;
  preview.sheets.push_back(std::move(owed));
  // The annual sheets get the full list of entries, not quarter_entries, because they also cover
  // the earlier quarters.
  if (q.quarter == 4) annual_employee_sheets(preview.sheets, q.entries, q.year_text);

  std::string html;
  declaration_html(&html, profile, std::move(preview), form_200_link, copy_out);
  return html;
}

}  // namespace

// In export mode `preview` is left untouched; in preview mode declaration_html fills it if it is
// not null.
std::string form_200(const json& profile, int year, int quarter, const json& payroll_rows, bool export_json,
                     FormPreview* preview) {
  Quarter q = prepare(payroll_rows, year, quarter);
  return export_json ? export_200(profile, q) : preview_200(profile, q, preview);
}

}  // namespace soleprop
