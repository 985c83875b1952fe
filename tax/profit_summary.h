#pragma once
// The profit of a date range: sales income, expenses by kind spread over their
// accrual periods, payroll cost, the proprietor's own payments and the tax.
#include <cstddef>
#include <functional>
#include <string>

#include "core/json.h"

namespace soleprop {

// `tax` is the `TaxResult` of the same range; the result is the `ProfitSummary`.
// With `reads`, only the operations it names by their places are read.
json profit_summary(const json& operations, const json& payroll_rows, const json& owner_months, const std::string& from,
                    const std::string& to, const json& tax, const std::function<bool(std::size_t)>& reads = {});

}  // namespace soleprop
