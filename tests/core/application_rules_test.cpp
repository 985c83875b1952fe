/*
 * Checks how the rules of a date and the rate of a sales point are chosen from the installed
 * rules, the book's settings and manual values. The settings are passed in as JSON rather than
 * stored, so each test states its whole input. RuleProviders answers from the rules it was built
 * with and gathers warnings as rates are asked for, so the order of calls within a test matters.
 */
#include "core/application_rules.h"

#include <gtest/gtest.h>

#include "application_fixture.h"
#include "core/messages.h"

namespace soleprop {
namespace {

class ApplicationRules : public ::testing::Test {
 protected:
  testing::BookFolder folder;
  // Declared after the folder, so the application opens a prepared book and is destroyed before
  // its folder is.
  Application app{folder.path()};
};

const char* const warning_pattern =
    "{0} · {1}. Местная ставка не подтверждена. В расчёте использована общая ставка {2}%.";

TEST_F(ApplicationRules, RulesOfADateTakeTheCityAndTheManualValuesOfItsYear) {
  const json settings = {{"profile", {{"city", "г. Астана"}}}, {"overrides", {{"2026", {{"mrp", "5000"}}}}}};
  const json rules = rules_for(app, "2026-03-01", settings);
  EXPECT_EQ(rules["snr"], "3");
  // The manual value is the text "5000" in the settings and comes out as a number.
  EXPECT_EQ(rules["mrp"], 5000);
  EXPECT_EQ(rules_for(app, "2026-03-01", json::object())["snr"], "4");
  EXPECT_EQ(testing::thrown_text<std::invalid_argument>([&] { rules_for(app, "2025-12-31", settings); }),
            "Нет проверенных правил на 2025 год. Добавьте пакет для этого периода.");
}

TEST_F(ApplicationRules, OneReadingOfTheRulesCacheServesTheWholeCalculation) {
  const InstalledRules before = installed_rules(app);
  RuleProviders providers(before, json::object());
  EXPECT_EQ(providers.date_rules("2026-02-01")["mrp"], 4325);
  // A check that lands during the calculation is seen by the next one; every
  // date of this one keeps the rules it started with.
  testing::write_file(folder.path() / "rules-cache.json", R"({"public": {"2026": {"mrp": 5000}}})");
  EXPECT_EQ(providers.date_rules("2026-02-01")["mrp"], 4325);
  // A date not asked for before, so its answer cannot come from an earlier result for the same
  // date.
  EXPECT_EQ(providers.date_rules("2026-02-02")["mrp"], 4325);
  const InstalledRules after = installed_rules(app);
  EXPECT_EQ(RuleProviders(after, json::object()).date_rules("2026-02-01")["mrp"], 5000);
}

TEST_F(ApplicationRules, PointRatesAndTheirWarnings) {
  const json settings = {
      {"profile", {{"city", "Шымкент"}}},
      {"points", {{"Центр", {{"city", "Астана"}}}, {"Рынок", {{"city", ""}}}}},
      {"point_rates", {{"2026", {{"Склад", "3.00"}, {"Пусто", nullptr}}}}},
  };
  const InstalledRules installed = installed_rules(app);
  RuleProviders providers(installed, settings);
  EXPECT_EQ(providers.point_rate("Склад", "2026-04-01"), "3.00");
  EXPECT_EQ(providers.point_rate("Центр", "2026-04-01"), "3");
  // Neither a manual rate nor a rate found by the point's own city leaves a warning.
  EXPECT_EQ(providers.rate_warnings(), json::array());
  EXPECT_EQ(providers.point_rate("Рынок", "2026-04-01"), "4");
  EXPECT_EQ(providers.point_rate("Пусто", "2026-04-02"), "4");
  EXPECT_EQ(providers.point_rate("Нет такой", "2026-05-02"), "4");
  // An empty city, a null rate and an unknown point all fall back to the profile's city. The three
  // share year, city and rate, so they leave one warning, not three.
  EXPECT_EQ(providers.rate_warnings(), json::array({format_message(warning_pattern, "2026", "Шымкент", "4")}));
  EXPECT_EQ(providers.date_provider()("2026-04-01")["snr"], "4");
  EXPECT_EQ(providers.point_provider()("Склад", "2026-01-01"), "3.00");

  const testing::LanguageScope english(2);
  RuleProviders nowhere(installed, json::object());
  EXPECT_EQ(nowhere.point_rate("", "2026-01-10"), "4");
  EXPECT_EQ(nowhere.rate_warnings(),
            json::array({format_message(warning_pattern, "2026", translate("Место не указано"), "4")}));
  // Without this, the comparison above would also pass if both sides had stayed in Russian.
  EXPECT_NE(nowhere.rate_warnings()[0].get<std::string>().find("Local rate"), std::string::npos);
}

// The manual "snr" of the year applies to a point that has no rate or city of its own.
TEST_F(ApplicationRules, ManualRateOfTheYearNeedsNoWarning) {
  const json settings = {{"overrides", {{"2026", {{"snr", "3.5"}}}}}};
  const InstalledRules installed = installed_rules(app);
  RuleProviders providers(installed, settings);
  EXPECT_EQ(providers.point_rate("Рынок", "2026-06-30"), "3.5");
  EXPECT_EQ(providers.rate_warnings(), json::array());
}

}  // namespace
}  // namespace soleprop
