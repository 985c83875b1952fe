#include "core/reconciliation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "core/record_failure.h"
#include "test_support.h"

namespace soleprop {
namespace {

json sale(const char* date, const char* point, std::int64_t amount, std::int64_t fee = 0, const char* kind = "income") {
  return {{"source", "pos"}, {"channel", "qr"},  {"kind", kind}, {"movement", date},
          {"point", point},  {"amount", amount}, {"fee", fee}};
}

json credit(std::int64_t id, const char* date, const char* point, std::int64_t amount) {
  return {{"id", id},         {"source", "bank"}, {"kind", "settlement"},
          {"movement", date}, {"point", point},   {"amount", amount}};
}

json row(const char* date, const char* point, std::int64_t pos, std::int64_t bank, const char* state) {
  return {{"date", date}, {"point", point}, {"pos", pos}, {"bank", bank}, {"difference", pos - bank}, {"state", state}};
}

TEST(Reconciliation, FeeDeclaredByThePosReportSettlesTheDifference) {
  const json sales = {sale("2026-03-05", "A", 100000, 2000), sale("2026-03-05", "A", 50000, 1500),
                      sale("2026-03-05", "A", -20000, 500, "refund"), credit(9, "2026-03-05", "A", 127000)};
  const auto [matches, unmatched] = reconcile(sales);
  EXPECT_EQ(matches, json::array({row("2026-03-05", "A", 130000, 127000, "Сверено с удержанием")}));
  EXPECT_EQ(unmatched, json::array());

  json without_fee = sales;
  for (json& operation : without_fee) operation["fee"] = 0;
  const auto [checked, open] = reconcile(without_fee);
  EXPECT_EQ(checked, json::array({row("2026-03-05", "A", 130000, 127000, "Проверить сумму")}));
  EXPECT_EQ(open, json::array({9}));
}

TEST(Reconciliation, SalesWithoutCreditsAndCreditsWithoutSales) {
  const auto [matches, unmatched] = reconcile(
      {sale("2026-03-01", "A", 5000), credit(4, "2026-03-02", "A", 7000), credit(5, "2026-03-02", "A", 1000)});
  EXPECT_EQ(matches, json::array({row("2026-03-01", "A", 5000, 0, "Ожидается зачисление"),
                                  row("2026-03-02", "A", 0, 8000, "Проверить сумму")}));
  EXPECT_EQ(unmatched, json::array({4, 5}));
}

TEST(Reconciliation, UnassignedRowsJoinTheNamedPointWhenTheDayIsClear) {
  // One named point and a credit without a point: one row for the named point.
  auto [two, two_open] = reconcile({sale("2026-03-01", "A", 5000), credit(1, "2026-03-01", "", 5000)});
  EXPECT_EQ(two, json::array({row("2026-03-01", "A", 5000, 5000, "Сверено")}));

  // Two named points without credits and one credit without a point: one row without a point.
  auto [three, three_open] =
      reconcile({sale("2026-03-01", "A", 5000), sale("2026-03-01", "B", 3000), credit(1, "2026-03-01", "", 8000)});
  EXPECT_EQ(three, json::array({row("2026-03-01", "", 8000, 8000, "Сверено")}));

  // A settles on its own; the sales without a point then stay apart and wait.
  auto [apart, apart_open] =
      reconcile({sale("2026-03-01", "A", 5000), credit(1, "2026-03-01", "A", 5000), sale("2026-03-01", "", 700)});
  EXPECT_EQ(apart, json::array({row("2026-03-01", "A", 5000, 5000, "Сверено"),
                                row("2026-03-01", "", 700, 0, "Ожидается зачисление")}));

  // Named points with credits and sales on both sides, plus loose rows on both sides: kept apart.
  auto [kept, kept_open] = reconcile({sale("2026-03-01", "A", 5000), credit(1, "2026-03-01", "B", 100),
                                      sale("2026-03-01", "", 10), credit(2, "2026-03-01", "", 20)});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["point"], "");
  EXPECT_EQ(kept[1]["point"], "A");
  EXPECT_EQ(kept[2]["point"], "B");
  EXPECT_EQ(kept_open, json::array({2, 1}));
}

TEST(Reconciliation, WhatCountsAndWhere) {
  json waiting = credit(3, "2026-03-04", "A", 900);
  waiting["settlement_needs_date"] = true;
  json settled_later = credit(6, "2026-03-04", "A", 400);
  settled_later["settlement_date"] = "2026-03-02";
  json repeat = credit(7, "2026-03-02", "A", 400);
  repeat["bank_repeat"] = true;
  json manual = credit(8, "2026-03-02", "A", 400);
  manual["source"] = "manual";
  json cash_sale = sale("2026-03-02", "A", 100);
  cash_sale["channel"] = "cash";
  const auto [matches, unmatched] =
      reconcile({sale("2026-03-02", "A", 400), waiting, settled_later, repeat, manual, cash_sale});
  EXPECT_EQ(matches,
            json::array({row("", "A", 0, 900, "Проверить сумму"), row("2026-03-02", "A", 400, 400, "Сверено")}));
  EXPECT_EQ(unmatched, json::array({3}));
}

TEST(Reconciliation, SumsOutsideTheRangeFail) {
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([] {
              reconcile({credit(1, "2026-01-01", "A", INT64_MAX), credit(2, "2026-01-01", "A", 1)});
            }),
            "Сумма начислений превышает допустимый диапазон.");
  // A sale's own amount without a size is the sale's failure, for the caller to name it.
  EXPECT_EQ(
      testing::thrown_text<RecordFailure>([] { reconcile(json::array({sale("2026-01-01", "A", INT64_MIN)})); }),
      "Сумма слишком велика.");
  EXPECT_EQ(testing::thrown_text<std::runtime_error>(
                [] { reconcile(json::array({credit(1, "2026-01-01", "A", INT64_MIN)})); }),
            "Сумма слишком велика.");
}

// Long lists are read in parts at once: a run of one day and point that
// crosses parts, credits between its sales and records of other shapes must
// read as they do one by one.
TEST(Reconciliation, LongListsReadAsOneByOne) {
  json operations = json::array();
  std::map<std::pair<std::string, std::string>, std::int64_t> sold;
  const char* days[] = {"2026-03-01", "2026-03-02", "2026-03-03"};
  for (int i = 0; i < 12000; ++i) {
    const char* day = days[i / 4000];
    const char* point = i % 2000 < 1000 ? "A" : "B";
    json operation = sale(day, point, 100 + i % 7, i % 3);
    // Other shapes among them: a member before the amount, a repeat flag that
    // is an empty text, an amount no integer reads, a record of no object.
    if (i % 11 == 0) operation["account"] = "";
    if (i % 13 == 0) operation["bank_repeat"] = "";
    if (i % 17 == 0) operation["amount"] = "100";
    if (i % 19 == 0) operation["amount"] = std::uint64_t{1} << 63;
    if (i % 23 == 0) operation = json::array({1});
    if (operation.is_object()) sold[{day, point}] += operation["amount"].is_number_integer() &&
                                                          !operation["amount"].is_number_unsigned()
                                                      ? operation["amount"].get<std::int64_t>()
                                                      : 0;
    operations.push_back(std::move(operation));
    if (i % 2000 == 999) operations.push_back(credit(i, day, point, 1));
  }
  bool repeats = false;
  const auto [matches, unmatched] = reconcile_noting_repeats(operations, repeats);
  EXPECT_FALSE(repeats);
  ASSERT_EQ(matches.size(), 6u);
  for (const json& row : matches) {
    EXPECT_EQ(row["pos"], sold.at({row["date"].get<std::string>(), row["point"].get<std::string>()})) << row.dump();
  }
  EXPECT_EQ(unmatched.size(), 6u);

  // A repeat far into the list is seen, and leaves its own figures out.
  json repeat = credit(99, "2026-03-03", "B", 1000000);
  repeat["bank_repeat"] = true;
  operations.push_back(repeat);
  const auto [with_repeat, still_open] = reconcile_noting_repeats(operations, repeats);
  EXPECT_TRUE(repeats);
  EXPECT_EQ(with_repeat, matches);
  EXPECT_EQ(still_open, unmatched);
}

// The sums are added in the order of the list however it is read: the first
// failure in that order is the one thrown, a sum out of range or a damaged
// record named as the record it is.
TEST(Reconciliation, TheFirstFailureInTheListIsThrown) {
  const auto list_with = [](std::size_t too_large_at, std::size_t damaged_at) {
    json operations = json::array();
    for (std::size_t i = 0; i < 9000; ++i) {
      json operation = sale("2026-03-01", "A", 1);
      if (i == too_large_at) operation["amount"] = INT64_MAX;
      if (i == damaged_at || i == damaged_at + 4000) {
        operation["amount"] = INT64_MIN;
        operation["id"] = static_cast<std::int64_t>(i);
      }
      operations.push_back(std::move(operation));
    }
    return operations;
  };
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { reconcile(list_with(1000, 5000)); }),
            "Сумма начислений превышает допустимый диапазон.");
  try {
    reconcile(list_with(7000, 1000));
    ADD_FAILURE() << "no failure";
  } catch (const RecordFailure& failure) {
    EXPECT_EQ(failure.record()["id"], 1000);
    EXPECT_STREQ(failure.what(), "Сумма слишком велика.");
  }
}

TEST(Reconciliation, WorkingOperationsDropRepeatsAndAddWithheldFees) {
  json repeat = credit(2, "2026-03-05", "A", 98500);
  repeat["bank_repeat"] = true;
  const json stored = {sale("2026-03-05", "A", 100000, 1500), credit(1, "2026-03-05", "A", 98500), repeat,
                       sale("2026-03-06", "B", -1000, -1500, "refund"), credit(3, "2026-03-06", "B", 500)};
  WorkingOperations working(stored);
  ASSERT_EQ(working.operations.size(), 6u);
  EXPECT_EQ(working.operations[2], stored[3]);
  EXPECT_EQ(working.operations[4], json({{"amount", 1500}, {"date", "2026-03-05"}, {"kind", "fee"}, {"point", "A"}}));
  EXPECT_EQ(working.operations[5],
            json({{"amount", -1500}, {"date", "2026-03-06"}, {"kind", "fee_refund"}, {"point", "B"}}));
  EXPECT_EQ(working.unmatched, json::array());
  EXPECT_EQ(working.matches.size(), 2u);
  EXPECT_EQ(working.release_stored(), stored);

  // Without repeats the stored list itself carries the fees while it works.
  json plain = stored;
  plain.erase(2);
  WorkingOperations without(plain);
  EXPECT_EQ(without.operations.size(), 6u);
  EXPECT_EQ(without.release_stored(), plain);
}

}  // namespace
}  // namespace soleprop
