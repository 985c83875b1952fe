/*
 * Checks how the book adds, corrects, moves, lists and switches payroll accruals, comparing its
 * answers with raw rows of the payroll and audit tables. The last argument of save_accrual is the
 * month the accrual stood in before: empty adds a new one, the same month corrects it, another
 * month moves it. Accruals above zero within a month must agree on "unified", and
 * set_payroll_method is the way to change that for a whole month. Refusals arrive as
 * std::runtime_error and are compared word for word.
 */
#include <gtest/gtest.h>

#include "book_fixture.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::thrown_text;

using Rows = std::vector<std::vector<std::string>>;

// The refusal without its beginning: the book puts the month and a full stop in front, so the
// tests expect "2026-01. " and then this text.
const std::string one_method =
    "Для зарплаты работников за один месяц применяется один порядок обложения. Проверьте признак единого платежа.";

// Sets both members; tests that need "unified" to be missing write their payload out instead.
json accrual(std::int64_t gross, bool unified) { return {{"gross", gross}, {"unified", unified}}; }

// GoogleTest builds the fixture anew for each test, so accruals saved in one are not seen by
// another.
class PayrollStore : public ::testing::Test {
 protected:
  // The tests address these three employees as 1, 2 and 3, so they rely on the ids being given out
  // in that order.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) book.book->save("employees", {{"name", std::to_string(i + 1)}}, 0, false);
  }
  std::string fails(const std::function<void()>& action) { return thrown_text<std::runtime_error>(action); }
  BookFolder book;
};

TEST_F(PayrollStore, PaidAccrualsOfAMonthFollowOneMethod) {
  book.book->save_accrual(1, "2026-01", accrual(100, true), "");
  // Employee 1 already has a paid accrual with the unified method in this month, so a paid one
  // without it is refused.
  EXPECT_EQ(fails([&] { book.book->save_accrual(2, "2026-01", accrual(100, false), ""); }), "2026-01. " + one_method);
  // A gross of zero is not held to the method of the month, and on the next line its own flag does
  // not stand in the way of a paid accrual either.
  book.book->save_accrual(2, "2026-01", accrual(0, false), "");
  book.book->save_accrual(3, "2026-01", accrual(100, true), "");
  // Another month has its own method.
  book.book->save_accrual(1, "2026-02", accrual(100, false), "");
  // An empty former month means a new accrual, so the existing one is refused, not overwritten.
  EXPECT_EQ(fails([&] { book.book->save_accrual(1, "2026-01", accrual(5, true), ""); }),
            "У сотрудника уже есть начисление за этот месяц. Выберите его в ведомости и нажмите «Уточнить начисление».");
  // Employee 2 has no accrual in 2026-02, so there is nothing to move from.
  EXPECT_EQ(fails([&] { book.book->save_accrual(2, "2026-03", accrual(5, true), "2026-02"); }),
            "Исходное начисление изменилось. Обновите ведомость.");
  // Correcting does not get round the rule: employee 1 still has a paid unified accrual in the
  // month.
  EXPECT_EQ(fails([&] { book.book->save_accrual(3, "2026-01", accrual(100, false), "2026-01"); }),
            "2026-01. " + one_method);
}

TEST_F(PayrollStore, AMonthAlreadyMixedCanBeCorrectedButNotExtended) {
  // Written with raw SQL because save_accrual would refuse this mixture; the third row has no
  // "unified" at all.
  book.raw().exec(R"(INSERT INTO payroll VALUES(1,'2026-01','{"gross":5,"unified":true}'),)"
                  R"((2,'2026-01','{"gross":5,"unified":false}'),(3,'2026-01','{"gross":5}'))");
  EXPECT_NO_THROW(book.book->save_accrual(3, "2026-01", accrual(7, true), "2026-01"));
  EXPECT_NO_THROW(book.book->save_accrual(3, "2026-01", accrual(7, false), "2026-01"));
  // With its row gone, the same accrual counts as new, and either flag is refused because each
  // disagrees with one of the two rows left.
  book.raw().exec("DELETE FROM payroll WHERE employee=3");
  for (const bool unified : {true, false}) {
    EXPECT_EQ(fails([&] { book.book->save_accrual(3, "2026-01", accrual(7, unified), ""); }), "2026-01. " + one_method);
  }
}

TEST_F(PayrollStore, MovingAnAccrualAuditsBothPlaces) {
  book.book->save_accrual(1, "2026-01", accrual(100, false), "");
  book.book->save_accrual(1, "2026-03", accrual(1, false), "");
  // A move onto a month already taken is refused with a message other than the one for adding.
  EXPECT_EQ(fails([&] { book.book->save_accrual(1, "2026-03", accrual(100, false), "2026-01"); }),
            "У сотрудника уже есть начисление за выбранный месяц.");
  book.book->save_accrual(1, "2026-02", accrual(200, false), "2026-01");
  const auto raw = book.raw();
  // The refused move leaves no audit row. The accepted one leaves two, in this order: the old
  // month with an empty "after", then the new month with an empty "before".
  EXPECT_EQ(raw.rows("SELECT subject,before,after FROM audit WHERE subject LIKE 'payroll:%' ORDER BY id"),
            (Rows{{"payroll:1:2026-01", "", R"({"gross":100,"unified":false})"},
                  {"payroll:1:2026-03", "", R"({"gross":1,"unified":false})"},
                  {"payroll:1:2026-01", R"({"gross":100,"unified":false})", ""},
                  {"payroll:1:2026-02", "", R"({"gross":200,"unified":false})"}}));
  EXPECT_EQ(raw.rows("SELECT employee,month FROM payroll ORDER BY month"), (Rows{{"1", "2026-02"}, {"1", "2026-03"}}));
}

TEST_F(PayrollStore, AccrualsAreListedByMonthThenEmployee) {
  book.book->save_accrual(3, "2026-01", accrual(1, false), "");
  // The month and employee inside this payload contradict the arguments; the listing must show the
  // arguments, 2026-02 and 1.
  book.book->save_accrual(1, "2026-02", {{"gross", 2}, {"month", "stale"}, {"employee", 9}}, "");
  book.book->save_accrual(1, "2026-01", accrual(3, false), "");
  const json listed = book.book->payroll();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["employee"], 1);
  EXPECT_EQ(listed[1]["employee"], 3);
  EXPECT_EQ(listed[2], json::parse(R"({"employee":1,"gross":2,"month":"2026-02"})"));
}

TEST_F(PayrollStore, TheMethodOfAMonthSwitchesEveryAccrualOnce) {
  EXPECT_EQ(fails([&] { book.book->set_payroll_method("2026-01", true); }),
            "За выбранный месяц ещё нет начислений. Выберите порядок при первом начислении.");
  book.book->save_accrual(1, "2026-01", accrual(100, false), "");
  // Neither paid nor marked with a method, yet the switch below must write the flag here too.
  book.book->save_accrual(2, "2026-01", {{"gross", 0}}, "");
  book.book->save_accrual(3, "2026-01", accrual(100, false), "");
  book.book->save_accrual(3, "2026-02", accrual(100, false), "");
  const auto raw = book.raw();
  // Taken after the saves, which write audit rows of their own.
  const auto before = raw.count("audit");
  book.book->set_payroll_method("2026-01", true);
  EXPECT_EQ(raw.rows("SELECT employee,payload FROM payroll ORDER BY month,employee"),
            (Rows{{"1", R"({"gross":100,"unified":true})"},
                  {"2", R"({"gross":0,"unified":true})"},
                  {"3", R"({"gross":100,"unified":true})"},
                  {"3", R"({"gross":100,"unified":false})"}}));
  EXPECT_EQ(raw.count("audit"), before + 3);
  // The save of this accrual was audited under the same subject, so the newest row is asked for;
  // it shows the old payload without "unified".
  EXPECT_EQ(raw.value("SELECT before FROM audit WHERE subject='payroll:2:2026-01' ORDER BY id DESC"),
            R"({"gross":0})");
  // Asking for the method already in force changes no accrual, so the audit does not grow.
  book.book->set_payroll_method("2026-01", true);
  EXPECT_EQ(raw.count("audit"), before + 3);
}

// The method switches the accruals the month had when it was asked, read
// whole first: a row that joins the month during the change (here a trigger
// adds one for every switched accrual) is not switched as well, as it would be
// by a query still stepping over the table while the rows are updated.
TEST_F(PayrollStore, TheMethodSwitchesTheAccrualsTheMonthHadWhenAsked) {
  // Employees 4 to 6, to whom the trigger's rows will belong.
  for (int i = 3; i < 6; ++i) book.book->save("employees", {{"name", std::to_string(i + 1)}}, 0, false);
  for (int employee = 1; employee <= 3; ++employee) book.book->save_accrual(employee, "2026-01", accrual(100, false), "");
  const auto raw = book.raw();
  // The condition keeps the trigger to employees 1 to 3: updating employee 1 adds a row for 4, but
  // an update of 4 would add none for 7.
  raw.exec(
      "CREATE TRIGGER follower AFTER UPDATE ON payroll WHEN NEW.employee <= 3 BEGIN INSERT INTO "
      "payroll(employee,month,payload) VALUES (NEW.employee + 3, NEW.month, '{\"gross\":1,\"unified\":false}'); END");
  const auto before = raw.count("audit");
  book.book->set_payroll_method("2026-01", true);
  EXPECT_EQ(raw.rows("SELECT employee,payload FROM payroll ORDER BY employee"),
            (Rows{{"1", R"({"gross":100,"unified":true})"},
                  {"2", R"({"gross":100,"unified":true})"},
                  {"3", R"({"gross":100,"unified":true})"},
                  {"4", R"({"gross":1,"unified":false})"},
                  {"5", R"({"gross":1,"unified":false})"},
                  {"6", R"({"gross":1,"unified":false})"}}));
  // Three audit rows and not six: the rows that joined during the change were not switched.
  EXPECT_EQ(raw.count("audit"), before + 3);
}

}  // namespace
}  // namespace soleprop
