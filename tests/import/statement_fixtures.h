#pragma once
// Small statement files of every accepted format, as the tests read them and as
// the fuzz run starts from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soleprop::testing {

struct StatementFixture {
  std::string name;  // a file name that tells the format
  std::string kind;  // "bank" or "pos"
  std::string bytes;
  std::size_t rows;  // statement rows it reads into
};

std::vector<StatementFixture> statement_fixtures();

// The bytes of a UTF-8 text in Windows-1251, or CP866, each character of which the code page holds.
std::string single_byte(const std::string& utf8, bool cp866);

// Kaspi Pay's own exports, in their real form with made-up values (XLSX):
// «Выписка по текущему счёту» and «Детальная информация по операциям».
std::string kaspi_account_statement();
std::string kaspi_sales_report();

// The same two exports with rows of a test's own, amounts in whole tenge.
// A payout of Kaspi Pay credited on `date` for the sales of `sales_date`
// ("DD.MM.YYYY").
struct KaspiPayout {
  std::string date;
  std::string sales_date;
  std::int64_t amount = 0;
};
// A sale, or a refund with a negative amount, at the point of that address on
// `date`, and the fee withheld on it.
struct KaspiSale {
  std::string address;
  std::string date;
  std::int64_t amount = 0;
  std::int64_t fee = 0;
};
std::string kaspi_account_statement(const std::vector<KaspiPayout>& payouts, const std::string& period);
std::string kaspi_sales_report(const std::vector<KaspiSale>& sales, const std::string& period);

// The heading rows of those two exports, for files of any rows: the account
// statement's down to its row of column numbers, the sales report's down to its
// headings ("DD.MM.YYYY - DD.MM.YYYY" periods, balances as the cells show them).
std::vector<std::vector<std::string>> kaspi_account_statement_head(const std::string& period,
                                                                   const std::string& opening,
                                                                   const std::string& closing);
std::vector<std::vector<std::string>> kaspi_sales_report_head(const std::string& period);

// A statement of the current account whose dates, amounts, balances and document
// numbers are number cells, each in its shortest form as most programs write them;
// with `as_excel_saves`, the same statement opened in Excel and saved again: each
// number written as the double it holds, in 17 significant digits (4618.56 as
// 4618.5600000000004), a document number of 17 digits as it stood.
std::string number_cells_statement(bool as_excel_saves);

// The bank statement of the fixtures in a package that names its items as one
// real export does: "\" for "/", and in other letter cases than its
// relationships and content types name them ("[content_types].xml",
// "xl\sharedstrings.xml"); with `only_shared_strings`, only the shared
// strings' item in lower case ("xl/sharedstrings.xml").
std::string statement_with_part_names_written_otherwise(bool only_shared_strings);

}  // namespace soleprop::testing
