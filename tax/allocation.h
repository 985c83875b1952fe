#pragma once
// Exact shares of amounts: the part of an accrual that falls on a range of days,
// the split of an amount over weights, and whole-tenge rounding whose values add
// up to a given rounded total. Parts always add up exactly to their whole.
#include <cstdint>
#include <span>
#include <vector>

#include "core/json.h"

namespace soleprop {

// Both days included, start <= end.
struct AccrualPeriod {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

struct Allocation {
  std::int64_t weight = 0;  // tiyn
  std::int64_t share = 0;   // 1/10000 of the whole
  std::int64_t part = 0;    // tiyn
};

// "accrual_start" .. "accrual_end" of a record, each falling back to its "date".
AccrualPeriod accrual_period(const json& record);
// The part of `amount` that falls on the days from..to; the parts of any
// partition of the period add up to the amount.
std::int64_t prorate(std::int64_t amount, AccrualPeriod period, std::int32_t from, std::int32_t to);
// Shares adding up to 10,000 and parts adding up to the amount, never above a weight.
std::vector<Allocation> allocate(std::int64_t amount, std::span<const std::int64_t> weights);
// Tiyn amounts to whole tenge adding up to `total` (whole tenge), largest
// remainders first; with caps an entry never gets more than its cap by rounding.
std::vector<std::int64_t> round_by_remainder(std::span<const std::int64_t> amounts, std::int64_t total,
                                             std::span<const std::int64_t> caps);

}  // namespace soleprop
