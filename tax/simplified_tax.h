#pragma once
// The simplified-regime tax (form 910) of a date range: income per sales point
// and rate, the reduction by eligible payroll, the tax per point in whole tenge,
// the regime's annual limits and the warnings about refunds and limits. Every
// range is built from whole half-years, as the form is filed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "tax/rules_provider.h"

namespace soleprop {

// One taxable sale, refunds negative, as match_refunds gives it; `operation`
// and `point` point into the caller's array.
struct SaleEntry {
  std::int32_t day = 0;  // a moved refund carries the day of its original sale
  const json* operation = nullptr;
  std::int64_t amount = 0;
  const std::string* point = nullptr;  // its "point", read with the rest of it
};

// A sale (not a refund) that the tax knows without its record, by its id,
// day and amount as the record would give them: one outside the half-years
// whose sales the tax sums by point, which it reads for the half-year nets
// and the annual limits alone.
struct KnownSale {
  std::int64_t id = 0;
  std::int32_t day = 0;
  std::int64_t amount = 0;
};

struct MatchedSales {
  std::vector<SaleEntry> sales;
  std::map<std::int32_t, std::int64_t> nets;  // first day of a half-year -> its signed sales
  json adjustments = json::array();           // refunds moved to their sale's half-year
};

// Keyed by calendar year.
struct RegimeThresholds {
  std::map<int, std::int32_t> threshold_day;  // from this day payroll reduces the tax base
  std::map<int, std::int64_t> annual_income;
  std::map<int, std::string> warning;
};

bool is_sale_kind(std::string_view kind);
// The taxable sales of the operations and the known sales beside them (both
// by id), with refunds that overdraw their half-year moved to the half-year
// of their "original_date". A known sale has neither record nor point. With
// `reads`, only the operations it names by their places are read.
MatchedSales match_refunds(const json& operations, const std::vector<KnownSale>& known = {},
                           const std::function<bool(std::size_t)>& reads = {});
RegimeThresholds regime_thresholds(const std::vector<SaleEntry>& sales, std::int32_t to, const RulesProvider& rules,
                                   int first_year);
// The tax of from..to, a range inside one half-year, over the sales of
// match_refunds. Sales at `main_point`, the proprietor's own point, count with
// the sales that name no point: one place, under the empty name, at the main
// point's rate.
json period_tax(const std::vector<SaleEntry>& sales, const json& payroll_rows, std::int32_t from, std::int32_t to,
                const RulesProvider& rules, const PointRateProvider& point_rates, const std::string& main_point);
json refund_warnings(const MatchedSales& matched, std::int32_t from, std::int32_t to);
bool has_negative_income(const json& by_point);

// The `TaxResult` of from..to ("YYYY-MM-DD"). Either provider may be empty.
// `main_point` names the proprietor's own point, as operations store it
// (empty when the requisites name none): every caller says which it is.
// `known` holds sales before the first half-year of the range or after its
// last day, without their records. With `reads`, only the operations it
// names by their places are read.
json simplified_tax(const json& operations, const json& payroll_rows, const std::string& from, const std::string& to,
                    const RulesProvider& rules, const PointRateProvider& point_rates, const std::string& main_point,
                    const std::vector<KnownSale>& known = {}, const std::function<bool(std::size_t)>& reads = {});

}  // namespace soleprop
