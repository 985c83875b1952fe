/*
 * Checks how pension and disability periods stored on a person turn into contribution exemptions
 * for a month. The helpers build the person's records and the expected pieces, and a table of
 * cases runs them through the month splitter. Further tests look at the status behind the split as
 * seen from a date range, the yearly ceiling of the social deduction, the reading of exemption
 * lists and the predicates that select periods. Dates are ISO texts, and an empty end means that
 * the period is still open.
 */
#include "tax/benefit_periods.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// The age member is left out when no age is given, so those cases exercise a record that lacks it
// rather than one holding an empty text.
json pension(const std::string& kind, const std::string& from, const std::string& to, const std::string& age = "") {
  json period = {{"kind", kind}, {"from", from}, {"to", to}};
  if (!age.empty()) period["age_from"] = age;
  return period;
}

json pensioner(json periods) { return {{"benefits", {{"periods", std::move(periods)}}}}; }

// A permanent disability gets an open end, and the request for pension contributions is stored
// only when it was made.
json disabled(int group, bool permanent, bool opv_requested = false) {
  json period = {
      {"group", group}, {"from", "2025-01-01"}, {"to", permanent ? "" : "2026-12-31"}, {"permanent", permanent}};
  if (opv_requested) period["opv_requested"] = true;
  return {{"disability", {{"periods", json::array({period})}}}};
}

// Builds one expected piece of the month. Its exempt object lists exemptions as members set to
// true, so a contribution that is still due is absent, not false.
json period(const std::string& from, const std::string& to, json exempt) {
  return {{"from", from}, {"to", to}, {"exempt", std::move(exempt)}};
}

// Serves both as a person without benefit data and as an expected set without exemptions.
const json none = json::object();
// Expected wherever the occupational flag is false: oppv is then exempt even without a benefit.
const json no_oppv = {{"oppv", true}};
const json pension_codes = {{"opv", true}, {"opvr", true}, {"oppv", true}, {"so", true}};

TEST(BenefitPeriods, SplitAMonthWhereTheStatusChanges) {
  struct Case {
    const char* name;
    json person;
    // Empty takes the month to its end. A date cuts the month off there, so the expected pieces
    // stop on that day and a pension beginning later has no effect.
    std::string assessed_on;
    std::string birth;
    bool occupational;
    json expected;
  };
  // Used twice with a different occupational flag: before the 16th the flag decides whether oppv
  // is exempt, while from the 16th the pension exempts it either way.
  const json from_16th = pensioner(json::array({pension("pension_age", "2026-03-16", "")}));
  // The pieces meet without gaps: a pension that ends on the 10th still covers the 10th, and the
  // next piece starts on the 11th. A service pension leaves so due until the day the general
  // pension age is reached. Two adjoining pensions with the same effect come back as one piece. A
  // permanent disability of group 2 exempts opv and opvr, and a request to pay pension
  // contributions brings opv back.
  const Case cases[] = {
      {"no periods", none, "", "1980-05-01", false, json::array({period("2026-03-01", "2026-03-31", no_oppv)})},
      {"born before 1975", none, "", "1974-12-31", false,
       json::array({period("2026-03-01", "2026-03-31", {{"oppv", true}, {"opvr", true}})})},
      {"born in 1975", none, "", "1975-01-01", true, json::array({period("2026-03-01", "2026-03-31", none)})},
      {"pension from the 16th", from_16th, "", "", false,
       json::array({period("2026-03-01", "2026-03-15", no_oppv), period("2026-03-16", "2026-03-31", pension_codes)})},
      {"pension from the 16th, occupational", from_16th, "", "", true,
       json::array({period("2026-03-01", "2026-03-15", none), period("2026-03-16", "2026-03-31", pension_codes)})},
      {"pension ends on the 10th", pensioner(json::array({pension("pension_age", "2025-01-01", "2026-03-10")})), "", "",
       true,
       json::array({period("2026-03-01", "2026-03-10", pension_codes), period("2026-03-11", "2026-03-31", none)})},
      {"pension ends on the accrual date", pensioner(json::array({pension("pension_age", "2025-01-01", "2026-03-20")})),
       "2026-03-20", "", true, json::array({period("2026-03-01", "2026-03-20", pension_codes)})},
      {"pension begins after the accrual date", pensioner(json::array({pension("pension_age", "2026-03-20", "")})),
       "2026-03-15", "", true, json::array({period("2026-03-01", "2026-03-15", none)})},
      {"general pension age reached on the 20th",
       pensioner(json::array({pension("pension_service", "2025-01-01", "", "2026-03-20")})), "", "", true,
       json::array({period("2026-03-01", "2026-03-19", {{"opv", true}, {"opvr", true}, {"oppv", true}}),
                    period("2026-03-20", "2026-03-31", pension_codes)})},
      {"periods of the same effect merge",
       pensioner(
           json::array({pension("pension_age", "2025-01-01", "2026-03-10"), pension("pension_age", "2026-03-11", "")})),
       "", "", false,
       json::array(
           {period("2026-03-01", "2026-03-31", {{"opv", true}, {"opvr", true}, {"oppv", true}, {"so", true}})})},
      {"disability of group 2, not permanent", disabled(2, false), "", "", true,
       json::array({period("2026-03-01", "2026-03-31", none)})},
      {"disability of group 2, permanent", disabled(2, true), "", "", true,
       json::array({period("2026-03-01", "2026-03-31", {{"opv", true}, {"opvr", true}})})},
      {"pension contributions on application", disabled(1, true, true), "", "", true,
       json::array({period("2026-03-01", "2026-03-31", {{"opvr", true}})})},
      {"disability of group 3, permanent", disabled(3, true), "", "", true,
       json::array({period("2026-03-01", "2026-03-31", none)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(benefit_periods(c.person, "2026-03", c.assessed_on, json::array(), c.birth, c.occupational), c.expected)
        << c.name;
  }
}

TEST(BenefitPeriods, ExemptionsTickedByHandAndBadDates) {
  // Exemptions ticked by hand join those that follow from the person's status. The iit code is not
  // a contribution, so it leaves no trace in the pieces.
  EXPECT_EQ(benefit_periods(none, "2026-03", "", json::array({"so", "iit"}), "", true),
            json::array({period("2026-03-01", "2026-03-31", {{"so", true}})}));
  EXPECT_EQ(
      thrown_text<std::runtime_error>([] { benefit_periods(none, "2026-03", "2026-04-01", json::array(), "", true); }),
      "Дата начисления должна входить в выбранный месяц.");
  // The month text has the right shape but names no real month, so the message differs from the
  // one for a badly written date.
  EXPECT_EQ(thrown_text<std::runtime_error>([] { benefit_periods(none, "2026-13", "", json::array(), "", true); }),
            "Укажите действительную дату.");
  EXPECT_EQ(
      thrown_text<std::runtime_error>([] { benefit_periods(none, "2026-03", "15.03.2026", json::array(), "", true); }),
      "Укажите дату в формате ГГГГ-ММ-ДД.");
  // A stored list that another program edited: what is no code is none.
  EXPECT_EQ(benefit_periods(none, "2026-03", "", json::array({5, "so", {{"a", 1}}}), "", true),
            json::array({period("2026-03-01", "2026-03-31", {{"so", true}})}));
}

TEST(BenefitStatus, SeenFromARange) {
  const json person = pensioner(json::array({pension("pension_age", "2026-02-01", "2026-03-05")}));
  // The range decides which periods count, and the last argument is the day of the status. The
  // pension ended on 5 March, so on the 20th it no longer runs, yet it had begun within the range.
  const BenefitStatus ended = benefit_status(person, "2026-03-01", "2026-03-31", "2026-03-20");
  EXPECT_FALSE(ended.pension);
  EXPECT_TRUE(ended.pension_begun);
  EXPECT_TRUE(ended.any_period);
  // The same pension ended before April, so a range in April does not see it at all.
  const BenefitStatus outside = benefit_status(person, "2026-04-01", "2026-04-30", "2026-04-20");
  EXPECT_FALSE(outside.any_period);
  EXPECT_FALSE(outside.pension_begun);

  // Unknown kinds and groups count for nothing; a later disability period replaces an earlier one.
  const json mixed = {
      {"benefits", {{"periods", json::array({pension("pension_other", "2026-01-01", "")})}}},
      {"disability",
       {{"periods", json::array({{{"group", "2"}, {"from", "2026-01-01"}, {"to", ""}},
                                 {{"group", 3}, {"from", "2026-01-01"}, {"to", "2026-03-10"}},
                                 {{"group", 1}, {"from", "2026-03-11"}, {"to", ""}, {"social", true}}})}}}};
  // The group given as the text "2" is skipped although its period is open. Group 3 runs to the
  // 10th and group 1 from the 11th, so on the 31st group 1 stands.
  const BenefitStatus status = benefit_status(mixed, "2026-03-01", "2026-03-31", "2026-03-31");
  EXPECT_FALSE(status.pension_begun);
  EXPECT_EQ(status.group, 1);
  EXPECT_EQ(status.group_begun, 1);
  EXPECT_TRUE(status.social);
  // Group 1 without the permanent mark exempts from the two medical contributions but not from opv
  // or opvr.
  EXPECT_EQ(exempt_contributions(status, json::array()), json::array({"oosms", "vosms"}));
}

TEST(DisabilityLimit, LegalCeilingAndTheEmployersShare) {
  // The ceiling is a number of MRP turned into tiyn: 882 × 4325 × 100 = 381,465,000 for group 3,
  // and 5000 × 4325 × 100 = 2,162,500,000 for group 1.
  const json rules = {{"mrp", 4325}, {"disability_12_year_mrp", 5000}, {"disability_3_year_mrp", 882}};
  const json third = {{"periods", json::array({{{"group", 3}, {"from", "2025-01-01"}, {"to", "2026-12-31"}}})}};
  DisabilityLimit limit = disability_limit(third, "2026", rules);
  EXPECT_EQ(limit.social_limit, 381'465'000);
  EXPECT_EQ(limit.social_code, "3");
  json entered = third;
  // An entered yearly limit can lower the ceiling but not raise it: 100,000,000 is taken as it
  // stands, while 500,000,000 is cut back to 381,465,000.
  entered["annual_limits"] = {{"2026", 100'000'000}};
  EXPECT_EQ(disability_limit(entered, "2026", rules).social_limit, 100'000'000);
  entered["annual_limits"] = {{"2026", 500'000'000}};
  EXPECT_EQ(disability_limit(entered, "2026", rules).social_limit, 381'465'000);

  json first_group = third;
  // Group 1 begins as late as November, yet the higher ceiling and its code apply to the whole
  // year.
  first_group["periods"].push_back({{"group", 1}, {"from", "2026-11-01"}, {"to", ""}});
  limit = disability_limit(first_group, "2026", rules);
  EXPECT_EQ(limit.social_limit, 2'162'500'000);
  EXPECT_EQ(limit.social_code, "2");

  EXPECT_EQ(thrown_text<std::runtime_error>([&] {
              disability_limit(third, "2026", {{"mrp", 4325}});
            }),
            "Укажите годовые пределы социального вычета для лиц с инвалидностью в налоговых ставках.");
  // Values of a package or an override that leave the range are an overflow, not a wrapped ceiling.
  EXPECT_EQ(thrown_text<std::overflow_error>([&] {
              disability_limit(third, "2026", {{"mrp", 4'000'000'000'000}, {"disability_3_year_mrp", 1'000'000}});
            }),
            "Превышен допустимый диапазон суммы.");
}

TEST(ReadExemptions, KeepsOnlyAllowedTexts) {
  // Unknown codes and values that are not text are dropped, but a repeated code is kept twice. A
  // member that is not a list, or is missing, reads as an empty list.
  const json payload = {{"exemptions", {"opv", "x", 5, "opv"}}};
  EXPECT_EQ(read_exemptions(payload, {"opv", "opvr", "so", "vosms", "oosms", "oppv", "iit"}),
            json::array({"opv", "opv"}));
  EXPECT_EQ(read_exemptions({{"exemptions", "opv"}}, {"opv"}), json::array());
  EXPECT_EQ(read_exemptions(json::object(), {"opv"}), json::array());
}

TEST(PeriodPredicates, OpenEndsAndGroups) {
  // The call returns a predicate for a range of days. An open end counts as still running, group 3
  // does not qualify, and a period that ended the day before the range is out.
  const auto active = disability_group_active("2026-01-01", "2026-12-31");
  EXPECT_TRUE(active({{"group", 2}, {"from", "2025-05-01"}, {"to", ""}}));
  EXPECT_FALSE(active({{"group", 3}, {"from", "2025-05-01"}, {"to", ""}}));
  EXPECT_FALSE(active({{"group", 1}, {"from", "2025-05-01"}, {"to", "2025-12-31"}}));
  // Both bounds are included. Unlike the predicate above, this one does not treat an empty end as
  // open, so a caller must give open periods an end before relying on it.
  const auto covers = period_covers("2026-03-10");
  EXPECT_TRUE(covers({{"from", "2026-03-10"}, {"to", "2026-03-10"}}));
  EXPECT_FALSE(covers({{"from", "2026-03-01"}, {"to", ""}}));
}

}  // namespace
}  // namespace soleprop
