#pragma once
// A record of the book that another program edited may hold a value that
// parses but that a calculation cannot read: a date "x", an amount that is no
// amount, a negative accrual. The calculations are handed records, not the
// book, and cannot say which record of thousands it is; around the reading
// of each record they throw the reading's failure again as a RecordFailure
// with a copy of the record, and the application names the record before the
// reading's message. Its own text stays the reading's, so that what no caller
// names reads as before.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/json.h"

namespace soleprop {

// What the record is among the calculation's inputs.
enum class RecordKind {
  operation,  // an operation of the book, with its "id"
  accrual,    // an accrual, or the payroll row made from it, with its "employee" and "month"
};

// A record the calculation was given that is no valid argument of it.
class RecordFailure : public std::invalid_argument {
 public:
  RecordFailure(const std::string& reading, RecordKind kind, json record);

  RecordKind kind() const noexcept { return kind_; }
  const json& record() const noexcept { return *record_; }

 private:
  RecordKind kind_;
  std::shared_ptr<const json> record_;  // shared, since an exception is copied without failing
};

// Inside a catch block: the failure being handled, thrown again as a
// RecordFailure of `record`. A RecordFailure (of a record read inside this
// one) and a lack of memory go on as they are.
[[noreturn]] void rethrow_for_record(RecordKind kind, const json& record);

// Runs `read`, a reading of `record`, and returns what it returns; its
// failure comes back as a RecordFailure of the record. Costs nothing more
// while the reading succeeds.
template <typename Read>
decltype(auto) read_record(RecordKind kind, const json& record, Read&& read) {
  try {
    return std::forward<Read>(read)();
  } catch (...) {
    rethrow_for_record(kind, record);
  }
}

// Fails with std::runtime_error whose message names the failure's record in
// the interface language, then gives the reading's message: an operation by
// its number and table, an accrual by its employee's number and name and its
// month.
[[noreturn]] void refuse_record(const RecordFailure& failure);

}  // namespace soleprop
