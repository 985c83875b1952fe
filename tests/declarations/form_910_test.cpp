/*
 * Runs form_910 in both of its modes over one set of sample data. With the export flag true it
 * returns the JSON upload text, and with false it returns HTML and fills the FormPreview passed by
 * pointer. The sample builders return fresh values in tiyn, which each test alters before the
 * call, while the results are in whole tenge, so many inputs sit at a rounding edge. The helpers
 * for addresses and place figures are also tested directly. The locale test changes process-wide
 * state, which it has to restore.
 */
#include "declarations/form_910.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "preview_texts.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// Turns an absent or non-string member into an empty string, so a table of cases can write "" for
// a part that was not found. The contains check has to come first: operator[] on a const json must
// not be given a missing key.
std::string json_text_or_empty(const json& record, const char* key) {
  return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// The two points cover both ways to give an address: Рынок has street and house as separate
// members, while ТЦ «Керуен» has one address line that must be split. The empty akim_bin is
// accepted by the export; a filled one must have 12 digits.
json sample_profile() {
  return json::parse(R"({
    "name": "ИП Сейткали", "legal_name": "Сейткали Аружан Маратовна", "iin": "900101300123", "ugd": "6205",
    "city": "Астана", "address": "пр. Мангилик Ел, 55", "point": "Центр", "akim_bin": "",
    "points": {
      "Рынок": {"city": "Астана", "street": "Абая", "house": "10", "unit": "", "ugd": "6206"},
      "ТЦ «Керуен»": {"city": "Астана", "address": "ул. Достык, д. 9, кв. 12", "ugd": "6205"}
    }
  })");
}

// The half-year's TaxResult: the main place with form amounts, a second point
// whose tiyn are rounded here, and a point without amounts.
json sample_tax() {
  // Rate and share come in mixed shapes on purpose: "3" and "1,5" as text, the share as "0.6" or
  // as the number 0.4. Amounts are tiyn, except the form_ members, which are already whole tenge.
  // The reduction of 2000050 is exactly 20000.50 tenge and becomes 20001.
  return json::parse(R"({
    "income": 150000049, "reduction": 2000050, "taxable": 147999999, "tax": 4440000,
    "by_point": [
      {"point": "", "rate": "3", "share": "0.6", "income": 90000000, "reduction": 1200000, "taxable": 88800000,
       "tax": 2664000, "form_income": 900000, "form_reduction": 12000, "form_taxable": 888000},
      {"point": "ТЦ «Керуен»", "rate": "1,5", "share": 0.4, "income": 60000049, "reduction": 800050,
       "taxable": 59199999, "tax": 887999},
      {"point": "Рынок", "rate": "3", "share": "0", "income": 0, "reduction": 0, "taxable": 0, "tax": 0}
    ],
    "warnings": ["Доход превышает порог НДС."], "refund_warnings": []
  })");
}

// Five of the six months: the month field in its several shapes, June missing.
json sample_owner_months() {
  json months = json::array();
  for (int m = 1; m <= 5; ++m) {
    json record = {{"so_base", 8500000}, {"so", 425000}, {"opv_base", 8500000}, {"opvr_base", 0},
                   {"opv", 850000},      {"opvr", 0},     {"vosms", 595000}};
    if (m == 1) record["month"] = "2026-01";
    // February has no month member at all, so its place in the half-year comes from the date.
    if (m == 2) record["date"] = "2026-02-28";
    if (m == 3) record["month"] = 3;
    if (m == 4) record["month"] = "2026-04-30";
    if (m == 5) {
      record["month"] = "2026-05";
      record["opvr_base"] = 8500050;  // above the opv base: line 007 takes it
      record["opvr"] = 297502;
    }
    months.push_back(record);
  }
  return months;
}

// Asks for the upload document: the flag is true and there is no preview to fill, so the result is
// JSON text.
std::string export_text(const json& profile, const json& tax, const json& months, int year = 2026, int half = 1) {
  return form_910(profile, year, half, tax, months, true, nullptr);
}

// Gives the message of the std::invalid_argument that the export throws, so that a test can tell
// which of several possible refusals came first.
std::string export_refusal(const json& profile, const json& tax, const json& months, int year = 2026, int half = 1) {
  return thrown_text<std::invalid_argument>([&] { export_text(profile, tax, months, year, half); });
}

// The whole document as the service receives it: members in name order, indent 2,
// Cyrillic as it is, whole tenge, the zero-amount point left out of 910.01.
TEST(Form910, UploadDocumentText) {
  // Row 0 of the table holds the sums of the rounded place rows: J is 12000 + 8001 = 20001 and K
  // is 888000 + 592000 = 1480000. Line _003 is instead 1500000 − 20001 = 1479999, so the two may
  // differ by a tenge. June has no owner record and is written as 0 in VI.
  const std::string expected = R"DOC({
  "creatorCode": "900101300123",
  "creatorNameEn": "",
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
      "_001": 20001,
      "_3": 2,
      "table": [
        {
          "A": "000001",
          "B": "",
          "C": "",
          "D": "",
          "E": "",
          "F": "",
          "G": null,
          "H": 1500000,
          "I": 100.0,
          "J": 20001,
          "K": {
            "manual": false,
            "value": 1480000
          },
          "L": 35520,
          "index": 0
        },
        {
          "A": "000002",
          "B": "6205",
          "C": "Астана",
          "D": "Мангилик Ел",
          "E": "55",
          "F": "",
          "G": 3.0,
          "H": 900000,
          "I": 60.0,
          "J": 12000,
          "K": {
            "manual": false,
            "value": 888000
          },
          "L": 26640,
          "index": 1
        },
        {
          "A": "000003",
          "B": "6205",
          "C": "Астана",
          "D": "Достык",
          "E": "9",
          "F": "12",
          "G": 1.5,
          "H": 600000,
          "I": 40.0,
          "J": 8001,
          "K": {
            "manual": false,
            "value": 592000
          },
          "L": 8880,
          "index": 2
        }
      ]
    },
    "calculatedSocialPaymentForIP": {
      "_005": {
        "I": 85000,
        "II": 85000,
        "III": 85000,
        "IV": 85000,
        "V": 85000,
        "VI": 0,
        "total": 425000
      },
      "_006": {
        "I": 4250,
        "II": 4250,
        "III": 4250,
        "IV": 4250,
        "V": 4250,
        "VI": 0,
        "total": 21250
      },
      "_007": {
        "I": 85000,
        "II": 85000,
        "III": 85000,
        "IV": 85000,
        "V": 85001,
        "VI": 0,
        "total": 425001
      },
      "_008": {
        "I": 8500,
        "II": 8500,
        "III": 8500,
        "IV": 8500,
        "V": 8500,
        "VI": 0,
        "total": 42500
      },
      "_009": {
        "I": 0,
        "II": 0,
        "III": 0,
        "IV": 0,
        "V": 2975,
        "VI": 0,
        "total": 2975
      },
      "_010": {
        "I": 5950,
        "II": 5950,
        "III": 5950,
        "IV": 5950,
        "V": 5950,
        "VI": 0,
        "_once": false,
        "_once_II": false,
        "_once_III": false,
        "_once_IV": false,
        "_once_V": false,
        "_once_VI": false,
        "total": 29750
      }
    },
    "calculatedTax": {
      "_001": 1500000,
      "_002": 20001,
      "_003": 1479999,
      "_004": 44400
    },
    "commonInfo": {
      "_10": {
        "A": "",
        "B": "",
        "C": "",
        "D": "",
        "E": "",
        "F": "",
        "G": "",
        "H": "",
        "I": "",
        "J": "",
        "K": "",
        "L": ""
      },
      "_11": "",
      "_4": "IP",
      "_5": false,
      "_8": "A",
      "isShowTis": false,
      "selectedApplications": [
        "application_01"
      ]
    },
    "taxpayerResponsibility": {
      "declarationDate": null,
      "declarationIncomingNumber": "",
      "declarationReceiptDate": null,
      "fullNameOfAuthorizedPerson": "",
      "fullNameOfEmployeeWhoAcceptedDeclaration": "",
      "fullNameOfHead": "Сейткали Аружан Маратовна",
      "isResponsible": false,
      "postmarkDate": null
    },
    "type": "fno910"
  },
  "fnoYear": 2026,
  "headTaxpayerCode": "",
  "noticeDate": null,
  "noticeNumber": "",
  "ogdCodeByLocation": "6205",
  "ogdCodeByResidence": "6205",
  "periodType": "HALF_YEAR",
  "periodValue": 1,
  "revisionUid": "a8d14f3b-6c92-4e1a-9f47-2c5e8b0d7a61",
  "snrTypes": [
    "SNR_SIMPLIFIED_DECLARATION"
  ],
  "taxpayerCategories": [],
  "taxpayerCode": "900101300123",
  "taxpayerNameEn": "",
  "taxpayerNameKk": "ИП Сейткали",
  "taxpayerNameQq": "",
  "taxpayerNameRu": "ИП Сейткали",
  "taxpayerRnn": null,
  "taxpayerType": "IP"
})DOC";
  // Compared as text, not as parsed JSON, because parsing would hide differences in layout and
  // would treat 60.0 and 60 as equal.
  EXPECT_EQ(export_text(sample_profile(), sample_tax(), sample_owner_months()), expected);
}

// Pins the order of the export checks. The lambdas capture by reference, so a fix made in one
// round is seen by the next call, and a check that moves to another position makes the message of
// its round differ.
TEST(Form910, ExportRefusalsComeInOrder) {
  // Everything broken at once; each fix brings up the next refusal.
  json profile = sample_profile();
  json tax = sample_tax();
  json months = sample_owner_months();
  int year = 2025;
  profile["akim_bin"] = "12345";
  profile["iin"] = "9001013001";
  profile["name"] = "";
  months[0]["month"] = "2026-13";
  // Only the first text is expected in the refusal, and the fix has to empty the whole list.
  tax["refund_warnings"] = json::array({"Возвраты 1-го полугодия превышают продажи.", "второе"});
  // Becomes by_point[3], after the three sample places. The profile has no point of this name yet,
  // so its address is refused once the negative base is corrected.
  tax["by_point"].push_back({{"point", "Склад"}, {"income", 100}, {"taxable", -100}});
  // The point is created with several faults, which then surface one by one. "офис 1234" has 9
  // characters against a limit of 7, and "Улица Кенесары 1" has 16 against 14. The limits count
  // characters, not bytes: "Кенесары" takes 16 bytes in UTF-8 and still passes.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"Шаблоны форм предназначены для отчётных периодов 2026 года.", [&] { year = 2026; }},
      {"Дата должна быть в формате ГГГГ-ММ-ДД.", [&] { months[0]["month"] = "2026-01"; }},
      {"Возвраты 1-го полугодия превышают продажи.", [&] { tax["refund_warnings"] = json::array(); }},
      {"По месту деятельности получена отрицательная база. Уточните точку и дату исходной реализации в возвратах.",
       [&] { tax["by_point"][3]["taxable"] = 100; }},
      {"Для JSON поле «БИН аппарата акима» должно содержать 12 цифр.", [&] { profile["akim_bin"] = "123456789012"; }},
      {"Для точки «Склад» заполните город, улицу, дом и код УГД перед выгрузкой 910.00.",
       [&] { profile["points"]["Склад"] = {{"unit", "офис 1234"}, {"ugd", "62"}, {"street", "Улица Кенесары 1"}}; }},
      {"Для 910.01 номер офиса или квартиры может содержать до 7 символов.",
       [&] { profile["points"]["Склад"]["unit"] = " 1234 "; }},
      {"Для JSON поле «УГД точки» должно содержать 4 цифр.", [&] { profile["points"]["Склад"]["ugd"] = "6205"; }},
      {"Заполните поле «город точки» (до 14 символов) для выгрузки JSON.",
       [&] { profile["points"]["Склад"]["city"] = "Астана"; }},
      {"Заполните поле «улица точки» (до 14 символов) для выгрузки JSON.",
       [&] { profile["points"]["Склад"]["street"] = "Кенесары"; }},
      {"Заполните поле «номер дома точки» (до 7 символов) для выгрузки JSON.",
       [&] { profile["points"]["Склад"]["house"] = "1"; }},
      {"Для JSON поле «ИИН ИП» должно содержать 12 цифр.", [&] { profile["iin"] = "900101300123"; }},
      {"Заполните поле «Наименование ИП» (до 255 символов) для выгрузки JSON.", [&] { profile["name"] = "ИП"; }},
  };
  for (const auto& [message, fix] : steps) {
    // The message is compared before the fix runs, so each entry pairs a refusal with the change
    // that removes it.
    EXPECT_EQ(export_refusal(profile, tax, months, year), message);
    fix();
  }
  const json document = json::parse(export_text(profile, tax, months, year));
  // Row 0 is the totals and Рынок is left out for its zero amounts, so the added point is row 3,
  // after the main place and ТЦ «Керуен».
  const json& row = document["fnoContent"]["application_01"]["table"][3];
  // The unit was given as " 1234 ", so the surrounding spaces are trimmed before it is written.
  EXPECT_EQ(row["F"], "1234");
  EXPECT_EQ(row["D"], "Кенесары");
  // The preview refuses only the period and the months.
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_910(profile, 2026, 3, tax, months, false, nullptr); }),
            "Проверьте номер отчётного периода.");
  // February is read from its date, so a date written with dots must be refused just like a bad
  // month member.
  months[1]["date"] = "28.02.2026";
  months[1].erase("month");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { form_910(profile, 2026, 1, tax, months, false, nullptr); }),
            "Дата должна быть в формате ГГГГ-ММ-ДД.");
}

// The input holds a refund warning and a place with a negative base, either of which stops the
// export. The preview must still show them as figures, so that the user can see what to correct.
TEST(Form910, PreviewShowsWhatTheExportWouldRefuse) {
  json tax = sample_tax();
  tax["refund_warnings"] = json::array({"Возвраты превышают продажи."});
  tax["by_point"].push_back({{"point", "Склад"}, {"income", 0}, {"taxable", -12345}, {"rate", "4"}});
  FormPreview preview;
  const std::string html = form_910(sample_profile(), 2026, 1, tax, sample_owner_months(), false, &preview);
  EXPECT_NE(html.find("<h1>Форма 910.00</h1><p>1-е полугодие 2026</p>"), std::string::npos);
  EXPECT_EQ(preview.title, "Форма 910.00");
  EXPECT_EQ(preview.period, "1-е полугодие 2026");
  // 15 August 2026 is a Saturday and the expected date is the Monday after it. The second
  // half-year below keeps 15 February 2027, which is itself a Monday.
  EXPECT_EQ(preview.filing_due, "17.08.2026");
  EXPECT_EQ(preview.payment_due, "25.08.2026");
  EXPECT_EQ(preview.total_label, "ИПН к уплате");
  EXPECT_EQ(preview.total_value, "44\u202F400");
  // The notes carry the entries of "warnings" alone; the refund warning set above is not among
  // them.
  EXPECT_EQ(preview.notes, std::vector<std::string>{"Доход превышает порог НДС."});
  EXPECT_FALSE(preview.extra_table.has_value());

  const PreviewTable& main = preview.main_table;
  EXPECT_EQ(main.kind, 1);
  EXPECT_EQ(main.title, "910.00 · Расчёт налога");
  // Counted from zero, so this is the last of the four rows.
  EXPECT_EQ(main.highlighted_row, 3);
  ASSERT_EQ(main.rows.size(), 4u);
  EXPECT_EQ(main.rows[0], (std::vector<std::string>{"910.00.001", "Признанный доход с учётом корректировок",
                                                    "1\u202F500\u202F000"}));
  EXPECT_EQ(main.rows[2][2], "1\u202F479\u202F999");  // 001 − 002 of the rounded amounts

  // An ASSERT, not an EXPECT, because the code below indexes both sheets and must not run if one
  // is absent.
  ASSERT_EQ(preview.sheets.size(), 2u);
  const PreviewTable& payments = preview.sheets[0];
  EXPECT_EQ(payments.kind, 2);
  EXPECT_EQ(payments.header, (std::vector<std::string>{"Строка", "Показатель", "Январь", "Февраль", "Март", "Апрель",
                                                       "Май", "Июнь", "Итого"}));
  ASSERT_EQ(payments.rows.size(), 6u);
  // Nine cells: code, label, six months and the total. The total adds the rounded months, 4 ×
  // 85000 + 85001 = 425001.
  EXPECT_EQ(payments.rows[2], (std::vector<std::string>{"910.00.007", "Доход для исчисления ОПВ и ОПВР", "85\u202F000",
                                                        "85\u202F000", "85\u202F000", "85\u202F000", "85\u202F001",
                                                        "0", "425\u202F001"}));

  const PreviewTable& places = preview.sheets[1];
  EXPECT_EQ(places.kind, 4);
  EXPECT_EQ(places.title, "910.01 · Места деятельности");
  ASSERT_EQ(places.rows.size(), 4u);  // every entry, the one without amounts too
  EXPECT_EQ(places.rows[0], (std::vector<std::string>{"Основное место", "900\u202F000", "3.000000", "12\u202F000",
                                                      "888\u202F000", "26\u202F640"}));
  // From tiyn: 60000049 gives 600000, 800050 gives 8001, 59199999 gives 592000 and 887999 gives
  // 8880. The rate "1,5" is read with its comma and printed with a point and six decimals.
  EXPECT_EQ(places.rows[1], (std::vector<std::string>{"ТЦ «Керуен»", "600\u202F000", "1.500000", "8\u202F001",
                                                      "592\u202F000", "8\u202F880"}));
  EXPECT_EQ(places.rows[2][0], "Рынок");
  // The base of −12345 tiyn is −123.45 tenge and is shown as −123. The reduction and tax are
  // absent from the entry and read as 0.
  EXPECT_EQ(places.rows[3], (std::vector<std::string>{"Склад", "0", "4.000000", "0", "-123", "0"}));
  EXPECT_NE(html.find("&nbsp;1.500000"), std::string::npos);

  // Set only now because the checks above expect Russian texts. It stays in force until the end of
  // the test.
  testing::LanguageScope english(2);
  FormPreview translated;
  const std::string english_html = form_910(sample_profile(), 2026, 2, tax, json::array(), false, &translated);
  EXPECT_EQ(translated.title, "Form 910.00");
  EXPECT_EQ(translated.period, "Half-year 2 of 2026");
  EXPECT_EQ(translated.filing_due, "15.02.2027");
  EXPECT_EQ(translated.total_label, "Income tax payable");
  EXPECT_EQ(translated.sheets[1].rows[0][0], "Main place of activity");
  // The first month column follows the two label columns, and for half 2 it is July.
  EXPECT_EQ(translated.sheets[0].header[2], "July");
  EXPECT_EQ(translated.sheets[0].rows[0][8], "0");  // no owner month: zeros
  for (const std::string& text : testing::fixed_texts(translated)) {
    EXPECT_FALSE(testing::has_cyrillic(text)) << "no English entry: " << text;
  }
}

TEST(Form910, LinesAreRoundedBeforeTheyAreSubtracted) {
  // 10.49 tenge of income less 10.50 of reduction: 10 − 11 gives 0, never −1.
  const json tax = {{"income", 1049}, {"reduction", 1050}, {"taxable", -1}, {"tax", 0}, {"by_point", json::array()}};
  // The total taxable of −1 tiyn does not stop the export: by_point is empty, so no place has a
  // negative base.
  const json document = json::parse(export_text(sample_profile(), tax, json::array()));
  EXPECT_EQ(document["fnoContent"]["calculatedTax"], json::parse(R"({"_001": 10, "_002": 11, "_003": 0, "_004": 0})"));
  // Without a written place there is no 910.01.
  EXPECT_FALSE(document["fnoContent"].contains("application_01"));
  EXPECT_EQ(document["fnoContent"]["commonInfo"]["selectedApplications"], json::array());
  FormPreview preview;
  form_910(sample_profile(), 2026, 1, tax, json::array(), false, &preview);
  EXPECT_EQ(preview.main_table.rows[2][2], "0");
  // The preview keeps its sheet of places even when it has no rows, whereas the document drops
  // application_01 altogether.
  EXPECT_TRUE(preview.sheets[1].rows.empty());
}

// form_ amounts are whole tenge and are taken as they are, so INT64_MAX and 1 reach the sum of the
// totals row unchanged and exceed the range by one. The error is std::overflow_error, not the
// std::invalid_argument of the other refusals.
TEST(Form910, PlaceTotalsRefuseAnOverflowInsteadOfWrapping) {
  json tax = sample_tax();
  tax["by_point"][0]["form_income"] = INT64_MAX;
  tax["by_point"][1]["form_income"] = 1;
  EXPECT_EQ(thrown_text<std::overflow_error>([&] { export_text(sample_profile(), tax, json::array()); }),
            "Превышен допустимый диапазон суммы.");
}

TEST(Form910, PointAddress) {
  const json profile = sample_profile();
  struct Case {
    const char* address;
    const char* street;
    const char* house;
    const char* unit;
  };
  // Street words such as "ул.", "мкр." or "проспект" are dropped in either letter case, and both
  // comma and semicolon separate the parts. The unit is optional. If the line does not match as a
  // whole, none of the three parts is filled.
  const Case cases[] = {
      {"ул. Достык, д. 9, кв. 12", "Достык", "9", "12"},
      {"УЛИЦА Абая; ДОМ 15а; Офис 3", "Абая", "15а", "3"},
      {"мкр. Самал-2, 33", "Самал-2", "33", ""},
      {"проспект Республики,7/1", "Республики", "7/1", ""},
      {"Кенесары 1", "", "", ""},               // no comma: left as it is
      {"Абая, 1234567890", "", "", ""},         // a house of more than 7 characters does not match
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no part found for one address is left over for the next.
    json with_address = profile;
    with_address["points"]["Склад"] = {{"address", c.address}};
    const json place = point_address(with_address, "Склад");
    EXPECT_EQ(json_text_or_empty(place, "street"), c.street) << c.address;
    EXPECT_EQ(json_text_or_empty(place, "house"), c.house) << c.address;
    EXPECT_EQ(json_text_or_empty(place, "unit"), c.unit) << c.address;
  }
  // Members given by the user are kept; only the missing ones come from the address.
  json given = profile;
  // Street and unit disagree with the address line on purpose; only the house is missing and has
  // to be taken from it.
  given["points"]["Склад"] = {{"address", "ул. Достык, д. 9, кв. 12"}, {"street", "Достык көшесі"}, {"unit", "5"}};
  const json place = point_address(given, "Склад");
  EXPECT_EQ(place["street"], "Достык көшесі");
  EXPECT_EQ(place["house"], "9");
  EXPECT_EQ(place["unit"], "5");
  // The proprietor's own place goes by four names.
  for (const char* own : {"", "Центр", "Астана", "Основное место"}) {
    // The empty name and "Основное место" are fixed names, while "Центр" and "Астана" are the
    // point and the city of this profile. All four lead to the profile's own ugd.
    EXPECT_EQ(point_address(profile, own)["ugd"], "6205") << own;
  }
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { point_address(profile, "Склад"); }),
            "Для точки «Склад» заполните город, улицу, дом и код УГД перед выгрузкой 910.00.");
}

TEST(Form910, PlaceAmounts) {
  // Each member tests one route: no form_ member, so the tiyn are rounded; a form_ member of the
  // wrong type; and a form_ member that wins over the tiyn. With 9999 tiyn the last would
  // otherwise give 100, not 42.
  const json entry = {{"income", -250}, {"form_reduction", "7"}, {"form_taxable", 42}, {"taxable", 9999}};
  EXPECT_EQ(form_amount(entry, "form_income", "income"), -3);  // half away from zero
  EXPECT_EQ(form_amount(entry, "form_reduction", "reduction"), 0);  // present but no integer
  EXPECT_EQ(form_amount(entry, "form_taxable", "taxable"), 42);
  // The second argument multiplies the value, and the result is rounded to two decimals: 0.33335 ×
  // 100 = 33.335 gives 33.34. Spaces around the text and a decimal comma are accepted.
  EXPECT_DOUBLE_EQ(scaled_number(json(" 1,5 "), 1), 1.5);
  EXPECT_DOUBLE_EQ(scaled_number(json("0.33335"), 100), 33.34);
  // 0.125 is exact in binary, so this is a true tie and shows that halves go away from zero for
  // negative values too.
  EXPECT_DOUBLE_EQ(scaled_number(json(-0.125), 1), -0.13);
  EXPECT_DOUBLE_EQ(scaled_number(json("три"), 1), 0);
  // Too large for a double: the result is 0, not infinity.
  EXPECT_DOUBLE_EQ(scaled_number(json("1e400"), 1), 0);
  EXPECT_TRUE(any_negative_taxable(json::parse(R"([{"taxable": 1}, {"taxable": -1}])")));
  EXPECT_TRUE(any_negative_taxable(json::parse(R"({"a": {"taxable": -1}})")));
  // A text "-1", a missing member and an element that is no object do not count as negative.
  EXPECT_FALSE(any_negative_taxable(json::parse(R"([{"taxable": "-1"}, {}, 5])")));
}

// Under a locale whose decimal separator is a comma, as Qt sets it from the
// environment of a Russian desktop, the rate cells of the preview and the
// numbers of the upload document keep their points.
TEST(Form910, NumbersDoNotFollowTheProcessLocale) {
  // Taken before the locale changes, as the reference for the last check.
  const std::string in_c_locale = export_text(sample_profile(), sample_tax(), sample_owner_months());
  // Puts the locale back in its destructor, so it is restored even when an ASSERT leaves the test
  // early. The name is copied into a string because the buffer that setlocale returns may be
  // overwritten by the next call.
  struct NumericLocale {
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
  } restore;
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr) << "scripts/install-deps.sh makes ru_RU.UTF-8";
  char probe[16];
  // Proves that the new locale really affects the C library; otherwise the checks below would pass
  // without testing anything.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale under which the C library's numbers go wrong

  FormPreview preview;
  form_910(sample_profile(), 2026, 1, sample_tax(), sample_owner_months(), false, &preview);
  ASSERT_EQ(preview.sheets.size(), 2u);
  EXPECT_EQ(preview.sheets[1].rows[0][2], "3.000000");
  EXPECT_EQ(preview.sheets[1].rows[1][2], "1.500000");
  EXPECT_EQ(export_text(sample_profile(), sample_tax(), sample_owner_months()), in_c_locale);
}

}  // namespace
}  // namespace soleprop
