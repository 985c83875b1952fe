/*
 * Drives a book's import with small made-up statements and then reads the tables through raw SQL,
 * so that both the returned count and the stored rows are checked. Each statement carries a file
 * hash such as f1, and a parallel payload array gives what to store for each row, with null
 * leaving a row out. The first test covers what a successful import writes and how a second import
 * of the same file adds to it, the second covers refused and failed imports, and the third covers
 * bank keys within one file and across two.
 */
#include <gtest/gtest.h>

#include "book_fixture.h"
#include "storage/row_keys.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::payloads_for;
using testing::statement_of;
using testing::statement_row;
using testing::thrown_text;

using Rows = std::vector<std::vector<std::string>>;

TEST(ImportCommit, StoresTheFileTheNewRowsTheirKeysAndOneAuditRow) {
  BookFolder book;
  const json statement = statement_of("f1", json::array({statement_row(1, 100, "2026-01-05", "REF-1"),
                                                          statement_row(2, 200, "2026-01-05", ""),
                                                          statement_row(3, 300, "2026-01-05", "REF-3")}));
  json payloads = payloads_for(statement);
  // A null payload is a row left unticked: three rows go in, the import returns 2, and row 3 stays
  // free to be imported later.
  payloads[2] = nullptr;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a", and the length 3 and hex 610062 expected below would not match.
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(book.book->import(statement, "bank", bytes, payloads), 2);

  const auto keys = row_keys(statement, "bank");
  const auto raw = book.raw();
  EXPECT_EQ(raw.rows("SELECT hash,name,source,length(file),hex(file) FROM imports"),
            (Rows{{"f1", "f1.xlsx", "bank", "3", "610062"}}));
  EXPECT_EQ(raw.rows("SELECT id,source,signature,original,payload FROM operations ORDER BY id"),
            (Rows{{"1", "bank", keys[0].signature, "f1:1", R"({"amount":100,"date":"2026-01-05"})"},
                  {"2", "bank", keys[1].signature, "f1:2", R"({"amount":200,"date":"2026-01-05"})"}}));
  // Only operation 1 has a key: row 2 has an empty reference and row 3 was left out.
  EXPECT_EQ(raw.rows("SELECT key,operation FROM tamerix_bank_keys"), (Rows{{keys[0].bank_key, "1"}}));
  EXPECT_EQ(raw.rows("SELECT subject,before,after FROM audit"),
            (Rows{{"import:f1", "", R"({"file":"f1.xlsx","rows":2})"}}));

  // The same file again with the third row ticked: only it is added, and the
  // stored file keeps the name of its first import.
  json again = statement;
  again["name"] = "renamed.xlsx";
  // All three payloads are present now, yet the result is 1, because rows 1 and 2 are already
  // stored and are passed over.
  EXPECT_EQ(book.book->import(again, "bank", bytes, payloads_for(again)), 1);
  EXPECT_EQ(raw.value("SELECT name FROM imports"), "f1.xlsx");
  EXPECT_EQ(raw.value("SELECT after FROM audit WHERE id=2"), R"({"file":"renamed.xlsx","rows":1})");
  EXPECT_EQ(raw.count("operations"), 3);
  EXPECT_EQ(raw.rows("SELECT key,operation FROM tamerix_bank_keys ORDER BY operation"),
            (Rows{{keys[0].bank_key, "1"}, {keys[2].bank_key, "3"}}));
}

TEST(ImportCommit, AnImportThatAddsNothingLeavesNoTrace) {
  BookFolder book;
  const json statement = statement_of("f1", json::array({statement_row(1, 100, "2026-01-05", "")}));
  EXPECT_EQ(thrown_text<std::runtime_error>(
                [&] { book.book->import(statement, "bank", "x", json::array({nullptr})); }),
            "Новых строк для импорта нет.");
  // The refused import must not register the file hash either.
  EXPECT_FALSE(book.book->imported("f1"));
  book.book->import(statement, "bank", "x", payloads_for(statement));
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->import(statement, "bank", "x", payloads_for(statement)); }),
            "Новых строк для импорта нет.");
  // A file hash stays tied to the source of its first import, so the same f1 under "pos" gets a
  // message of its own.
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->import(statement, "pos", "x", payloads_for(statement)); }),
            "Этот файл уже загружен как другой вид выписки.");
  // Fewer payloads than rows: the range error, and nothing is stored.
  const json longer = statement_of("f2", json::array({statement_row(1, 5, "2026-01-06", ""),
                                                       statement_row(2, 6, "2026-01-06", "")}));
  EXPECT_NE(thrown_text<json::out_of_range>([&] {
              book.book->import(longer, "bank", "y", json::array({json{{"amount", 5}}}));
            }),
            "<no exception>");
  // A payload text that is not valid UTF-8 fails the writer of its stored text
  // after the rows before it went in: the whole import is undone.
  json broken = payloads_for(longer);
  // The byte 0xFF cannot occur in UTF-8; the JSON value accepts it here and throws only when it is
  // written out as text.
  broken[1]["description"] = std::string("ok\xff", 3);
  EXPECT_NE(thrown_text<json::type_error>([&] { book.book->import(longer, "bank", "y", broken); }), "<no exception>");
  const auto raw = book.raw();
  // The single row in each table comes from the successful f1 import; anything left by the two
  // failed f2 imports would raise a count to 2 or more.
  EXPECT_EQ(raw.count("operations"), 1);
  EXPECT_EQ(raw.count("imports"), 1);
  EXPECT_EQ(raw.count("audit"), 1);
}

TEST(ImportCommit, RepeatedBankCombinationsGetTheirOwnKeysAndStoredKeysAreNeverStoredTwice) {
  BookFolder book;
  const json twin = statement_row(1, 100, "2026-01-05", "REF-1");
  json second_twin = twin;
  // The twins differ only in their line number, as when a bank lists two identical payments.
  second_twin["line"] = 2;
  const json first = statement_of("f1", json::array({twin, second_twin}));
  EXPECT_EQ(book.book->import(first, "bank", "x", payloads_for(first)), 2);
  EXPECT_EQ(book.raw().value("SELECT COUNT(DISTINCT key) FROM tamerix_bank_keys"), "2");

  // Another file holding the first of them (read with another text) and a new row.
  json same = twin;
  same["description"] = "Иначе прочитано";
  const json second = statement_of("f2", json::array({same, statement_row(5, 7, "2026-01-07", "REF-5")}));
  // The row with the changed description is recognised by its bank key and skipped, so only REF-5
  // is added.
  EXPECT_EQ(book.book->import(second, "bank", "y", payloads_for(second)), 1);
  // The query yields a row only for a key stored more than once, so the empty text means there is
  // none.
  EXPECT_EQ(book.raw().value("SELECT COUNT(*) FROM tamerix_bank_keys GROUP BY key HAVING COUNT(*) > 1"), "");
}

}  // namespace
}  // namespace soleprop
