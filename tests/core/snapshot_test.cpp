/*
 * Checks the JSON that Application::snapshot builds for a period: its limits, its members, the
 * movements and balances of the accounts, the order of the operations, the reconciliation and the
 * errors. Ordinary data comes in through the operation command. Values such a command might change
 * or refuse are saved straight into the book, or put there by SQL as another program would do.
 * Failures show in two ways, and the tests keep them apart: some are thrown and read through
 * refusal, others are listed in the snapshot's errors while the rest of it stays usable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "application_fixture.h"
#include "core/json_readers.h"

namespace soleprop {
namespace {

class Snapshot : public ::testing::Test {
 protected:
  // Gives the text of what snapshot throws, or a marker when it returns, so that one comparison
  // covers both outcomes.
  std::string refusal(const char* from, const char* to) {
    try {
      app.snapshot(from, to);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<no exception>";
  }
  std::int64_t add(json payload) { return app.write("operation", payload).at("id"); }
  // Writes past the profile command and its checks, which is how the text "десять" can be stored.
  // The profile is replaced whole: a member left out of one call is gone, even if an earlier call
  // had set it.
  void set_profile(json profile) {
    profile["rules_url"] = testing::closed_rules_url;
    app.book.write_settings({{"profile", profile}});
  }

  // Comes before app, whose constructor takes its path.
  testing::BookFolder folder;
  Application app{folder.path()};
};

// The limit counts the calendar years touched, not the length: the first period lasts little more
// than eight years but touches ten, 2017 to 2026. The one from 2018-01-01 to 2026-12-31 touches
// nine and passes.
TEST_F(Snapshot, PeriodOfUpToNineCalendarYears) {
  const char* const period = "Укажите период по порядку длительностью до девяти календарных лет.";
  EXPECT_EQ(refusal("2017-12-31", "2026-01-01"), period);
  EXPECT_EQ(refusal("2026-03-02", "2026-03-01"), period);
  // This pair is also in the wrong order, but the dates themselves are checked first.
  EXPECT_EQ(refusal("2026-02-30", "2017-01-01"), "Укажите действительную дату.");
  EXPECT_EQ(refusal("2026-03-01", "2026-3-31"), "Укажите дату в формате ГГГГ-ММ-ДД.");
  // Accepted, though no rules cover the early years: the failure is named, not thrown.
  const json long_period = app.snapshot("2018-01-01", "2026-12-31");
  EXPECT_EQ(long_period["errors"].size(), 1u);
  EXPECT_EQ(long_period["rules"], json::object());
}

// JSON objects are walked in the order of their keys, so the expected names are alphabetical, and
// a new member has to be inserted in its place.
TEST_F(Snapshot, HasEveryMemberAndTheLabelTables) {
  const json result = app.snapshot("2026-03-01", "2026-03-31");
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>({"balances", "channels", "employees",  "end",         "errors",
                                            "kinds",    "matches",  "movements",  "operations",  "owner",
                                            "payroll",  "profits",  "refreshing", "rule_labels", "rules",
                                            "settings", "start",    "status",     "tax",         "unmatched"}));
  EXPECT_EQ(result["start"], "2026-03-01");
  EXPECT_EQ(result["end"], "2026-03-31");
  // Exact sizes of the label tables: adding a rule, a kind or a channel means changing these
  // numbers.
  EXPECT_EQ(result["rule_labels"].size(), 33u);
  EXPECT_EQ(result["kinds"].size(), 13u);
  EXPECT_EQ(result["channels"].size(), 7u);
  EXPECT_EQ(result["rules"]["valid_to"], "2026-12-31");
  EXPECT_EQ(result["errors"], json::array());
  EXPECT_EQ(result["movements"], json({{"bank", 0}, {"cash", 0}}));
  // Without opening balances a balance is unknown and therefore null, while the movements of an
  // empty period are a plain zero.
  EXPECT_EQ(result["balances"], json({{"bank", nullptr}, {"cash", nullptr}}));
}

TEST_F(Snapshot, MovementsAndBalancesOfTheAccounts) {
  add({{"kind", "income"}, {"amount", "100"}, {"date", "2026-02-20"}});
  // A transfer counts on both accounts: -500 takes 50000 from the bank and adds 50000 to the cash.
  // The minus is typed, and keep_signed goes with it.
  add({{"kind", "transfer"}, {"amount", "-500"}, {"date", "2026-03-05"}, {"account", "bank"}, {"keep_signed", true}});
  add({{"kind", "expense"}, {"amount", "30"}, {"date", "2026-03-10"}, {"channel", "cash"}});
  // An expense by qr enters neither account, so its 700 is missing from both figures below. The
  // incomes of February and April lie outside the period.
  add({{"kind", "expense"}, {"amount", "7"}, {"date", "2026-03-11"}, {"channel", "qr"}});
  add({{"kind", "income"}, {"amount", "1000"}, {"date", "2026-04-02"}});

  json result = app.snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(result["movements"], json({{"bank", -50000}, {"cash", 50000 - 3000}}));
  EXPECT_EQ(result["balances"], json({{"bank", nullptr}, {"cash", nullptr}}));

  // Opening balances from the day of the opening date on; the period's movements stay whole.
  set_profile({{"opening_date", "2026-03-06"}, {"opening_bank", "1000"}, {"opening_cash", " "}});
  result = app.snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(result["movements"], json({{"bank", -50000}, {"cash", 47000}}));
  EXPECT_EQ(result["balances"], json({{"bank", 100000}, {"cash", -3000}}));
  // Left out altogether, unlike blank, the cash amount is unknown, and so is its balance.
  set_profile({{"opening_date", "2026-03-06"}, {"opening_bank", "1000"}});
  EXPECT_EQ(app.snapshot("2026-03-01", "2026-03-31")["balances"], json({{"bank", 100000}, {"cash", nullptr}}));
  // The opening day itself counts: the bank gets 100000 - 50000 and the cash 0 + 50000 - 3000.
  set_profile({{"opening_date", "2026-03-05"}, {"opening_bank", "1000"}, {"opening_cash", "0"}});
  EXPECT_EQ(app.snapshot("2026-03-01", "2026-03-31")["balances"], json({{"bank", 50000}, {"cash", 47000}}));
  // An opening date after the end of the period gives no balance for it.
  set_profile({{"opening_date", "2026-04-01"}, {"opening_bank", "1000"}, {"opening_cash", "0"}});
  EXPECT_EQ(app.snapshot("2026-03-01", "2026-03-31")["balances"], json({{"bank", nullptr}, {"cash", nullptr}}));
  set_profile({{"opening_date", "2026-01-01"}, {"opening_bank", "десять"}});
  EXPECT_NE(refusal("2026-03-01", "2026-03-31"), "<no exception>");
}

TEST_F(Snapshot, BankRepeatsAreListedButCountOnce) {
  const std::int64_t first = add({{"kind", "income"}, {"amount", "100"}, {"date", "2026-03-02"}});
  const std::int64_t second = add({{"kind", "income"}, {"amount", "100"}, {"date", "2026-03-02"}});
  // Turns the second operation into a repeat of the first. Both stay in the list, but the bank
  // moves by 10000, not 20000.
  testing::make_bank_repeat(folder.path(), first, second);
  const json result = app.snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(result["operations"].size(), 2u);
  EXPECT_EQ(result["movements"]["bank"], 10000);
}

TEST_F(Snapshot, SumsThatLeaveTheRangeFailWithTheirMessage) {
  // Amounts as large as a damaged book may hold: the sum is refused, not wrapped.
  const json huge = {{"kind", "income"},     {"amount", INT64_MAX}, {"movement", "2026-03-02"},
                     {"date", "2026-03-02"}, {"account", "bank"},   {"channel", "bank"}};
  // Saved directly, since the amount is already an integer in stored units. Two of them are
  // needed, as either one alone still fits into 64 bits.
  app.book.save("operations", huge, 0, false);
  app.book.save("operations", huge, 0, false);
  EXPECT_EQ(refusal("2026-03-01", "2026-03-31"), "Сумма начислений превышает допустимый диапазон.");

  // A second book, so that the transfer is its first operation and the huge incomes cannot fail
  // before it.
  testing::BookFolder other;
  Application second(other.path());
  json transfer = huge;
  transfer["kind"] = "transfer";
  // This value has no positive counterpart in 64 bits, while a transfer enters the other account
  // with the opposite sign.
  transfer["amount"] = INT64_MIN;
  second.book.save("operations", transfer, 0, false);
  // The fixture's refusal is tied to its own app, so the exception of this one is caught by hand.
  try {
    second.snapshot("2026-03-01", "2026-03-31");
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    // One operation's amount: the operation is named.
    EXPECT_STREQ(error.what(), "Операция № 1 (таблица operations): Сумма слишком велика.");
  }
}

// Operations a and c share a movement date, which leaves their order to the id: the later c comes
// before a.
TEST_F(Snapshot, NewestFirstAndTheReconciliationOfThePeriod) {
  const std::int64_t a = add({{"kind", "income"}, {"amount", "1"}, {"date", "2026-03-02"}});
  const std::int64_t b = add({{"kind", "income"}, {"amount", "1"}, {"date", "2026-03-09"}});
  const std::int64_t c = add({{"kind", "income"}, {"amount", "1"}, {"date", "2026-03-02"}});
  // Two bank credits in different months, with nothing in the book for them to reconcile with, so
  // each should appear only in the snapshot of its own month.
  testing::store_statement(app.book, "bank", "bank.csv",
                           {testing::statement_row(2, "2026-02-10", 5000, "settlement", "bank", "A", "R1"),
                            testing::statement_row(3, "2026-03-10", 7000, "settlement", "bank", "A", "R2")});
  const json result = app.snapshot("2026-03-01", "2026-03-31");
  const json& operations = result["operations"];
  // The operations moved or dated in the period: the credit of February is not listed.
  ASSERT_EQ(operations.size(), 4u);
  // Recognised by its date, since the import gave it an id that the test does not hold.
  EXPECT_EQ(operations[0]["movement"], "2026-03-10");
  EXPECT_EQ(operations[1]["id"], b);
  EXPECT_EQ(operations[2]["id"], c);
  EXPECT_EQ(operations[3]["id"], a);
  // Rows of the period only; credits that did not reconcile, of those listed.
  ASSERT_EQ(result["matches"].size(), 1u);
  EXPECT_EQ(result["matches"][0]["date"], "2026-03-10");
  // Unmatched credits are given as operation ids, not as rows.
  EXPECT_EQ(result["unmatched"], json::array({operations[0]["id"]}));
  // The February credit did not reconcile either: its month lists it.
  const json february = app.snapshot("2026-02-01", "2026-02-28");
  ASSERT_EQ(february["operations"].size(), 1u);
  EXPECT_EQ(february["unmatched"], json::array({february["operations"][0]["id"]}));
}

TEST_F(Snapshot, NewestFirstComparesWholeMovementTexts) {
  // Texts that agree in their first sixteen bytes, a shorter one, an empty one, and no movement at all.
  const json movements[] = {"2026-03-02 09:00 вечер", "2026-03-02", "2026-03-02 09:00 утро", "2026-03-0",
                            "2026-03-02 09:00",       "",           nullptr,                   "2026-03-02 09:00 вечер",
                            "2026-03-02",             5};
  // The sort key: whether the movement is text, the text, the id. In descending order, texts come
  // first, even the empty one, then the operations without text; of two equal texts, the later id
  // leads.
  std::vector<std::tuple<bool, std::string, std::int64_t>> expected;
  for (const json& movement : movements) {
    // Dated in the period, so listed whatever the movement.
    json payload = {{"kind", "expense"}, {"amount", -100}, {"date", "2026-03-15"}};
    // A null leaves the member out of the payload, while the number 5 is stored as it is. Both
    // rank as having no text.
    if (!movement.is_null()) payload["movement"] = movement;
    const std::int64_t id = app.book.save("operations", payload, 0, false);
    expected.emplace_back(movement.is_string(), movement.is_string() ? movement.get<std::string>() : "", id);
  }
  // Sorting through reverse iterators puts the greatest key first, which is the order expected of
  // the snapshot.
  std::sort(expected.rbegin(), expected.rend());
  const json result = app.snapshot("2026-03-01", "2026-03-31");
  ASSERT_EQ(result["operations"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result["operations"][i]["id"], std::get<2>(expected[i])) << i;
  }
}

// A setting another program left damaged reads as absent: every figure is
// made without it, and the snapshot names it first among its errors, in the
// interface language. Written again, it counts once more.
TEST_F(Snapshot, ADamagedSettingIsLeftOutAndNamedFirst) {
  app.write("rates", {{"year", "2026"}, {"reason", "приказ"}, {"mrp", "5000"}});
  add({{"kind", "income"}, {"amount", "100000"}, {"date", "2026-03-10"}});
  // Shows that the manual value is in use before it gets damaged; otherwise the fall back to 4325
  // below would prove nothing.
  EXPECT_EQ(app.snapshot("2026-03-01", "2026-03-31")["rules"]["mrp"], 5000);

  // Two kinds of damage: the first text lacks its last closing brace, the second is well formed
  // but holds a number too large for a double. The owner's setting was not written before, hence
  // the insert.
  testing::edit_book(folder.path(), "UPDATE settings SET value='{\"2026\":{\"mrp\":\"5000\"}' WHERE id='overrides';"
                                    "INSERT INTO settings VALUES('owner','{\"2026-03\":{\"income\":1e999}}')");
  const json result = app.snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(result["rules"]["mrp"], 4325);
  EXPECT_FALSE(result["tax"].empty());
  EXPECT_EQ(result["owner"].size(), 1u);
  // The damaged entry is missing from the settings too, while the reasons, written by the same
  // command, are intact and stay.
  EXPECT_FALSE(result["settings"].contains("overrides"));
  EXPECT_TRUE(result["settings"].contains("rate_reasons"));
  EXPECT_EQ(result["errors"],
            json::array({"Настройка «overrides» (Ручные ставки) в базе данных повреждена, и программа её не "
                         "учитывает. Сохраните эти данные заново: новая запись заменит повреждённую, а прежний "
                         "текст останется в журнале изменений базы.",
                         "Настройка «owner» (Платежи ИП за себя) в базе данных повреждена, и программа её не "
                         "учитывает. Сохраните эти данные заново: новая запись заменит повреждённую, а прежний "
                         "текст останется в журнале изменений базы."}));
  {
    // Kept to this block, as the checks after it expect Russian again.
    const testing::LanguageScope kazakh(1);
    // A search from position 0 that answers 0 means the message begins with this text; its
    // remainder is not compared.
    EXPECT_EQ(app.snapshot("2026-03-01", "2026-03-31")["errors"][0].get<std::string>().rfind(
                  "Дерекқордағы «overrides» баптауы (Қолмен енгізілген мөлшерлемелер) бүлінген", 0),
              0u);
  }
  // A failing calculation keeps the names before its own failure.
  testing::edit_book(folder.path(), "UPDATE settings SET value='{' WHERE id='rate_reasons'");
  // Three damaged settings and, last, the failure of the period itself, whose early years have no
  // rules.
  const json long_period = app.snapshot("2018-01-01", "2026-12-31");
  ASSERT_EQ(long_period["errors"].size(), 4u);
  EXPECT_EQ(long_period["errors"][2].get<std::string>().rfind("Настройка «rate_reasons» (Основания ручных значений)", 0),
            0u);

  // This one command renews both the overrides and the reasons, so together with the owner's month
  // below it replaces the three damaged entries.
  app.write("rates", {{"year", "2026"}, {"reason", "приказ"}, {"mrp", "5000"}});
  // The base has to stay within March's income of 100000, or the command would be refused.
  app.write("owner", {{"month", "2026-03"}, {"base", "50000"}});
  const json mended = app.snapshot("2026-03-01", "2026-03-31");
  EXPECT_EQ(mended["errors"], json::array());
  EXPECT_EQ(mended["rules"]["mrp"], 5000);
}

}  // namespace
}  // namespace soleprop
