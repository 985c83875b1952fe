/*
 * Pins down how stored pension and disability periods are checked and rebuilt, and how a benefit
 * split is matched to its periods. Most inputs are wrapped under a "periods" key. Accepted ones
 * are compared whole with the rebuilt JSON, so a dropped, added or reordered field fails the test.
 * Refused ones are compared by the exact text of a std::runtime_error, so rewording a message
 * means changing it here too. The employee flag selects between an employee's card and the
 * proprietor's profile, which keep different fields.
 */
#include "tax/period_checks.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

// The inner pair starts with a string, so the JSON library builds an object with one key, not a
// nested array.
json periods(json list) { return {{"periods", std::move(list)}}; }

std::string pension_error(const json& benefits, bool employee = true) {
  return thrown_text<std::runtime_error>([&] { check_pension(benefits, employee); });
}

std::string disability_error(const json& disability, bool employee = true) {
  return thrown_text<std::runtime_error>([&] { check_disability(disability, employee); });
}

const std::string pension_overlap = "Периоды пенсии пересекаются. Укажите последний день предыдущего периода.";

TEST(CheckPension, RebuildsEachPeriod) {
  // An empty list, a missing key and a null list all come out as an empty "periods" array, and the
  // stray "note" is dropped.
  EXPECT_EQ(check_pension(periods(json::array()), true), periods(json::array()));
  EXPECT_EQ(check_pension(json::object(), false), periods(json::array()));
  EXPECT_EQ(check_pension({{"periods", nullptr}, {"note", "x"}}, true), periods(json::array()));
  // Entered newest first to show the sorting. The service period has a padded date to be trimmed
  // and an unknown "extra" to be dropped; the age period carries an "age_from" that only the
  // service kind keeps.
  const json entered = periods(json::array(
      {{{"kind", "pension_service"},
        {"from", " 2026-05-01 "},
        {"to", ""},
        {"age_from", "2027-01-01"},
        {"basic", true},
        {"extra", 1}},
       {{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", "2026-04-30"}, {"age_from", "2026-02-01"}}}));
  EXPECT_EQ(check_pension(entered, true),
            periods(json::array({{{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", "2026-04-30"}},
                                 {{"kind", "pension_service"},
                                  {"from", "2026-05-01"},
                                  {"to", ""},
                                  {"age_from", "2027-01-01"},
                                  {"basic", true}}})));
  // The proprietor's profile keeps no basic-deduction mark.
  EXPECT_FALSE(check_pension(entered, false)["periods"][1].contains("basic"));
}

TEST(CheckPension, Refusals) {
  // json::array is spelled out because a lone json value in braces may be taken as a copy of it
  // instead of a one-element array.
  const auto one = [](json period) { return periods(json::array({std::move(period)})); };
  EXPECT_EQ(pension_error(json::array()), "Проверьте сведения о пенсии.");
  // A null list passes as empty, but an object in its place is refused.
  EXPECT_EQ(pension_error({{"periods", json::object()}}), "Проверьте список периодов пенсии.");
  EXPECT_EQ(pension_error(one({{"kind", "pension"}, {"from", "2026-01-01"}})), "Выберите вид пенсии.");
  // An empty "from" is refused, though an empty "to" means an open period.
  EXPECT_EQ(pension_error(one({{"kind", "pension_age"}, {"from", ""}})), "Укажите дату в формате ГГГГ-ММ-ДД.");
  // Correct in form but absent from the calendar, hence a different message from the one for a
  // malformed date.
  EXPECT_EQ(pension_error(one({{"kind", "pension_age"}, {"from", "2026-02-30"}})), "Укажите действительную дату.");
  EXPECT_EQ(pension_error(one({{"kind", "pension_age"}, {"from", "2026-02-01"}, {"to", "2026-01-31"}})),
            "Конец периода раньше его начала.");
  EXPECT_EQ(pension_error(one({{"kind", "pension_service"}, {"from", "2026-02-01"}, {"age_from", "soon"}})),
            "Укажите дату в формате ГГГГ-ММ-ДД.");
}

TEST(SortPeriods, OnlyTheLastPeriodMayBeOpen) {
  const json open = {{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", ""}};
  const json closed = {{"kind", "pension_age"}, {"from", "2025-01-01"}, {"to", "2025-12-31"}};
  const json later = {{"kind", "pension_age"}, {"from", "2026-06-01"}, {"to", "2026-06-30"}};
  // The open period sorts last whichever order they came in.
  EXPECT_EQ(check_pension(periods(json::array({open, closed})), true)["periods"][1]["from"], "2026-01-01");
  // The open period starts in January and so sorts before the June one, which it then covers. Both
  // input orders must give the same refusal.
  EXPECT_EQ(pension_error(periods(json::array({later, open}))), pension_overlap);
  EXPECT_EQ(pension_error(periods(json::array({open, later}))), pension_overlap);
  const json touching = {{"kind", "pension_age"}, {"from", "2026-01-01"}, {"to", "2026-03-31"}};
  const json next = {{"kind", "pension_age"}, {"from", "2026-04-01"}, {"to", ""}};
  // Both ends of a period are inclusive: one ending on 31 March and the next starting on 1 April
  // share no day.
  EXPECT_NO_THROW(check_pension(periods(json::array({next, touching})), true));
  json overlapping = touching;
  // Moving the end to 1 April makes the two periods share that single day, which is enough for an
  // overlap.
  overlapping["to"] = "2026-04-01";
  EXPECT_EQ(pension_error(periods(json::array({overlapping, next}))), pension_overlap);
  // The overlap message is thrown untranslated, to be translated where it is shown.
  testing::LanguageScope english(2);
  EXPECT_EQ(pension_error(periods(json::array({overlapping, next}))), pension_overlap);
}

TEST(CheckDisability, RebuildsEachPeriod) {
  // Both periods ask for "opv_requested", but only the group 1 period keeps it. The group 3 period
  // has no "to" and gets an empty one, which its permanent mark allows.
  const json entered = periods(json::array(
      {{{"group", 3},
        {"from", "2026-01-01"},
        {"permanent", true},
        {"opv_requested", true},
        {"social", true},
        {"note", "x"}},
       {{"group", 1}, {"from", "2025-01-01"}, {"to", "2025-12-31"}, {"permanent", true}, {"opv_requested", true}}}));
  EXPECT_EQ(
      check_disability(entered, true),
      periods(json::array(
          {{{"group", 1}, {"from", "2025-01-01"}, {"to", "2025-12-31"}, {"permanent", true}, {"opv_requested", true}},
           {{"group", 3}, {"from", "2026-01-01"}, {"to", ""}, {"permanent", true}, {"social", true}}})));
  // Index 1 is the group 3 period after sorting; the proprietor's profile drops its "social" mark.
  EXPECT_FALSE(check_disability(entered, false)["periods"][1].contains("social"));
}

TEST(CheckDisability, Refusals) {
  const auto one = [](json period) { return periods(json::array({std::move(period)})); };
  EXPECT_EQ(disability_error(json("x")), "Проверьте сведения об инвалидности.");
  EXPECT_EQ(disability_error({{"periods", 1}}), "Проверьте список периодов инвалидности.");
  // The group must be an integer from 1 to 3: text, a floating 2.0 and null are refused like 0 and
  // 4. The permanent mark is set so that the missing end date is not what fails.
  for (const json& group : {json("2"), json(2.0), json(0), json(4), json()}) {
    EXPECT_EQ(disability_error(one({{"group", group}, {"from", "2026-01-01"}, {"permanent", true}})),
              "Выберите группу инвалидности.")
        << group.dump();
  }
  // A mark that is present must be a boolean; null does not count as absent here.
  EXPECT_EQ(disability_error(one({{"group", 2}, {"from", "2026-01-01"}, {"permanent", nullptr}})),
            "Проверьте отметки о бессрочной инвалидности и социальном вычете.");
  EXPECT_EQ(disability_error(one({{"group", 2}, {"from", "2026-01-01"}, {"permanent", true}, {"social", "yes"}})),
            "Проверьте отметки о бессрочной инвалидности и социальном вычете.");
  EXPECT_EQ(disability_error(one({{"group", 2}, {"from", "2026-01-01"}})),
            "Укажите последний день действия справки или отметьте бессрочную инвалидность.");
  EXPECT_EQ(disability_error(one({{"group", 2}, {"from", "2026-01-01"}, {"to", "2025-01-01"}})),
            "Конец периода раньше его начала.");
  // The permanent period has no end, so it runs into the May one although that starts months
  // later.
  EXPECT_EQ(disability_error(periods(json::array({{{"group", 2}, {"from", "2026-01-01"}, {"permanent", true}},
                                                  {{"group", 3}, {"from", "2026-05-01"}, {"to", "2026-05-31"}}}))),
            "Периоды инвалидности пересекаются. Укажите последний день предыдущего периода.");
}

TEST(CheckDisability, AnnualLimitsOnEmployeeCardsOnly) {
  const json base = periods(json::array());
  // Copies the base for each case, so limits from one check do not leak into the next.
  const auto with = [&](json limits) {
    json disability = base;
    disability["annual_limits"] = std::move(limits);
    return disability;
  };
  // A limit of zero is kept, while an empty set of limits is left out of the result. The extra
  // parentheses stop the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(check_disability(with({{"2026", 0}}), true)["annual_limits"], (json{{"2026", 0}}));
  EXPECT_FALSE(check_disability(with(json::object()), true).contains("annual_limits"));
  // On the proprietor's profile the limits are dropped without being checked, so even plain text
  // passes.
  EXPECT_FALSE(check_disability(with("anything"), false).contains("annual_limits"));
  EXPECT_EQ(disability_error(with("2026")), "Проверьте годовые суммы социального вычета.");
  const std::string refused = "Укажите год с 2026 и неотрицательную сумму социального вычета.";
  // In turn: a year before 2026, a two-digit year, a negative sum, a fraction, and the largest
  // unsigned 64-bit value, which does not fit a signed 64-bit amount.
  for (const json& limits : {json{{"2025", 100}}, json{{"26", 100}}, json{{"2026", -1}}, json{{"2026", 1.5}},
                             json{{"2026", 18'446'744'073'709'551'615u}}}) {
    EXPECT_EQ(disability_error(with(limits)), refused) << limits.dump();
  }
}

TEST(BenefitSplit, OneAmountPerPeriodAddingUpToTheGross) {
  const json list =
      json::array({{{"from", "2026-03-01"}, {"to", "2026-03-15"}}, {{"from", "2026-03-16"}, {"to", "2026-03-31"}}});
  // Amounts are keyed by each period's "from" date: 60000 + 40000 gives the gross of 100000.
  EXPECT_TRUE(benefit_split_matches(list, {{"2026-03-01", 60000}, {"2026-03-16", 40000}}, 100000));
  EXPECT_FALSE(benefit_split_matches(list, {{"2026-03-01", 60000}, {"2026-03-16", 30000}}, 100000));
  // The sum is still 100000, but no period starts on 20 March, so even a zero amount there breaks
  // the match.
  EXPECT_FALSE(benefit_split_matches(list, {{"2026-03-01", 60000}, {"2026-03-16", 40000}, {"2026-03-20", 0}}, 100000));
  EXPECT_FALSE(benefit_split_matches(list, {{"2026-03-01", "60000"}, {"2026-03-16", 40000}}, 100000));
  // 110000 - 10000 also adds up to the gross; the negative part alone makes it fail.
  EXPECT_FALSE(benefit_split_matches(list, {{"2026-03-01", 110000}, {"2026-03-16", -10000}}, 100000));
  EXPECT_FALSE(benefit_split_matches(list, json::array(), 100000));
}

}  // namespace
}  // namespace soleprop
