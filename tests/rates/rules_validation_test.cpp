#include "rates/rules_validation.h"

#include <gtest/gtest.h>

#include "rates/builtin_rules.h"
#include "rates_fixtures.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

std::string invalid(const char* label) { return std::string("Некорректное значение: ") + label + "."; }

TEST(CheckRateValue, NormalisesOrRefuses) {
  struct Case {
    const char* key;
    json value;
    json expected;       // null when refused
    std::string error;  // the refusal
  };
  const Case cases[] = {
      {"snr", "4", "4", ""},
      {"opvr", "3,50", "3.5", ""},
      {"opvr", 3.5, "3.5", ""},
      {"opv", 10, "10", ""},
      {"ep", 100, "100", ""},
      {"so", "-0", "0", ""},
      {"owner_vosms_mzp", " 1.4 ", "1.4", ""},
      {"mrp", "4325", 4325, ""},
      {"so_max_mzp", 7.0, 7, ""},
      {"opv", 0, "0", ""},
      {"iit_threshold_mrp", 0, 0, ""},
      {"snr", "1,5", nullptr, invalid("ИПН по СНР, %")},
      {"snr", 7, nullptr, invalid("ИПН по СНР, %")},
      {"snr", 0, nullptr, invalid("ИПН по СНР, %")},
      {"mrp", 0, nullptr, invalid("МРП, ₸")},
      {"mzp", 0, nullptr, invalid("МЗП, ₸")},
      {"disability_3_year_mrp", 0, nullptr, invalid("Социальный вычет при III группе за год, МРП")},
      {"mrp", 12.5, nullptr, invalid("МРП, ₸")},
      {"mrp", 10'000'001, nullptr, invalid("МРП, ₸")},
      {"mrp", "4 325", nullptr, invalid("МРП, ₸")},
      {"mrp", true, nullptr, invalid("МРП, ₸")},
      {"ep", "100.5", nullptr, invalid("Единый платёж, %")},
      {"ep", "-1", nullptr, invalid("Единый платёж, %")},
      {"ep", "1e-70", nullptr, "Слишком высокая точность значения."},
      {"MRP", 4325, nullptr, "Неизвестный параметр расчёта."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
    if (c.expected.is_null()) {
      EXPECT_EQ(thrown_text<std::invalid_argument>([&] { check_rate_value(c.key, c.value); }), c.error);
    } else {
      const json result = check_rate_value(c.key, c.value);
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(result.type(), c.expected.type());
    }
  }
}

TEST(CheckRateValue, NamesTheLabelInTheThreadsLanguage) {
  testing::LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { check_rate_value("snr", 9); }),
            "Invalid value: Income tax under the special tax regime, %.");
}

TEST(ValidateRates, BuiltInSetAndCompleteness) {
  EXPECT_EQ(validate_rates(default_rates), default_rates);
  json without_optional = default_rates;
  for (const auto key : optional_rate_keys) without_optional.erase(std::string(key));
  EXPECT_EQ(validate_rates(without_optional).size(), 31u);

  json missing = default_rates;
  missing.erase("oppv");
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { validate_rates(missing); }),
            "Пакет должен содержать полный набор расчётных параметров.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { validate_rates(json::array()); }),
            "Пакет должен содержать полный набор расчётных параметров.");
  json extra = default_rates;
  extra["bonus"] = "1";
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { validate_rates(extra); }), "Неизвестный параметр расчёта.");
}

TEST(ValidateRates, CapsRelationsAndShares) {
  struct Case {
    json changes;
    std::string error;  // empty: accepted
  };
  const std::string caps = "Некорректная граница базы социальных платежей.";
  const std::string deductions = "Некорректные порог ИПН и предельные суммы вычета.";
  const std::string disability =
      "Предел социального вычета для I и II групп должен быть не ниже предела для III группы.";
  const std::string limits = "Некорректное сочетание лимитов СНР и налогового учёта.";
  const std::string shares = "Доли единого платежа в сумме должны составлять 100%.";
  const Case cases[] = {
      {{{"so_max_mzp", 0}}, caps},
      {{{"opv_max_mzp", 501}}, caps},
      {{{"opv_max_mzp", 500}, {"so_max_mzp", 1}}, ""},
      {{{"iit_threshold_mrp", 0}}, deductions},
      {{{"deduction_year_mrp", 29}}, deductions},
      {{{"deduction_year_mrp", 30}}, ""},
      {{{"disability_12_year_mrp", 881}}, disability},
      {{{"snr_payroll_threshold_mrp", 0}}, limits},
      {{{"snr_payroll_threshold_mrp", 135001}}, limits},
      {{{"bookkeeping_limit_mrp", 600001}}, limits},
      {{{"ep_share_iit", "7.29"}}, shares},
      {{{"ep_share_iit", "7.2999995"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    json rates = default_rates;
    rates.update(c.changes);
    if (c.error.empty()) {
      EXPECT_NO_THROW(validate_rates(rates));
    } else {
      EXPECT_EQ(thrown_text<std::invalid_argument>([&] { validate_rates(rates); }), c.error);
    }
  }
}

json period(const char* from, const char* to) {
  json result = testing::sample_package()["periods"][0];
  result["from"] = from;
  result["to"] = to;
  return result;
}

TEST(ValidatePackage, NormalisedForm) {
  json package = testing::sample_package();
  package["version"] = "  Тест-1\t";
  package["comment"] = "dropped";
  json second = period("2026-07-01", "2026-12-31");
  second["local_rates"] = {{"Г. Астана", 3.5}, {"Шымкент", "3"}};
  second["rates"]["opvr"] = 3.5;
  second["note"] = "dropped";
  package["periods"] = json::array({second, period("2026-01-01", "2026-06-30")});

  const json result = validate_package(package);
  EXPECT_EQ(result.size(), 4u);
  EXPECT_EQ(result["version"], "Тест-1");
  EXPECT_EQ(result["published_on"], "2026-02-01");
  ASSERT_EQ(result["periods"].size(), 2u);
  EXPECT_EQ(result["periods"][0]["from"], "2026-01-01");
  EXPECT_EQ(result["periods"][0]["local_rates"], json::object());
  const json& later = result["periods"][1];
  EXPECT_EQ(later.size(), 5u);
  EXPECT_EQ(later["local_rates"], json({{"astana", "3.5"}, {"шымкент", "3"}}));
  EXPECT_EQ(later["rates"]["opvr"], "3.5");
  EXPECT_EQ(later["sources"], json::array({"https://example.kz/act"}));
  // A normalised package passes again unchanged.
  EXPECT_EQ(validate_package(result), result);
}

TEST(ValidatePackage, Refusals) {
  struct Case {
    std::function<void(json&)> change;
    std::string error;
  };
  const std::string schema = "Неподдерживаемая версия формата пакета ставок.";
  const std::string version = "В пакете отсутствует номер версии.";
  const std::string periods = "В пакете нет действующих периодов.";
  const std::string year = "Период пакета должен находиться в пределах одного года с 2026 года.";
  const std::string sources = "Для каждого периода требуются ссылки на источники.";
  const std::string address = "Для обновления укажите адрес HTTPS без имени пользователя и пароля.";
  const std::string local = "Некорректный словарь местных ставок.";
  const std::string territory = "Некорректное или повторяющееся название территории.";
  const std::string date = "Дата должна быть в формате ГГГГ-ММ-ДД.";
  const auto first = [](json& p) -> json& { return p["periods"][0]; };
  const auto local_rates = [](int count) {
    json rates = json::object();
    for (int i = 0; i < count; ++i) rates["city " + std::to_string(i)] = "3";
    return rates;
  };
  const Case cases[] = {
      {[](json& p) { p["schema"] = 1.0; }, schema},
      {[](json& p) { p["schema"] = "1"; }, schema},
      {[](json& p) { p.erase("schema"); }, schema},
      {[](json& p) { p = json::array(); }, schema},
      {[](json& p) { p["version"] = " \t "; }, version},
      {[](json& p) { p["version"] = std::string(81, 'v'); }, version},
      {[](json& p) { p["version"] = " " + std::string(80, 'v') + " "; }, ""},
      {[](json& p) { p["published_on"] = "2026-02-30"; }, date},
      {[](json& p) { p["periods"] = json::array(); }, periods},
      {[](json& p) { p["periods"] = json::object(); }, periods},
      {[&](json& p) { first(p)["to"] = "2026-13-01"; }, date},
      {[&](json& p) { first(p) = "2026"; }, date},
      {[](json& p) { p["periods"] = json::array({period("2025-12-01", "2026-01-31")}); }, year},
      {[](json& p) { p["periods"] = json::array({period("2026-03-01", "2026-02-01")}); }, year},
      {[](json& p) { p["periods"] = json::array({period("2027-01-01", "2027-12-31")}); }, ""},
      {[&](json& p) { first(p)["sources"] = json::array(); }, sources},
      {[&](json& p) { first(p)["sources"] = json::array({42}); }, "Некорректная ссылка на источник."},
      {[&](json& p) { first(p)["sources"] = json::array({"http://example.kz/act"}); }, address},
      {[&](json& p) { first(p)["sources"] = json::array({"https://user:secret@example.kz/"}); }, address},
      {[&](json& p) { first(p)["sources"] = json(std::vector<std::string>(40, "https://a.kz/")); }, ""},
      {[&](json& p) { first(p)["sources"] = json(std::vector<std::string>(41, "https://a.kz/")); }, sources},
      {[&](json& p) { first(p)["local_rates"] = nullptr; }, ""},
      {[&](json& p) { first(p)["local_rates"] = json::array(); }, local},
      {[&](json& p) { first(p)["local_rates"] = local_rates(250); }, ""},
      {[&](json& p) { first(p)["local_rates"] = local_rates(251); }, local},
      {[&](json& p) { first(p)["local_rates"] = {{"Астана", "3"}, {"город астана", "3"}}; }, territory},
      {[&](json& p) { first(p)["local_rates"] = {{" ", "3"}}; }, territory},
      {[&](json& p) { first(p)["local_rates"] = {{std::string(121, 'a'), "3"}}; }, territory},
      {[&](json& p) { first(p)["local_rates"] = {{"Астана", 7}}; }, invalid("ИПН по СНР, %")},
      {[&](json& p) { first(p)["rates"].erase("mrp"); }, "Пакет должен содержать полный набор расчётных параметров."},
      {[](json& p) { p["periods"] = json::array({period("2026-01-01", "2026-06-30"), period("2026-06-30", "2026-12-31")}); },
       "Периоды пакета пересекаются."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    json package = testing::sample_package();
    cases[i].change(package);
    if (cases[i].error.empty()) {
      EXPECT_NO_THROW(validate_package(package));
    } else {
      EXPECT_EQ(thrown_text<std::invalid_argument>([&] { validate_package(package); }), cases[i].error);
    }
  }
}

TEST(ValidatePackage, PeriodCountLimit) {
  const auto package_of = [](int count) {
    json package = testing::sample_package();
    package["periods"] = json::array();
    for (int i = 0; i < count; ++i) {
      const std::string year = std::to_string(2026 + i);
      package["periods"].push_back(period((year + "-01-01").c_str(), (year + "-12-31").c_str()));
    }
    return package;
  };
  EXPECT_EQ(validate_package(package_of(48))["periods"].size(), 48u);
  EXPECT_EQ(thrown_text<std::invalid_argument>([&] { validate_package(package_of(49)); }),
            "В пакете нет действующих периодов.");
}

}  // namespace
}  // namespace soleprop
