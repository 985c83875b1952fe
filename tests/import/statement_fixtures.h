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

}  // namespace soleprop::testing
