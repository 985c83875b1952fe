#pragma once
// Small statement files of every accepted format, as the tests read them and as
// the fuzz run starts from.
#include <cstddef>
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

}  // namespace soleprop::testing
