#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "book_fixture.h"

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

std::string operation_refusal(int id) {
  return "Запись операции № " + std::to_string(id) +
         " (таблица operations) в базе данных повреждена и не читается. Исправьте её в программе, которой её "
         "меняли, или восстановите базу из резервной копии.";
}

std::string employee_refusal(int id) {
  return "Карточка сотрудника № " + std::to_string(id) +
         " (таблица employees) в базе данных повреждена и не читается. Исправьте её в программе, которой её "
         "меняли, или восстановите базу из резервной копии.";
}

std::string accrual_refusal(int employee, const std::string& month) {
  return "Начисление сотрудника № " + std::to_string(employee) + " за " + month +
         " (таблица payroll) в базе данных повреждено и не читается. Исправьте его в программе, которой его "
         "меняли, или восстановите базу из резервной копии.";
}

// Every record of the book is read through one of three lists: a stored text
// that does not parse, nests deeper than the book writes, or is no object
// fails the list with a message naming the table and the record.
TEST(RecordsStore, ADamagedRecordIsNamedByItsTableAndNumber) {
  BookFolder book;
  book.book->save("operations", {{"amount", 500}}, 0, false);
  book.book->save("operations", {{"amount", 600}}, 0, false);
  const std::int64_t employee = book.book->save("employees", {{"name", "Тест"}}, 0, false);
  book.book->save("employees", {{"name", "Второй"}}, 0, false);
  book.book->save_accrual(employee, "2026-01", {{"gross", 1}}, "");
  const std::string deep = testing::nested_objects(100'000);
  for (const std::string& damaged : {std::string("{\"amount\":5"), std::string("{\"amount\":\"\xC3\"}"),
                                    std::string("{\"income\":1e999}"), std::string("1e999"), std::string("[1]"),
                                    std::string("\"x\""), std::string("null"), std::string("\"\\ud800\""),
                                    std::string(), deep}) {
    const std::string shown = damaged.substr(0, 40);
    book.raw().exec("UPDATE operations SET payload='" + damaged + "' WHERE id=2");
    book.raw().exec("UPDATE employees SET payload='" + damaged + "' WHERE id=2");
    book.raw().exec("UPDATE payroll SET payload='" + damaged + "'");
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->list("operations"); }), operation_refusal(2)) << shown;
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->list("employees"); }), employee_refusal(2)) << shown;
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->payroll(); }), accrual_refusal(1, "2026-01")) << shown;
  }
  const testing::LanguageScope english(2);
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->list("operations"); }),
            "The record of transaction No. 2 (table operations) in the database is damaged and cannot be read. "
            "Correct it in the program that changed it, or restore the database from a backup copy.");
}

// A write that has to read a damaged record refuses with its name and writes
// nothing; a write that replaces the damaged record itself goes through, the
// old text kept in the audit row.
TEST(RecordsStore, WritesThatReadADamagedRecordNameIt) {
  BookFolder book;
  const std::int64_t first = book.book->save("employees", {{"name", "А"}, {"iin", "900101300123"}}, 0, false);
  const std::int64_t second = book.book->save("employees", {{"name", "Б"}, {"point", "Т"}}, 0, false);
  book.book->save("operations", {{"point", "Т"}}, 0, false);
  book.book->save_accrual(first, "2026-01", {{"gross", 100}}, "");
  book.book->save_accrual(second, "2026-01", {{"gross", 100}}, "");
  book.book->save_point("Т", "2026", "", "", {{"city", "Астана"}}, std::string());
  book.raw().exec("UPDATE employees SET payload='{\"name\":' WHERE id=1");
  book.raw().exec("UPDATE payroll SET payload='[]' WHERE employee=1");
  book.raw().exec("UPDATE operations SET payload='{\"point\":\"Т\",\"amount\":1e999}'");
  const auto audit_rows = book.raw().count("audit");

  EXPECT_EQ(thrown_text<std::runtime_error>(
                [&] { book.book->save("employees", {{"name", "В"}, {"iin", "900101300124"}}, 0, false); }),
            employee_refusal(1));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->save_accrual(second, "2026-01", {{"gross", 5}}, "2026-01"); }),
            accrual_refusal(1, "2026-01"));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->set_payroll_method("2026-01", true); }),
            accrual_refusal(1, "2026-01"));
  EXPECT_EQ(thrown_text<std::runtime_error>(
                [&] { book.book->save_point("У", "2026", "", "", json::object(), std::string("Т")); }),
            operation_refusal(1));
  EXPECT_EQ(book.raw().count("audit"), audit_rows);
  EXPECT_EQ(book.raw().value("SELECT payload FROM employees WHERE id=2"), R"({"name":"Б","point":"Т"})");
  EXPECT_EQ(book.raw().value("SELECT value FROM settings WHERE id='points'"), R"({"Т":{"city":"Астана"}})");

  // The damaged card and accrual themselves are replaced by a save of theirs.
  book.book->save("employees", {{"name", "А"}, {"iin", "900101300123"}}, first, false);
  book.book->save_accrual(first, "2026-01", {{"gross", 200}}, "2026-01");
  EXPECT_EQ(book.book->list("employees")[0], json::parse(R"({"id":1,"iin":"900101300123","name":"А"})"));
  EXPECT_EQ(book.raw().rows("SELECT subject,before FROM audit WHERE id>" + std::to_string(audit_rows) + " ORDER BY id"),
            (Rows{{"employees:1", "{\"name\":"}, {"payroll:1:2026-01", "[]"}}));
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::thrown_text;

// The records read are kept between readings only while they are the book's
// rows: what another connection commits, and what this one writes (a record
// saved or added, an import, a point renamed, a bank copy chosen), shows at
// the next reading, in the records the book kept and in the facts alike, and
// a record damaged since is refused at every reading until it is mended. Each
// reading is checked against the book's rows as another connection reads them.
TEST(RecordsStore, KeptOperationsFollowEveryWriteOfTheBook) {
  BookFolder book;
  const std::int64_t first = book.book->save("operations", {{"amount", 500}, {"kind", "income"}}, 0, false);
  book.book->save("operations", {{"amount", 600}, {"kind", "cost"}}, 0, false);
  const auto every = [](const std::vector<OperationFacts>& facts) {
    std::vector<std::size_t> places(facts.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    return places;
  };
  const auto text = [](const json& record, const char* member) { return record.value(member, std::string()); };
  const auto amount = [](const json& record) { return std::to_string(record.value("amount", std::int64_t{0})); };
  // Takes every operation as a snapshot does, each made ready under `key`,
  // and gives the records back for the next taking to find. Returns the
  // records as their amounts, points and bank flags.
  using Shown = std::vector<std::string>;
  const auto follow = [&](const std::string& key) {
    json taken = book.book->take_operations(every, {key, [&](json& records) {
                                                      for (json& record : records) record["prepared"] = key;
                                                    }});
    Shown stored_facts, stored_records;
    for (const auto& row : book.raw().rows("SELECT id,payload FROM operations ORDER BY id")) {
      const json record = json::parse(row[1]);
      stored_facts.push_back(row[0] + " " + amount(record));
      stored_records.push_back(stored_facts.back() + " " + text(record, "point") + " " + key);
    }
    Shown facts, records, shown;
    for (const OperationFacts& f : book.book->operation_facts()) {
      facts.push_back(std::to_string(f.id) + " " + std::to_string(f.amount));
    }
    for (const json& record : taken) {
      records.push_back(std::to_string(record.value("id", std::int64_t{0})) + " " + amount(record) + " " +
                        text(record, "point") + " " + text(record, "prepared"));
      std::string one = amount(record);
      if (record.contains("point")) one += " " + text(record, "point");
      if (record.contains("bank_repeat")) {
        one += std::string(record["bank_choice_needed"] ? " needed" : " chosen") +
               (record["bank_repeat"] ? " repeat" : " kept");
      }
      shown.push_back(one);
    }
    EXPECT_EQ(facts, stored_facts) << key;
    EXPECT_EQ(records, stored_records) << key;
    book.book->keep_operations(std::move(taken));
    return shown;
  };
  EXPECT_EQ(follow("a"), (Shown{"500", "600"}));
  // Read again, the records come from those kept, and are made ready anew
  // for a reader that makes them ready otherwise.
  EXPECT_EQ(follow("a"), (Shown{"500", "600"}));
  EXPECT_EQ(follow("b"), (Shown{"500", "600"}));
  book.raw().exec("UPDATE operations SET payload='{\"amount\":700}' WHERE id=2");
  EXPECT_EQ(follow("b"), (Shown{"500", "700"}));
  book.book->save("operations", {{"amount", 800}}, first, false);
  EXPECT_EQ(follow("b"), (Shown{"800", "700"}));
  book.book->save("operations", {{"amount", 900}, {"point", "Т"}}, 0, false);
  EXPECT_EQ(follow("b"), (Shown{"800", "700", "900 Т"}));
  book.raw().exec("UPDATE operations SET payload='{\"amount\":5' WHERE id=2");
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->list("operations"); }), operation_refusal(2));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { follow("b"); }), operation_refusal(2));
  book.raw().exec("UPDATE operations SET payload='{\"amount\":1000}' WHERE id=2");
  EXPECT_EQ(follow("b"), (Shown{"800", "1000", "900 Т"}));
  // A taking chosen by the facts gives only those records; a change the
  // caller makes to records it keeps stays the caller's.
  const auto above = [](const std::vector<OperationFacts>& facts) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      if (facts[i].amount > 850) places.push_back(i);
    }
    return places;
  };
  json taken = book.book->take_operations(above, {"kept", nullptr});
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0]["id"], 2);
  EXPECT_EQ(taken[1]["id"], 3);
  const json as_taken = taken;
  taken[0]["amount"] = 1;
  taken[1].erase("amount");
  EXPECT_EQ(book.book->take_operations(above, {"kept", nullptr}), as_taken);
  EXPECT_EQ(follow("b"), (Shown{"800", "1000", "900 Т"}));

  // A point renamed renames it in the records that name it.
  book.book->save_point("Т", "2026", "", "", {{"city", "Астана"}}, std::string());
  book.book->save_point("У", "2026", "", "", json::object(), std::string("Т"));
  EXPECT_EQ(follow("b"), (Shown{"800", "1000", "900 У"}));
  // A bank copy chosen changes the flags of every record of its group.
  book.raw().exec("INSERT INTO tamerix_bank_keys VALUES('k',2),('k',3)");
  EXPECT_EQ(follow("b"), (Shown{"800", "1000 needed kept", "900 У needed repeat"}));
  book.book->save("operations", {{"amount", 900}, {"point", "У"}}, 3, true);
  EXPECT_EQ(follow("b"), (Shown{"800", "1000 chosen repeat", "900 У chosen kept"}));
  book.raw().exec("DELETE FROM operations WHERE id=1");
  EXPECT_EQ(follow("b"), (Shown{"1000 chosen repeat", "900 У chosen kept"}));
  // A row this connection rewrote may be gone after the write: a trigger
  // another tool left takes it out.
  book.raw().exec(
      "CREATE TRIGGER taken_out AFTER UPDATE ON operations WHEN NEW.payload LIKE '%taken out%' "
      "BEGIN DELETE FROM operations WHERE id=NEW.id; END");
  const std::int64_t short_lived = book.book->save("operations", {{"amount", 50}}, 0, false);
  EXPECT_EQ(follow("b"), (Shown{"1000 chosen repeat", "900 У chosen kept", "50"}));
  book.book->save("operations", {{"amount", 50}, {"note", "taken out"}}, short_lived, false);
  EXPECT_EQ(follow("b"), (Shown{"1000 chosen repeat", "900 У chosen kept"}));
  // Once an id is the largest number SQLite numbers new rows below the last
  // one read: a row saved and the rows of an import are read all the same.
  book.raw().exec("INSERT INTO operations(id,source,payload) VALUES(9223372036854775807,'manual','{\"amount\":5}')");
  EXPECT_EQ(follow("b").size(), 3u);
  book.book->save("operations", {{"amount", 6}}, 0, false);
  EXPECT_EQ(follow("b").size(), 4u);
  const json statement = testing::statement_of(
      "f1", json::array({testing::statement_row(1, 7, "2026-02-01", "R1"), testing::statement_row(2, 8, "2026-02-02", "R2")}));
  EXPECT_EQ(book.book->import(statement, "bank", "x", testing::payloads_for(statement)), 2);
  EXPECT_EQ(follow("b").size(), 6u);
  EXPECT_EQ(follow("b").size(), 6u);
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

using testing::BookFolder;

// Another tool may give an operation any id: zero, negative, the largest
// number. Every row is read, once, in the order of the ids, whether the book
// reads few rows whole or many by their facts in parts, and whether they come
// at the first reading or after it.
TEST(RecordsStore, OperationsOfEveryIdAreRead) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    std::vector<std::int64_t> ids;  // besides the many rows, when there are any
    int many;                       // rows of ids 1 to `many`
  };
  const Case cases[] = {
      {"zero and negative", {0, -5}, 0},
      {"the least and the largest", {least, largest}, 0},
      {"the largest among many", {largest}, 90000},
      {"the least and zero among many", {least, 0}, 90000},
  };
  for (const Case& one : cases) {
    BookFolder book;
    std::vector<std::int64_t> expected;
    if (one.many > 0) {
      book.raw().exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<" + std::to_string(one.many) +
                      ") INSERT INTO operations(id,source,payload) SELECT x,'manual','{\"amount\":1,\"kind\":\"income\"}' FROM n");
      for (int i = 1; i <= one.many; ++i) expected.push_back(i);
    }
    // Half before the first reading, half after it.
    for (std::size_t k = 0; k < one.ids.size(); ++k) {
      if (k == 1) (void)book.book->list("operations");
      book.raw().exec("INSERT INTO operations(id,source,payload) VALUES(" + std::to_string(one.ids[k]) +
                      ",'manual','{\"amount\":2,\"kind\":\"income\"}')");
      expected.push_back(one.ids[k]);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::int64_t> listed;
    for (const json& operation : book.book->list("operations")) listed.push_back(operation["id"]);
    EXPECT_EQ(listed, expected) << one.name;
    std::vector<std::int64_t> facts;
    for (const OperationFacts& f : book.book->operation_facts()) facts.push_back(f.id);
    EXPECT_EQ(facts, expected) << one.name;
    // Beside the largest id SQLite gives a new row any free id, below the last one read.
    const std::int64_t added = book.book->save("operations", {{"amount", 3}, {"kind", "income"}}, 0, false);
    expected.insert(std::lower_bound(expected.begin(), expected.end(), added), added);
    listed.clear();
    for (const json& operation : book.book->list("operations")) listed.push_back(operation["id"]);
    EXPECT_EQ(listed, expected) << one.name << ", a row added";
  }
}

// Another tool may keep the book in a write-ahead log, which takes commits
// while the book is being read: the records of one taking are still those of
// the rows its facts were read from, however many parts read them (a large
// book: the facts first, then the chosen records).
TEST(RecordsStore, ABookInAWriteAheadLogIsTakenAsOneStateOfIt) {
  BookFolder book;
  book.raw().exec("PRAGMA journal_mode=WAL");
  book.raw().exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<100000) "
                  "INSERT INTO operations(id,source,payload) SELECT x,'manual','{\"amount\":1,\"kind\":\"income\"}' FROM n");
  const testing::RawBook other = book.raw();
  const json taken = book.book->take_operations(
      [&](const std::vector<OperationFacts>& facts) {
        // Committed once the facts are read, before the records are.
        other.exec("UPDATE operations SET payload='{\"amount\":2,\"kind\":\"income\"}'");
        std::vector<std::size_t> places(facts.size());
        for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
        return places;
      },
      {});
  ASSERT_EQ(taken.size(), 100000u);
  std::size_t later = 0;
  for (const json& record : taken) later += record.value("amount", 0) != 1;
  EXPECT_EQ(later, 0u);
  EXPECT_EQ(book.book->list("operations").at(0).at("amount"), 2);
}

}  // namespace
}  // namespace soleprop
