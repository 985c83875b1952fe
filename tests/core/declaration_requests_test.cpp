/*
 * Checks when the application builds a declaration and when it refuses, for forms 910 and 200 of
 * 2026. Each test puts operations, payroll or settings into a book that already has requisites,
 * then asks for a preview or an export and compares the refusal text. Some obstacles stop both,
 * while others stop only the export, and unconfirmed rates can be accepted through a callback.
 * Further tests read the finished form's places and incomes, and damage stored settings and
 * records to see them named.
 */
#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "declarations/form_preview.h"

namespace soleprop {
namespace {

// Refusal for operations whose kind is still unknown within the form's period.
const char* const review = "Сначала уточните назначения операций за отчётный период.";
const char* const pending_copy =
    "В старой базе обнаружены повторы банковской операции. Она учтена один раз. В журнале «На проверке» выберите "
    "экземпляр для учёта.";

class Declarations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Рынок and Склад share one set of requisites, so tests that need two cities overwrite the
    // points themselves.
    const json point = {{"city", "Шымкент"}, {"street", "Байтурсынова"}, {"house", "12"}, {"ugd", "5901"}};
    testing::write_declaration_requisites(app.book, {{"Рынок", point}, {"Склад", point}});
  }
  std::int64_t add(json payload) { return app.write("operation", payload).at("id"); }
  // Turns a refusal into its text, so one comparison covers both outcomes; a form that was built
  // gives the marker "<no exception>". An empty confirm means there is nobody to ask. The year is
  // fixed at 2026 and the finished form is discarded.
  std::string refusal(std::string_view form, int period, bool export_json,
                      std::function<bool(const std::string&)> confirm = {}) {
    try {
      app.declaration(form, 2026, period, export_json, false, nullptr, std::move(confirm));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no exception>";
  }

  testing::BookFolder folder;
  Application app{folder.path()};
};

TEST_F(Declarations, PeriodsOfTheForms) {
  // Form 910 counts half-years, 1 and 2, and form 200 counts quarters, 1 to 4. A form that is not
  // known is refused with the same text as a wrong period.
  for (const auto& [form, period] : {std::pair{"910", 3}, {"910", 0}, {"200", 0}, {"200", 5}, {"300", 1}}) {
    EXPECT_EQ(refusal(form, period, false), "Неверный отчётный период.") << form << " " << period;
  }
  // An operation to review on the first day of the second half-year refuses that half only.
  add({{"kind", "unknown"}, {"amount", "10"}, {"date", "2026-07-01"}});
  EXPECT_EQ(refusal("910", 2, false), review);
  EXPECT_EQ(refusal("910", 1, false), "<no exception>");
  // Form 200 does not look at operations to review.
  EXPECT_EQ(refusal("200", 3, false),
            "В квартале нет начислений, выплат или переходящей задолженности для формы 200.00.");
}

TEST_F(Declarations, OperationsOfTheHalfYearToReview) {
  // The operation is dated before the half-year but its movement falls inside it, and that alone
  // is enough to refuse.
  add({{"kind", "unknown"}, {"amount", "10"}, {"date", "2025-12-20"}, {"movement", "2026-01-05"}});
  EXPECT_EQ(refusal("910", 1, false), review);
  testing::BookFolder other;
  Application second(other.path());
  // The reverse case, with the date inside and the movement before. It needs a book of its own,
  // since the first operation would cause the refusal anyway.
  second.write("operation",
               {{"kind", "unknown"}, {"amount", "10"}, {"date", "2026-03-20"}, {"movement", "2025-12-30"}});
  // The refusal helper is bound to the fixture's app, so this second application is called
  // directly. ADD_FAILURE reports the case where nothing is thrown.
  try {
    second.declaration("910", 2026, 1, false, false, nullptr, {});
    ADD_FAILURE() << "no refusal";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), review);
  }
}

TEST_F(Declarations, UnreconciledPosCreditsOfTheHalfYear) {
  // A settlement at the bank with no POS sale to explain it.
  testing::store_statement(
      app.book, "bank", "bank.csv",
      json::array({testing::statement_row(2, "2026-03-10", 7000, "settlement", "bank", "Рынок", "R1")}));
  EXPECT_EQ(refusal("910", 1, false),
            "Есть зачисления POS без подтверждённых продаж. Загрузите отчёт POS или уточните назначение.");
  // The credit belongs to March, so it does not hold up the second half-year.
  EXPECT_EQ(refusal("910", 2, false), "<no exception>");
}

TEST_F(Declarations, BankCopiesAwaitingAChoiceRefuseOnlyTheExport) {
  const std::int64_t first = add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
  const std::int64_t second = add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
  testing::make_bank_repeat(folder.path(), first, second);
  FormPreview preview;
  // The preview is still built while the choice is open, with both the page and the structured
  // preview filled.
  const std::string html = app.declaration("910", 2026, 1, false, false, &preview, {});
  EXPECT_NE(html.find("<html"), std::string::npos);
  EXPECT_FALSE(preview.title.empty());
  // The confirmation answers yes, yet the export is refused: this obstacle is not one the user can
  // wave through.
  EXPECT_EQ(refusal("910", 1, true, [](const std::string&) { return true; }), pending_copy);
}

TEST_F(Declarations, TheRegimesLimitRefusesOnlyTheExport) {
  add({{"kind", "income"}, {"amount", "3000000000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
  // The snapshot covers the same half-year as the form, so its first warning can be compared with
  // the refusal word for word.
  const json warnings = app.snapshot("2026-01-01", "2026-06-30")["tax"]["regime_warnings"];
  ASSERT_FALSE(warnings.empty());
  // As with bank copies, a yes from the confirmation does not lift this refusal, while the preview
  // below goes through.
  EXPECT_EQ(refusal("910", 1, true, [](const std::string&) { return true; }), warnings[0].get<std::string>());
  EXPECT_EQ(refusal("910", 1, false), "<no exception>");
}

TEST_F(Declarations, AManualBaseThatFailedRefusesTheForm) {
  add({{"kind", "income"}, {"amount", "100000"}, {"date", "2026-03-10"}, {"point", "Рынок"}});
  app.write("owner", {{"month", "2026-03"}, {"base", "90000"}});
  add({{"kind", "refund"}, {"amount", "50000"}, {"date", "2026-03-20"}, {"point", "Рынок"}});
  // The base of 90000 was accepted against 100000, but the refund leaves 50000. The snapshot
  // reports this as an error and still calculates; the form refuses even a preview.
  EXPECT_EQ(refusal("910", 1, false).rfind("2026-03. Выбранная база ИП превышает доход за месяц.", 0), 0u);
}

TEST_F(Declarations, UnconfirmedRatesAreAskedBeforeTheExport) {
  // Two cities give two separate rate warnings.
  app.book.write_settings({{"points",
                            {{"Рынок", {{"city", "Шымкент"}, {"street", "Абая"}, {"house", "1"}, {"ugd", "5901"}}},
                             {"Склад", {{"city", "Тараз"}, {"street", "Абая"}, {"house", "2"}, {"ugd", "3101"}}}}}});
  add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
  add({{"kind", "income"}, {"amount", "2000"}, {"date", "2026-02-11"}, {"point", "Склад"}});
  const std::string pattern = "{0} · {1}. Местная ставка не подтверждена. В расчёте использована общая ставка {2}%.";
  // The question lists the cities in alphabetical order, Тараз before Шымкент, although the sale
  // in Шымкент comes first. The closing line says what to do, and the same text serves as the
  // refusal.
  const std::string expected =
      format_message(pattern, "2026", "Тараз", "4") + "\n" + format_message(pattern, "2026", "Шымкент", "4") + "\n" +
      "Укажите ставку и основание в настройках или подтвердите общую ставку для этой декларации.";
  std::string asked;
  // Answering no refuses the export with the very text that was asked.
  EXPECT_EQ(refusal("910", 1, true,
                    [&](const std::string& message) {
                      asked = message;
                      return false;
                    }),
            expected);
  EXPECT_EQ(asked, expected);
  // With no callback the rates count as not confirmed. The preview on the next line does not need
  // the answer.
  EXPECT_EQ(refusal("910", 1, true), expected);
  EXPECT_EQ(refusal("910", 1, false), "<no exception>");

  // The fifth argument asks for a priority declaration, which appears below as PRIORITY.
  const std::string upload =
      app.declaration("910", 2026, 1, true, true, nullptr, [](const std::string&) { return true; });
  const json document = json::parse(upload);
  EXPECT_EQ(document["declarationTypes"], json::array({"PRIORITY"}));
  EXPECT_EQ(document["taxpayerCode"], "900101300123");
  // The type and the points are used for this one document and must not leak into the stored
  // requisites.
  EXPECT_FALSE(app.book.settings()["profile"].contains("declaration_type"));
  EXPECT_FALSE(app.book.settings()["profile"].contains("points"));
}

TEST_F(Declarations, Form200OfAQuarterWithAccruals) {
  const std::int64_t employee = app.write("employee", {{"name", "Асель"}, {"iin", "950505400123"}}).at("id");
  app.write("payroll",
            {{"month", "2026-02"}, {"employee", employee}, {"gross", "300000"}, {"paid_date", "2026-02-27"}});
  // An operation to review inside the quarter, which would refuse form 910 but must not hold up
  // form 200.
  add({{"kind", "unknown"}, {"amount", "10"}, {"date", "2026-02-01"}});
  FormPreview preview;
  EXPECT_NE(app.declaration("200", 2026, 1, false, false, &preview, {}).find("<html"), std::string::npos);
  EXPECT_FALSE(preview.main_table.rows.empty());
}

TEST_F(Declarations, TheMainPointIsOnePlaceOfActivity) {
  // Reads the whole profile and changes one field, so the requisites from SetUp are written back
  // with it.
  json profile = app.book.settings()["profile"];
  profile["point"] = "Магазин на Абая";
  app.book.write_settings({{"profile", profile}});
  // Sales imported before the main point had a name carry none.
  add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}});
  add({{"kind", "income"}, {"amount", "2000"}, {"date", "2026-03-10"}, {"point", "Магазин на Абая"}});
  add({{"kind", "income"}, {"amount", "4000"}, {"date", "2026-03-11"}, {"point", "Рынок"}});
  const auto confirm = [](const std::string&) { return true; };

  const json document = json::parse(app.declaration("910", 2026, 1, true, false, nullptr, confirm));
  const json& places = document["fnoContent"]["application_01"];
  // Three sales but two places, because the unnamed sale and the one naming the main point are
  // joined.
  EXPECT_EQ(places["_3"], 2);
  // A totals row followed by the two places.
  ASSERT_EQ(places["table"].size(), 3u) << places.dump();
  // The proprietor's own requisites, with the income of both kinds of sale.
  for (const auto& [key, value] : {std::pair{"B", "5901"}, {"C", "Шымкент"}, {"D", "Байтурсынова"}, {"E", "12"}}) {
    EXPECT_EQ(places["table"][1][key], value) << key;
  }
  // In whole tenge: 1000 + 2000 = 3000 for the main point, 4000 for Рынок, and 7000 in the totals
  // row.
  EXPECT_EQ(places["table"][1]["H"], 3000);
  EXPECT_EQ(places["table"][2]["H"], 4000);
  EXPECT_EQ(places["table"][0]["H"], 7000);

  FormPreview preview;
  app.declaration("910", 2026, 1, false, false, &preview, {});
  ASSERT_EQ(preview.sheets.size(), 2u);
  // The preview's sheet has no totals row, so its index 0 is the main point, unlike in the
  // exported table.
  ASSERT_EQ(preview.sheets[1].rows.size(), 2u);
  EXPECT_EQ(preview.sheets[1].rows[0][0], "Основное место");
  EXPECT_EQ(preview.sheets[1].rows[0][1], group_thousands(3000));
  EXPECT_EQ(preview.sheets[1].rows[1][0], "Рынок");
}

// A form made without a setting the user gave would show figures other than
// theirs: a damaged setting the figures rest on refuses it, by name. The
// reasons of the rates and a key of another program do not.
TEST_F(Declarations, ADamagedSettingTheFiguresRestOnRefusesTheForm) {
  const std::int64_t employee = app.write("employee", {{"name", "Асель"}, {"iin", "950505400123"}}).at("id");
  app.write("payroll", {{"month", "2026-02"}, {"employee", employee}, {"gross", "300000"}, {"paid_date", "2026-02-27"}});
  // One value is broken JSON and one is valid JSON of the wrong type, to show that neither kind of
  // damage matters for these keys.
  testing::edit_book(folder.path(), "INSERT INTO settings VALUES('rate_reasons','{'),('point_rate_reasons','[]'),"
                                    "('other','{')");
  EXPECT_EQ(refusal("910", 1, false), "<no exception>");
  EXPECT_EQ(refusal("200", 1, false), "<no exception>");
  // The profile comes last because each pass deletes the key it damaged, so the requisites stay in
  // place for the other keys.
  for (const char* key : {"owner", "overrides", "point_rates", "points", "profile"}) {
    // The number 1e999 is too large for a double, so the value cannot be read. OR REPLACE covers
    // keys that already have a row as well as those that do not.
    testing::edit_book(folder.path(), std::string("INSERT OR REPLACE INTO settings VALUES('") + key + "','1e999')");
    const std::string refused = refusal("910", 1, false);
    EXPECT_EQ(refused.rfind(std::string("Настройка «") + key + "» (", 0), 0u) << refused;
    // Form 200 gives the same text as form 910, and for an export as well as a preview.
    EXPECT_EQ(refusal("200", 1, true), refused);
    // Clears the damage, so the next pass can name only its own key.
    testing::edit_book(folder.path(), std::string("DELETE FROM settings WHERE id='") + key + "'");
  }
}

// A damaged record refuses every form with its name, in the interface language.
TEST_F(Declarations, ADamagedRecordRefusesTheFormsByName) {
  const std::int64_t employee = app.write("employee", {{"name", "Асель"}, {"iin", "950505400123"}}).at("id");
  app.write("payroll", {{"month", "2026-02"}, {"employee", employee}, {"gross", "300000"}, {"paid_date", "2026-02-27"}});
  add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-02-10"}, {"point", "Рынок"}});
  const testing::LanguageScope english(2);
  // Each damaged in turn.
  testing::edit_book(folder.path(), "UPDATE operations SET payload='[]'");
  EXPECT_EQ(refusal("910", 1, false).rfind("The record of transaction No. 1 (table operations)", 0), 0u);
  // The operation stays damaged from the step before, so form 910 naming the accrual below shows
  // that payroll damage is reported ahead of it.
  testing::edit_book(folder.path(), "UPDATE payroll SET payload='{\"gross\":1e999}'");
  const std::string accrual =
      "The accrual of employee No. 1 for 2026-02 (table payroll) in the database is damaged and cannot be read. "
      "Correct it in the program that changed it, or restore the database from a backup copy.";
  EXPECT_EQ(refusal("200", 1, false), accrual);
  EXPECT_EQ(refusal("910", 1, true), accrual);
  // The accrual becomes a readable object again, which leaves the card, now a bare JSON string, as
  // the one to be named.
  testing::edit_book(folder.path(), "UPDATE payroll SET payload='{}';UPDATE employees SET payload='\"Асель\"'");
  EXPECT_EQ(refusal("200", 1, true).rfind("The card of employee No. 1 (table employees)", 0), 0u);
}

}  // namespace
}  // namespace soleprop
