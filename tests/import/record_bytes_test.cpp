// The bytes the program stores and hands out, compared with digests taken from an
// earlier build: the statements read from every fixture and from Kaspi-like
// exports of a few thousand rows, the book's stored rows after those imports
// (payloads, row signatures, bank keys, audit rows), the snapshot of the year and
// the declaration documents. A change of how records are held in memory must
// leave every one of them as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application_fixture.h"
#include "core/text_functions.h"
#include "import/statement_fixtures.h"
#include "import/statement_reader.h"
#include "import/xlsx_builder.h"

namespace soleprop {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string two(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The sign is written apart from the magnitude, because -50 / 100 is 0 and would lose it: -50
// gives "-0.50" and 125000000 gives "1250000.00".
std::string tenge(std::int64_t tiyn) {
  const std::int64_t magnitude = tiyn < 0 ? -tiyn : tiyn;
  return (tiyn < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + two(static_cast<int>(magnitude % 100));
}

// A current-account statement as Kaspi exports it: the header with the account
// and the opening balance, one operation a row, the turnover and closing rows;
// without payouts every credit is a customer's payment.
Rows kaspi_statement(int count, bool payouts = true) {
  // The index is the kind drawn for a row: 0 and 2 are credits, the others debits. {d} is replaced
  // by the date of the row and {n} by a number made from its index.
  static const char* const purposes[] = {"Выплата Kaspi Pay за {d}",   "Комиссия за обслуживание",
                                         "Оплата от покупателя № {n}", "Аренда помещения",
                                         "Оплата за товар № {n}",      "Услуги связи"};
  const std::int64_t opening = 125'000'000;
  Rows rows = {{"Выписка по текущему счету"},
               {"Текущий счет:", "", "KZ12722C000012345678"},
               {"Входящий остаток:", "", tenge(opening), "", "KZT"},
               {"№ документа", "Дата операции", "Дебет", "Кредит", "Наименование бенефициара / отправителя денег",
                "ИИК бенефициара / отправителя денег", "БИК банка", "КНП", "Назначение платежа"}};
  std::uint32_t seed = 20260901;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  for (int i = 0; i < count; ++i) {
    // Unsigned 32-bit arithmetic wraps the same way on each platform, so the rows, and the digests
    // taken from them, can be repeated. Kind, time and amount are cut from different shifts of
    // this one value; changing the constants or the shifts changes the digests.
    seed = seed * 1103515245u + 12345u;
    const int kind = static_cast<int>((seed >> 16) % 6);
    // Spreads the rows over 360 steps, from 0 to 359, whatever the count; with a count of zero the
    // loop does not run, so nothing is divided by it.
    const int day = i * 360 / count;
    // The day of the month stays within 1 to 28 and so exists in each month: step 359 gives
    // 24.12.2026. Dates are not strictly ascending, as step 27 is 28.01 and step 28 is 01.01
    // again.
    const std::string date = two(day % 28 + 1) + "." + two(day / 30 + 1) + ".2026";
    const int second = static_cast<int>((seed >> 8) % 86400);
    // Lies between 1.00 and 50000.99 tenge, so no row has a zero amount.
    const std::int64_t value = 100 + static_cast<std::int64_t>((seed >> 4) % 5'000'000);
    const bool in = kind == 0 || kind == 2;
    (in ? credit : debit) += value;
    // Without payouts, kind 0 borrows the customer's purpose but stays a credit, so amounts and
    // totals are the same in both variants.
    std::string purpose = purposes[kind == 0 && !payouts ? 2 : kind];
    if (const auto at = purpose.find("{d}"); at != std::string::npos) purpose.replace(at, 3, date);
    if (const auto at = purpose.find("{n}"); at != std::string::npos) purpose.replace(at, 3, std::to_string(1000 + i));
    // The counterparty of kind 0 holds a line break, which makes csv() quote the field. An amount
    // fills either the debit or the credit column and leaves the other empty.
    rows.push_back(
        {std::to_string(100000 + i),
         date + " " + two(second / 3600) + ":" + two(second / 60 % 60) + ":" + two(second % 60), in ? "" : tenge(value),
         in ? tenge(value) : "",
         kind == 0 ? "АО «Kaspi Bank»\nИИН/БИН 971240001315" : "ТОО «Ромашка " + std::to_string(i % 50) + "»",
         "KZ" + std::to_string(10 + i % 89) + "722C0000" + std::to_string(10000000 + i % 50), "CASPKZKA", "190",
         purpose});
  }
  rows.push_back({"Итого обороты:", "", tenge(debit), tenge(credit)});
  // Computed from the same totals as the rows, so that opening plus credits minus debits gives the
  // closing balance exactly.
  rows.push_back({"Исходящий остаток:", "", tenge(opening + credit - debit), "", "KZT"});
  return rows;
}

// A field with a semicolon or a line break is put in quotes. Quotes within a field are not
// doubled, so the rows must not contain the plain double quote; the generated ones use «» instead.
std::string csv(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) text += ';';
      text += row[i].find_first_of(";\n") == std::string::npos ? row[i] : "\"" + row[i] + "\"";
    }
    text += "\r\n";
  }
  return text;
}

// Every row of the book's tables in rowid order, without the moments they were written.
std::string stored_rows(const std::filesystem::path& folder) {
  // Opened read-only, because the application that owns the book is still running when this is
  // called.
  sqlite3* connection = nullptr;
  EXPECT_EQ(sqlite3_open_v2((folder / "books.sqlite3").c_str(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string text;
  // The columns are named and each query is sorted, so neither the order of writing nor a column
  // added later changes the text. The order of the queries is itself part of the digest.
  for (const char* query :
       {"SELECT id, value FROM settings ORDER BY id", "SELECT hash, name, source, file FROM imports ORDER BY hash",
        "SELECT id, source, signature, original, payload FROM operations ORDER BY id",
        "SELECT id, payload FROM employees ORDER BY id",
        "SELECT employee, month, payload FROM payroll ORDER BY employee, month",
        "SELECT id, subject, before, after FROM audit ORDER BY id",
        "SELECT key, operation FROM tamerix_bank_keys ORDER BY key, operation",
        "SELECT signature FROM tamerix_unmapped_signatures ORDER BY signature",
        "SELECT key, operation FROM tamerix_bank_choices ORDER BY key"}) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection, query, -1, &statement, nullptr), SQLITE_OK) << query;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        // Reading as a blob gives the stored bytes of a text and the text form of a number. SQLite
        // returns a null pointer for a zero-length blob as well as for NULL, so both are written
        // as <null>. The length is asked for after the pointer, when any conversion is done.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
        text.append(bytes == nullptr
                        ? "<null>"
                        : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
        // The separator keeps neighbouring columns apart: "ab", "c" and "a", "bc" would otherwise
        // give the same text.
        text += '\x1f';
      }
      text += '\n';
    }
    // Each statement has to be finalized before the close below, as sqlite3_close refuses a
    // connection that still has statements.
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return text;
}

std::string digest(const std::string& bytes) { return sha256_hex(bytes); }

// A digest tells that some byte changed but not which one; comparing the dumps of two builds finds
// the place.
TEST(RecordBytes, StatementsReadFromEveryFixtureAndLargeExports) {
  std::string fixtures;
  // All results go into one text, so adding, removing or reordering a fixture changes the digest
  // too.
  for (const auto& fixture : testing::statement_fixtures()) {
    fixtures += read_statement(fixture.bytes, fixture.name, fixture.kind, nullptr).dump() + "\n";
  }
  for (const auto& [bytes, kind] :
       {std::pair{testing::kaspi_account_statement(), "bank"}, std::pair{testing::kaspi_sales_report(), "pos"}}) {
    fixtures += read_statement(bytes, "kaspi.xlsx", kind, nullptr).dump() + "\n";
  }
  EXPECT_EQ(digest(fixtures), "b3b244dfc9029841b6d01c2381a63887b313ad2bffd444435bf662ed5583f89a");

  // The same rows are read once as a workbook and once as CSV, which takes both formats through a
  // large file.
  const Rows rows = kaspi_statement(3000);
  const std::string workbook = testing::make_xlsx({{"Выписка", rows}});
  EXPECT_EQ(digest(read_statement(workbook, "statement.xlsx", "bank", nullptr).dump()),
            "399937e318c6f1587ad669e544ee33c8bd21ee17142c23dcda9ede28e85d0982");
  // Dumped with an indent of 2, so this digest covers the indented form of the output as well.
  EXPECT_EQ(digest(read_statement(csv(rows), "statement.csv", "bank", nullptr).dump(2)),
            "08532e3e6145109f05806b7b599add4f694c10011802ae6f4de7a6040ac613c0");
}

// The steps build on one book: requisites, imports, an employee with payroll, then the snapshot
// and the declarations. Moving a step changes what the later digests see.
TEST(RecordBytes, BookSnapshotAndDocumentsAfterImports) {
  testing::BookFolder folder;
  Application app(folder.path());
  const json point = {{"city", "Шымкент"}, {"street", "Байтурсынова"}, {"house", "12"}, {"ugd", "5901"}};
  testing::write_declaration_requisites(app.book, {{"Магазин 1", point}});
  // Imports in two steps, as the commit needs the key that the preview returned. It also takes one
  // object per previewed row; they are left empty, so no row is edited.
  const auto import = [&](const std::string& bytes, const char* name, const char* source) {
    const json preview = app.preview_import(bytes, name, source, nullptr);
    json rows = json::array();
    for (std::size_t i = 0; i < preview.at("rows").size(); ++i) rows.push_back(json::object());
    return app.write("commit", {{"key", preview.at("key")}, {"rows", rows}});
  };
  std::string results;
  results += import(csv(kaspi_statement(2000, false)), "statement.csv", "bank").dump();
  results += import(testing::kaspi_account_statement(), "kaspi.xlsx", "bank").dump();
  results += import(testing::kaspi_sales_report(), "sales.xlsx", "pos").dump();
  for (const auto& fixture : testing::statement_fixtures()) {
    // A fixture may be refused in this book. The text of the refusal then joins the results, so a
    // changed message or a refusal that vanishes shows up in the digest.
    try {
      results += import(fixture.bytes, fixture.name.c_str(), fixture.kind.c_str()).dump();
    } catch (const std::exception& error) {
      results += error.what();
    }
  }
  const json card = app.write("employee", {{"name", "Сотрудник"}, {"birth", "1990-01-01"}, {"point", "Магазин 1"}});
  for (int month = 1; month <= 12; ++month) {
    app.write("payroll", {{"month", format_month(2026, month)},
                          {"employee", card["id"]},
                          {"gross", "250000"},
                          {"paid_date", month_range(format_month(2026, month)).second}});
  }
  EXPECT_EQ(digest(results), "5ebe487b89e2490828815c95275ebae108f471c8b7e7f695fa53fe2f3c6da41d");
  // Taken before the snapshot and the declarations are asked for, so it covers only what the
  // imports, the employee and the payroll wrote.
  EXPECT_EQ(digest(stored_rows(folder.path())), "a08b7486d3b490175ea48fb8098805f183428d7931f80283fb5ecd7a2e7def3f");

  json snapshot = app.snapshot("2026-01-01", "2026-12-31");
  // These two fields are dropped so that their values have no part in the digest.
  snapshot.erase("status");
  snapshot.erase("refreshing");
  EXPECT_EQ(digest(snapshot.dump()), "4b553947b7b547fb422a9043fb3e9efdaa0caec52ce42a8b3d2248a12cc5b4fd");

  std::string documents;
  // The first pair fixes the element type for the braced ones after it. Four form and period
  // pairs, each with upload on and off, give eight entries.
  for (const auto& [form, period] : {std::pair{"910", 1}, {"910", 2}, {"200", 1}, {"200", 4}}) {
    for (const bool upload : {true, false}) {
      // A declaration that cannot be made adds its error text in place of the document, so
      // refusals are pinned as well.
      try {
        documents +=
            app.declaration(form, 2026, period, upload, true, nullptr, [](const std::string&) { return true; });
      } catch (const std::exception& error) {
        documents += error.what();
      }
      documents += '\n';
    }
  }
  EXPECT_EQ(digest(documents), "a5d07e4e3af4d81ba6f316df4ce8e89765935637a38beeb0f001fae8e3854778");
}

}  // namespace
}  // namespace soleprop
