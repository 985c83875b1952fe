#include "core/period_operations.h"

#include <algorithm>
#include <limits>

#include "core/json_readers.h"
#include "core/operation_rules.h"
#include "core/parallel_parts.h"
#include "core/text_functions.h"
#include "tax/money_parsing.h"

namespace soleprop {
namespace {

// The first day of the half-year of a YYYYMMDD number, as a number.
std::int32_t half_start(std::int32_t day) { return day / 10000 * 10000 + (day / 100 % 100 <= 6 ? 101 : 701); }

// A YYYYMMDD number as the tax counts days; 0 for one that is no calendar day,
// which the tax refuses when it reads the record.
std::int32_t calendar_day(std::int32_t number) {
  const int year = number / 10000;
  const int month = number / 100 % 100;
  const int day = number % 100;
  if (year == 0 || day < 1 || day > days_in_month(year, month)) return 0;
  return days_from_civil(year, month, day);
}

}  // namespace

Database::RecordPreparation places_named(const json& settings) {
  const json& profile = json_member(settings, "profile");
  const json& points = json_member(settings, "points");
  // The records of a long reading are named in parts at once, each part with
  // places of its own, which remember the texts they looked up.
  return {profile.dump() + "\n" + points.dump(), [settings](json& records) {
            if (!records.is_array()) return;
            in_parts(records.size(), working_threads(), 4096, [&](std::size_t first, std::size_t last) {
              KnownPlaces(settings).name_places(records, first, last);
            });
          }};
}

PeriodOperations::PeriodOperations(Database& book, const json& settings, const std::string& from,
                                   const std::string& to, bool whole_book)
    : book_(book), whole_book_(whole_book) {
  const std::int32_t from_day = date_number(from);
  const std::int32_t to_day = date_number(to);
  from_ = from_day;
  to_ = to_day;
  first_ = from_day / 10000 * 10000 + 101;
  last_ = to_day / 10000 * 10000 + (to_day / 100 % 100 <= 6 ? 630 : 1231);
  const auto choose = [&](const std::vector<OperationFacts>& facts) {
    places.clear();
    known_sales.clear();
    if (whole_book_) {
      places.resize(facts.size());
      for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
      return places;
    }
    // A refund after the period whose sale was made in an earlier half-year
    // may move that sale back, changing the half-years before it.
    for (const OperationFacts& f : facts) {
      if (f.kind == FactKind::refund && f.date > last_ && f.original != 0 && half_start(f.original) < half_start(f.date)) {
        last_ = std::numeric_limits<std::int32_t>::max();
        break;
      }
    }
    // The pages list the operations moved or dated within the period, each
    // marked when its credit did not reconcile: the days they are settled on
    // are read whole.
    for (const OperationFacts& f : facts) {
      const bool listed = (from_day <= f.movement && f.movement <= to_day) || (from_day <= f.date && f.date <= to_day);
      if (!f.regular || !listed || (from_day <= f.settlement && f.settlement <= to_day)) continue;
      shown_days_.push_back(f.settlement);
    }
    std::sort(shown_days_.begin(), shown_days_.end());
    shown_days_.erase(std::unique(shown_days_.begin(), shown_days_.end()), shown_days_.end());
    for (std::size_t i = 0; i < facts.size(); ++i) {
      const OperationFacts& f = facts[i];
      // Listed, accrued within the period, or read by the reconciliation of a day it shows.
      if (!f.regular || f.bank_choice_needed() || (from_day <= f.date && f.date <= to_day) ||
          (f.accrual_first <= to_day && from_day <= f.accrual_last) || shown_day(f.movement) ||
          shown_day(f.settlement)) {
        places.push_back(i);
        continue;
      }
      // The tax sums by point the sales from the first day of the period's
      // half-year to its last day. Those from the first of January on are
      // read whole (the figures of the year, which follow a month's, read them
      // too); of the later sales it needs no more than the facts tell, unless
      // their amounts or dates are not as plain as the facts have them, and
      // of the refunds their records.
      if (!within(f.date)) continue;
      if (f.kind == FactKind::refund) {
        places.push_back(i);
        continue;
      }
      // A bank repeat is no working operation, and an untaxed sale no sale of the tax's.
      if ((f.kind != FactKind::income && f.kind != FactKind::sale) || f.bank_repeat() || f.untaxed) continue;
      const std::int32_t day = f.plain_amount ? calendar_day(f.date) : 0;
      if (day == 0 || f.date <= to_day) {
        places.push_back(i);
        continue;
      }
      const std::int64_t amount = f.amount < 0 ? -f.amount : f.amount;
      known_sales.push_back({f.id, day, amount});
    }
    return places;
  };
  records = book.take_operations(choose, places_named(settings));
}

WorkingOperations PeriodOperations::reconciled() {
  return WorkingOperations(
      std::move(records), [this](const std::string& day) { return whole_day(day); },
      [this](std::int64_t id) { return whole_day_of(id); }, [this](std::size_t place) { return reconciles(place); });
}

bool PeriodOperations::within(std::int32_t day) const { return first_ <= day && day <= last_; }

bool PeriodOperations::shown_day(std::int32_t day) const {
  return whole_book_ || day <= 0 || (from_ <= day && day <= to_) ||
         std::binary_search(shown_days_.begin(), shown_days_.end(), day);
}

bool PeriodOperations::whole_day(const std::string& day) const { return shown_day(date_number(day)); }

bool PeriodOperations::whole_day_of(std::int64_t id) const {
  const OperationFacts* at = find_facts(facts(), id);
  return at == nullptr || !at->regular || shown_day(at->settlement);
}

bool PeriodOperations::reconciles(std::size_t place) const {
  if (whole_book_) return true;
  // A sale is reconciled on the day it moved, a credit on the day it settles;
  // a bank repeat is read so that the reconciliation says there is one.
  const OperationFacts& f = facts()[places.at(place)];
  return !f.regular || f.bank_repeat() || shown_day(f.movement) || shown_day(f.settlement);
}

bool PeriodOperations::tax_reads(std::int32_t day) const { return whole_book_ || day <= 0 || within(day); }

}  // namespace soleprop
