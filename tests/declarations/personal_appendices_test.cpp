/*
 * Payroll rows go through payroll_entries, then personal_appendix_employees, which splits one
 * year's entries into two maps by employee key, regular employees first and single-payment ones
 * second. employee_table then turns one of the maps into the rows of an appendix, with a total row
 * in front. The entries point back into the JSON rows, so the rows have to stay alive and in place
 * as long as entries or maps are used. Input amounts are in tiyn and table amounts in whole tenge.
 */
#include "declarations/personal_appendices.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// Two regular employees (listed out of IIN order) and one under the single payment.
json sample_rows() {
  // The last row was both accrued and paid in 2025, so for 2026 it must drop out. The fourth,
  // accrued in 2025 but paid in January 2026, must stay.
  return json::parse(R"([
    {"employee": 2, "employee_name": "Берик Старый", "employee_iin": "950505300222", "month": "2026-11",
     "paid_date": "2026-11-30", "gross": 20000000, "iit": 1500050, "opv": 2000000, "net": 16000000,
     "deduction": 4325000, "social_deduction": 700000, "social_code": "2", "pension_category": true},
    {"employee": 1, "employee_name": "Асель", "employee_iin": "880202400111", "month": "2026-12", "paid_date": "",
     "gross": 30000000, "iit": 2500000, "net": 25000000, "vosms": 600000, "so": 1050000, "disability_group": 2},
    {"employee": 2, "employee_name": "Берик Сейтов", "employee_iin": "950505300222", "month": "2026-12",
     "payment_date": "2027-01-05", "gross": 20000050, "iit": 1500050, "net": 16000000, "deduction": 4325000,
     "social_deduction": 900000, "social_code": "4", "paid_disability_group": 1, "foreign_worker": true,
     "citizenship": "UZ"},
    {"employee": 1, "employee_name": "Асель", "employee_iin": "880202400111", "month": "2025-12",
     "paid_date": "2026-01-10", "gross": 10000000, "iit": 900000, "opv": 1000000, "net": 8000000},
    {"employee": 3, "name": "Ким", "iin": "770707300333", "month": "2026-10", "paid_date": "2026-10-31",
     "unified": true, "gross": 15000000, "ep": 3000000, "pension_category": true, "disability_group": 3},
    {"employee": 1, "employee_iin": "880202400111", "month": "2025-06", "paid_date": "2025-07-01", "gross": 1}
  ])");
}

// Either date is enough to bring an entry into the year, and the unified mark alone decides which
// of the two maps it lands in.
TEST(PersonalAppendices, EmployeesOfTheYearByRegime) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  const auto [regular, single] = personal_appendix_employees(entries, "2026", true);
  ASSERT_EQ(regular.size(), 2u);
  EXPECT_EQ(regular.begin()->first, "880202400111");  // ascending by IIN
  // Three rows carry this IIN, but the one of June 2025, paid in July 2025, touches 2026 by
  // neither date.
  EXPECT_EQ(regular.at("880202400111").size(), 2u);   // paid in 2026, accrued in 2025: kept
  EXPECT_EQ(regular.at("950505300222").size(), 2u);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single.begin()->first, "770707300333");  // "iin" stands in for "employee_iin"

  // Eleven digits, eleven digits and a blank, twelve characters with a letter, and nothing at all:
  // the right length is not enough, and a blank at the end is not forgiven.
  for (const char* iin : {"88020240011", "88020240011 ", "8802024001x1", ""}) {
    json broken = rows;
    broken[1]["employee_iin"] = iin;
    // The other IIN member is kept empty too, so that the empty case has to fall through to the
    // card id.
    broken[1]["iin"] = "";
    const auto broken_entries = payroll_entries(broken, 2026);
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { personal_appendix_employees(broken_entries, "2026", true); }),
              "Для персональных приложений 200.05 и 200.06 укажите ИИН сотрудников.")
        << iin;
    // Without the requirement the text is the key as it is, or the card id when empty.
    const auto maps = personal_appendix_employees(broken_entries, "2026", false);
    // The broken row forms a key of its own, apart from the same employee's row that still has the
    // good IIN.
    EXPECT_EQ(maps.first.count(*iin ? iin : "#1"), 1u) << iin;
  }
}

// The first non-empty value wins, in the order employee_iin, iin, card id behind a "#",
// employee_name, name. With none of them the key is empty.
TEST(PersonalAppendices, EmployeeKey) {
  EXPECT_EQ(employee_key(json{{"employee_iin", ""}, {"iin", "1"}, {"employee", 7}}), "1");
  EXPECT_EQ(employee_key(json{{"employee", 7}, {"name", "A"}}), "#7");
  // The id is written as JSON, so a text id keeps its quotes while the number 7 gives "#7".
  EXPECT_EQ(employee_key(json{{"employee", "x y"}}), "#\"x y\"");
  EXPECT_EQ(employee_key(json{{"employee_name", ""}, {"name", "Ким"}}), "Ким");
  EXPECT_EQ(employee_key(json::object()), "");
}

TEST(PersonalAppendices, RegularTable) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  const json table = employee_table(personal_appendix_employees(entries, "2026", true).first, "2026", false);
  ASSERT_EQ(table.size(), 3u);
  // The total takes number 000001 and index 0, so the employees start at 000002 and index 1, in
  // the order of the map.
  const json& total = table[0];
  const json& asel = table[1];
  const json& berik = table[2];
  EXPECT_EQ(asel["A"], "000002");
  EXPECT_EQ(asel["D"], "1");
  EXPECT_EQ(asel["index"], 1);
  EXPECT_EQ(berik["A"], "000003");
  EXPECT_EQ(berik["index"], 2);
  // Accrued columns take the year's accruals, paid columns the year's payments.
  EXPECT_EQ(asel["H"], 300000);
  EXPECT_EQ(asel["Q"], 100000);  // the 2025 accrual paid in January
  EXPECT_EQ(asel["P"], 250000);  // December's net, still unpaid
  // The disability mark gives "2" and the pension mark "1"; this appendix keeps them as a list,
  // the other one as joined text.
  EXPECT_EQ(asel["E"], json::array({"2"}));
  EXPECT_EQ(asel["L"], 6000);
  EXPECT_EQ(asel["T"], 6000);
  EXPECT_EQ(asel["W"], 10500);
  EXPECT_EQ(asel["M"], "");
  EXPECT_EQ(asel["MN"], json::array());
  EXPECT_EQ(asel["AB"], "");
  // Tiyn are summed over the year first, then rounded: 200 000.00 + 200 000.50 = 400 001.
  EXPECT_EQ(berik["H"], 400001);
  // This column tells the order of rounding apart: 1500050 + 1500050 = 3000100 tiyn give 30 001
  // tenge, while two months rounded up separately would give 30 002.
  EXPECT_EQ(berik["O"], 30001);   // 15 000.50 twice
  EXPECT_EQ(berik["Q"], 200000);  // December paid in January of the next year is not paid in the year
  // Only the December net is still owed when the year ends. November's equal net was paid within
  // the year, and counting it too would give 320 000.
  EXPECT_EQ(berik["P"], 160000);
  EXPECT_EQ(berik["B"], "Берик Сейтов");  // name and citizenship from the last entry
  EXPECT_EQ(berik["AB"], "UZ");
  EXPECT_EQ(berik["E"], json::array({"1"}));  // pensioner in November; the disability was only at payment in 2027
  EXPECT_EQ(berik["M"], "1, 2");              // code 4 is not reported
  // Two deductions of 43 250 make 86 500, and the code 2 amount adds 7 000. The 9 000 under code 4
  // is left out of this sum as well as out of the codes.
  EXPECT_EQ(berik["N"], 93500);
  EXPECT_EQ(berik["MN"], json::parse(R"([{"M": "1", "N": 86500, "index": 0}, {"M": "2", "N": 7000, "index": 1}])"));
  // The total row sums every integer member of the employee rows.
  EXPECT_EQ(total, json::parse(R"({
    "A": "000001", "B": "", "C": "", "D": "", "E": "", "F": false, "G": false, "I": "", "M": "", "AB": "",
    "IJ": [], "MN": [], "OP": [], "index": 0,
    "H": 700001, "K": 20000, "L": 6000, "O": 55001, "T": 6000, "W": 10500, "Y": 0, "Z": 0, "AA": 0,
    "Q": 300000, "R": 24001, "S": 30000, "J": 0, "U": 0, "V": 0, "X": 0, "N": 93500, "P": 410000
  })"));
  // Without employees there is no total row either, just an empty list.
  EXPECT_EQ(employee_table({}, "2026", false), json::array());
}

TEST(PersonalAppendices, SinglePaymentTable) {
  const json rows = sample_rows();
  const auto entries = payroll_entries(rows, 2026);
  const json table = employee_table(personal_appendix_employees(entries, "2026", true).second, "2026", true);
  // The name and the IIN come from the short member names here. With a single employee the total
  // row repeats that employee's amounts.
  EXPECT_EQ(table, json::parse(R"([
    {"A": "000001", "B": "", "C": "", "D": "", "N": "", "index": 0,
     "E": 150000, "F": 30000, "G": 0, "H": 0, "I": 0, "J": 0, "K": 0, "L": 0, "M": 30000},
    {"A": "000002", "B": "Ким", "C": "770707300333", "D": "1, 2", "N": "", "index": 1,
     "E": 150000, "F": 30000, "G": 0, "H": 0, "I": 0, "J": 0, "K": 0, "L": 0, "M": 30000}
  ])"));
}

TEST(PersonalAppendices, TableRefusals) {
  constexpr const char* name_text = "Заполните ФИО работника перед выгрузкой JSON.";
  // Too long a name is refused with the same text as an empty one.
  std::string long_name;
  for (int i = 0; i < 128; ++i) long_name += "\U0001F464";  // 256 UTF-16 units
  struct Case {
    const char* member;
    json value;
    bool appendix_06;
    const char* message;
  };
  // Each case changes one member of a row that is otherwise accepted, so a refusal can come only
  // from that member. "<no exception>" is what thrown_text returns when the call goes through.
  const Case cases[] = {
      {"employee_name", "", false, name_text},
      {"employee_name", long_name, false, name_text},
      {"extra_deduction", 50, false,
       "Для 200.05 указан дополнительный вычет. Проверьте и заполните его код в ИСНА по печатному черновику."},
      {"extra_deduction", 49, false, "<no exception>"},  // rounds to 0 tenge
      {"extra_deduction", 5000, true, "<no exception>"},  // 200.06 has no such check
  };
  for (const Case& c : cases) {
    json rows = json::array({{{"employee_iin", "880202400111"}, {"employee_name", "Асель"}, {"month", "2026-10"}}});
    rows[0][c.member] = c.value;
    // The mark moves the row into the second map, the one read below for these cases. Without it
    // that map would be empty and the table would have no employee to check.
    if (c.appendix_06) rows[0]["unified"] = true;
    const auto entries = payroll_entries(rows, 2026);
    const auto maps = personal_appendix_employees(entries, "2026", true);
    EXPECT_EQ(thrown_text<std::invalid_argument>(
                  [&] { employee_table(c.appendix_06 ? maps.second : maps.first, "2026", c.appendix_06); }),
              c.message)
        << c.member << " " << c.value.dump();
  }
}

}  // namespace
}  // namespace soleprop
