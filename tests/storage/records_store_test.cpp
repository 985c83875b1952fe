#include <gtest/gtest.h>

#include "book_fixture.h"
#include "core/json_parsing.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::thrown_text;

using Rows = std::vector<std::vector<std::string>>;

TEST(RecordsStore, ANewOperationIsManualWithoutKeysAndAudited) {
  BookFolder book;
  const json record = {{"amount", 500}, {"kind", "income"}};
  EXPECT_EQ(book.book->save("operations", record, 0, false), 1);
  const auto raw = book.raw();
  EXPECT_EQ(raw.rows("SELECT source,signature,original,payload FROM operations"),
            (Rows{{"manual", "NULL", "NULL", R"({"amount":500,"kind":"income"})"}}));
  EXPECT_EQ(raw.rows("SELECT subject,typeof(before),before,after FROM audit"),
            (Rows{{"operations:1", "text", "", R"({"amount":500,"kind":"income"})"}}));
  EXPECT_EQ(book.book->save("operations", {{"amount", 600}}, 1, false), 1);
  EXPECT_EQ(raw.value("SELECT before || ' -> ' || after FROM audit WHERE id=2"),
            R"({"amount":500,"kind":"income"} -> {"amount":600})");
  EXPECT_EQ(book.book->list("operations"), json::parse(R"([{"amount":600,"id":1,"source":"manual"}])"));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save("operations", record, 9, false); }),
            "Запись не найдена.");
  EXPECT_EQ(book.book->list("employees"), json::array());
}

TEST(RecordsStore, ManualCostsOnAnAccountAreListedAsMoneyOut) {
  BookFolder book;
  struct Case {
    const char* account;
    const char* source;
    std::int64_t stored;
    std::int64_t listed;
  };
  const Case cases[] = {{"cash", "manual", 50000, -50000}, {"bank", "manual", 1, -1}, {"none", "manual", 50000, 50000},
                        {"cash", "bank", 50000, 50000},    {"cash", "manual", -5, -5}};
  for (const Case& c : cases) {
    const json record = {{"amount", c.stored}, {"kind", "cost"}, {"account", c.account}};
    const std::int64_t id = book.book->save("operations", record, 0, false);
    book.raw().exec("UPDATE operations SET source='" + std::string(c.source) + "' WHERE id=" + std::to_string(id));
  }
  const json listed = book.book->list("operations");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(listed[i]["amount"], cases[i].listed) << cases[i].account << " " << cases[i].source;
  }
  EXPECT_EQ(book.raw().value("SELECT payload FROM operations WHERE id=1"),
            R"({"account":"cash","amount":50000,"kind":"cost"})");
}

TEST(RecordsStore, EmployeeCardsKeepTheirPeriodsAndTheirIinIsUnique) {
  BookFolder book;
  const json anna = {{"name", "Анна"}, {"iin", "900101300001"}, {"benefits", json::array({1})}, {"disability", 2}};
  const auto id = book.book->save("employees", anna, 0, false);
  book.book->save("employees", {{"name", "Анна"}, {"iin", "900101300001"}}, id, false);
  EXPECT_EQ(book.book->list("employees")[0],
            json::parse(R"({"benefits":[1],"disability":2,"id":1,"iin":"900101300001","name":"Анна"})"));
  book.book->save("employees", {{"iin", "900101300001"}, {"benefits", json::array()}, {"disability", nullptr}}, id,
                  false);
  EXPECT_EQ(book.book->list("employees")[0],
            json::parse(R"({"benefits":[],"disability":null,"id":1,"iin":"900101300001"})"));

  const std::string taken = "Сотрудник с этим ИИН уже есть. Выберите его карточку в списке сотрудников.";
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save("employees", {{"iin", "900101300001"}}, 0, false); }),
            taken);
  const auto boris = book.book->save("employees", {{"name", "Борис"}, {"iin", "800101300002"}}, 0, false);
  EXPECT_EQ(thrown_text<std::runtime_error>(
                [&] { book.book->save("employees", {{"iin", "900101300001"}}, boris, false); }),
            taken);
  // A card whose IIN already clashed (as older books may hold) can still be
  // edited while its IIN stays.
  book.raw().exec("UPDATE employees SET payload='{\"iin\":\"900101300001\"}' WHERE id=" + std::to_string(boris));
  EXPECT_NO_THROW(book.book->save("employees", {{"name", "Борис"}, {"iin", "900101300001"}}, boris, false));
  EXPECT_EQ(book.raw().count("audit"), 5);
}

TEST(RecordsStore, BankDuplicateGroupsAreMarkedUntilACopyIsChosen) {
  BookFolder book;
  for (int i = 0; i < 3; ++i) book.book->save("operations", {{"amount", 10}}, 0, false);
  book.raw().exec("INSERT INTO tamerix_bank_keys VALUES('k',1),('k',2),('single',3)");
  const auto flags = [&] {
    std::vector<std::string> result;
    for (const json& record : book.book->list("operations")) {
      result.push_back(record.contains("bank_repeat") ? std::string(record["bank_choice_needed"] ? "needed " : "chosen ") +
                                                            (record["bank_repeat"] ? "repeat" : "kept")
                                                      : "alone");
    }
    return result;
  };
  EXPECT_EQ(flags(), (std::vector<std::string>{"needed kept", "needed repeat", "alone"}));

  EXPECT_EQ(book.book->save("operations", {{"amount", 11}}, 2, true), 2);
  EXPECT_EQ(flags(), (std::vector<std::string>{"chosen repeat", "chosen kept", "alone"}));
  book.book->save("operations", {{"amount", 10}}, 1, true);
  EXPECT_EQ(flags(), (std::vector<std::string>{"chosen kept", "chosen repeat", "alone"}));
  EXPECT_EQ(book.raw().rows("SELECT before,after FROM audit WHERE subject='bank_copy:k' ORDER BY id"),
            (Rows{{"", "2"}, {"2", "1"}}));

  const auto audit_rows = book.raw().count("audit");
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save("operations", {{"amount", 99}}, 3, true); }),
            "У этой операции нет подтверждённого банковского повтора.");
  EXPECT_EQ(book.raw().value("SELECT payload FROM operations WHERE id=3"), R"({"amount":10})");
  EXPECT_EQ(book.raw().count("audit"), audit_rows);
}

TEST(RecordsStore, AnOperationInTwoDuplicateGroupsIsListedOnce) {
  BookFolder book;
  for (int i = 0; i < 3; ++i) book.book->save("operations", {{"amount", 10}}, 0, false);
  book.raw().exec("INSERT INTO tamerix_bank_keys VALUES('a',1),('a',2),('b',2),('b',3)");
  const json listed = book.book->list("operations");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1]["id"], 2);
  EXPECT_EQ(listed[2]["id"], 3);
  // The second operation counts under the group of the first one, where it is a repeat.
  EXPECT_EQ(listed[0]["bank_repeat"], false);
  EXPECT_EQ(listed[1]["bank_repeat"], true);
  EXPECT_EQ(listed[2]["bank_repeat"], true);
  EXPECT_EQ(listed[2]["bank_choice_needed"], true);
}

TEST(RecordsStore, TheListedBankFlagsAreTheOnesOfTheDuplicatesView) {
  BookFolder book;
  for (int i = 0; i < 7; ++i) book.book->save("operations", {{"amount", 10}}, 0, false);
  // Groups of three and two with and without a choice, a single key with a
  // stale choice, and an operation under two groups.
  book.raw().exec(
      "INSERT INTO tamerix_bank_keys VALUES('a',4),('a',1),('a',2),('b',3),('c',6),('c',5),('d',7),('d',6);"
      "INSERT INTO tamerix_bank_choices VALUES('c',6),('b',3)");
  Rows expected;
  for (const auto& row : book.raw().rows("SELECT o.id,(SELECT first_id||' '||ifnull(chosen,0) FROM "
                                         "tamerix_bank_duplicates d WHERE d.operation=o.id ORDER BY first_id,chosen "
                                         "LIMIT 1) FROM operations o ORDER BY o.id")) {
    if (row[1] == "NULL") {
      expected.push_back({row[0], "alone"});
      continue;
    }
    const std::int64_t id = std::stoll(row[0]);
    const std::int64_t first = std::stoll(row[1].substr(0, row[1].find(' ')));
    const std::int64_t chosen = std::stoll(row[1].substr(row[1].find(' ') + 1));
    expected.push_back({row[0], std::string(chosen == 0 ? "needed " : "chosen ") +
                                    (id != (chosen != 0 ? chosen : first) ? "repeat" : "kept")});
  }
  Rows listed;
  for (const json& record : book.book->list("operations")) {
    listed.push_back({std::to_string(record["id"].get<std::int64_t>()),
                      !record.contains("bank_repeat") ? "alone"
                      : std::string(record["bank_choice_needed"] ? "needed " : "chosen ") +
                            (record["bank_repeat"] ? "repeat" : "kept")});
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed[5], (std::vector<std::string>{"6", "chosen kept"}));
}

TEST(RecordsStore, ADamagedPayloadFailsTheListWithTheParsersMessage) {
  BookFolder book;
  book.book->save("operations", {{"amount", 500}}, 0, false);
  for (const char* damaged : {"{\"amount\":5", "{\"amount\":\"\xC3\"}"}) {
    book.raw().exec(std::string("UPDATE operations SET payload='") + damaged + "' WHERE id=1");
    std::string expected;
    try {
      [[maybe_unused]] const json parsed = json::parse(std::string(damaged));
    } catch (const json::parse_error& error) {
      expected = error.what();
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(thrown_text<json::parse_error>([&] { book.book->list("operations"); }), expected) << damaged;
  }
}

// A stored text nested deeper than the book writes fails as a damaged one
// does, wherever the book reads it.
TEST(RecordsStore, AStoredTextNestedTooDeepFailsAsADamagedOne) {
  BookFolder book;
  book.book->save("operations", {{"amount", 500}}, 0, false);
  book.book->save_accrual(book.book->save("employees", {{"name", "Тест"}}, 0, false), "2026-01", {{"gross", 1}}, "");
  const std::string deep = testing::nested_objects(100'000);
  book.raw().exec("UPDATE operations SET payload='" + deep + "'");
  book.raw().exec("UPDATE payroll SET payload='" + deep + "'");
  book.raw().exec("INSERT OR REPLACE INTO settings VALUES('points','" + deep + "')");
  EXPECT_NE(thrown_text<JsonTooDeep>([&] { book.book->list("operations"); }), "<no exception>");
  EXPECT_NE(thrown_text<JsonTooDeep>([&] { book.book->payroll(); }), "<no exception>");
  EXPECT_NE(thrown_text<JsonTooDeep>([&] { book.book->settings(); }), "<no exception>");
}

}  // namespace
}  // namespace soleprop
