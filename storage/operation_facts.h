#pragma once
// What the calculation of a period must know of every stored operation to tell
// which ones it reads whole: its dates as numbers, and its account, kind and
// amount for the balances, which reach back to the opening date. The passes of
// a period's figures also read them to skip the records they have no use for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace soleprop {

enum class FactKind : std::uint8_t { other, transfer, refund, income, sale, cost, unknown };
enum class FactAccount : std::uint8_t { other, bank, cash };

struct OperationFacts {
  std::int64_t id = 0;
  std::int64_t amount = 0;  // "amount" as listed, 0 when it is no integer
  // Dates as YYYYMMDD, 0 for an empty text.
  std::int32_t date = 0;
  std::int32_t movement = 0;
  std::int32_t settlement = 0;     // the day its settlement is reconciled on
  std::int32_t accrual_first = 0;  // "accrual_start", else "date"
  std::int32_t accrual_last = 0;   // "accrual_end", else "date"
  std::int32_t original = 0;       // "original_date"
  FactKind kind = FactKind::other;
  FactAccount account = FactAccount::other;
  // Every date above is a "YYYY-MM-DD" text or empty, and the movement and the
  // settlement day are not empty: the numbers then order as the texts do. An
  // operation that is not regular is read whole for every period.
  bool regular = true;
  bool affects_profit = true;  // "affects_profit" as json_flag reads it, true when absent
  // What the tax reads of a sale: whether "taxable" is false, and whether
  // "amount" is an integer (or absent) that it reads as `amount` is.
  bool untaxed = false;
  bool plain_amount = true;
  // The bank copy members of the stored record itself, and those its
  // duplicate group gives it at each reading.
  bool own_repeat = false;
  bool own_choice_needed = false;
  bool in_group = false;
  bool group_repeat = false;
  bool group_choice_needed = false;

  bool bank_repeat() const { return in_group ? group_repeat : own_repeat; }
  bool bank_choice_needed() const { return in_group ? group_choice_needed : own_choice_needed; }
};

// The facts of an operation as the book lists it (with its id and source).
OperationFacts operation_facts(std::int64_t id, const json& record);
// The same facts read straight from the stored text of a plain record: an
// object of strings without escapes, integers, booleans and nulls, written
// without blanks, as the book writes its records. Nothing for any other text,
// which the full reader must read (and refuse when it is damaged).
std::optional<OperationFacts> plain_operation_facts(std::int64_t id, std::string_view payload, std::string_view source);

// A manual cost entered with a positive amount on an account is money out.
void sign_manual_cost(json& record, std::string_view source);

// The facts of the operation `id` among facts ordered by id, or null.
const OperationFacts* find_facts(const std::vector<OperationFacts>& facts, std::int64_t id);

// "YYYY-MM-DD" as YYYYMMDD, 0 for an empty text, -1 for a text of another shape.
std::int32_t date_number(std::string_view text);
// The "YYYY-MM-DD" of a plain date's YYYYMMDD number.
std::string plain_date_text(std::int32_t number);

// A date of an operation, or a bound, as the figures compare them: a plain
// date by its YYYYMMDD number, any other text by its bytes, as date_between
// compares texts (an empty one lies within no bounds).
struct FactDate {
  std::int32_t number = 0;  // as date_number gives it
  std::string_view text;    // the text, kept where it is no plain date
};
FactDate fact_date(std::string_view text);
// The date `member` of an operation by the number its facts keep, read from
// its record where that is no plain date.
FactDate fact_date(std::int32_t number, const json* record, std::string_view member);
bool date_within(const FactDate& date, const FactDate& from, const FactDate& to);

}  // namespace soleprop
