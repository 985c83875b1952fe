/*
 * Drives form_200 from JSON payroll rows in both of its modes: with the fifth argument true it
 * returns the upload document as JSON text, with false an HTML page, and it can fill a
 * FormPreview. Row amounts are tiyn and results are whole tenge. One row may touch several
 * quarters, because its month decides the accrual lines, its paid date decides the income tax and
 * pension lines, and an unpaid or later paid row is carried as a debt between them. The fourth
 * quarter also adds the personal appendices for the whole year.
 */
#include "declarations/form_200.h"

#include <gtest/gtest.h>

#include "preview_texts.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// Holds the requisites the JSON export needs, above all a 12-digit IIN. The name fills the creator
// and taxpayer fields, the legal name fills the head's full name, and the one ugd code serves both
// residence and location.
json sample_profile() {
  return json{{"name", "ИП Сейткали"}, {"legal_name", "Сейткали Аружан Маратовна"}, {"iin", "900101300123"},
              {"ugd", "6205"}, {"city", "Астана"}};
}

// A regular employee with a September accrual paid in October, an October one
// paid in time and an unpaid December one; a foreign worker under the single payment.
json sample_rows() {
  // In the fourth quarter the September row counts as paid but not accrued, the October row as
  // both, and the December row as accrued only. Paid income in October is therefore 300 000 + 300
  // 000 = 600 000, while accrued income in October is 300 000. The odd tiyn in December exercise
  // rounding: 30000050 tiyn are 300 000.50 tenge and give 300 001, but 27000045 tiyn are 270
  // 000.45 and give 270 000.
  return json::parse(R"([
    {"employee": 1, "employee_name": "Асель Нурланова", "employee_iin": "880202400111", "month": "2026-09",
     "paid_date": "2026-10-05", "gross": 30000000, "iit": 2500000, "opv": 3000000, "vosms": 600000,
     "so": 1050000, "oosms": 900000, "opvr": 1050000, "net": 23900000, "taxable": 25000000,
     "opv_base": 30000000, "opvr_base": 30000000, "so_base": 27000000, "oosms_base": 30000000,
     "vosms_base": 30000000, "deduction": 4325000},
    {"employee": 1, "employee_name": "Асель Нурланова", "employee_iin": "880202400111", "month": "2026-10",
     "paid_date": "2026-10-31", "gross": 30000000, "iit": 2500000, "opv": 3000000, "vosms": 600000,
     "so": 1050000, "oosms": 900000, "opvr": 1050000, "net": 23900000, "taxable": 25000000,
     "opv_base": 30000000, "opvr_base": 30000000, "so_base": 27000000, "oosms_base": 30000000,
     "vosms_base": 30000000, "deduction": 4325000, "disability_group": 3},
    {"employee": 1, "employee_name": "Асель Нурланова", "employee_iin": "880202400111", "month": "2026-12",
     "paid_date": "", "gross": 30000050, "iit": 2500050, "opv": 3000005, "vosms": 600001, "so": 1050002,
     "oosms": 900002, "opvr": 1050002, "net": 23899990, "taxable": 25000050, "opv_base": 30000050,
     "opvr_base": 30000050, "so_base": 27000045, "oosms_base": 30000050, "vosms_base": 30000050,
     "deduction": 4325000, "disability_group": 3},
    {"employee": 2, "employee_name": "John Smith", "employee_iin": "950505300222", "month": "2026-11",
     "paid_date": "2026-11-30", "method": "unified", "gross": 20000000, "ep": 1900000, "foreign_worker": true,
     "citizenship": "GB", "net": 18100000}
  ])");
}

// Fixes the year at 2026 and asks for the JSON without a preview. The default profile is complete,
// so a refusal seen through this helper comes from the rows or the quarter.
std::string export_of(const json& rows, int quarter, const json& profile = sample_profile()) {
  return form_200(profile, 2026, quarter, rows, true, nullptr);
}

// The fourth quarter's whole document: 200.00, 200.01 with the carried debts,
// and the personal appendices of the year.
TEST(Form200, UploadDocumentText) {
  const std::string expected = R"DOC({
  "creatorCode": "900101300123",
  "creatorNameKk": "ИП Сейткали",
  "creatorNameQq": "",
  "creatorNameRu": "ИП Сейткали",
  "creatorType": "IP",
  "currencyCode": "KZT",
  "declarationTypes": [
    "NEXT_PRIORITY"
  ],
  "fnoContent": {
    "application_01": {
      "_001": {
        "A": 600001,
        "B": 0,
        "C": 0,
        "D": 0,
        "E": 0,
        "I": 300000,
        "II": 0,
        "III": 300001,
        "total": 600001
      },
      "_002": 0,
      "_003": {
        "I": 25000,
        "II": 0,
        "III": 25001,
        "total": 50001
      },
      "_004": 239000,
      "_005": 25000,
      "_006": 25001,
      "_007": {
        "I": 600000,
        "II": 0,
        "III": 0,
        "total": 600000
      },
      "_008": {
        "I": 250000,
        "II": 0,
        "III": 250001,
        "total": 500001
      },
      "_009": {
        "I": 300000,
        "II": 0,
        "III": 300001,
        "total": 600001
      },
      "_010": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_011": {
        "I": 300000,
        "II": 0,
        "III": 300001,
        "total": 600001
      },
      "_012": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_013": {
        "I": 0,
        "II": 0,
        "III": 0
      },
      "_014": {
        "I": 0,
        "II": 0,
        "III": 0
      },
      "_015": {
        "I": 0,
        "II": 0,
        "III": 0
      },
      "_016": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_017": {
        "I": 270000,
        "II": 0,
        "III": 270000,
        "total": 540000
      },
      "_018": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_019": {
        "I": 300000,
        "II": 0,
        "III": 300001,
        "total": 600001
      },
      "_020": {
        "I": 300000,
        "II": 0,
        "III": 300001,
        "total": 600001
      },
      "_021": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      }
    },
    "application_05": [
      {
        "A": "000001",
        "AA": 31500,
        "AB": "",
        "B": "",
        "C": "",
        "D": "",
        "E": "",
        "F": false,
        "G": false,
        "H": 900001,
        "I": "",
        "IJ": [],
        "J": 0,
        "K": 90000,
        "L": 18000,
        "M": "",
        "MN": [],
        "N": 129750,
        "O": 75001,
        "OP": [],
        "P": 239000,
        "Q": 600000,
        "R": 50000,
        "S": 60000,
        "T": 18000,
        "U": 0,
        "V": 0,
        "W": 31500,
        "X": 0,
        "Y": 0,
        "Z": 27000,
        "index": 0
      },
      {
        "A": "000002",
        "AA": 31500,
        "AB": "",
        "B": "Асель Нурланова",
        "C": "880202400111",
        "D": "1",
        "E": [
          "2"
        ],
        "F": false,
        "G": false,
        "H": 900001,
        "I": "",
        "IJ": [],
        "J": 0,
        "K": 90000,
        "L": 18000,
        "M": "1",
        "MN": [
          {
            "M": "1",
            "N": 129750,
            "index": 0
          }
        ],
        "N": 129750,
        "O": 75001,
        "OP": [],
        "P": 239000,
        "Q": 600000,
        "R": 50000,
        "S": 60000,
        "T": 18000,
        "U": 0,
        "V": 0,
        "W": 31500,
        "X": 0,
        "Y": 0,
        "Z": 27000,
        "index": 1
      }
    ],
    "application_06": [
      {
        "commonInfo": {
          "_3": ""
        },
        "table": [
          {
            "A": "000001",
            "B": "",
            "C": "",
            "D": "",
            "E": 200000,
            "F": 19000,
            "G": 0,
            "H": 0,
            "I": 0,
            "J": 0,
            "K": 0,
            "L": 0,
            "M": 19000,
            "N": "",
            "index": 0
          },
          {
            "A": "000002",
            "B": "John Smith",
            "C": "950505300222",
            "D": "",
            "E": 200000,
            "F": 19000,
            "G": 0,
            "H": 0,
            "I": 0,
            "J": 0,
            "K": 0,
            "L": 0,
            "M": 19000,
            "N": "GB",
            "index": 1
          }
        ]
      }
    ],
    "calculatedIndicators": {
      "_001": {
        "I": 50000,
        "II": 0,
        "III": 0,
        "total": 50000
      },
      "_002": {
        "I": 60000,
        "II": 0,
        "III": 0,
        "total": 60000
      },
      "_003": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_004": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_005": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_006": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_007": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_008": {
        "I": 10500,
        "II": 0,
        "III": 10500,
        "total": 21000
      },
      "_009": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_010": {
        "I": 9000,
        "II": 0,
        "III": 9000,
        "total": 18000
      },
      "_011": {
        "I": 6000,
        "II": 0,
        "III": 6000,
        "total": 12000
      },
      "_012": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_013": {
        "I": 10500,
        "II": 0,
        "III": 10500,
        "total": 21000
      },
      "_014": {
        "I": 0,
        "II": 0,
        "III": 0,
        "total": 0
      },
      "_015": {
        "I": 0,
        "II": 19000,
        "III": 0,
        "total": 19000
      }
    },
    "commonInfo": {
      "_10": {
        "_1": 1,
        "_2": 1,
        "_3": 1,
        "_4": 0,
        "_5": 1,
        "_6": 0
      },
      "_11": true,
      "_13": 0,
      "_14": 0,
      "_15": 1,
      "_7": false,
      "_9": "A",
      "selectedApplications": [
        "application_01",
        "application_05",
        "application_06"
      ]
    },
    "taxpayerResponsibility": {
      "beneficiaryOfIPNAndSocialTaxCode": "",
      "beneficiaryOfSocialPaymentsCode": "",
      "declarationDate": null,
      "declarationIncomingNumber": "",
      "declarationReceiptDate": null,
      "fullNameOfAuthorizedPerson": "",
      "fullNameOfEmployeeWhoAcceptedDeclaration": "",
      "fullNameOfHead": "Сейткали Аружан Маратовна",
      "isResponsible": false,
      "postmarkDate": null
    },
    "type": "fno200"
  },
  "fnoYear": 2026,
  "headTaxpayerCode": "",
  "noticeDate": null,
  "noticeNumber": "",
  "ogdCodeByLocation": "6205",
  "ogdCodeByResidence": "6205",
  "periodType": "QUARTER",
  "periodValue": 4,
  "revisionUid": "3e7a5c2d-91f4-4b8e-a0d6-6f2c9e1b5478",
  "taxpayerCategories": [],
  "taxpayerCode": "900101300123",
  "taxpayerNameEn": "",
  "taxpayerNameKk": "ИП Сейткали",
  "taxpayerNameQq": "",
  "taxpayerNameRu": "ИП Сейткали",
  "taxpayerRnn": null,
  "taxpayerType": "IP"
})DOC";
  // The documents are compared as text, not as parsed JSON, so key order, two-space indentation
  // and whole-number amounts all count. The revision identifier is part of that text and must come
  // out the same on each call.
  EXPECT_EQ(export_of(sample_rows(), 4), expected);
}

// All faults are planted at once. Each step expects the message of the first one still present and
// then removes it, so the test fixes the order of the checks as well as their wording.
TEST(Form200, RefusalsComeInOrder) {
  json rows = sample_rows();
  json profile = sample_profile();
  int year = 2027;
  int quarter = 4;
  // A day without its leading zero is enough to refuse the row, although its paid_date is well
  // formed.
  rows[0]["payment_date"] = "2026-10-5";
  rows[1]["payroll_error"] = "Нет правил для расчёта зарплаты.";
  rows[3]["employee_iin"] = "";
  // One nameless row stops the export even though other rows of the same employee carry the name.
  rows[2]["employee_name"] = "";
  rows[1]["extra_deduction"] = 10000;
  profile["iin"] = "";
  // The fixes capture the locals by reference, so each one changes what the next call receives.
  // Moving a pair changes the expected order: the year comes before the row data, and the
  // profile's IIN comes last.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"Шаблоны форм предназначены для отчётных периодов 2026 года.", [&] { year = 2026; }},
      {"Дата должна быть в формате ГГГГ-ММ-ДД.", [&] { rows[0].erase("payment_date"); }},
      {"Нет правил для расчёта зарплаты.", [&] { rows[1].erase("payroll_error"); }},
      {"Для персональных приложений 200.05 и 200.06 укажите ИИН сотрудников.",
       [&] { rows[3]["employee_iin"] = "950505300222"; }},
      {"Заполните ФИО работника перед выгрузкой JSON.", [&] { rows[2]["employee_name"] = "Асель"; }},
      {"Для 200.05 указан дополнительный вычет. Проверьте и заполните его код в ИСНА по печатному черновику.",
       [&] { rows[1].erase("extra_deduction"); }},
      {"Для JSON поле «ИИН ИП» должно содержать 12 цифр.", [&] { profile["iin"] = "900101300123"; }},
  };
  for (const auto& [message, fix] : steps) {
    // The call runs before the fix, since the message belongs to the state in which the fault
    // still exists.
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(profile, year, quarter, rows, true, nullptr); }),
              message);
    fix();
  }
  // Everything else is valid by now, so only the quarter number can cause the refusal.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(profile, 2026, 5, rows, true, nullptr); }),
            "Проверьте номер отчётного периода.");
  // The preview needs no requisites and no IINs.
  rows[3]["employee_iin"] = "";
  // thrown_text returns this marker when nothing is thrown. An empty profile and a missing
  // employee IIN are accepted because no upload document is made.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(json::object(), 2026, 4, rows, false, nullptr); }),
            "<no exception>");
}

TEST(Form200, QuarterNeedsSomethingToDeclare) {
  constexpr const char* empty_text = "В квартале нет начислений, выплат или переходящей задолженности для формы 200.00.";
  const json rows = json::parse(R"([
    {"employee": 1, "employee_iin": "880202400111", "employee_name": "А", "month": "2026-02",
     "paid_date": "2026-02-27", "gross": 100}
  ])");
  // The row is accrued and paid within the first quarter, so it leaves the second one with no
  // accrual, payment or debt.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { export_of(rows, 2); }), empty_text);
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { export_of(json::array(), 1); }), empty_text);
  // The fourth quarter is built for the year's personal appendices.
  const json document = json::parse(export_of(rows, 4));
  // Index 1 is the employee and index 0 the total; 100 tiyn of gross make 1 tenge.
  EXPECT_EQ(document["fnoContent"]["application_05"][1]["H"], 1);
  // The quarter's own lines are zero, and 200.05 is the only appendix selected: the February row
  // reaches this document only through the yearly breakdown.
  EXPECT_EQ(document["fnoContent"]["calculatedIndicators"]["_001"]["total"], 0);
  EXPECT_EQ(document["fnoContent"]["commonInfo"]["selectedApplications"], json::array({"application_05"}));
}

TEST(Form200, AccrualPaidInTheNextQuarter) {
  // The row has neither a name nor an IIN. The export still works in quarters 1 and 2, because
  // only the fourth quarter builds personal appendices.
  const json rows = json::parse(R"([
    {"employee": 1, "month": "2026-03", "paid_date": "2026-04-10", "gross": 10000000, "iit": 900000,
     "opv": 1000000, "net": 8100000, "so": 300000}
  ])");
  const json first = json::parse(export_of(rows, 1))["fnoContent"];
  const json second = json::parse(export_of(rows, 2))["fnoContent"];
  // Accrual month: 200.01 and the accrual lines of the first quarter, owed at its end.
  EXPECT_EQ(first["application_01"]["_001"]["III"], 100000);
  // Social contributions follow the accrual month: 300000 tiyn are 3 000 tenge in March, the third
  // month of the quarter. They are not repeated in the second quarter, where this line totals 0.
  EXPECT_EQ(first["calculatedIndicators"]["_008"]["III"], 3000);
  // The income tax line waits for the payment, so the 9 000 shows up here only as a debt at the
  // quarter's end.
  EXPECT_EQ(first["calculatedIndicators"]["_001"]["total"], 0);
  EXPECT_EQ(first["application_01"]["_004"], 81000);
  EXPECT_EQ(first["application_01"]["_006"], 9000);
  EXPECT_EQ(first["application_01"]["_005"], 0);
  // Paid month: 200.00 lines 001 and 002 of the second quarter, owed at its start.
  EXPECT_EQ(second["calculatedIndicators"]["_001"]["I"], 9000);
  EXPECT_EQ(second["calculatedIndicators"]["_002"]["I"], 10000);
  EXPECT_EQ(second["calculatedIndicators"]["_008"]["total"], 0);
  EXPECT_EQ(second["application_01"]["_007"]["I"], 100000);
  // The opening debt of this quarter equals the closing debt of the one before, 9 000 in both.
  // Changing the date comparison on one side only would break that link.
  EXPECT_EQ(second["application_01"]["_005"], 9000);
  // The payment on 10 April settles the net amount, so nothing is left to pay out at the end of
  // June.
  EXPECT_EQ(second["application_01"]["_004"], 0);
  EXPECT_EQ(second["commonInfo"]["_10"]["_1"], 0);  // paid, not accrued, in the quarter
}

TEST(Form200, UnpaidAccrualsAndPayrollErrors) {
  json rows = json::parse(R"([
    {"employee": 1, "month": "2026-02", "gross": 10000000, "iit": 900000, "net": 8100000},
    {"employee": 2, "month": "2026-01", "paid_date": "2026-01-30", "gross": 1}
  ])");
  FormPreview preview;
  form_200(json::object(), 2026, 1, rows, false, &preview);
  // Only the first row is counted, since the second has a paid date.
  EXPECT_EQ(preview.notes, std::vector<std::string>{"Начисления без даты полной выплаты: 1."});
  // A failed row of the quarter stops its form.
  rows[1]["payroll_error"] = "Сбой расчёта.";
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(json::object(), 2026, 1, rows, false, nullptr); }),
            "Сбой расчёта.");
  // In a later quarter the paid erroneous row does not matter; the unpaid accrual is still owed.
  for (const int quarter : {2, 3}) {
    FormPreview later;
    form_200(json::object(), 2026, quarter, rows, false, &later);
    // The note covers accruals of the quarter itself; an older unpaid one appears on the debts
    // sheet instead.
    EXPECT_TRUE(later.notes.empty()) << quarter;
    EXPECT_EQ(later.sheets[1].rows[1], (std::vector<std::string>{"200.01.005", "ИПН по задолженности на начало квартала",
                                                                 "9\u202F000"}))
        << quarter;
    // Row 0 is the net pay still owed at the quarter's end: 8100000 tiyn, or 81 000 tenge,
    // unchanged from quarter to quarter.
    EXPECT_EQ(later.sheets[1].rows[0][2], "81\u202F000") << quarter;
  }
  // The same error on an accrual still owed at the quarter's start stops the form.
  rows[0]["payroll_error"] = "Нет ставок.";
  // The row's amounts feed the opening debt of the third quarter, so a failed calculation in it
  // cannot be passed over.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(json::object(), 2026, 3, rows, false, nullptr); }),
            "Нет ставок.");
  // In the fourth quarter any row of the year counts.
  rows[0].erase("payroll_error");
  // The first row is now paid and without error, so the message must come from the second row,
  // which the yearly appendices include.
  rows[0]["paid_date"] = "2026-02-27";
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_200(json::object(), 2026, 4, rows, false, nullptr); }),
            "Сбой расчёта.");
}

// A quarter that has only single payment rows leaves 200.01 out and lists no selected appendix.
// The list stays in the document as an empty array.
TEST(Form200, SinglePaymentQuarter) {
  json rows = json::parse(R"([
    {"employee": 1, "employee_iin": "880202400111", "employee_name": "А", "month": "2026-05",
     "paid_date": "2026-05-30", "unified": true, "gross": 100000, "ep": 20000}
  ])");
  const json content = json::parse(export_of(rows, 2))["fnoContent"];
  EXPECT_FALSE(content.contains("application_01"));
  EXPECT_EQ(content["commonInfo"]["selectedApplications"], json::array());
  EXPECT_EQ(content["commonInfo"]["_11"], true);
  EXPECT_EQ(content["commonInfo"]["_15"], 0);
  // May is the second month of the quarter, and 20000 tiyn are 200 tenge.
  EXPECT_EQ(content["calculatedIndicators"]["_015"]["II"], 200);
  rows[0]["oppv"] = 1000;  // a voluntary contribution brings 200.01 back
  EXPECT_TRUE(json::parse(export_of(rows, 2))["fnoContent"].contains("application_01"));
}

// The headline takes the income tax when there is any, otherwise the single payment, and goes back
// to the income tax line when both are zero. Row 8 is the last of the nine rows of the main table.
TEST(Form200, Headline) {
  struct Case {
    std::int64_t iit;
    std::int64_t ep;
    int row;
    const char* value;
  };
  const Case cases[] = {{500000, 300000, 0, "5\u202F000"}, {0, 300000, 8, "3\u202F000"}, {0, 0, 0, "0"}};
  for (const Case& c : cases) {
    // Inner lists of key and value pairs become objects, while the outer list stays an array. The
    // single payment row has no paid date, yet its 3 000 reaches the headline, so that payment
    // goes by the accrual month.
    const json rows = {{{"employee", 1}, {"month", "2026-01"}, {"paid_date", "2026-01-30"}, {"iit", c.iit}},
                       {{"employee", 2}, {"month", "2026-01"}, {"unified", true}, {"ep", c.ep}}};
    FormPreview preview;
    form_200(json::object(), 2026, 1, rows, false, &preview);
    EXPECT_EQ(preview.main_table.highlighted_row, c.row) << c.iit << " " << c.ep;
    EXPECT_EQ(preview.total_label, c.row == 0 ? "ИПН по выплаченным доходам" : "Единый платёж");
    EXPECT_EQ(preview.total_value, c.value);
  }
}

TEST(Form200, FourthQuarterPreview) {
  FormPreview preview;
  const std::string html = form_200(sample_profile(), 2026, 4, sample_rows(), false, &preview);
  EXPECT_EQ(preview.title, "Форма 200.00");
  EXPECT_EQ(preview.period, "4-й квартал 2026");
  // The quarter ends in December, so the filing date falls in the following year.
  EXPECT_EQ(preview.filing_due, "15.02.2027");
  EXPECT_EQ(preview.payment_due, "");
  // The tax of the September and October rows, 25 000 each, both paid in October. The unpaid
  // December row adds nothing.
  EXPECT_EQ(preview.total_value, "50\u202F000");
  EXPECT_EQ(preview.notes, std::vector<std::string>{"Начисления без даты полной выплаты: 1."});
  ASSERT_TRUE(preview.extra_table.has_value());
  EXPECT_EQ(preview.extra_table->kind, 3);
  EXPECT_EQ(preview.extra_table->header, (std::vector<std::string>{"Численность", "Октябрь", "Ноябрь", "Декабрь"}));
  // The one foreign worker has a single accrual, in November, so only the middle month counts.
  EXPECT_EQ(preview.extra_table->rows[1],
            (std::vector<std::string>{"В том числе иностранцев и лиц без гражданства", "0", "1", "0"}));
  EXPECT_EQ(preview.main_table.title, "200.00 · Налоги и социальные платежи");
  EXPECT_EQ(preview.main_table.rows.size(), 9u);
  EXPECT_EQ(preview.main_table.rows[3][0], "200.00.005");
  // The order is fixed: 200.01 by month, 200.01 debts, 200.05, 200.06. Other checks here reach the
  // sheets by index and rely on it.
  ASSERT_EQ(preview.sheets.size(), 4u);
  EXPECT_EQ(preview.sheets[0].title, "200.01 · Начисления и базы");
  EXPECT_EQ(preview.sheets[0].rows[2], (std::vector<std::string>{"200.01.007", "Выплаченный доход до удержаний",
                                                                 "600\u202F000", "0", "0", "600\u202F000"}));
  // The December net pay is 23899990 tiyn, or 238 999.90 tenge, which rounds to 239 000.
  EXPECT_EQ(preview.sheets[1].rows[0], (std::vector<std::string>{"200.01.004", "К выплате на конец квартала",
                                                                 "239\u202F000"}));
  EXPECT_EQ(preview.sheets[2].title, "200.05 · Расшифровка по работникам за год");
  EXPECT_EQ(preview.sheets[3].title, "200.06 · Единый платёж за год");
  EXPECT_NE(html.find("<h2>200.06 · Единый платёж за год</h2>"), std::string::npos);
  // With an empty payment deadline, the page must not contain the payment sentence.
  EXPECT_EQ(html.find("Уплата ИПН"), std::string::npos);

  // English applies from here to the end of the test; the first preview was built before the
  // switch and stays Russian.
  testing::LanguageScope english(2);
  FormPreview translated;
  form_200(sample_profile(), 2026, 4, sample_rows(), false, &translated);
  EXPECT_EQ(translated.period, "Quarter 4 of 2026");
  // form_200 words the period and the notes in the current language itself, because
  // declaration_html passes both through untouched.
  EXPECT_EQ(translated.notes, std::vector<std::string>{"Accruals without a full payment date: 1."});
  EXPECT_EQ(translated.sheets[2].rows[1][2], "Person with a disability");
  // Names from the sample data remain Cyrillic in English too, so the check goes through the fixed
  // texts and not the whole preview. A label added without a dictionary entry fails here and is
  // named in the output.
  for (const std::string& text : testing::fixed_texts(translated)) {
    EXPECT_FALSE(testing::has_cyrillic(text)) << "no English entry: " << text;
  }
}

}  // namespace
}  // namespace soleprop
