/*
 * Builds the per-employee yearly tables of appendices 200.05 and 200.06.
 * personal_appendix_employees first groups the year's entries by employee, with regular and
 * single-payment entries in separate maps; employee_table then turns one map into rows headed by a
 * total row. Each group is viewed as an EmployeeYear, whose year decides which entries count as
 * accrued and which as paid. Amounts stay in tiyn while they are summed and are rounded once per
 * cell, so the total row adds rounded cells.
 */
#include "declarations/personal_appendices.h"

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "core/utf_conversion.h"
#include "declarations/month_values.h"
#include "tax/money_arithmetic.h"

namespace soleprop {
namespace {

// Pairs an output column with the record member summed into it; one member may feed several
// columns.
struct Column {
  const char* column;
  const char* key;
};

// Summed over the entries accrued in the year.
constexpr Column appendix_05_columns[] = {{"H", "gross"}, {"K", "opv"}, {"L", "vosms"}, {"O", "iit"}, {"T", "vosms"},
                                          {"W", "so"},    {"Y", "oppv"}, {"Z", "oosms"}, {"AA", "opvr"}};
// Summed over the entries paid in the year.
constexpr Column appendix_05_paid_columns[] = {{"Q", "gross"}, {"R", "iit"}, {"S", "opv"}};
// "ep" feeds both F and M, so these two columns hold equal amounts.
constexpr Column appendix_06_columns[] = {{"E", "gross"}, {"F", "ep"},    {"G", "iit"}, {"H", "opv"}, {"I", "vosms"},
                                          {"J", "so"},    {"K", "oosms"}, {"L", "opvr"}, {"M", "ep"}};

// The year is matched as a prefix of "YYYY-MM", so it must be the four-digit text; an empty one
// would match any entry.
bool accrued_in(const PayrollEntry& entry, std::string_view year) { return entry.month.starts_with(year); }
bool paid_in(const PayrollEntry& entry, std::string_view year) { return entry.paid_month.starts_with(year); }

// Checks the accrual-side member for entries accrued in the year and the payment-side member for
// entries paid in it. An accrual of December 2024 paid in January 2025 is thus judged by
// accrued_key for 2024 and by paid_key for 2025.
bool any_entry(const EmployeeYear& employee, const char* accrued_key, const char* paid_key,
               bool (*holds)(const json&)) {
  for (const PayrollEntry& entry : employee.entries) {
    if (accrued_in(entry, employee.year) && holds(json_member(*entry.record, accrued_key))) return true;
    if (paid_in(entry, employee.year) && holds(json_member(*entry.record, paid_key))) return true;
  }
  return false;
}

bool is_true(const json& value) { return value == true; }
bool positive_integer(const json& value) {
  // Large unsigned values are compared as unsigned, because converting them to a signed type could
  // make them look negative.
  return value.is_number_integer() && (value.is_number_unsigned() ? value.get<std::uint64_t>() > 0 : value.get<std::int64_t>() > 0);
}

// Presets just the cells that are not sums. Amount columns are absent here and start from 0 when
// employee_table adds the first row to them.
json total_row(bool appendix_06) {
  json total = {{"A", "000001"}, {"B", ""}, {"C", ""}, {"D", ""}, {"index", 0}};
  if (appendix_06) {
    total["N"] = "";
    return total;
  }
  for (const char* key : {"E", "I", "M", "AB"}) total[key] = "";
  total["F"] = false;
  total["G"] = false;
  for (const char* key : {"IJ", "MN", "OP"}) total[key] = json::array();
  return total;
}

void fill_appendix_05(json& row, const EmployeeYear& employee, std::string citizenship) {
  for (const Column& c : appendix_05_columns) row[c.column] = round_tenge(sum_by_year(employee, c.key, false));
  // These follow the payment month, so wages accrued in December and paid in January fall into the
  // next year's Q, R and S.
  for (const Column& c : appendix_05_paid_columns) row[c.column] = round_tenge(sum_by_year(employee, c.key, true));
  // A nonzero extra deduction stops the table, since its code has to be entered by hand.
  if (round_tenge(sum_by_year(employee, "extra_deduction", false)) != 0) {
    fail("Для 200.05 указан дополнительный вычет. Проверьте и заполните его код в ИСНА по печатному черновику.");
  }
  row["D"] = "1";
  json categories = json::array();
  if (is_pensioner(employee)) categories.push_back("1");
  if (has_disability(employee)) categories.push_back("2");
  // Without a category the cell is an empty string, not an empty array, matching the total row.
  row["E"] = categories.empty() ? json("") : categories;
  row["F"] = false;
  row["G"] = false;
  row["I"] = "";
  // Integer zeros, unlike the empty strings nearby, are picked up by the total row, which gets
  // these columns as 0.
  for (const char* key : {"J", "U", "V", "X"}) row[key] = 0;
  row["IJ"] = json::array();
  row["OP"] = json::array();
  json block = deduction_block(employee);
  std::string codes;
  std::int64_t amount = 0;
  // M and N summarize the block: elements "1" with 300 and "3" with 500 give "1, 3" and 800. N
  // adds amounts already rounded, so it agrees with the block.
  for (const json& element : block) {
    if (!codes.empty()) codes += ", ";
    codes += element["M"].get<std::string>();
    amount = add_amounts(amount, element["N"].get<std::int64_t>());
  }
  row["M"] = codes;
  row["N"] = amount;
  row["MN"] = std::move(block);
  row["P"] = round_tenge(year_end_unpaid_net(employee));
  row["AB"] = std::move(citizenship);
}

void fill_appendix_06(json& row, const EmployeeYear& employee, std::string citizenship) {
  for (const Column& c : appendix_06_columns) row[c.column] = round_tenge(sum_by_year(employee, c.key, false));
  const bool pensioner = is_pensioner(employee);
  const bool disabled = has_disability(employee);
  // Unlike column E of 200.05, both categories go into one string here.
  row["D"] = pensioner && disabled ? "1, 2" : disabled ? "2" : pensioner ? "1" : "";
  row["N"] = std::move(citizenship);
}

}  // namespace

bool flag_at(const json& object, std::string_view key) { return json_member(object, key) == true; }

// Tries the IIN members first, then the embedded employee card, then the name. The "#" prefix
// keeps a serialized card apart from the other kinds of key.
std::string employee_key(const json& row) {
  for (const char* key : {"employee_iin", "iin"}) {
    std::string text = json_text(row, key, "");
    if (!text.empty()) return text;
  }
  const json& card = json_member(row, "employee");
  if (row.is_object() && row.contains("employee")) return "#" + card.dump();
  return json_nonempty_text(row, "employee_name", json_text(row, "name", ""));
}

std::pair<EmployeeMap, EmployeeMap> personal_appendix_employees(PayrollEntries entries, std::string_view year,
                                                                bool iin_required) {
  std::pair<EmployeeMap, EmployeeMap> maps;
  for (const PayrollEntry& entry : entries) {
    // An entry touching the year by accrual or by payment is kept, so a group may hold entries
    // that count for just one of the two sums. Entries outside the year are skipped before the IIN
    // check and cannot fail it.
    if (!accrued_in(entry, year) && !paid_in(entry, year)) continue;
    const json& record = *entry.record;
    const std::string iin = json_nonempty_text(record, "employee_iin", json_text(record, "iin", ""));
    if (iin_required && !(iin.size() == 12 && all_digits(iin))) {
      fail("Для персональных приложений 200.05 и 200.06 укажите ИИН сотрудников.");
    }
    // A person with both sorts of entry gets a group in each map. The copied entries still point
    // into the original rows.
    const std::string key = iin.empty() ? employee_key(record) : iin;
    (entry.unified ? maps.second : maps.first)[key].push_back(entry);
  }
  return maps;
}

json employee_table(const EmployeeMap& employees, std::string_view year, bool appendix_06) {
  json rows = json::array();
  json total = total_row(appendix_06);
  for (const auto& [key, entries] : employees) {
    const EmployeeYear employee{entries, year};
    // The last entry in input order supplies the name and citizenship. Groups must not be empty;
    // personal_appendix_employees creates a key only together with its first entry.
    const json& last = *entries.back().record;
    const std::string name = json_nonempty_text(last, "employee_name", json_text(last, "name", ""));
    // Length is measured on the wide string, because UTF-8 Cyrillic letters take two bytes each.
    if (name.empty() || utf8_to_wide(name).size() > 255) fail("Заполните ФИО работника перед выгрузкой JSON.");
    // The total row owns "000001" and index 0, so the first employee gets "000002" and index 1.
    json row = {{"A", zero_padded(static_cast<int>(rows.size()) + 2, 6)},
                {"B", name},
                {"C", key},
                {"index", static_cast<std::uint64_t>(rows.size() + 1)}};
    std::string citizenship = flag_at(last, "foreign_worker") ? json_text(last, "citizenship", "") : "";
    if (appendix_06) {
      fill_appendix_06(row, employee, std::move(citizenship));
    } else {
      fill_appendix_05(row, employee, std::move(citizenship));
    }
    for (const auto& [member, value] : row.items()) {
      // Summing is driven by the value's type: texts, booleans and arrays keep their preset, while
      // a new integer column would be totalled automatically.
      if (member != "index" && value.is_number_integer()) {
        total[member] = add_amounts(integer_at(total, member), value.get<std::int64_t>());
      }
    }
    rows.push_back(std::move(row));
  }
  // The total goes in front only after the loop, since numbering relies on rows.size() counting
  // employees alone. With no employees the result is an empty array.
  if (!rows.empty()) rows.insert(rows.begin(), std::move(total));
  return rows;
}

std::int64_t sum_by_year(const EmployeeYear& employee, std::string_view key, bool by_paid_month) {
  std::int64_t sum = 0;
  for (const PayrollEntry& entry : employee.entries) {
    if (by_paid_month ? paid_in(entry, employee.year) : accrued_in(entry, employee.year)) {
      sum = add_amounts(sum, integer_at(*entry.record, key));
    }
  }
  return sum;
}

bool is_pensioner(const EmployeeYear& employee) {
  return any_entry(employee, "pension_category", "paid_pension_category", is_true);
}

bool has_disability(const EmployeeYear& employee) {
  return any_entry(employee, "disability_group", "paid_disability_group", positive_integer);
}

std::int64_t year_end_unpaid_net(const EmployeeYear& employee) {
  std::int64_t sum = 0;
  for (const PayrollEntry& entry : employee.entries) {
    if (!accrued_in(entry, employee.year)) continue;
    // For 2024, an accrual still unpaid or paid in "2025-01" counts as owed at year end; one paid
    // in "2024-12" does not.
    if (entry.paid_month.empty() || std::string_view(entry.paid_month).substr(0, 4) > employee.year) {
      sum = add_amounts(sum, integer_at(*entry.record, "net"));
    }
  }
  return sum;
}

// Slot 0 holds the general deduction, slots 1 and 2 the social deductions with codes "2" and "3";
// other social codes add nothing.
json deduction_block(const EmployeeYear& employee) {
  std::int64_t amounts[3] = {sum_by_year(employee, "deduction", false), 0, 0};
  for (const PayrollEntry& entry : employee.entries) {
    if (!accrued_in(entry, employee.year)) continue;
    const std::string code = json_text(*entry.record, "social_code", "");
    if (code == "2" || code == "3") {
      std::int64_t& amount = amounts[code == "2" ? 1 : 2];
      amount = add_amounts(amount, integer_at(*entry.record, "social_deduction"));
    }
  }
  json block = json::array();
  for (int i = 0; i < 3; ++i) {
    const std::int64_t whole = round_tenge(amounts[i]);
    // Zero amounts are dropped, so M names the slot while index is the position in the block:
    // 30000, 0 and 50000 tiyn give M "1" at index 0 and M "3" at index 1.
    if (whole != 0) block.push_back({{"M", std::to_string(i + 1)}, {"N", whole}, {"index", block.size()}});
  }
  return block;
}

}  // namespace soleprop
