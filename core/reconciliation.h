#pragma once
// Reconciliation of POS sales with the bank credits that settle them, by day
// and sales point.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace soleprop {

// One day and sales point: what the POS reports sold and what the bank paid.
struct ReconcileGroup {
  bool has_sales = false;
  std::int64_t pos = 0;   // sales add, refunds subtract (tiyn)
  std::int64_t fee = 0;   // the POS report's fee, signed like the sales
  std::int64_t bank = 0;  // the bank settlement credits as signed
  std::vector<std::int64_t> bank_ids;
};

using PointGroups = std::map<std::string, ReconcileGroup>;

// The reconciliation rows of every day and the ids of the bank credits of the
// rows that did not settle. Bank repeats are left out.
std::pair<json, json> reconcile(const json& operations);
// The same, and sets `repeats` when some operation is a bank repeat; with
// `reads`, only the operations it names by their places are read. The
// operations are read on several threads at once: `reads` is called on them
// too, and must only read.
std::pair<json, json> reconcile_noting_repeats(const json& operations, bool& repeats,
                                               const std::function<bool(std::size_t)>& reads = {});

// The operations that the proprietor's months, the tax and the profit are
// computed over: the stored ones without bank repeats, then one fee operation
// for every day and point settled with a withheld fee; with the reconciliation
// they come from. It takes the stored operations over and gives them back
// whole: none is copied.
class WorkingOperations {
 public:
  // With `whole_day`, only the rows of the days it names, and the credits of
  // those days that did not reconcile (by id, `whole_day_of`), are kept, with
  // the fee operations of those rows; the reconciliation then reads only the
  // stored operations that `reads` names by their places (every bank repeat
  // among them), which must be all that those days rest on.
  explicit WorkingOperations(json stored, const std::function<bool(const std::string&)>& whole_day = {},
                             const std::function<bool(std::int64_t)>& whole_day_of = {},
                             const std::function<bool(std::size_t)>& reads = {});

  json operations;  // the working operations
  json matches;     // the reconciliation rows of every date
  json unmatched;   // ids of the bank credits that did not reconcile

  // Whether the working operations begin with the stored ones, in their
  // order (none was a bank repeat): then the place of each is its place among
  // the stored operations.
  bool stored_first() const { return stored_.is_null(); }

  // The stored operations, bank repeats included, in the book's order; the
  // working operations are gone then.
  json release_stored();

 private:
  json stored_;                     // only when some operation is a bank repeat: those, and nulls
  std::vector<std::size_t> moved_;  // the places in stored_ of the working operations that were stored ones
  std::size_t fees_ = 0;
};

bool is_settled(const ReconcileGroup& group);
void reconcile_row(const std::string& date, const std::string& point, const ReconcileGroup& group, json& matches,
                   json& unmatched);
// Emits and removes every settled group of one day that names its point.
void settle_complete_groups(const std::string& date, PointGroups& groups, json& matches, json& unmatched);

}  // namespace soleprop
