/*
 * Splits amounts of money over days and over weighted entries so that rounding neither creates nor
 * loses anything. An accrual period is first read from a record, and prorate then gives the part
 * of an amount that falls within a range of days. Independently of these, allocate divides an
 * amount by weights without exceeding any of them, and round_by_remainder turns tiyn into whole
 * tenge that add up to a given total. Ties go to the earlier entry, so equal input gives equal
 * results.
 */
#include "tax/allocation.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "core/messages.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

// Indices ordered by value, largest first; equal values keep their order.
std::vector<std::size_t> largest_first(std::span<const std::int64_t> values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
  return order;
}

// Whole tenge rounded toward minus infinity, and the tiyn left over (0 to 99).
std::pair<std::int64_t, std::int64_t> floor_tenge(std::int64_t tiyn) {
  std::int64_t tenge = tiyn / tiyn_per_tenge;
  std::int64_t rest = tiyn % tiyn_per_tenge;
  // C++ division truncates toward zero: -150 tiyn gives -1 and -50, which becomes -2 tenge and 50
  // tiyn.
  if (rest < 0) {
    --tenge;
    rest += tiyn_per_tenge;
  }
  return {tenge, rest};
}

}  // namespace

AccrualPeriod accrual_period(const json& record) {
  const std::string& date = string_member(record, "date");
  const std::string& start = string_member(record, "accrual_start");
  const std::string& end = string_member(record, "accrual_end");
  const std::string& first = start.empty() ? date : start;
  const std::string& last = end.empty() ? date : end;
  // Most records accrue on their own date alone: it is read once.
  const std::int32_t first_day = day_number(first);
  const AccrualPeriod period{first_day, &last == &first ? first_day : day_number(last)};
  if (period.end < period.start) fail("Дата окончания раньше даты начала.");
  return period;
}

std::int64_t prorate(std::int64_t amount, AccrualPeriod period, std::int32_t from, std::int32_t to) {
  const std::int32_t lo = std::max(from, period.start);
  const std::int32_t hi = std::min(to, period.end);
  if (lo > hi) return 0;
  const auto days = static_cast<std::uint64_t>(std::int64_t{period.end} - period.start + 1);
  // The part is a difference of two running totals, so adjoining ranges that cover the period add
  // up to the whole amount, whatever the rounding. For 3000 over days 10 to 19, the range 15 to 30
  // gives cumulative(10) - cumulative(5) = 3000 - 1500 = 1500.
  const auto cumulative = [&](std::int64_t k) {
    return mul_div_round(amount, static_cast<std::uint64_t>(k), days, false);
  };
  return subtract_amounts(cumulative(std::int64_t{hi} - period.start + 1), cumulative(std::int64_t{lo} - period.start));
}

std::vector<Allocation> allocate(std::int64_t amount, std::span<const std::int64_t> weights) {
  std::vector<Allocation> entries;
  entries.reserve(weights.size());
  std::int64_t total = 0;
  for (const std::int64_t weight : weights) {
    total = add_amounts(total, weight);
    entries.push_back({weight, 0, 0});
  }
  // Also covers an empty list, so that there is no division by zero and order.front() exists
  // below.
  if (total <= 0) return entries;

  const std::vector<std::size_t> order = largest_first(weights);
  std::int64_t shares = 0;
  for (auto& entry : entries) {
    entry.share = mul_div_round(entry.weight, share_units, static_cast<std::uint64_t>(total), false);
    shares = add_amounts(shares, entry.share);
  }
  // Shares are rounded one by one and may miss share_units in sum; the largest weight takes the
  // difference.
  entries[order.front()].share =
      add_amounts(entries[order.front()].share, subtract_amounts(static_cast<std::int64_t>(share_units), shares));

  std::int64_t rest = amount;
  for (auto& entry : entries) {
    const std::int64_t tenge =
        mul_div_round(amount, static_cast<std::uint64_t>(std::max<std::int64_t>(entry.share, 0)), 1'000'000, false);
    entry.part = std::min(std::max<std::int64_t>(multiply_amount(tenge, tiyn_per_tenge), 0), entry.weight);
    rest = subtract_amounts(rest, entry.part);
  }
  // Hands out what rounding and the caps left over, largest weight first, keeping each part
  // between 0 and its weight. With rest 250, a part of 900 under a weight of 1000 takes 100 and
  // passes on 150; with rest -150, a part of 100 drops to 0 and passes on -50. An amount above the
  // sum of the weights is placed only up to that sum.
  for (const std::size_t index : order) {
    if (rest == 0) break;
    Allocation& entry = entries[index];
    const std::int64_t room = subtract_amounts(entry.weight, entry.part);
    const std::int64_t floor = subtract_amounts(0, entry.part);
    const std::int64_t step = room < rest ? room : (rest < floor ? floor : rest);
    entry.part = add_amounts(entry.part, step);
    rest = subtract_amounts(rest, step);
  }
  return entries;
}

std::vector<std::int64_t> round_by_remainder(std::span<const std::int64_t> amounts, std::int64_t total,
                                             std::span<const std::int64_t> caps) {
  std::vector<std::int64_t> result(amounts.size());
  std::vector<std::int64_t> remainders(amounts.size());
  std::vector<std::size_t> candidates;
  std::int64_t floors = 0;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    std::tie(result[i], remainders[i]) = floor_tenge(amounts[i]);
    floors = add_amounts(floors, result[i]);
    // Caps are in whole tenge; an entry beyond the end of a shorter, non-empty list has a cap of
    // 0.
    const std::int64_t cap = i < caps.size() ? std::max<std::int64_t>(caps[i], 0) : 0;
    if (caps.empty() || result[i] < cap) candidates.push_back(i);
  }
  const std::int64_t extra = subtract_amounts(total, floors);
  // Each candidate can take one tenge at most, so a total outside that reach is refused.
  if (extra < 0 || static_cast<std::uint64_t>(extra) > candidates.size()) fail("Проверьте итоги округления по точкам.");
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // Amounts 150, 270 and 80 have floors 1, 2 and 0; for a total of 5 the two extra tenge go to
  // remainders 80 and 70, giving 1, 3 and 1.
  for (std::int64_t k = 0; k < extra; ++k) {
    std::int64_t& rounded = result[candidates[static_cast<std::size_t>(k)]];
    rounded = add_amounts(rounded, 1);
  }
  return result;
}

}  // namespace soleprop
