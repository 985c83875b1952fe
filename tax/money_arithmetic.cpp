/*
 * Does the checked integer arithmetic on which the money calculations rest. Products are formed in
 * 128 bits and divided into a quotient and a remainder, and the rounding functions then decide
 * from the remainder whether to add one. Signed values are worked on as magnitudes and get their
 * sign back last, so rounding is symmetric around zero. A result that doesn't fit throws instead
 * of wrapping.
 */
#include "tax/money_arithmetic.h"

#include <limits>
#include <stdexcept>

#include "core/messages.h"

namespace soleprop {
namespace {

constexpr std::int64_t max_amount = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min_amount = std::numeric_limits<std::int64_t>::min();

std::int64_t increment(std::int64_t value) {
  if (value == max_amount) throw_overflow();
  return value + 1;
}

}  // namespace

void throw_overflow() { throw std::overflow_error(translate("Превышен допустимый диапазон суммы.")); }

// The divisor c must not be zero unless a or b is, because only then is the division skipped. Two
// 64-bit factors always fit the 128-bit product.
QuotientRemainder mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (a == 0 || b == 0) return {0, 0};
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  const unsigned __int128 quotient = product / c;
  if (quotient > static_cast<unsigned __int128>(std::numeric_limits<std::uint64_t>::max())) throw_overflow();
  const auto result = QuotientRemainder{static_cast<std::uint64_t>(quotient), static_cast<std::uint64_t>(product % c)};
  // Beyond 64 bits every user fails on the quotient anyway; so does the bitwise method.
  if (product > std::numeric_limits<std::uint64_t>::max() &&
      result.quotient > static_cast<std::uint64_t>(max_amount)) {
    throw_overflow();
  }
  return result;
}

std::int64_t to_signed_amount(std::uint64_t u) {
  if (u > static_cast<std::uint64_t>(max_amount)) throw_overflow();
  return static_cast<std::int64_t>(u);
}

std::int64_t add_amounts(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > max_amount - b) throw_overflow();
  // The lower bound is -max_amount, one above the type's minimum, so a sum changed by a nonzero b
  // can always be negated.
  if (b < 0 && a < -max_amount - b) throw_overflow();
  return a + b;
}

std::int64_t subtract_amounts(std::int64_t a, std::int64_t b) {
  if (b < 0 && a > max_amount + b) throw_overflow();
  if (b > 0 && a < -max_amount + b) throw_overflow();
  return a - b;
}

std::int64_t safe_abs(std::int64_t a) {
  // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
  if (a == min_amount) throw_overflow();
  return a < 0 ? -a : a;
}

std::int64_t mul_div_round(std::int64_t a, std::uint64_t b, std::uint64_t c, bool up) {
  const QuotientRemainder qr = mul_div(static_cast<std::uint64_t>(safe_abs(a)), b, c);
  std::int64_t q = to_signed_amount(qr.quotient);
  // Comparing the remainder with c minus itself tests for a half without doubling, which could
  // overflow. For -5 × 1 ÷ 2 the quotient is 2 and the remainder 1, so the result is -3.
  if ((up && qr.remainder != 0) || (!up && qr.remainder >= c - qr.remainder)) q = increment(q);
  return a < 0 ? -q : q;
}

std::int64_t multiply_amount(std::int64_t a, std::int64_t factor) {
  if (factor < 0) fail("Множитель расчётного показателя должен быть неотрицательным.");
  const std::int64_t magnitude = safe_abs(a);
  std::int64_t product = 0;
  if (__builtin_mul_overflow(magnitude, factor, &product)) throw_overflow();
  return a < 0 ? -product : product;
}

// The result is in tiyn either way, and round_up matters only for whole tenge. Ten percent of
// 12,345 tiyn is 1,235 in tiyn mode; in whole tenge it is 1,200, or 1,300 with round_up.
std::int64_t percent_of(std::int64_t amount, std::uint64_t rate, bool whole_tenge, bool round_up) {
  if (!whole_tenge) {
    const QuotientRemainder qr = mul_div(static_cast<std::uint64_t>(safe_abs(amount)), rate, whole_rate);
    std::int64_t q = to_signed_amount(qr.quotient);
    if (qr.remainder >= whole_rate - qr.remainder) q = increment(q);
    return amount < 0 ? -q : q;
  }
  const std::int64_t tenge = mul_div_round(amount, rate, whole_tenge_rate, round_up);
  return multiply_amount(tenge, tiyn_per_tenge);
}

// Each remainder must be below c. With c = 100, the parts 1 rest 40 and 2 rest 30 give 3 rest 70,
// which rounds to 4; rounding them one by one would give 3.
std::int64_t round_sum(std::span<const QuotientRemainder> parts, std::uint64_t c) {
  std::int64_t sum = 0;
  std::uint64_t remainder = 0;
  for (const auto& part : parts) {
    sum = add_amounts(sum, to_signed_amount(part.quotient));
    // remainder < c and part.remainder < c: compare without overflowing.
    if (remainder >= c - part.remainder) {
      remainder = remainder - (c - part.remainder);
      sum = increment(sum);
    } else {
      remainder += part.remainder;
    }
  }
  if (remainder >= c - remainder) sum = increment(sum);
  return sum;
}

}  // namespace soleprop
