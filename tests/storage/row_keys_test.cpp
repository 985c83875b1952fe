/*
 * Checks how the rows of a statement become hashed identities, and how a book uses these to
 * recognise rows it already holds. row_keys yields a place and a signature for a row and, for a
 * bank row with a reference, a bank key; both hashes include an occurrence number, so equal rows
 * stay distinct. The RowKeys tests pin the hashed text itself, since a stored hash is of use only
 * while new ones are built the same way. The KnownRows tests then fill a book and query it.
 */
#include "storage/row_keys.h"

#include <gtest/gtest.h>

#include "book_fixture.h"

namespace soleprop {
namespace {

using testing::BookFolder;
using testing::statement_of;
using testing::statement_row;
using testing::thrown_text;

// The literal digests do not depend on the program's own hashing, so a changed member order or
// normalization shows up here. A row with an empty reference is hashed with its description and
// channel; a row with one is hashed with the reference and its own kind instead.
TEST(RowKeys, SignaturesAndBankKeysAreByteExact) {
  json row = statement_row(1, 150000, "2026-01-05", "", "  ОПЛАТА \t за\u00A0 товар ");
  row["point"] = "Точка 1";
  row["channel"] = "card";
  const auto keys = row_keys(statement_of("abc", json::array({row})), "bank");
  // SHA-256 of [["bank","KZ01","2026-01-05",150000,"оплата за товар","Точка 1","card"],1]
  EXPECT_EQ(keys[0].signature, "c7c0cbc09a56a4beba86670ab3e5839b093ad885f94820657061ea87ad92818f");
  EXPECT_EQ(keys[0].original, "abc:1");
  // No reference means no bank key, marked by occurrence 0; real occurrences start at 1.
  EXPECT_EQ(keys[0].bank_key, "");
  EXPECT_EQ(keys[0].bank_occurrence, 0);

  const auto bank = row_keys(statement_of("abc", json::array({statement_row(2, -2500, "2026-01-05", "REF-7")})), "bank");
  // SHA-256 of [["KZ01","REF-7","2026-01-05",-2500],1]
  EXPECT_EQ(bank[0].bank_key, "e5e710b8ebf98a0540c335b45c9c3e79cebaf820489849e9b10700875cf24255");
  EXPECT_EQ(bank[0].bank_occurrence, 1);
  EXPECT_EQ(bank[0].signature,
            sha256_hex(R"([["bank","KZ01","REF-7","2026-01-05","income",-2500,""],1])"));
}

// Folding goes further than lowercasing: ß becomes ss, and both the capital sigma and the
// word-final ς become σ, so a word gives one text however it was typed. Unicode spaces such as
// U+2003 and U+3000 count as blanks; a run shrinks to one space, and those at the ends go. Ё keeps
// its dots.
TEST(RowKeys, DescriptionsFoldCaseBlanksAndSharpS) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Straße\u2003\u2003Nord  ", "strasse nord"},
      {"ΟΔΟΣ", "οδοσ"},
      {"οδος", "οδοσ"},
      {"\u1E9E", "ss"},
      {"a\r\n\u3000b", "a b"},
      {"", ""},
      {" \t ", ""},
      {"Ёлка\U0001F600", "ёлка\U0001F600"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(normalize_description(given), expected) << given;
  EXPECT_EQ(thrown_text<std::runtime_error>([] { normalize_description("\xff"); }), "Некорректная кодировка UTF-8.");
}

TEST(RowKeys, WhatChangesTheSignature) {
  const json base = statement_row(1, 100, "2026-01-05", "", "Оплата  ЗА товар");
  const std::string signature = row_keys(statement_of("f", json::array({base})), "bank")[0].signature;
  const auto signature_with = [&](const char* member, const json& value) {
    json row = base;
    row[member] = value;
    return row_keys(statement_of("f", json::array({row})), "bank")[0].signature;
  };
  // The base row has no reference, so its description counts, though only in normalized form. Its
  // kind and line stay out of the hash; with a reference the kind would be in it.
  EXPECT_EQ(signature_with("description", "оплата за ТОВАР"), signature);
  EXPECT_EQ(signature_with("kind", "expense"), signature);
  EXPECT_EQ(signature_with("line", 99), signature);
  for (const auto& [member, value] : std::vector<std::pair<const char*, json>>{{"point", "Б"},
                                                                              {"channel", "card"},
                                                                              {"account", "KZ02"},
                                                                              {"amount", 101},
                                                                              {"date", "2026-01-06"},
                                                                              {"timestamp", "2026-01-05 10:00"}}) {
    EXPECT_NE(signature_with(member, value), signature) << member;
  }
  // A timestamp takes the place of the date in the fingerprint, so these two rows match although
  // one is dated 2026-01-05 and the other 2026-01-07.
  json stamped = base;
  stamped["timestamp"] = "2026-01-05 10:00";
  json stamped_other_day = stamped;
  stamped_other_day["date"] = "2026-01-07";
  EXPECT_EQ(row_keys(statement_of("f", json::array({stamped})), "bank")[0].signature,
            row_keys(statement_of("f", json::array({stamped_other_day})), "bank")[0].signature);
  EXPECT_NE(row_keys(statement_of("f", json::array({base})), "pos")[0].signature, signature);
}

TEST(RowKeys, OccurrencesPlacesAndBankKeysPerKind) {
  json html = statement_row(0, 5, "2026-01-05", "R");
  // An empty location wins over the line, so the place is h: and not h:0. Account, reference, date
  // and amount still equal those of the twins, which makes this row the third occurrence of their
  // bank key.
  html["location"] = "";
  json nothing = json::object();
  json negative = statement_row(-3, 5, "2026-01-05", "");
  const json twin = statement_row(7, 5, "2026-01-05", "R");
  const json statement = statement_of("h", json::array({twin, twin, html, nothing, negative}));
  const auto keys = row_keys(statement, "bank");
  EXPECT_NE(keys[0].signature, keys[1].signature);
  EXPECT_NE(keys[0].bank_key, keys[1].bank_key);
  EXPECT_EQ(keys[1].bank_occurrence, 2);
  EXPECT_EQ(keys[2].bank_occurrence, 3);
  EXPECT_EQ(keys[2].original, "h:");
  EXPECT_EQ(keys[3].original, "h:0");
  EXPECT_EQ(keys[4].original, "h:-3");
  EXPECT_EQ(keys[4].bank_key, "");
  for (const RowKey& key : row_keys(statement, "pos")) EXPECT_EQ(key.bank_key, "");
  EXPECT_EQ(row_keys({{"rows", json::array({twin})}}, "bank")[0].original, ":7");
  EXPECT_NE(thrown_text<json::exception>([] { row_keys(json::object(), "bank"); }), "<no exception>");
}

// The keys are hashes of the JSON library's compact text of the fingerprint,
// whatever the members hold: quotes, backslashes, control characters, U+007F,
// non-ASCII text, and the occurrence of rows that repeat.
TEST(RowKeys, KeysHashTheJsonLibrarysTextOfEveryMember) {
  const char* const texts[] = {"plain",   "say \"hi\"", "C:\\path", "tab\there", "line\nbreak", "\x01\x1f",
                               "del\x7f", "Қазақ ёж",  "a/b",      "\U0001F600", ""};
  for (const char* text : texts) {
    for (const bool given_reference : {true, false}) {
      // A row whose reference is empty is keyed as a row without one.
      const bool with_reference = given_reference && *text != '\0';
      json row = statement_row(1, -700, "2026-03-01", with_reference ? text : "", std::string("x") + text);
      // One text in several members tests the escaping, not the order; the order is held by the
      // fixed digests above, where the members differ.
      row["account"] = text;
      row["point"] = text;
      row["channel"] = text;
      row["kind"] = text;
      const json statement = statement_of("h", json::array({row, row, row}));
      const auto keys = row_keys(statement, "bank");
      const std::string description = normalize_description(std::string("x") + text);
      // Only the description is normalized before hashing: for C:\path the account keeps its
      // capital C, while the description becomes xc:\path.
      const json print = with_reference ? json::array({"bank", text, text, "2026-03-01", text, -700, text})
                                        : json::array({"bank", text, "2026-03-01", -700, description, text, text});
      for (int n = 1; n <= 3; ++n) {
        const RowKey& key = keys[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(key.signature, sha256_hex(json::array({print, n}).dump())) << text << " " << n;
        if (with_reference) {
          EXPECT_EQ(key.bank_key, sha256_hex(json::array({json::array({text, text, "2026-03-01", -700}), n}).dump()))
              << text << " " << n;
          EXPECT_EQ(key.bank_occurrence, n);
        }
      }
    }
  }
}

TEST(RowKeys, TextsThatAreNotUtf8FailAsTheJsonLibraryFails) {
  json row = statement_row(1, 5, "2026-03-01", "R");
  // 0xD0 opens a two-byte sequence that is never completed. The expected message comes from the
  // library at run time, so its wording is not fixed here.
  row["point"] = "\xd0";
  const std::string expected = thrown_text<json::exception>([] { json::array({"\xd0"}).dump(); });
  EXPECT_NE(expected, "<no exception>");
  EXPECT_EQ(thrown_text<json::exception>([&] { row_keys(statement_of("h", json::array({row})), "bank"); }), expected);
  row["external_id"] = "";
  EXPECT_EQ(thrown_text<json::exception>([&] { row_keys(statement_of("h", json::array({row})), "bank"); }), expected);
}

TEST(KnownRows, RowsAreKnownByAnyOfTheirIdentities) {
  BookFolder book;
  const json first = statement_of("f1", json::array({statement_row(1, 100, "2026-01-05", "REF-1", "Перевод"),
                                                      statement_row(2, 200, "2026-01-05", "", "Кофе")}));
  // Asking records nothing: the file still counts as not imported afterwards, and its rows become
  // known through the import alone.
  EXPECT_EQ(book.book->known_rows(first, "bank"), json::array({false, false}));
  EXPECT_FALSE(book.book->imported("f1"));
  book.book->import(first, "bank", "bytes", testing::payloads_for(first));
  EXPECT_TRUE(book.book->imported("f1"));
  EXPECT_EQ(book.book->known_rows(first, "bank"), json::array({true, true}));

  // The same bank operation exported in another format: known by its bank key
  // although its text, kind and place differ.
  json same_operation = statement_row(40, 100, "2026-01-05", "REF-1", "Другой текст");
  same_operation["kind"] = "transfer";
  const json second = statement_of("f2", json::array({same_operation, statement_row(41, 300, "2026-01-06", "REF-2")}));
  EXPECT_EQ(book.book->known_rows(second, "bank"), json::array({true, false}));

  // The book remembers the kind a file was imported under. f1 came in as bank, so asking about it
  // as pos is an error, not a list of unknown rows.
  EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.book->known_rows(first, "pos"); }),
            "Этот файл уже загружен как другой вид выписки.");
}

// Many rows, stored and new ones mixed: each answer belongs to its own row.
TEST(KnownRows, EachAnswerBelongsToItsRow) {
  BookFolder book;
  json stored = json::array();
  json mixed = json::array();
  json expected = json::array();
  for (int i = 0; i < 60; ++i) {
    // The two periods give all four cases: row 0 is stored with a reference, 2 stored without, 3
    // new with one, 1 new without. Amounts differ from row to row, so an answer given to the wrong
    // row shows.
    const json row = statement_row(i, 100 + i, "2026-01-05", i % 3 == 0 ? "REF-" + std::to_string(i) : "",
                                   "Строка " + std::to_string(i));
    const bool old = i % 2 == 0;
    if (old) stored.push_back(row);
    mixed.push_back(row);
    expected.push_back(old);
  }
  const json first = statement_of("old", stored);
  book.book->import(first, "bank", "bytes", testing::payloads_for(first));
  EXPECT_EQ(book.book->known_rows(statement_of("new", mixed), "bank"), expected);
}

TEST(KnownRows, BankRowsOfUnreadableFilesAreKnownByTheirLegacySignatures) {
  BookFolder book;
  const json row = statement_row(3, 900, "2026-02-01", "REF-9");
  // This text has settlement where the row's present signature has income, so the two hashes
  // differ. The row is found because known_rows also tries the legacy form; the other row differs
  // in its reference alone and stays new.
  const std::string legacy =
      sha256_hex(R"([["bank","KZ01","REF-9","2026-02-01","settlement",900,""],1])");
  book.raw().exec("INSERT INTO tamerix_unmapped_signatures VALUES('" + legacy + "')");
  json other = row;
  other["external_id"] = "REF-10";
  EXPECT_EQ(book.book->known_rows(statement_of("new", json::array({row, other})), "bank"),
            json::array({true, false}));
  // Only bank rows with a bank key take the legacy test.
  EXPECT_EQ(book.book->known_rows(statement_of("new", json::array({row})), "pos"), json::array({false}));
}

}  // namespace
}  // namespace soleprop
