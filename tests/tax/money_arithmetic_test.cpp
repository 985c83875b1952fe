/*
 * Checks the integer arithmetic beneath the tax sums: scaled multiplication and division, its
 * rounding modes, sums of unrounded quotients, and range checks. Amounts are signed 64-bit tiyn
 * kept between -INT64_MAX and INT64_MAX, so that negating a result cannot overflow. Results
 * outside that range must throw one shared overflow message instead of wrapping.
 */
#include "tax/money_arithmetic.h"

#include <gtest/gtest.h>
#include <vector>

#include "test_support.h"

namespace soleprop {
namespace {

using testing::thrown_text;
constexpr const char* overflow_text = "Превышен допустимый диапазон суммы.";

TEST(MoneyArithmetic, MulDivIsExactBeyond64Bits) {
  // The product is 2^64, one more than 64 bits can hold. Dividing it by 3 leaves a remainder of 1.
  const auto wide = mul_div(9223372036854775808ull, 2, 3);
  EXPECT_EQ(wide.quotient, 6148914691236517205ull);
  EXPECT_EQ(wide.remainder, 1u);
  EXPECT_EQ(mul_div(0, 5, 3).quotient, 0u);
  EXPECT_EQ(mul_div(5, 0, 3).remainder, 0u);
  // A quotient above the signed range from a product that fits 64 bits comes back unchanged.
  EXPECT_EQ(mul_div(UINT64_MAX, 1, 1).quotient, UINT64_MAX);
  EXPECT_EQ(thrown_text<std::overflow_error>([] { mul_div(UINT64_MAX, 4, 2); }), overflow_text);
}

TEST(MoneyArithmetic, RoundingModes) {
  // Rates count millionths of a percent, so 50000000 is 50%. Half a tiyn rounds away from zero,
  // for negative amounts too.
  EXPECT_EQ(percent_of(1, 50000000, false, false), 1);
  EXPECT_EQ(percent_of(3, 50000000, false, false), 2);
  EXPECT_EQ(percent_of(-1, 50000000, false, false), -1);
  // 10% of 12345 is 1234.5 tiyn. The first flag rounds to whole tenge, giving 1200; the second
  // rounds away from zero, giving 1300.
  EXPECT_EQ(percent_of(12345, 10000000, true, false), 1200);
  EXPECT_EQ(percent_of(12345, 10000000, true, true), 1300);
  EXPECT_EQ(percent_of(-12345, 10000000, true, true), -1300);
  EXPECT_EQ(mul_div_round(-150, 1, 100, false), -2);
  EXPECT_EQ(mul_div_round(149, 1, 100, false), 1);
  EXPECT_EQ(mul_div_round(-101, 1, 100, true), -2);
  EXPECT_EQ(mul_div_round(100, 1, 100, true), 1);
}

TEST(MoneyArithmetic, RoundSumCarriesRemainders) {
  const std::vector<QuotientRemainder> parts = {{1, 60000000}, {2, 50000000}};
  // Remainders are added before rounding: 1.6 + 2.5 = 4.1 gives 4, where rounding the parts first
  // would give 2 + 3 = 5.
  EXPECT_EQ(round_sum(parts, 100000000), 4);
  const std::vector<QuotientRemainder> halves = {{0, 25000000}, {0, 25000000}};
  // Two quarters make one half, which rounds up to 1; rounded separately they would vanish.
  EXPECT_EQ(round_sum(halves, 100000000), 1);
  const std::vector<QuotientRemainder> huge = {{UINT64_MAX / 2, 0}, {1, 0}};
  EXPECT_EQ(thrown_text<std::overflow_error>([&] { round_sum(huge, 10); }), overflow_text);
}

TEST(MoneyArithmetic, OverflowsAreFailures) {
  EXPECT_EQ(thrown_text<std::overflow_error>([] { safe_abs(INT64_MIN); }), overflow_text);
  EXPECT_EQ(thrown_text<std::overflow_error>([] { add_amounts(INT64_MAX, 1); }), overflow_text);
  // The sum is INT64_MIN, which the type can hold but the symmetric range excludes.
  EXPECT_EQ(thrown_text<std::overflow_error>([] { add_amounts(-INT64_MAX, -1); }), overflow_text);
  EXPECT_EQ(thrown_text<std::overflow_error>([] { to_signed_amount(9223372036854775808ull); }), overflow_text);
  EXPECT_EQ(thrown_text<std::overflow_error>([] { multiply_amount(INT64_MAX, 2); }), overflow_text);
  // The full amount fits; rounding it up to whole tenge does not.
  EXPECT_EQ(thrown_text<std::overflow_error>([] { percent_of(INT64_MAX, 100000000, true, true); }), overflow_text);
  EXPECT_EQ(add_amounts(-INT64_MAX, 0), -INT64_MAX);
  // The difference stays within the same range as the sum.
  for (const auto& [a, b] : {std::pair{INT64_MAX, std::int64_t{-1}}, std::pair{-INT64_MAX, std::int64_t{1}},
                             std::pair{std::int64_t{0}, INT64_MIN}, std::pair{std::int64_t{-2}, INT64_MAX}}) {
    EXPECT_EQ(thrown_text<std::overflow_error>([&] { subtract_amounts(a, b); }), overflow_text) << a << " " << b;
  }
  // INT64_MIN has no 64-bit negation, so this subtraction cannot be done by adding the negated
  // operand, although its result is in range.
  EXPECT_EQ(subtract_amounts(-1, INT64_MIN), INT64_MAX);
  EXPECT_EQ(subtract_amounts(0, INT64_MAX), -INT64_MAX);
  EXPECT_EQ(subtract_amounts(5, 7), -2);
}

TEST(MoneyArithmetic, MultiplyAmount) {
  EXPECT_EQ(multiply_amount(-5, 3), -15);
  EXPECT_EQ(multiply_amount(4325, 100), 432500);
  EXPECT_EQ(thrown_text<std::invalid_argument>([] { multiply_amount(5, -1); }),
            "Множитель расчётного показателя должен быть неотрицательным.");
}

}  // namespace
}  // namespace soleprop
