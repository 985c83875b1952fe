/*
 * Computes the simplified-regime tax of a date range, with its split by point and its warnings.
 * match_refunds turns operations into dated sales, moving some refunds back to the half-year of
 * the original sale, so it has to run before any tax is computed. simplified_tax then sorts the
 * sales by year and calls period_tax for half-years or parts of them. period_tax asks
 * regime_thresholds from when payroll reduces the income, and SaleRates for the rate of each sale.
 * Ranges that are not a single run from a half-year's start are assembled by adding and
 * subtracting such results in a RunningTotal.
 */
#include "tax/simplified_tax.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include "core/json_readers.h"
#include "core/messages.h"
#include "core/parallel_parts.h"
#include "core/record_failure.h"
#include "tax/allocation.h"
#include "tax/money_arithmetic.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

// The name under which the results list the proprietor's own place.
const std::string no_point;

std::int64_t signed_by(int sign, std::int64_t value) { return sign < 0 ? subtract_amounts(0, value) : value; }

// The first seven characters of a day's date: its "YYYY-MM".
std::string month_text(std::int32_t day) { return date_text(day).substr(0, 7); }

// The map is ordered by year, so the texts come out in year order; the years themselves are
// dropped.
json text_array(const std::map<int, std::string>& texts) {
  json array = json::array();
  for (const auto& [year, text] : texts) array.push_back(text);
  return array;
}

// The members of a point entry that add up over half-years, in this order.
constexpr std::array<const char*, 7> point_sums = {"income",      "reduction",      "taxable",     "tax",
                                                   "form_income", "form_reduction", "form_taxable"};
// These members must exist in the result of period_tax. threshold_month and annual_income are not
// sums and are left out, so a result built by running_result does not carry them.
constexpr std::array<const char*, 5> result_sums = {"income", "reduction", "taxable", "tax", "eligible_payroll"};

// Half-year results added and subtracted into the result of a longer range.
struct RunningTotal {
  // Each position belongs to the member name at the same position in result_sums, as the arrays in
  // points do for point_sums.
  std::array<std::int64_t, result_sums.size()> sums{};
  // Keyed by point and rate text. period_tax writes rates with a fixed number of digits, so the
  // same rate meets the same key in every half-year.
  std::map<std::pair<std::string, std::string>, std::array<std::int64_t, point_sums.size()>> points;
  std::set<std::string> warnings;
};

void accumulate_period(RunningTotal& total, const json& period, int sign) {
  for (std::size_t i = 0; i < result_sums.size(); ++i) {
    total.sums[i] = add_amounts(total.sums[i], signed_by(sign, amount(period, result_sums[i], 0)));
  }
  for (const auto& entry : period.at("by_point")) {
    auto& sums = total.points[{string_member(entry, "point"), string_member(entry, "rate")}];
    for (std::size_t i = 0; i < point_sums.size(); ++i) {
      sums[i] = add_amounts(sums[i], signed_by(sign, amount(entry, point_sums[i], 0)));
    }
  }
  // A subtracted period starts on the same day as the one already added and ends earlier, so its
  // warnings are in the set already. The set also merges a year's warning when both of its
  // half-years report it.
  if (sign > 0) {
    for (const auto& text : period.at("regime_warnings")) total.warnings.insert(text.get<std::string>());
  }
}

json running_result(const RunningTotal& total) {
  json result = json::object();
  for (std::size_t i = 0; i < result_sums.size(); ++i) result[result_sums[i]] = total.sums[i];
  std::vector<const std::pair<const std::pair<std::string, std::string>, std::array<std::int64_t, 7>>*> kept;
  std::vector<std::int64_t> weights;
  for (const auto& point : total.points) {
    const auto& sums = point.second;
    // Positions 0, 1 and 3 are income, reduction and tax. An entry whose sales all fall before the
    // requested range appears in both the added and the subtracted period and cancels to zero
    // here.
    if (sums[0] == 0 && sums[1] == 0 && sums[3] == 0) continue;
    kept.push_back(&point);
    weights.push_back(std::max<std::int64_t>(sums[0], 0));
  }
  // Nothing is distributed, hence the amount 0; the call is made for the shares alone. They are
  // recomputed from the combined incomes because shares of separate half-years cannot be added. A
  // negative income weighs 0.
  const std::vector<Allocation> shares = allocate(0, weights);
  json by_point = json::array();
  for (std::size_t k = 0; k < kept.size(); ++k) {
    json entry = {{"point", kept[k]->first.first},
                  {"rate", kept[k]->first.second},
                  {"share", fixed_text(static_cast<std::uint64_t>(std::max<std::int64_t>(shares[k].share, 0)), 4)}};
    for (std::size_t i = 0; i < point_sums.size(); ++i) entry[point_sums[i]] = kept[k]->second[i];
    by_point.push_back(std::move(entry));
  }
  result["by_point"] = std::move(by_point);
  result["regime_warnings"] = json(total.warnings);
  return result;
}

// Rates of a period's sales: a point's own rate, or the general rate of the day.
class SaleRates {
 public:
  SaleRates(const RulesProvider& rules, const PointRateProvider& point_rates)
      : rules_(rules), point_rates_(point_rates) {}

  // The cached point is compared by its text, not its address, so equal names in different records
  // still hit the cache. The reference passed in is kept as a pointer and must stay valid until
  // the next call.
  std::uint64_t rate(const std::string& point, std::int32_t day) {
    // Sales come in runs of one point and day, and each gets the same answer.
    if (last_point_ != nullptr && day == last_day_ && *last_point_ == point) return last_rate_;
    last_rate_ = resolve(point, day);
    last_point_ = &point;
    last_day_ = day;
    return last_rate_;
  }

 private:
  std::uint64_t resolve(const std::string& point, std::int32_t day) {
    // The reference stays valid while other dates are added, because std::map does not move its
    // elements.
    const std::string& date = date_of(day);
    const json answer = point_rates_ ? point_rates_(point, date) : json();
    // Null and an empty text both mean that the point has no rate of its own. A rate of "0" is not
    // empty, so it is used and does not fall back to the general rate.
    if (!answer.is_null() && !(answer.is_string() && answer.get_ref<const std::string&>().empty())) {
      return parse_percent(answer);
    }
    const auto known = general_.find(day);
    if (known != general_.end()) return known->second;
    const std::uint64_t general = parse_percent(member_or_null(provided_rules(rules_, date), "snr"));
    // The general rate is kept per day, so the rules are asked once for a day however many points
    // share it.
    general_.emplace(day, general);
    return general;
  }

  const std::string& date_of(std::int32_t day) {
    auto it = dates_.find(day);
    if (it == dates_.end()) it = dates_.emplace(day, date_text(day)).first;
    return it->second;
  }

  // Both providers are held by reference and must outlive this object.
  const RulesProvider& rules_;
  const PointRateProvider& point_rates_;
  std::map<std::int32_t, std::uint64_t> general_;
  std::map<std::int32_t, std::string> dates_;
  const std::string* last_point_ = nullptr;  // into the caller's operations or main point, which outlive the rates
  std::int32_t last_day_ = 0;
  std::uint64_t last_rate_ = 0;
};

}  // namespace

// profit_summary uses the same test, so a kind added here enters both the taxed sales and the
// profit's income.
bool is_sale_kind(std::string_view kind) { return kind == "income" || kind == "sale" || kind == "refund"; }

// Returns the sales in record order, the net amount of each half-year and the list of refunds that
// were moved. The entries keep pointers into operations, which therefore must outlive the result.
MatchedSales match_refunds(const json& operations, const std::vector<KnownSale>& known,
                           const std::function<bool(std::size_t)>& reads) {
  MatchedSales matched;
  // The sales of a large book are read on several threads at once, each into
  // its place, and then taken in their order.
  enum Read : char { not_sale, sale, refund };
  const std::size_t count = operations.size();
  std::vector<SaleEntry> entries(count);
  // Each element is a separate char-sized object, so threads may write neighbouring ones at once;
  // the packed bits of a vector<bool> would not allow that.
  std::vector<Read> read(count, not_sale);
  const auto [failed, failure] = read_in_parts(count, 4096, [&](std::size_t i) {
    if (reads && !reads(i)) return;
    const json& operation = operations[i];
    const std::string& kind = string_member(operation, "kind");
    // Only a literal false in taxable excludes a sale; a missing or null member leaves it in.
    if (!is_sale_kind(kind) || member_or_null(operation, "taxable") == json(false)) return;
    const bool is_refund = kind == "refund";
    const auto [day, value] = read_record(RecordKind::operation, operation, [&] {
      return std::pair{day_number(string_member(operation, "date")), signed_amount(operation, is_refund)};
    });
    entries[i] = {day, &operation, value, &string_member(operation, "point")};
    // Set last, after the record has been read in full, so a skipped record stays not_sale and the
    // loop below passes over it.
    read[i] = is_refund ? refund : sale;
  });
  std::vector<std::size_t> refunds;
  // Sales come in runs of one day: the net of the last one serves the next sale of its run.
  std::int32_t last_day = 0;
  std::int64_t* last_net = nullptr;
  const auto add_to_net = [&](std::int32_t day, std::int64_t amount) {
    // The null test covers the first sale, when last_day holds no real day yet.
    if (last_net == nullptr || day != last_day) {
      last_net = &matched.nets[half_year_start(day)];
      last_day = day;
    }
    *last_net = add_amounts(*last_net, amount);
  };
  // The known sales go in among the records by id, as if each were read.
  auto next_known = known.begin();
  // Known sales must be ordered by ascending id, because next_known only moves forward. With known
  // ids 3 and 8 and records 5 and 9, the order becomes 3, 5, 8, 9.
  const auto take_known = [&](std::int64_t before) {
    for (; next_known != known.end() && next_known->id < before; ++next_known) {
      add_to_net(next_known->day, next_known->amount);
      // A known sale has no record behind it and is not listed among the refunds, so the loop that
      // moves refunds can rely on a non-null operation.
      matched.sales.push_back({next_known->day, nullptr, next_known->amount, nullptr});
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (i == failed) std::rethrow_exception(failure);
    if (read[i] == not_sale) continue;
    if (!known.empty()) take_known(json_integer(*entries[i].operation, "id", 0));
    add_to_net(entries[i].day, entries[i].amount);
    // Positions are kept rather than pointers, because matched.sales may reallocate as it grows.
    if (read[i] == refund) refunds.push_back(matched.sales.size());
    matched.sales.push_back(entries[i]);
  }
  // Takes the known sales whose ids follow the last record read.
  take_known(std::numeric_limits<std::int64_t>::max());
  // Latest refunds go first. Moving one lowers the net of an earlier half-year, and that
  // half-year's own refunds must be judged after everything moved into it. Refunds of one day keep
  // their record order.
  std::stable_sort(refunds.begin(), refunds.end(),
                   [&](std::size_t a, std::size_t b) { return matched.sales[a].day > matched.sales[b].day; });
  for (const std::size_t index : refunds) {
    SaleEntry& refund = matched.sales[index];
    const std::int32_t half = half_year_start(refund.day);
    // Tested anew for each refund, so moving stops once the half-year is no longer negative. Sales
    // of 60000 with refunds of 80000 and 30000 give -50000; moving the first whole leaves 30000,
    // and the second stays where it is.
    if (matched.nets[half] >= 0) continue;
    const std::string original = string_member(*refund.operation, "original_date");
    if (original.empty()) continue;
    const std::int32_t sold =
        read_record(RecordKind::operation, *refund.operation, [&] { return day_number(original); });
    const std::int32_t sold_half = half_year_start(sold);
    // A refund moves only to an earlier half-year. An original date in the same half-year would
    // leave the net unchanged.
    if (sold_half >= half) continue;
    // The refund's amount is negative, so the adjustment shows it as a positive number.
    matched.adjustments.push_back(
        {{"date", date_text(refund.day)}, {"original_date", original}, {"amount", -refund.amount}});
    // The amount leaves one half-year and enters the other, so the sum over all half-years is
    // unchanged.
    matched.nets[half] = subtract_amounts(matched.nets[half], refund.amount);
    matched.nets[sold_half] = add_amounts(matched.nets[sold_half], refund.amount);
    // From here on, thresholds, rates and period totals see the refund on the day of the original
    // sale. The adjustment above had to take the refund's own date before this.
    refund.day = sold;
  }
  return matched;
}

// Walks the daily totals from 1 January of first_year to the end day, restarting the running
// income each year. It counts from January even for a second half-year, because both limits apply
// to annual income.
RegimeThresholds regime_thresholds(const std::vector<SaleEntry>& sales, std::int32_t to, const RulesProvider& rules,
                                   int first_year) {
  const std::int32_t start = days_from_civil(first_year, 1, 1);
  std::map<std::int32_t, std::int64_t> daily;
  // Sales come in runs of one day: the total of the last one serves the next sale of its run.
  std::int32_t last_day = 0;
  std::int64_t* last_total = nullptr;
  for (const SaleEntry& sale : sales) {
    if (sale.day < start || sale.day > to) continue;
    if (last_total == nullptr || sale.day != last_day) {
      last_total = &daily[sale.day];
      last_day = sale.day;
    }
    *last_total = add_amounts(*last_total, sale.amount);
  }

  RegimeThresholds thresholds;
  int year = 0;
  std::int64_t income = 0;
  std::int64_t payroll_threshold = 0;
  std::int64_t limit = 0;
  for (auto it = daily.begin(); it != daily.end(); ++it) {
    const auto [day, total] = *it;
    if (year_number(day) != year) {
      year = year_number(day);
      income = 0;
      // The rules in force on 1 January set the limits for the whole year; a change during the
      // year has no effect here.
      const json year_rules = provided_rules(rules, date_text(days_from_civil(year, 1, 1)));
      // The rules give this amount in tenge, while sales are summed in tiyn, so it is converted
      // before the comparison.
      const std::int64_t mrp = multiply_amount(amount(year_rules, "mrp", 0), tiyn_per_tenge);
      payroll_threshold = multiply_amount(mrp, amount(year_rules, "snr_payroll_threshold_mrp", 0));
      limit = multiply_amount(mrp, amount(year_rules, "snr_limit_mrp", 0));
    }
    income = add_amounts(income, total);
    // Overwritten on each day with sales, so it ends as the year's income up to the end day.
    thresholds.annual_income[year] = income;
    // The warning names the first day on which income is strictly above the limit. It stays even
    // if later refunds bring the income back down.
    if (income > limit && !thresholds.warning.contains(year)) {
      thresholds.warning[year] = format_message(
          "{0}. Годовой доход превысил предел СНР {1} ₸. Для подачи 910.00 уточните период применения режима и "
          "состав доходов.",
          date_text(day), std::to_string(limit / tiyn_per_tenge));
    }
    // The payroll threshold is tested only on the last day with sales in a month. If income passes
    // it on 10 March and a refund on 20 March brings it back, March does not count.
    const auto next = std::next(it);
    const bool month_ends =
        next == daily.end() || year_number(next->first) != year || month_number(next->first) != month_number(day);
    if (month_ends && income > payroll_threshold && !thresholds.threshold_day.contains(year)) {
      // The first month that ends above the threshold counts from its first day, and later months
      // do not replace it.
      thresholds.threshold_day[year] = days_from_civil(year, month_number(day), 1);
    }
  }
  return thresholds;
}

// Computes one stretch that lies within a single year. The sales must include those from 1
// January, not just from the start day, because the thresholds depend on them.
json period_tax(const std::vector<SaleEntry>& sales, const json& payroll_rows, std::int32_t from, std::int32_t to,
                const RulesProvider& rules, const PointRateProvider& point_rates, const std::string& main_point) {
  const int year = year_number(from);
  const RegimeThresholds thresholds = regime_thresholds(sales, to, rules, year);

  SaleRates rates(rules, point_rates);
  // A point whose rate changes within the period gets one entry per rate.
  std::map<std::pair<std::string, std::uint64_t>, std::int64_t> totals;
  const std::string* last_point = nullptr;
  std::uint64_t last_rate = 0;
  std::int64_t* last_total = nullptr;
  for (const SaleEntry& sale : sales) {
    if (sale.day < from || sale.day > to) continue;
    const std::string& named = *sale.point;
    // The proprietor's own place is one place, whether a sale names the main
    // point or, as sales stored before it had a name do, no point at all; its
    // rate is the main point's either way.
    const bool own = named.empty() || named == main_point;
    // The rate is asked under the main point's name, but the sum goes under the empty name, so
    // named and unnamed sales of the own place share one entry.
    const std::string& point = own ? no_point : named;
    const std::uint64_t rate = rates.rate(own ? main_point : named, sale.day);
    // Sales come in runs of one point and rate: the total of the last one serves the next sale of its run.
    if (last_total == nullptr || *last_point != point || last_rate != rate) {
      // The pointer stays valid as more keys are added, because std::map keeps its elements in
      // place.
      last_total = &totals[{point, rate}];
      last_point = &point;
      last_rate = rate;
    }
    *last_total = add_amounts(*last_total, sale.amount);
  }

  std::int64_t eligible = 0;
  for (const auto& row : payroll_rows) {
    const AccrualPeriod period = accrual_period(row);
    const std::int64_t pay = amount(row, "eligible_amount", amount(row, "gross", 0));
    for (const auto& [threshold_year, threshold_day] : thresholds.threshold_day) {
      if (threshold_day > to) continue;
      const std::int32_t year_end = days_from_civil(threshold_year, 12, 31);
      // Only pay accrued from the threshold month on counts. With the threshold on 1 March and a
      // period from 1 January to 30 June, a row is prorated over 1 March to 30 June. In a year
      // that never passes the threshold, nothing is eligible.
      eligible = add_amounts(eligible, prorate(pay, period, std::max(from, threshold_day), std::min(to, year_end)));
    }
  }

  // These vectors and the ones derived from them follow the order of totals, and the loop below
  // matches them by position.
  std::vector<std::int64_t> incomes;
  std::vector<std::int64_t> weights;
  std::int64_t income = 0;
  for (const auto& [key, total] : totals) {
    incomes.push_back(total);
    weights.push_back(std::max<std::int64_t>(total, 0));
    income = add_amounts(income, total);
  }
  // The reduction stays between 0 and the income: 700000 of eligible pay against an income of
  // 500000 reduces it by 500000. The result still reports the full 700000 as eligible_payroll.
  const std::int64_t reduction = std::min(std::max<std::int64_t>(eligible, 0), std::max<std::int64_t>(income, 0));
  const std::int64_t taxable = std::max<std::int64_t>(subtract_amounts(income, reduction), 0);

  // The reduction is divided in proportion to income; a point with a negative total weighs 0.
  const std::vector<Allocation> parts = allocate(reduction, weights);
  std::vector<std::int64_t> part_amounts;
  for (const Allocation& part : parts) part_amounts.push_back(part.part);
  // The total is converted to whole tenge once and passed along with the point amounts, instead of
  // rounding each point on its own.
  const std::vector<std::int64_t> form_incomes =
      round_by_remainder(incomes, mul_div_round(income, 1, tiyn_per_tenge, false), {});
  const std::vector<std::int64_t> form_reductions =
      round_by_remainder(part_amounts, mul_div_round(reduction, 1, tiyn_per_tenge, false), form_incomes);

  json by_point = json::array();
  std::int64_t tax = 0;
  std::size_t i = 0;
  for (const auto& [key, total] : totals) {
    const std::int64_t form_taxable = subtract_amounts(form_incomes[i], form_reductions[i]);
    // Tax is taken on whole tenge and converted back to tiyn. A form_taxable of 250000 at 4
    // percent gives 10000 tenge, stored as 1000000 tiyn. A negative base gives no tax, though
    // form_taxable itself is reported as it is.
    const std::int64_t point_tax = multiply_amount(
        mul_div_round(std::max<std::int64_t>(form_taxable, 0), key.second, whole_rate, false), tiyn_per_tenge);
    // The period's tax is the sum of the points' rounded taxes, so the entries add up to it
    // exactly.
    tax = add_amounts(tax, point_tax);
    by_point.push_back({{"point", key.first},
                        {"rate", fixed_text(key.second, 6)},
                        {"share", fixed_text(static_cast<std::uint64_t>(std::max<std::int64_t>(parts[i].share, 0)), 4)},
                        {"income", total},
                        {"reduction", parts[i].part},
                        {"taxable", subtract_amounts(total, parts[i].part)},
                        {"tax", point_tax},
                        {"form_income", form_incomes[i]},
                        {"form_reduction", form_reductions[i]},
                        {"form_taxable", form_taxable}});
    ++i;
  }

  const auto threshold = thresholds.threshold_day.find(year);
  const auto annual = thresholds.annual_income.find(year);
  // A year that never passes the threshold gives an empty threshold_month, and a year without
  // sales gives an annual_income of 0.
  return {
      {"income", income},
      {"reduction", reduction},
      {"taxable", taxable},
      {"tax", tax},
      {"eligible_payroll", eligible},
      {"by_point", std::move(by_point)},
      {"threshold_month", threshold == thresholds.threshold_day.end() ? std::string() : month_text(threshold->second)},
      {"annual_income", annual == thresholds.annual_income.end() ? 0 : annual->second},
      {"regime_warnings", text_array(thresholds.warning)}};
}

json refund_warnings(const MatchedSales& matched, std::int32_t from, std::int32_t to) {
  json warnings = json::array();
  const std::int32_t first = half_year_start(from);
  const std::int32_t last = half_year_start(to);
  // The nets already include the moved refunds, so a warning means that moving did not cover the
  // shortfall. Each half-year is judged whole, even if the range covers only part of it.
  for (const auto& [half, net] : matched.nets) {
    if (half < first || half > last || net >= 0) continue;
    warnings.push_back(format_message("{0}: возвраты превышают доход полугодия. Проверьте даты исходной реализации.",
                                      month_text(half)));
  }
  return warnings;
}

bool has_negative_income(const json& by_point) {
  // Looks at each entry separately, since one point can be negative while the total income is
  // positive.
  return std::any_of(by_point.begin(), by_point.end(),
                     [](const json& entry) { return amount(entry, "income", 0) < 0; });
}

json simplified_tax(const json& operations, const json& payroll_rows, const std::string& from, const std::string& to,
                    const RulesProvider& rules, const PointRateProvider& point_rates, const std::string& main_point,
                    const std::vector<KnownSale>& known, const std::function<bool(std::size_t)>& reads) {
  const auto [first, last] = day_range(from, to);
  const MatchedSales matched = match_refunds(operations, known, reads);
  const std::int32_t half = half_year_start(first);
  // The tax of a half-year reads the sales of its own year alone: those of a
  // range of years are sorted into their years once, in their order.
  const int first_year = year_number(half);
  // Whole years are kept, including days outside the range, because period_tax needs the income
  // since January. Sales of other years, such as refunds moved to before first_year, are left out.
  std::vector<std::vector<SaleEntry>> years(static_cast<std::size_t>(year_number(last) - first_year + 1));
  for (const SaleEntry& sale : matched.sales) {
    const int year = year_number(sale.day);
    if (year >= first_year && year - first_year < static_cast<int>(years.size())) {
      years[static_cast<std::size_t>(year - first_year)].push_back(sale);
    }
  }
  const auto compute_period = [&](std::int32_t a, std::int32_t b) {
    // Both days must lie in one year, since the sales of the first day's year are the only ones
    // passed.
    return period_tax(years[static_cast<std::size_t>(year_number(a) - first_year)], payroll_rows, a, b, rules,
                      point_rates, main_point);
  };
  json result = compute_period(half, std::min(half_year_end(first), last));
  // A range from 15 May to 20 August becomes 1 January to 30 June, minus 1 January to 14 May, plus
  // 1 July to 20 August. Subtracting is needed because the thresholds and the cap on the reduction
  // work on figures accumulated from the start of the half-year.
  if (first != half || last > half_year_end(first)) {
    RunningTotal total;
    accumulate_period(total, result, +1);
    if (first != half) accumulate_period(total, compute_period(half, first - 1), -1);
    // Does not run when the range ends within its first half-year; the last stretch is cut at the
    // end of the range.
    for (std::int32_t start = half_year_end(half) + 1; start <= last; start = half_year_end(start) + 1) {
      accumulate_period(total, compute_period(start, std::min(half_year_end(start), last)), +1);
    }
    result = running_result(total);
  }

  result["refund_warnings"] = refund_warnings(matched, first, last);
  // A copy, so the texts appended below stay out of refund_warnings, which profit_summary reads on
  // its own.
  json warnings = result["refund_warnings"];
  for (const auto& text : result["regime_warnings"]) warnings.push_back(text);
  if (has_negative_income(result["by_point"])) {
    warnings.push_back(
        translate("Одна из точек имеет отрицательную сумму реализации. Проверьте возвраты и привязку к точке."));
  }
  result["warnings"] = std::move(warnings);
  result["adjustments"] = matched.adjustments;
  return result;
}

}  // namespace soleprop
