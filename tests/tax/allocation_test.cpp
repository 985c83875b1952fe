/*
 * Checks how an amount is spread over days and over weights so that results in whole tiyn still
 * add up to the original. Two helpers pull the part and share columns out of a returned list, so
 * that one comparison covers a whole column. The accrual period read from a record is the day
 * range that prorating takes, and the last test rounds tiyn to whole tenge against a total fixed
 * beforehand.
 */
#include "tax/allocation.h"

#include <gtest/gtest.h>

#include <vector>

#include "tax/money_parsing.h"
#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;

std::vector<std::int64_t> parts_of(const std::vector<Allocation>& entries) {
  std::vector<std::int64_t> parts;
  for (const auto& entry : entries) parts.push_back(entry.part);
  return parts;
}

std::vector<std::int64_t> shares_of(const std::vector<Allocation>& entries) {
  std::vector<std::int64_t> shares;
  for (const auto& entry : entries) shares.push_back(entry.share);
  return shares;
}

// A missing bound and an empty one both fall back to the date, so a record with a date alone
// covers a single day.
TEST(AccrualPeriod, FallsBackToTheDateAndRefusesAReversedPeriod) {
  const AccrualPeriod single = accrual_period({{"date", "2026-03-05"}});
  EXPECT_EQ(single.start, day_number("2026-03-05"));
  EXPECT_EQ(single.end, single.start);
  const AccrualPeriod spread =
      accrual_period({{"date", "2026-03-05"}, {"accrual_start", "2026-01-01"}, {"accrual_end", ""}});
  EXPECT_EQ(spread.start, day_number("2026-01-01"));
  EXPECT_EQ(spread.end, day_number("2026-03-05"));
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              accrual_period({{"date", "2026-03-05"}, {"accrual_start", "2026-03-10"}, {"accrual_end", "2026-03-01"}});
            }),
            "Дата окончания раньше даты начала.");
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { accrual_period(json::object()); }), "Укажите дату ГГГГ-ММ-ДД.");
}

// The expected values are differences of a rounded running total: 1000 over three days runs 333,
// 667, 1000, which gives 333, 334, 333. Rounding 333.33 day by day would lose one tiyn. Days
// outside the period add nothing.
TEST(Prorate, DaysOfAPeriodAddUpToTheAmount) {
  const AccrualPeriod period{100, 102};
  EXPECT_EQ(prorate(1000, period, 100, 100), 333);
  EXPECT_EQ(prorate(1000, period, 101, 101), 334);
  EXPECT_EQ(prorate(1000, period, 102, 102), 333);
  EXPECT_EQ(prorate(1000, period, 0, 1000), 1000);
  EXPECT_EQ(prorate(1000, period, 103, 200), 0);
  EXPECT_EQ(prorate(-1000, period, 101, 101), -334);
  EXPECT_EQ(prorate(-1000, period, 100, 101), -667);
  EXPECT_EQ(prorate(777, {50, 50}, 50, 50), 777);
  // 3,000 tenge over January to March 2026: January's 31 of 90 days.
  const AccrualPeriod quarter{day_number("2026-01-01"), day_number("2026-03-31")};
  EXPECT_EQ(prorate(300000, quarter, day_number("2026-01-01"), day_number("2026-01-31")), 103333);
}

TEST(Allocate, SharesAndPartsAddUpExactly) {
  // Shares are ten-thousandths that sum to 10000. The exact parts are 75000.75 and 25000.25, so
  // the leftover tiyn goes to the larger remainder.
  const auto uneven = allocate(100001, std::vector<std::int64_t>{300000, 100000});
  EXPECT_EQ(shares_of(uneven), (std::vector<std::int64_t>{7500, 2500}));
  EXPECT_EQ(parts_of(uneven), (std::vector<std::int64_t>{75001, 25000}));

  // On equal remainders the earliest entry takes the leftover: three times 3333 is 9999, so the
  // first becomes 3334. Shares come from the weights, even for a zero amount.
  const auto thirds = allocate(0, std::vector<std::int64_t>{5, 5, 5});
  EXPECT_EQ(shares_of(thirds), (std::vector<std::int64_t>{3334, 3333, 3333}));
  EXPECT_EQ(parts_of(thirds), (std::vector<std::int64_t>{0, 0, 0}));

  // Zero weights give nothing to divide by, so the 500 stays unallocated.
  const auto empty = allocate(500, std::vector<std::int64_t>{0, 0});
  EXPECT_EQ(shares_of(empty), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(parts_of(empty), (std::vector<std::int64_t>{0, 0}));

  // A part never passes its weight: the tiyn left over go to the next weights.
  const auto capped = allocate(20100, std::vector<std::int64_t>{10050, 10050});
  EXPECT_EQ(parts_of(capped), (std::vector<std::int64_t>{10050, 10050}));
  const auto small = allocate(199, std::vector<std::int64_t>{100, 99, 0});
  EXPECT_EQ(parts_of(small), (std::vector<std::int64_t>{100, 99, 0}));
}

TEST(RoundByRemainder, LargestRemaindersReachTheTotal) {
  // The floors 1, 1, 1 make 3, one short of 4; the first of the two remainders of 50 gets the
  // extra tenge.
  EXPECT_EQ(round_by_remainder(std::vector<std::int64_t>{150, 150, 100}, 4, {}), (std::vector<std::int64_t>{2, 1, 1}));
  // Floors toward minus infinity: -150 tiyn is -2 tenge with 50 left over.
  EXPECT_EQ(round_by_remainder(std::vector<std::int64_t>{120, 190, -150}, 2, {}),
            (std::vector<std::int64_t>{1, 2, -1}));
  // With caps an entry already at its cap is passed over.
  EXPECT_EQ(round_by_remainder(std::vector<std::int64_t>{190, 110}, 3, std::vector<std::int64_t>{1, 2}),
            (std::vector<std::int64_t>{1, 2}));
  // A total is refused when it cannot be reached by adding at most one tenge to a floor: 1 is
  // below the floors' sum of 2, 5 is above 2 plus two entries, and 4 is above the caps' sum of 3.
  const std::string refused = "Проверьте итоги округления по точкам.";
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              round_by_remainder(std::vector<std::int64_t>{150, 150}, 1, {});
            }),
            refused);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              round_by_remainder(std::vector<std::int64_t>{150, 150}, 5, {});
            }),
            refused);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] {
              round_by_remainder(std::vector<std::int64_t>{190, 110}, 4, std::vector<std::int64_t>{1, 2});
            }),
            refused);
}

}  // namespace
}  // namespace soleprop
