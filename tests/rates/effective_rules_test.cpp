#include "rates/effective_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/text_functions.h"
#include "rates/builtin_rules.h"
#include "rates/rules_cache.h"
#include "rates/rules_validation.h"
#include "tax/money_parsing.h"
#include "rates_fixtures.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

class EffectiveRules : public ::testing::Test {
 protected:
  std::filesystem::path cache_file() const { return folder_.path() / "rules-cache.json"; }
  void write_cache(const json& cache) const { testing::write_file(cache_file(), cache.dump(2)); }
  json rules(const char* date, const json& overrides = nullptr, const char* city = "") const {
    return effective_rules(date, cache_file(), overrides, city);
  }

 private:
  testing::TemporaryFolder folder_;
};

TEST_F(EffectiveRules, BuiltInRulesWithoutCache) {
  const json result = rules("2026-03-15");
  for (const auto& [key, value] : default_rates.items()) EXPECT_EQ(result[key], value) << key;
  EXPECT_EQ(result.size(), 33u + 6u);
  EXPECT_EQ(result["version"], "РК-2026.11.29");
  EXPECT_EQ(result["valid_from"], "2026-01-01");
  EXPECT_EQ(result["valid_to"], "2026-12-31");
  EXPECT_EQ(result["sources"].size(), 11u);
  EXPECT_EQ(result["manual_keys"], json::array());
  EXPECT_EQ(result["local_applied"], false);
}

TEST_F(EffectiveRules, CityLocalRates) {
  const std::pair<const char*, const char*> local[] = {
      {"г. Кызылорда", "2"}, {"Кызылорда", "2"}, {"Қызылорда қаласы", "2"}, {"  kyzylorda \t", "2"},
      {"Г. Астана", "3"},    {"город Астана", "3"}, {"ASTANA", "3"},
  };
  for (const auto& [city, snr] : local) {
    const json result = rules("2026-03-15", nullptr, city);
    EXPECT_EQ(result["snr"], snr) << city;
    EXPECT_EQ(result["local_applied"], true) << city;
  }
  const json almaty = rules("2026-03-15", nullptr, "Алматы");
  EXPECT_EQ(almaty["snr"], "4");
  EXPECT_EQ(almaty["local_applied"], false);
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-03-15", nullptr, "\xC3\x28"); }),
            "Текст должен быть в UTF-8.");
}

TEST_F(EffectiveRules, DatesWithoutRules) {
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2027-01-10"); }),
            "Нет проверенных правил на 2027 год. Добавьте пакет для этого периода.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-02-30"); }), "Дата должна быть в формате ГГГГ-ММ-ДД.");
}

TEST_F(EffectiveRules, PackageOfAnotherVersion) {
  json package = testing::sample_package();
  for (const auto key : optional_rate_keys) package["periods"][0]["rates"].erase(std::string(key));
  write_cache({{"package", package}, {"public", {{"2026", {{"snr", "3"}, {"opv", "11"}}}}}});

  // Inside the package's period its rates hold as they are: no public values,
  // no built-in local rates; the optional keys of 2026 come from the built-in set.
  const json inside = rules("2026-03-15", nullptr, "Астана");
  EXPECT_EQ(inside["mrp"], 4000);
  EXPECT_EQ(inside["snr"], "4");
  EXPECT_EQ(inside["opv"], "10");
  EXPECT_EQ(inside["local_applied"], false);
  EXPECT_EQ(inside["disability_3_year_mrp"], 882);
  EXPECT_EQ(inside["version"], "Тест-1");
  EXPECT_EQ(inside["valid_to"], "2026-06-30");

  // After it the built-in rules hold, with the public values.
  const json after = rules("2026-07-01");
  EXPECT_EQ(after["mrp"], 4325);
  EXPECT_EQ(after["snr"], "3");
  EXPECT_EQ(after["opv"], "11");
  EXPECT_EQ(after["version"], "РК-2026.11.29");
}

TEST_F(EffectiveRules, PackageOfTheBuiltInVersion) {
  json package = testing::sample_package();
  package["version"] = "РК-2026.11.29";
  package["periods"][0]["local_rates"] = {{"Шымкент", "3"}, {"Астана", "2.5"}};
  write_cache({{"package", package}, {"public", {{"2026", {{"opv", "11"}}}}}});
  const std::pair<const char*, const char*> cities[] = {{"Шымкент", "3"}, {"Астана", "2.5"}, {"Кызылорда", "2"}};
  for (const auto& [city, snr] : cities) {
    const json result = rules("2026-03-15", nullptr, city);
    EXPECT_EQ(result["snr"], snr) << city;
    EXPECT_EQ(result["mrp"], 4000);
    EXPECT_EQ(result["opv"], "11");
  }
}

TEST_F(EffectiveRules, DamagedPackageCountsAsNone) {
  json package = testing::sample_package();
  package["periods"][0]["rates"]["snr"] = "9";
  write_cache({{"package", package}});
  EXPECT_EQ(rules("2026-03-15")["mrp"], 4325);
  testing::write_file(cache_file(), "{\"package\": ");
  EXPECT_EQ(rules("2026-03-15")["version"], "РК-2026.11.29");
}

TEST_F(EffectiveRules, PublicValues) {
  write_cache({{"public",
                {{"2026", {{"snr", "3"}, {"opv", "10,5"}, {"vosms", "abc"}, {"bonus", "1"}, {"astana", "2.5"}}},
                 {"2027", {{"mrp", 5000}}}}}});
  const json plain = rules("2026-03-15");
  EXPECT_EQ(plain["snr"], "3");
  EXPECT_EQ(plain["opv"], "10.5");
  EXPECT_EQ(plain["vosms"], "2");
  EXPECT_FALSE(plain.contains("bonus"));
  EXPECT_EQ(rules("2026-03-15", nullptr, "Кызылорда")["snr"], "2");
  EXPECT_EQ(rules("2026-03-15", nullptr, "Астана")["snr"], "2.5");
  const json manual = rules("2026-03-15", {{"snr", "5"}}, "Кызылорда");
  EXPECT_EQ(manual["snr"], "5");
  EXPECT_EQ(manual["local_applied"], true);
}

// A misread page value that passes its own check but breaks the set (a cap of
// 0, a yearly deduction below the monthly one) must not feed the calculations,
// nor make a later manual value fail the whole year.
TEST_F(EffectiveRules, PublicValuesThatBreakTheSetAreNotUsed) {
  const json broken[] = {{{"oosms_max_mzp", 0}, {"opv", "11"}}, {{"deduction_year_mrp", 10}, {"opv", "11"}}};
  for (const json& values : broken) {
    SCOPED_TRACE(values.dump());
    write_cache({{"public", {{"2026", values}}}});
    const json result = rules("2026-03-15");
    EXPECT_EQ(result["oosms_max_mzp"], 40);
    EXPECT_EQ(result["deduction_year_mrp"], 360);
    EXPECT_EQ(result["opv"], "10");
    EXPECT_EQ(rules("2026-03-15", {{"snr", "3"}})["snr"], "3");
  }
}

TEST_F(EffectiveRules, ManualOverrides) {
  for (const json& unset : {json(nullptr), json{{"snr", ""}}, json{{"snr", "  "}}, json{{"snr", nullptr}}}) {
    const json result = rules("2026-03-15", unset);
    EXPECT_EQ(result["snr"], "4") << unset.dump();
    EXPECT_EQ(result["manual_keys"], json::array()) << unset.dump();
  }
  const json both = rules("2026-03-15", {{"snr", "5"}, {"iit", 12}});
  EXPECT_EQ(both["snr"], "5");
  EXPECT_EQ(both["iit"], "12");
  EXPECT_EQ(both["manual_keys"], json::array({"iit", "snr"}));

  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-03-15", {{"bonus", "1"}}); }),
            "Неизвестный параметр расчёта.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-03-15", json::array({"snr"})); }),
            "Некорректный перечень ручных ставок.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-03-15", {{"snr", "7"}}); }),
            "Некорректное значение: ИПН по СНР, %.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { rules("2026-03-15", {{"deduction_year_mrp", "10"}}); }),
            "Некорректные порог ИПН и предельные суммы вычета.");
}

// The rules document of a cache worked out the plain way: the package checked,
// or the built-in rules.
json plain_document(const json& cache) {
  if (!cache.contains("package")) return default_rules;
  try {
    return validate_package(cache["package"]);
  } catch (const std::exception&) {
    return default_rules;
  }
}

// The rules of a date worked out the plain way, from the cache and its
// document, with whole copies of the local rates: what one reading shared by a
// whole calculation must give, date by date.
json plain_rules(std::string_view date, const json& cache, json document, const json& overrides,
                 std::string_view city) {
  parse_date(date);
  const json* period = rule_period(document, date);
  bool builtin = true;
  if (period != nullptr && document["version"] != default_rules["version"]) {
    builtin = false;
  } else if (period == nullptr) {
    document = default_rules;
    period = rule_period(document, date);
  }
  const std::string year(date.substr(0, 4));
  if (period == nullptr) fail(format_message("Нет проверенных правил на {0} год. Добавьте пакет для этого периода.", year));
  json rates = json_member(*period, "rates");
  if (date.starts_with("2026-")) {
    for (const std::string_view key : optional_rate_keys) {
      if (!rates.contains(key)) rates[std::string(key)] = default_rates.at(std::string(key));
    }
  }
  json local = json_value(*period, "local_rates", json::object());
  if (builtin) {
    if (const json* own = rule_period(default_rules, date); own != nullptr) {
      for (const auto& [key, value] : json_member(*own, "local_rates").items()) {
        if (!local.contains(key)) local[key] = value;
      }
    }
    const json none = json::object();
    const json& found = json_member(json_member(cache, "public"), year);
    const json& values = found.is_object() ? found : none;
    json merged = rates;
    bool changed = false;
    for (const auto& [key, value] : values.items()) {
      try {
        if (key == "kyzylorda" || key == "astana") {
          local[key] = check_rate_value("snr", value);
        } else if (is_rate_key(key)) {
          merged[key] = check_rate_value(key, value);
          changed = true;
        }
      } catch (const std::exception&) {
      }
    }
    if (changed) {
      try {
        rates = validate_rates(merged);
      } catch (const std::exception&) {
      }
    }
  }
  const std::string key = normalize_city(city);
  const bool applied = local.contains(key);
  if (applied) rates["snr"] = local[key];
  json manual = json::array();
  if (!overrides.is_null()) {
    if (!overrides.is_object()) fail("Некорректный перечень ручных ставок.");
    for (const auto& [name, value] : overrides.items()) {
      if (value.is_null() || (value.is_string() && trim(value.get<std::string>()).empty())) continue;
      rates[name] = check_rate_value(name, value);
      manual.push_back(name);
    }
  }
  if (!manual.empty()) rates = validate_rates(rates);
  rates["version"] = document["version"];
  rates["valid_from"] = (*period)["from"];
  rates["valid_to"] = (*period)["to"];
  rates["sources"] = (*period)["sources"];
  rates["manual_keys"] = manual;
  rates["local_applied"] = applied;
  return rates;
}

// The record's text, or the failure's message.
std::string outcome(const std::function<json()>& resolve) {
  try {
    return resolve().dump();
  } catch (const std::exception& error) {
    return std::string("failure: ") + error.what();
  }
}

// Dates of two years, a spread of cities and manual values, one reading of the
// cache for all of them: each record (or failure) is the same, byte for byte,
// as the one worked out the plain way, and as one read from the file anew.
TEST_F(EffectiveRules, OneReadingGivesWhatEveryDateReadsAgain) {
  json other = testing::sample_package();
  other["periods"][0]["local_rates"] = {{"Шымкент", "3"}, {"г. Астана", "2.5"}};
  json second = other["periods"][0];
  second["from"] = "2027-02-01";
  second["to"] = "2027-11-30";
  other["periods"].push_back(second);
  json same_version = other;
  same_version["version"] = "РК-2026.11.29";
  const json public_values = {{"2026", {{"snr", "3"}, {"opv", "11"}, {"astana", "2.5"}, {"kyzylorda", "9"}}},
                              {"2027", {{"mrp", 5000}, {"kyzylorda", "3"}}}};
  json damaged = other;
  damaged["periods"][0]["rates"]["snr"] = "9";
  const json caches[] = {json::object(),
                         {{"public", public_values}},
                         {{"package", other}, {"public", public_values}},
                         {{"package", same_version}, {"public", public_values}},
                         {{"package", damaged}, {"public", public_values}},
                         {{"package", same_version}, {"public", "broken"}}};
  const char* const cities[] = {"", "Астана", "Кызылорда", "Шымкент"};
  const json overrides[] = {nullptr, json{{"mrp", "5000"}, {"snr", "5"}}, json{{"snr", " "}}, json{{"snr", "7"}}};
  std::vector<std::string> dates = {"2025-12-31", "2026-02-30", "2026-1-01"};
  for (const char* edge : {"2026-01-01", "2026-06-30", "2026-07-01", "2026-12-31", "2027-01-31", "2027-02-01",
                           "2027-11-30", "2027-12-01"}) {
    dates.push_back(edge);
  }
  for (std::int32_t day = day_number("2026-01-05"); day <= day_number("2027-12-31"); day += 61) {
    dates.push_back(date_text(day));
  }
  for (const json& cache : caches) {
    write_cache(cache);
    const InstalledRules installed = read_installed_rules(cache_file());
    const json document = plain_document(cache);
    for (const char* city : cities) {
      for (const json& manual : overrides) {
        // Dates of one key have one record: the first date's of each key.
        std::map<RulesKey, std::string> of_key;
        for (const std::string& date : dates) {
          const std::string once = outcome([&] { return effective_rules(date, installed, manual, city); });
          const std::string plain = outcome([&] { return plain_rules(date, cache, document, manual, city); });
          ASSERT_EQ(once, plain) << cache.dump() << " " << city << " " << manual.dump() << " " << date;
          const std::string keyed = outcome([&] {
            rules_key(date, installed);
            return json();
          });
          if (keyed != "null") {
            EXPECT_EQ(keyed, once) << date;  // a date that is none fails alike
            continue;
          }
          const auto [first, added] = of_key.emplace(rules_key(date, installed), once);
          ASSERT_EQ(first->second, once) << cache.dump() << " " << city << " " << manual.dump() << " " << date;
        }
        EXPECT_GE(of_key.size(), 3u);
      }
    }
    EXPECT_EQ(outcome([&] { return effective_rules("2026-04-02", cache_file(), nullptr, "Астана"); }),
              outcome([&] { return effective_rules("2026-04-02", installed, nullptr, "Астана"); }));
  }
}

TEST(RulePeriod, FirstPeriodCoveringTheDate) {
  const json document = {{"periods", json::array({{{"from", "2026-01-01"}, {"to", "2026-06-30"}},
                                                  {{"from", "2026-07-01"}, {"to", "2026-12-31"}}})}};
  EXPECT_EQ(rule_period(document, "2026-06-30"), &document["periods"][0]);
  EXPECT_EQ(rule_period(document, "2026-07-01"), &document["periods"][1]);
  EXPECT_EQ(rule_period(document, "2027-01-01"), nullptr);
  EXPECT_EQ(rule_period(json::array(), "2026-01-01"), nullptr);
}

TEST(NormalizeCity, PrefixesSuffixAndWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"г.Кызылорда", "kyzylorda"},
      {"qyzylorda", "kyzylorda"},
      {"Қала Астана", "astana"},
      {"г Шымкент", "шымкент"},
      {"г. г. Шымкент", "г. шымкент"},
      {"Усть-Каменогорск\xC2\xA0\t  қаласы", "усть-каменогорск"},
      {"Нур \t Султан", "нур султан"},
      {" қаласы", "қаласы"},
      {"", ""},
  };
  for (const auto& [city, key] : cases) EXPECT_EQ(normalize_city(city), key) << city;
}

}  // namespace
}  // namespace soleprop
