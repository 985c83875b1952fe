// Times of the payroll rows and of the simplified-regime tax over large books.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "core/text_functions.h"
#include "figures.h"
#include "tax/calculation_defaults.h"
#include "tax/money_parsing.h"
#include "tax/payroll_rows.h"
#include "tax/simplified_tax.h"

namespace {

using soleprop::json;

// The best of `runs` runs, in seconds.
// The first run, which is what the user meets, and the best of the repeats after it.
struct Timing {
  double first = 0;
  // Starts far above real times so the first repeat replaces it through std::min. With a single
  // run it stays at 1e9, so such a Timing is good for its first field alone.
  double repeat = 1e9;
  std::string text() const {
    return soleprop::bench::fixed(first) + " s (repeat " + soleprop::bench::fixed(repeat) + " s)";
  }
};

// Keeps the first run apart and takes the minimum of the later ones: with the default of 3, repeat
// is the better of runs two and three.
Timing timed(const std::function<void()>& run, int runs = 3) {
  Timing timing;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (i == 0) {
      timing.first = took.count();
    } else {
      timing.repeat = std::min(timing.repeat, took.count());
    }
  }
  return timing;
}

// The rules of a date as the application hands them out: resolved once per date.
soleprop::RulesProvider memo_rules() {
  // Held by shared_ptr because std::function copies its target: copies of one provider then share
  // one map, while each call of memo_rules() starts an empty one.
  auto memo = std::make_shared<std::map<std::string, json>>();
  return [memo](const std::string& date) {
    auto it = memo->find(date);
    if (it == memo->end()) {
      json rules = soleprop::calculation_defaults();
      rules["disability_12_year_mrp"] = 5000;
      rules["disability_3_year_mrp"] = 882;
      it = memo->emplace(date, std::move(rules)).first;
    }
    // The lambda returns json by value, so a hit still costs a copy of the rules, and callers
    // can't alter the memo.
    return it->second;
  };
}

// Ids run from 1 to count, the same range accruals() uses for its employee field, so both need the
// same count to match up.
json employees(int count) {
  json cards = json::array();
  for (int id = 1; id <= count; ++id) {
    json card = {{"id", id},
                 {"name", "Сотрудник " + std::to_string(id)},
                 {"iin", id % 10 == 0 ? std::string("900101300001") : std::to_string(800000000000LL + id)},
                 {"birth", id % 7 == 0 ? "1970-05-01" : "1990-05-01"}};
    // Of 50 cards, 9, 18, 27, 36 and 45 get the pension period, and 11, 22, 33 and 44 the
    // disability below; the first id to get both would be 99.
    if (id % 9 == 0) {
      card["benefits"] = {{"periods", json::array({{{"kind", "pension_age"}, {"from", "2030-06-16"}, {"to", ""}}})}};
    }
    if (id % 11 == 0) {
      card["disability"] = {
          {"periods",
           json::array({{{"group", 2}, {"from", "2026-01-01"}, {"to", ""}, {"permanent", true}, {"social", true}}})}};
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

// The fixed seed gives the same amounts in each process, so timings stay comparable. 50 employees
// over 9 years make 50 * 12 * 9 = 5,400 entries, ordered by year, month, then id.
json accruals(int count, int years) {
  std::mt19937 random(42);
  json list = json::array();
  for (int year = 2026; year < 2026 + years; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int id = 1; id <= count; ++id) {
        const std::string text = soleprop::format_month(year, month);
        list.push_back({{"employee", id},
                        {"month", text},
                        {"gross", 10'000'000 + static_cast<std::int64_t>(random() % 90'000'000)},
                        {"extra", 0},
                        {"basic", true},
                        {"oppv", id % 5 == 0},
                        {"unified", false},
                        {"paid_date", month < 12 ? soleprop::format_month(year, month + 1) + "-05" : std::string()},
                        {"exemptions", json::array()}});
      }
    }
  }
  return list;
}

// Dates are drawn at random within the 365 days of 2026, so the list is not in date order. points
// must be above zero, since it is a divisor below.
json operations(int count, int points) {
  std::mt19937 random(7);
  json list = json::array();
  const std::int32_t first = soleprop::day_number("2026-01-01");
  for (int i = 0; i < count; ++i) {
    const std::int32_t day = first + static_cast<std::int32_t>(random() % 365);
    const bool refund = random() % 20 == 0;
    json operation = {{"date", soleprop::date_text(day)},
                      {"amount", 100'000 + static_cast<std::int64_t>(random() % 5'000'000)},
                      {"kind", refund ? "refund" : "income"},
                      {"point", "Точка " + std::to_string(1 + random() % points)},
                      {"taxable", true}};
    // A refund points 40 days back but not before the first day: one of 10 January gets 1 January.
    if (refund) operation["original_date"] = soleprop::date_text(std::max(first, day - 40));
    list.push_back(std::move(operation));
  }
  return list;
}

Timing tax_time(const json& list, const json& payroll) {
  // Decides by the last byte of the name: with 20 points, 3 and 13 get "3" and the others "4".
  // back() needs a non-empty name.
  const soleprop::PointRateProvider point_rates = [](const std::string& point, const std::string&) {
    return point.back() == '3' ? json("3") : json("4");
  };
  // As the application calls it: the requisites name one of the points as the
  // main one, whose sales count as the proprietor's own place.
  const std::string main_point = "Точка 1";
  // memo_rules() is called inside the timed lambda, so each repeat also resolves its rules afresh.
  return timed([&] {
    soleprop::simplified_tax(list, payroll, "2026-01-01", "2026-12-31", memo_rules(), point_rates, main_point);
  });
}

}  // namespace

int main() {
  const json cards = employees(50);
  const json book = accruals(50, 9);
  // The rows of one run are released before the next is timed.
  json rows;
  Timing payroll;
  for (int i = 0; i < 3; ++i) {
    rows = json();
    // One run per call, so that the release above stays outside the measured time; only run.first
    // is meaningful here, and the loop sorts it into first or repeat itself.
    const Timing run = timed([&] { rows = soleprop::compute_payroll(cards, book, memo_rules()); }, 1);
    if (i == 0) {
      payroll.first = run.first;
    } else {
      payroll.repeat = std::min(payroll.repeat, run.first);
    }
  }
  std::printf("compute_payroll: 50 employees, 9 years, %zu accruals: %s\n", book.size(), payroll.text().c_str());

  // Uses the rows left by the last run, keeping months that begin with 2026 to match the tax
  // period.
  json year_rows = json::array();
  for (const auto& row : rows) {
    if (row["month"].get<std::string>().rfind("2026", 0) == 0) year_rows.push_back(row);
  }
  const Timing small = tax_time(operations(20'000, 20), year_rows);
  const Timing large = tax_time(operations(200'000, 20), year_rows);
  std::printf("simplified_tax: 20,000 operations, 20 points, one year: %s\n", small.text().c_str());
  std::printf("simplified_tax: 200,000 operations, 20 points, one year: %s\n", large.text().c_str());
  // Ten times the operations, times log(200,000) / log(20,000), about 1.23, gives roughly 12.
  std::printf("simplified_tax: 200,000 / 20,000 time ratio of the first runs: %s (n log n allows 12)\n",
              soleprop::bench::fixed(large.first / small.first, 1).c_str());
  return 0;
}
