#pragma once
// Exact integer money arithmetic. Amounts are signed tiyn; rates are unsigned
// millionths of a percent (1 % = 1,000,000). Every overflow throws
// std::overflow_error "Превышен допустимый диапазон суммы.".
#include <cstdint>
#include <span>

namespace soleprop {

inline constexpr std::uint64_t percent_unit = 1'000'000;
inline constexpr std::uint64_t whole_rate = 100'000'000;
inline constexpr std::uint64_t whole_tenge_rate = 10'000'000'000;
inline constexpr std::uint64_t rate_share_scale = 10'000'000'000'000'000;
inline constexpr std::uint64_t share_units = 10'000;
inline constexpr std::int64_t tiyn_per_tenge = 100;

struct QuotientRemainder {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
};

[[noreturn]] void throw_overflow();

QuotientRemainder mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c);
std::int64_t to_signed_amount(std::uint64_t u);
std::int64_t add_amounts(std::int64_t a, std::int64_t b);
std::int64_t subtract_amounts(std::int64_t a, std::int64_t b);
std::int64_t safe_abs(std::int64_t a);
// a × b ÷ c, half away from zero, or away from zero on any remainder when `up`.
std::int64_t mul_div_round(std::int64_t a, std::uint64_t b, std::uint64_t c, bool up);
// a × factor; a negative factor is a bad rate value.
std::int64_t multiply_amount(std::int64_t a, std::int64_t factor);
std::int64_t percent_of(std::int64_t amount, std::uint64_t rate, bool whole_tenge, bool round_up);
// The exact sum of parts of one divisor, rounded half up once.
std::int64_t round_sum(std::span<const QuotientRemainder> parts, std::uint64_t c);

}  // namespace soleprop
