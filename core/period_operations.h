#pragma once
// The stored operations that the figures of one period rest on. A book of
// many years is not read whole for a month: the figures of [from, to] read
// the operations dated, moved, settled or accrued within it, the days on
// which the bank credits moved or dated within it are settled, the bank
// copies awaiting a choice, every operation whose dates are not plain
// "YYYY-MM-DD" texts, and for the tax the sales and refunds dated within the
// half-years from the first of January of its first year to the end of the
// half-year of its last day (every later one too when a later refund may move
// its sale back into them): of those, the sales after the period's last day
// come from their facts. The balances, which reach back to the opening date,
// come from the facts the book keeps of every operation.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/reconciliation.h"
#include "storage/database.h"
#include "tax/simplified_tax.h"

namespace soleprop {

// The records as the calculation reads them: a point that the requisites
// know by its address is named as that place.
Database::RecordPreparation places_named(const json& settings);

class PeriodOperations {
 public:
  // Takes the operations of the period from the book; every operation with `whole_book`.
  PeriodOperations(Database& book, const json& settings, const std::string& from, const std::string& to,
                   bool whole_book);

  // The taken records, by id, as Database::list gives them with the places named.
  json records;

  // The taken records moved into working operations, reconciled over the
  // days they hold whole.
  WorkingOperations reconciled();

  // Whether the reconciliation of `day` is one the figures show: a day of the
  // period, or one on which a credit moved or dated within it is settled.
  // Every operation it rests on was taken and is read for it.
  bool whole_day(const std::string& day) const;
  // Whether the reconciliation day of the taken bank credit `id` is such a day.
  bool whole_day_of(std::int64_t id) const;
  // Whether the reconciliation reads the taken operation at `place` in `records`.
  bool reconciles(std::size_t place) const;
  // Whether the tax of the period reads an operation dated `day` (YYYYMMDD,
  // as date_number gives it): within the taken half-years, or no plain date,
  // which the tax refuses itself.
  bool tax_reads(std::int32_t day) const;

  // Whether every operation was taken, each for every figure.
  bool whole_book() const { return whole_book_; }

  // The places in the facts of the taken records, in the order `records` held them.
  std::vector<std::size_t> places;
  // The sales of the taken half-years that the tax knows by their facts
  // alone, by id: those after the period's last day.
  std::vector<KnownSale> known_sales;

  // The facts of every stored operation, by id; they last until the next call on the book.
  const std::vector<OperationFacts>& facts() const { return book_.operation_facts(); }

 private:
  bool within(std::int32_t day) const;
  // Whether the day (YYYYMMDD; 0 or less for a text that is no plain date,
  // whose operations are all taken and read) is a day whole_day names.
  bool shown_day(std::int32_t day) const;

  Database& book_;
  bool whole_book_;
  std::int32_t first_ = 0;  // the first of January of the period's first year
  std::int32_t last_ = 0;   // the end of the half-year of its last day, or past every date
  std::int32_t from_ = 0;  // the period's first and last day
  std::int32_t to_ = 0;
  std::vector<std::int32_t> shown_days_;  // settlement days of the credits it lists outside it, ascending
};

}  // namespace soleprop
