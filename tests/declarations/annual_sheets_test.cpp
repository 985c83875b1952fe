/*
 * Runs payroll rows through payroll_entries and then through the quarter's head count or the
 * yearly employee sheets. Amounts go in as tiyn and come out as grouped tenge. Accruals are placed
 * by the row's month and payments by its paid date, so one row can count in two different years.
 * The sheet builder appends to the caller's vector and adds optional columns only when the data
 * needs them.
 */
#include "declarations/annual_sheets.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

// Keys _1 to _3 count employees of October, November and December, and _4 to _6 the foreign
// workers among them. October gives 1: two rows of employee 1 count once, a zero gross does not
// count, and the September accrual paid in October stays out. The text "yes" is no flag, hence _5
// is 0, and the text "5" is no amount, so December has one employee.
TEST(AnnualSheets, HeadCountOfTheQuarter) {
  const json rows = json::parse(R"([
    {"employee": 1, "month": "2026-10", "gross": 100},
    {"employee": 1, "month": "2026-10", "gross": 200, "foreign_worker": true},
    {"employee": 2, "month": "2026-10", "gross": 0},
    {"employee": 3, "month": "2026-09", "paid_date": "2026-10-05", "gross": 500},
    {"employee": 2, "month": "2026-11", "gross": 300, "foreign_worker": "yes"},
    {"employee_iin": "880202400111", "month": "2026-12", "gross": 1, "foreign_worker": true},
    {"employee": 4, "month": "2026-12", "gross": "5"}
  ])");
  const json counts = employee_counts(payroll_entries(rows, 2026), 2026, 10);
  EXPECT_EQ(counts, json::parse(R"({"_1": 1, "_2": 1, "_3": 1, "_4": 1, "_5": 0, "_6": 1})"));
  // The comparison above treats signed and unsigned numbers alike, so the type needs its own
  // check.
  EXPECT_TRUE(counts["_1"].is_number_unsigned());
}

json regular_rows() {
  return json::parse(R"([
    {"employee_iin": "950505300222", "employee_name": "Берик", "month": "2026-12", "paid_date": "2027-01-05",
     "gross": 20000000, "iit": 1500000},
    {"employee_iin": "880202400111", "employee_name": "Асель", "month": "2026-11", "paid_date": "2026-11-30",
     "gross": 30000000, "iit": 2500000},
    {"employee_iin": "880202400111", "employee_name": "Асель", "month": "2025-12", "paid_date": "2026-01-10",
     "gross": 10000000, "iit": 900000}
  ])");
}

TEST(AnnualSheets, RegularEmployeesOnlyWithoutDeductions) {
  const json rows = regular_rows();
  std::vector<PreviewTable> sheets;
  annual_employee_sheets(sheets, payroll_entries(rows, 2026), "2026");
  // Without single payment rows there is no 200.06 sheet.
  ASSERT_EQ(sheets.size(), 1u);
  const PreviewTable& sheet = sheets[0];
  EXPECT_EQ(sheet.kind, 5);
  EXPECT_EQ(sheet.title, "200.05 · Расшифровка по работникам за год");
  EXPECT_EQ(sheet.highlighted_row, 0);
  EXPECT_EQ(sheet.left_columns, 2);
  EXPECT_EQ(sheet.header, (std::vector<std::string>{"Сотрудник", "ИИН", "Начислено", "Выплачено", "ИПН"}));
  ASSERT_EQ(sheet.rows.size(), 3u);
  // Accrued is 200 000 + 300 000, without the December 2025 row; paid is 300 000 + 100 000, with
  // it. The tax follows the accrual month, so that row's 9 000 is left out.
  EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{"Итого", "", "500\u202F000", "400\u202F000", "40\u202F000"}));
  EXPECT_EQ(sheet.rows[1], (std::vector<std::string>{"Асель", "880202400111", "300\u202F000", "400\u202F000", "25\u202F000"}));
  // December paid in January is accrued in the year but not paid in it.
  EXPECT_EQ(sheet.rows[2], (std::vector<std::string>{"Берик", "950505300222", "200\u202F000", "0", "15\u202F000"}));

  std::vector<PreviewTable> none;
  // A year without rows adds no sheet at all, not an empty one.
  annual_employee_sheets(none, payroll_entries(rows, 2026), "2024");
  EXPECT_TRUE(none.empty());
}

TEST(AnnualSheets, CategoriesAndDeductionsKeepTheirColumns) {
  json rows = regular_rows();
  rows[0]["pension_category"] = true;
  rows[0]["disability_group"] = 2;
  rows[1]["paid_disability_group"] = 3;
  rows[1]["social_deduction"] = 880000;
  rows.push_back(json::parse(R"({"employee": 9, "name": "Ким", "month": "2026-10", "unified": true,
                                 "gross": 15000000, "ep": 3000000, "extra_deduction": 100})"));
  // Only the total label and the category words follow the language here. Titles and headers stay
  // Russian, because declaration_html translates them later.
  for (const int language : {0, 2}) {
    testing::LanguageScope scope(language);
    std::vector<PreviewTable> sheets;
    annual_employee_sheets(sheets, payroll_entries(rows, 2026), "2026");
    ASSERT_EQ(sheets.size(), 2u);
    const PreviewTable& regular = sheets[0];
    // The category column is text and comes third, so the left-aligned part grows from two columns
    // to three.
    EXPECT_EQ(regular.left_columns, 3);
    EXPECT_EQ(regular.header, (std::vector<std::string>{"Сотрудник", "ИИН", "Категория", "Начислено", "Выплачено",
                                                        "Социальный вычет", "ИПН"}));
    const bool english = language == 2;
    EXPECT_EQ(regular.rows[0][0], english ? "Total" : "Итого");
    EXPECT_EQ(regular.rows[1][2], english ? "Person with a disability" : "Лицо с инвалидностью");
    // 880000 tiyn are 8 800 tenge. One employee has this deduction, yet the column appears for the
    // whole sheet and the total repeats the amount.
    EXPECT_EQ(regular.rows[1][5], "8\u202F800");
    EXPECT_EQ(regular.rows[2][2], english ? "Pensioner, person with a disability" : "Пенсионер, лицо с инвалидностью");
    EXPECT_EQ(regular.rows[0][5], "8\u202F800");

    const PreviewTable& single = sheets[1];
    EXPECT_EQ(single.title, "200.06 · Единый платёж за год");
    EXPECT_EQ(single.left_columns, 2);
    EXPECT_EQ(single.header, (std::vector<std::string>{"Сотрудник", "ИИН", "Начислено", "Выплачено",
                                                       "Дополнительный вычет, ₸", "Единый платёж"}));
    // The row has no IIN and no paid date, which gives an empty cell and a paid amount of 0.
    EXPECT_EQ(single.rows[1], (std::vector<std::string>{"Ким", "", "150\u202F000", "0", "1", "30\u202F000"}));
  }
}

}  // namespace
}  // namespace soleprop
