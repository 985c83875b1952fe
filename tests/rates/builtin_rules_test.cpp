#include "rates/builtin_rules.h"

#include <gtest/gtest.h>

#include "tax/calculation_defaults.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

TEST(BuiltinRules, RatesKindsAndLabels) {
  EXPECT_EQ(default_rates.size(), 33u);
  EXPECT_EQ(rate_labels.size(), 33u);
  EXPECT_EQ(rate_labels.begin().key(), "bookkeeping_limit_mrp");
  EXPECT_EQ(std::prev(rate_labels.end()).key(), "vosms_max_mzp");
  EXPECT_EQ(&get_rate_labels(), &rate_labels);
  int integer_keys = 0;
  for (const auto& [key, value] : default_rates.items()) {
    EXPECT_TRUE(value.is_number_integer() || value.is_string()) << key;
    if (value.is_number_integer()) ++integer_keys;
    EXPECT_TRUE(rate_labels.contains(key)) << key;
    const std::string label = rate_labels[key];
    const bool unit = label.ends_with(", %") || label.ends_with(", ₸") || label.ends_with(", МРП") ||
                      label.ends_with(", МЗП");
    EXPECT_TRUE(unit) << label;
  }
  EXPECT_EQ(integer_keys, 15);
  EXPECT_TRUE(is_integer_rate("so_max_mzp"));
  EXPECT_FALSE(is_integer_rate("owner_vosms_mzp"));
  EXPECT_FALSE(is_rate_key("MRP"));
  // The six shares of the unified payment make exactly 100 %.
  std::uint64_t shares = 0;
  for (const char* key : {"ep_share_iit", "ep_share_opv", "ep_share_opvr", "ep_share_so", "ep_share_vosms",
                          "ep_share_oosms"}) {
    shares += parse_percent(default_rates[key]);
  }
  EXPECT_EQ(shares, 100000000u);
}

TEST(BuiltinRules, OnePeriodOf2026) {
  EXPECT_EQ(default_rules["schema"], 1);
  const std::string version = default_rules["version"];
  EXPECT_EQ(version, "РК-2026.11.29");
  EXPECT_EQ(version.size(), 15u);
  ASSERT_EQ(default_rules["periods"].size(), 1u);
  const json& period = default_rules["periods"][0];
  EXPECT_EQ(period["from"], "2026-01-01");
  EXPECT_EQ(period["to"], "2026-12-31");
  EXPECT_EQ(period["rates"], default_rates);
  EXPECT_EQ(period["sources"].size(), 11u);
  for (const auto& source : period["sources"]) EXPECT_TRUE(source.get<std::string>().starts_with("https://"));
  EXPECT_EQ(period["local_rates"], json({{"kyzylorda", "2"}, {"astana", "3"}}));
}

TEST(BuiltinRules, CalculationDefaultsRepeatTheBuiltInValues) {
  const json defaults = calculation_defaults();
  for (const auto& [key, value] : defaults.items()) EXPECT_EQ(default_rates[key], value) << key;
  EXPECT_EQ(defaults.size() + optional_rate_keys.size(), default_rates.size());
}

}  // namespace
}  // namespace soleprop
