/*
 * Checks that the short reading of a stored JSON text gives the same facts as reading the record
 * whole, and that it gives an empty optional for the texts it leaves alone. A table payload goes
 * through plain_operation_facts first; when that answers, the same payload is parsed, gets its id
 * and source, passes sign_manual_cost and ends in operation_facts, and the two results are
 * compared. Later checks pin single facts by value, because a mistake shared by both readings
 * would pass the comparison. The last test fixes how dates become numbers and when a record is
 * regular.
 */
#include "storage/operation_facts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "storage/stored_records.h"

namespace soleprop {
namespace {

// Compares field by field, so a field without a term here could differ between the two readings
// and no test would fail; a new field of OperationFacts needs one.
bool same(const OperationFacts& a, const OperationFacts& b) {
  return a.id == b.id && a.amount == b.amount && a.date == b.date && a.movement == b.movement &&
         a.settlement == b.settlement && a.accrual_first == b.accrual_first && a.accrual_last == b.accrual_last &&
         a.original == b.original && a.kind == b.kind && a.account == b.account && a.regular == b.regular &&
         a.own_repeat == b.own_repeat && a.own_choice_needed == b.own_choice_needed &&
         a.affects_profit == b.affects_profit && a.untaxed == b.untaxed && a.plain_amount == b.plain_amount;
}

// The facts of a stored text read straight, when they are, are those of the
// record read whole; the book's own records are always read straight.
TEST(OperationFacts, PlainReadingGivesTheFactsOfTheWholeRecord) {
  // With plain false a case checks only that the short reading declines; what the whole reading
  // makes of that text is not tested here.
  const struct {
    const char* payload;
    const char* source;
    bool plain;
  } cases[] = {
      {R"({"account":"bank","amount":-150000,"date":"2026-03-05","kind":"settlement","movement":"2026-03-06",)"
       R"("settlement_date":"","settlement_needs_date":false})",
       "bank", true},
      {R"({"accrual_end":"2026-06-30","accrual_start":"2025-07-01","amount":120000,"date":"2025-07-01",)"
       R"("description":"аренда «офис»","kind":"expense","movement":"2025-07-01"})",
       "manual", true},
      {R"({"account":"cash","amount":5000,"date":"2026-03-05","kind":"cost","movement":"2026-03-05"})", "manual", true},
      {R"({"account":"cash","amount":5000,"date":"2026-03-05","kind":"cost","movement":"2026-03-05"})", "pos", true},
      {R"({"amount":7,"date":"2026-08-05","kind":"refund","movement":"2026-08-05","original_date":"2026-03-04"})", "pos",
       true},
      {R"({"date":"2026-3-7","movement":"2026-3-7","kind":"transfer","account":"cash","amount":-3000})", "manual", true},
      {R"({"movement":"2026-03-01","settlement_needs_date":"yes","bank_repeat":"x","bank_choice_needed":true})", "bank",
       true},
      {R"({"movement":"2026-03-01","movement":"2026-04-01","amount":1,"amount":"2"})", "bank", true},
      {R"({"amount":null,"date":true,"movement":"2026-03-01","kind":7})", "bank", true},
      {R"({})", "bank", true},
      // Whether it counts for the profit: a flag, a text, or the default for anything else.
      {R"({"affects_profit":false,"kind":"income","movement":"2026-03-01"})", "pos", true},
      {R"({"affects_profit":"","kind":"sale","movement":"2026-03-01"})", "pos", true},
      {R"({"affects_profit":"no","movement":"2026-03-01"})", "pos", true},
      {R"({"affects_profit":null,"movement":"2026-03-01"})", "pos", true},
      {R"({"affects_profit":0,"movement":"2026-03-01"})", "pos", true},
      // What the tax reads of a sale: "taxable" false alone, and an amount that is an integer or none.
      {R"({"amount":"5000","kind":"income","movement":"2026-03-01","taxable":false})", "pos", true},
      {R"({"amount":true,"kind":"sale","movement":"2026-03-01","taxable":"false"})", "pos", true},
      {R"({"amount":-5000,"kind":"sale","movement":"2026-03-01","taxable":0})", "pos", true},
      {R"({"kind":"sale","movement":"2026-03-01","taxable":null})", "pos", true},
      // Left to the whole reader: blanks, escapes, nesting, fractions, "-0", long numbers, bad bytes.
      {R"({ "amount": 1, "movement":"2026-03-01"})", "bank", false},
      {R"({"description":"a\"b","movement":"2026-03-01"})", "bank", false},
      {R"({"extra":{"a":1},"movement":"2026-03-01"})", "bank", false},
      {R"({"extra":[1,2],"movement":"2026-03-01"})", "bank", false},
      {R"({"amount":1.5,"movement":"2026-03-01"})", "bank", false},
      {R"({"amount":1e3,"movement":"2026-03-01"})", "bank", false},
      {R"({"amount":-0,"movement":"2026-03-01"})", "bank", false},
      {R"({"amount":01,"movement":"2026-03-01"})", "bank", false},
      {R"({"amount":1234567890123456789,"movement":"2026-03-01"})", "bank", false},
      {"{\"description\":\"\xC0\xAF\",\"movement\":\"2026-03-01\"}", "bank", false},
      {"{\"description\":\"\xED\xA0\x80\",\"movement\":\"2026-03-01\"}", "bank", false},
      {"{\"description\":\"a\tb\",\"movement\":\"2026-03-01\"}", "bank", false},
      {R"({"movement":"2026-03-01"} )", "bank", false},
      {R"({"movement":"2026-03-01",})", "bank", false},
      {R"({"movement":"2026-03-01")", "bank", false},
      {R"([1])", "bank", false},
  };
  for (const auto& c : cases) {
    // The id and the source are not in the payload, so both are passed in; the record read whole
    // gets the same two below.
    const std::optional<OperationFacts> plain = plain_operation_facts(42, c.payload, c.source);
    EXPECT_EQ(plain.has_value(), c.plain) << c.payload;
    // Some declined texts are not valid JSON at all, such as the one without its closing brace, so
    // they must not reach the ASSERT below.
    if (!plain) continue;
    std::optional<json> record = stored_record(c.payload);
    // Stops the test instead of going on, since the next lines dereference the record.
    ASSERT_TRUE(record.has_value()) << c.payload;
    (*record)["id"] = 42;
    (*record)["source"] = c.source;
    // Must come before operation_facts, which sees only the record as it then stands. The cost of
    // 5000 is in the table as "manual" and as "pos", so the short reading has to match this step
    // for both sources.
    sign_manual_cost(*record, c.source);
    EXPECT_TRUE(same(*plain, operation_facts(42, *record))) << c.payload;
  }
  // The kinds and the profit flag the passes of a period skip records by.
  const auto facts = [](const char* payload) { return *plain_operation_facts(1, payload, "pos"); };
  // The helper dereferences the optional unchecked, so a payload given to it must be one the short
  // reading accepts: no blanks, escapes or nesting.
  EXPECT_EQ(facts(R"({"kind":"income"})").kind, FactKind::income);
  // Names are matched whole: "kinds" is not "kind", and on the next line the shorter "kin" neither
  // counts nor hides the real "kind" after it.
  EXPECT_EQ(facts(R"({"kinds":"income"})").kind, FactKind::other);
  EXPECT_EQ(facts(R"({"kin":"income","kind":"sale"})").kind, FactKind::sale);
  EXPECT_EQ(facts(R"({"kind":"cost"})").kind, FactKind::cost);
  EXPECT_EQ(facts(R"({"kind":"sale"})").kind, FactKind::sale);
  // The text "unknown" has a value of its own, apart from other, which is what an unlisted text
  // such as "incomes" gives.
  EXPECT_EQ(facts(R"({"kind":"unknown"})").kind, FactKind::unknown);
  EXPECT_EQ(facts(R"({"kind":"incomes"})").kind, FactKind::other);
  // An empty text counts as false, while null and a missing member both fall back to the default,
  // true.
  EXPECT_FALSE(facts(R"({"affects_profit":""})").affects_profit);
  EXPECT_TRUE(facts(R"({"affects_profit":null})").affects_profit);
  EXPECT_TRUE(facts(R"({})").affects_profit);
  // Only the JSON value false makes a record untaxed; the text "false" does not.
  EXPECT_TRUE(facts(R"({"taxable":false})").untaxed);
  EXPECT_FALSE(facts(R"({"taxable":"false"})").untaxed);
  // An integer of either sign or null is plain; a text is not, even one that holds digits, nor is
  // a boolean.
  EXPECT_TRUE(facts(R"({"amount":-7})").plain_amount);
  EXPECT_TRUE(facts(R"({"amount":null})").plain_amount);
  EXPECT_FALSE(facts(R"({"amount":"7"})").plain_amount);
  EXPECT_FALSE(facts(R"({"amount":false})").plain_amount);
  // Read whole: an integer the tax refuses is no plain amount.
  for (const json& amount : {json(std::numeric_limits<std::int64_t>::min()), json(std::uint64_t{1} << 63), json(1.5)}) {
    // The lowest 64-bit integer has no positive counterpart, 2^63 is one more than a signed 64-bit
    // integer holds, and 1.5 is a fraction.
    EXPECT_FALSE(operation_facts(1, json{{"amount", amount}}).plain_amount) << amount;
  }
  // The library keeps unsigned integers as a type apart from signed ones, so this shows that the
  // value decides: 7 fits and is plain.
  EXPECT_TRUE(operation_facts(1, json{{"amount", std::uint64_t{7}}}).plain_amount);
}

// A plain date becomes year * 10000 + month * 100 + day, so 2026-03-05 gives 20260305 and the
// numbers sort as the dates do. An empty text gives 0 and anything else gives -1.
TEST(OperationFacts, DatesAreNumbersOnlyWhenPlain) {
  EXPECT_EQ(date_number("2026-03-05"), 20260305);
  EXPECT_EQ(date_number(""), 0);
  // "0000-00-00" has the right shape, but its number would be 0, the same as for no date, so it
  // must come out as -1. The last text has full-width digits, which take several bytes each in
  // UTF-8.
  for (const char* odd : {"2026-3-05", "2026/03/05", "0000-00-00", "2026-03-05 ", "２０２６-03-05"}) {
    EXPECT_EQ(date_number(odd), -1) << odd;
  }
  const OperationFacts facts = operation_facts(
      1, json{{"date", "2026-03-05"}, {"movement", "2026-03-06"}, {"settlement_date", "2026-09-03"}});
  EXPECT_TRUE(facts.regular);
  EXPECT_EQ(facts.settlement, 20260903);
  // The record names no accrual start, so the first accrual day comes from its date, not from its
  // movement a day later.
  EXPECT_EQ(facts.accrual_first, 20260305);
  EXPECT_FALSE(operation_facts(1, json{{"date", "2026-03-05"}}).regular);  // no movement
  // The movement is present this time, so the refusal comes from the rest: settlement_needs_date
  // is true and there is no date.
  EXPECT_FALSE(operation_facts(1, json{{"movement", "2026-03-05"}, {"settlement_needs_date", true}}).regular);
}

}  // namespace
}  // namespace soleprop
